#pragma once
// The search index: one entry per record file records/<area>/<name>.md of the
// open vault, with the parsed record and its three word sets (title, other
// front-matter text, body), and a vocabulary counting in how many entries each
// word occurs. Each vocabulary word also lists the entries (by key) that hold
// it and in which sets, so a search visits only the entries that hold the
// words it is looking for.
//
// Record words are decrypted content: vocabulary texts are wiped when they
// leave the vocabulary or the index is dropped.
//
// Ownership: the Index owns its entries and their records; every lookup hands
// out references that stay valid until the index next changes. The word sets
// of an indexed entry point into the index's vocabulary, so an Index can be
// moved but not copied.
// Thread-safety: none of its own; the caller serialises changes (the session
// lock). Reading functions only read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>

#include "core/base/secure_bytes.h"
#include "core/records/front_matter.h"
#include "core/records/record.h"

namespace quen::records {
class SchemaSet;
}
namespace quen::formats {
class VaultPath;
}
namespace quen::vault {
class FileMap;
using formats::VaultPath;
}

namespace quen::index {

// Word text -> number of entries holding the word in any of their sets.
// Ordered by bytes; a word is present exactly when its count is at least 1.
//
// Layout, for the speed of indexing (millions of word lookups per opening):
// the ordered map holds each word's text (the sets point to it) and a small
// id; a flat hash keyed by its own copy of the text (short words sit inside
// the table itself) finds the id in one probe; everything indexing updates
// per word lives in one dense array by id. No lookup chases a map node.
class Vocabulary {
 public:
  struct Word {
    std::uint32_t id = 0;
  };
  using Map = std::map<std::string, Word, std::less<>>;
  using const_iterator = Map::const_iterator;

  Vocabulary() = default;
  Vocabulary(Vocabulary&&) noexcept = default;
  Vocabulary& operator=(Vocabulary&& other) noexcept;
  // Record words are decrypted content: every text is wiped when it goes.
  ~Vocabulary();
  Vocabulary(const Vocabulary&) = delete;
  Vocabulary& operator=(const Vocabulary&) = delete;

  // Byte-order walk; `it->first` is the word.
  const_iterator begin() const { return map_.begin(); }
  const_iterator end() const { return map_.end(); }
  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  // The first word not less than `text`.
  const_iterator lower_bound(std::string_view text) const { return map_.lower_bound(text); }
  // The count of a word, 0 when it is not in the vocabulary.
  std::uint32_t count(std::string_view word) const;
  std::uint32_t count(const_iterator it) const { return static_cast<std::uint32_t>(postings(it).size()); }
  // The stored text of a word, or null.
  const std::string* find(std::string_view word) const;
  // The entries holding a word, or null: one item per entry, in no order,
  // the entry's key shifted left by 3, or-ed with the sets that hold the
  // word (1 title, 2 other fields, 4 body). Search walks these instead of
  // every entry.
  const std::vector<std::uint32_t>* postings(std::string_view word) const;
  const std::vector<std::uint32_t>& postings(const_iterator it) const { return info_[it->second.id].postings; }
  // Words and counts (for comparisons).
  std::map<std::string, std::uint32_t, std::less<>> counts() const;
  bool operator==(const Vocabulary& other) const { return counts() == other.counts(); }

 private:
  friend struct EntryAccess;
  // One per word id, two to a cache line. The count of a word is the length
  // of its postings (one item per entry holding it).
  struct alignas(32) Info {
    // Indexing marks: the last entry that counted the word and the last
    // word set that took it (see next_stamp for their wrap-around).
    std::uint32_t entry_stamp = 0;
    std::uint32_t set_stamp = 0;
    std::vector<std::uint32_t> postings;
  };
  void wipe() noexcept;
  Map map_;
  // The table's slots hold short words in place and move when it grows:
  // its memory is wiped whenever it is released.
  // Looked up by string_view without making a string.
  struct WordHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view w) const noexcept {
      return absl::Hash<absl::string_view>{}(absl::string_view(w.data(), w.size()));
    }
  };
  struct WordEq {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
  };
  using Hash = absl::flat_hash_map<std::string, std::uint32_t, WordHash, WordEq,
                                   base::ZeroingAllocator<std::pair<const std::string, std::uint32_t>>>;
  Hash hash_;
  std::vector<Info> info_;
  // By id: the word's place in map_. On the heap, so that the word sets
  // that read their texts through it stay valid when the vocabulary moves;
  // made when the first word comes.
  std::unique_ptr<std::vector<Map::iterator>> at_;
  std::vector<std::uint32_t> free_ids_;
  std::uint32_t stamp_ = 0;
};

// A set of distinct words ordered by bytes. The words live elsewhere (in the
// vocabulary once the entry is indexed); the set holds their ids, 4 bytes
// each, and reads their texts through the vocabulary's table.
class WordSet {
 public:
  using Places = std::vector<Vocabulary::Map::iterator>;
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string*;
    using reference = const std::string&;
    const_iterator() = default;
    const_iterator(const std::uint32_t* p, const Places* places) : p_(p), places_(places) {}
    reference operator*() const { return (*places_)[*p_]->first; }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return (*places_)[p_[n]]->first; }
    const_iterator& operator++() { ++p_; return *this; }
    const_iterator operator++(int) { auto t = *this; ++p_; return t; }
    const_iterator& operator--() { --p_; return *this; }
    const_iterator operator--(int) { auto t = *this; --p_; return t; }
    const_iterator& operator+=(difference_type n) { p_ += n; return *this; }
    const_iterator& operator-=(difference_type n) { p_ -= n; return *this; }
    friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
    friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
    friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) { return a.p_ - b.p_; }
    friend bool operator==(const_iterator a, const_iterator b) { return a.p_ == b.p_; }
    friend auto operator<=>(const_iterator a, const_iterator b) { return a.p_ <=> b.p_; }

   private:
    const std::uint32_t* p_ = nullptr;
    const Places* places_ = nullptr;
  };

  const_iterator begin() const { return const_iterator(ids_.data(), places_); }
  const_iterator end() const { return const_iterator(ids_.data() + ids_.size(), places_); }
  std::size_t size() const { return ids_.size(); }
  bool empty() const { return ids_.empty(); }
  bool contains(std::string_view word) const;
  // The first word not less than `text` (bytes), or end().
  const_iterator lower_bound(std::string_view text) const;
  std::vector<std::string> to_vector() const { return {begin(), end()}; }

 private:
  friend struct EntryAccess;
  std::vector<std::uint32_t> ids_;
  const Places* places_ = nullptr;  // the vocabulary's table; null while empty
};

struct IndexEntry {
  records::Record record;
  WordSet title_words;
  WordSet other_words;
  WordSet body_words;

  IndexEntry() = default;
  IndexEntry(IndexEntry&&) noexcept = default;
  IndexEntry& operator=(IndexEntry&&) noexcept = default;
  IndexEntry(const IndexEntry&) = delete;
  IndexEntry& operator=(const IndexEntry&) = delete;

  // The record's title text, or its id when it has none (computed once).
  const std::string& title_or_id() const { return title_or_id_; }
  // A number that stays the entry's while it is in its index (keys of the
  // entries present are distinct and below Index::key_limit()).
  std::uint32_t key() const { return key_; }

 private:
  friend struct EntryAccess;
  std::string title_or_id_;
  std::uint32_t key_ = 0;
  // The words of an entry made outside any index (make_index_entry).
  std::unique_ptr<Vocabulary> own_words_;
};

class Index {
 public:
  Index() = default;
  Index(Index&&) noexcept = default;
  Index& operator=(Index&& other) noexcept;
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;
  // Record words are decrypted content: every vocabulary text is wiped.
  ~Index();

  // In index order: title_or_id, then source path, both byte by byte.
  const std::vector<IndexEntry>& entries() const { return entries_; }
  const Vocabulary& vocabulary() const { return vocabulary_; }
  // Every entry key is below this.
  std::uint32_t key_limit() const { return key_limit_; }

 private:
  friend struct EntryAccess;
  void wipe() noexcept;
  std::vector<IndexEntry> entries_;
  Vocabulary vocabulary_;
  std::vector<std::uint32_t> free_keys_;
  std::uint32_t key_limit_ = 0;
};

// The 22 front-matter keys whose values are never searched.
inline constexpr std::array<std::string_view, 22> UNINDEXED_KEYS = {
    "id",          "type",          "area",        "schema_version", "statement", "title",
    "review_interval", "last_verified", "created", "valid_from",     "valid_until", "supersedes",
    "superseded_by", "language",    "compartment", "links",          "files",     "procedure",
    "depends_on",  "legal_documents", "recurrence", "lead_time"};

// The text of the front-matter key "title" as field_text gives it, else the id.
std::string title_or_id(const records::Record& record);
// The display label of an area key or a record type key; none for other keys.
std::optional<std::string_view> area_or_type_label(std::string_view key);
// Appends one blank and each indexable string of `value` to `text`: strings
// (unless they are a date, a period or "unknown"), recursively through lists
// and map values; nothing for null, booleans and numbers.
void append_value_words(const records::FieldValue& value, std::string& text);

IndexEntry make_index_entry(records::Record record);

// Index order of two entries, and of an entry against a (title, source) key.
bool index_less(const IndexEntry& a, const IndexEntry& b);
bool index_less(const IndexEntry& a, std::string_view title, std::string_view source);

// A fresh index of already parsed records (any order).
Index index_records(std::vector<records::Record> records);

// Brings the index up to date for one path whose parsed content is `record`
// (none when the path holds no record or no file): the entries at that
// source go, and the record, when given and under records/, comes in at its
// place. Vocabulary counts follow.
void reindex_parsed(Index& index, std::string_view path, std::optional<records::Record> record);

// The index of every record file of a file map (the unreadable vault has an
// empty index: pass an empty map or default-construct an Index).
Index rebuild_index(const vault::FileMap& files, const records::SchemaSet& schemas);
// Re-reads one vault path after a commit. Any path may be given; only
// record files change the index.
void reindex_record(Index& index, const vault::FileMap& files, const records::SchemaSet& schemas,
                    std::string_view path);
// reindex_record for each path, in order: what every change operation calls
// with the changed paths of its committed transaction.
void reindex_paths(Index& index, const vault::FileMap& files, const records::SchemaSet& schemas,
                   std::span<const vault::VaultPath> paths);

// The entry with this id whose source path sorts first; null when none.
const IndexEntry* find_record(const Index& index, std::string_view id);
// Every entry with this id, ordered by source path.
std::vector<const IndexEntry*> files_for_id(const Index& index, std::string_view id);

}  // namespace quen::index
