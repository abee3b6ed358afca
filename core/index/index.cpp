#include "core/index/index.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include <absl/container/flat_hash_set.h>

#include "core/base/pattern.h"
#include "core/base/secure_bytes.h"
#include "core/base/text.h"
#include "core/base/work_pool.h"
#include "core/index/fold.h"

namespace quen::index {

// Reaches into the private parts of WordSet, IndexEntry and Index.
struct EntryAccess {
  static std::vector<std::uint32_t>& words(WordSet& s) { return s.ids_; }
  static void set_places(WordSet& s, const Vocabulary& v) { s.places_ = v.at_.get(); }
  static std::unique_ptr<Vocabulary>& own(IndexEntry& e) { return e.own_words_; }
  static std::string& title(IndexEntry& e) { return e.title_or_id_; }
  static std::vector<IndexEntry>& entries(Index& i) { return i.entries_; }
  static Vocabulary& vocabulary(Index& i) { return i.vocabulary_; }
  static Vocabulary::Map& map(Vocabulary& v) { return v.map_; }
  static auto& hash(Vocabulary& v) { return v.hash_; }
  static std::vector<Vocabulary::Info>& info(Vocabulary& v) { return v.info_; }
  static std::vector<std::uint32_t>& free_ids(Vocabulary& v) { return v.free_ids_; }
  static std::vector<Vocabulary::Map::iterator>& at(Vocabulary& v) {
    if (!v.at_) v.at_ = std::make_unique<std::vector<Vocabulary::Map::iterator>>();
    return *v.at_;
  }
  static std::uint32_t& stamp(Vocabulary& v) { return v.stamp_; }
  using Info = Vocabulary::Info;
  static std::uint32_t& key(IndexEntry& e) { return e.key_; }
  static std::vector<std::uint32_t>& free_keys(Index& i) { return i.free_keys_; }
  static std::uint32_t& key_limit(Index& i) { return i.key_limit_; }
};

namespace {

using VocabIt = Vocabulary::Map::iterator;
using WordInfo = EntryAccess::Info;

// The id of a word, adding it (with a count of 0) when new.
std::uint32_t intern(Vocabulary& v, std::string_view word) {
  auto& hash = EntryAccess::hash(v);
  auto [h, added] = hash.try_emplace(word, 0u);
  if (!added) return h->second;
  auto& info = EntryAccess::info(v);
  auto& free_ids = EntryAccess::free_ids(v);
  std::uint32_t id;
  if (!free_ids.empty()) {
    id = free_ids.back();
    free_ids.pop_back();
  } else {
    id = static_cast<std::uint32_t>(info.size());
    info.emplace_back();
    EntryAccess::at(v).emplace_back();
  }
  h->second = id;
  auto at = EntryAccess::map(v).try_emplace(std::string(word)).first;
  at->second.id = id;
  EntryAccess::at(v)[id] = at;
  return id;
}

// Removes a word from the vocabulary, wiping both copies of its text first
// (record words are decrypted content).
void erase_word(Vocabulary& v, std::uint32_t id) {
  VocabIt at = EntryAccess::at(v)[id];
  auto& hash = EntryAccess::hash(v);
  auto node = hash.extract(hash.find(at->first));
  base::wipe_string(node.key());
  auto word = EntryAccess::map(v).extract(at);
  base::wipe_string(word.key());
  EntryAccess::info(v)[id] = WordInfo();
  EntryAccess::at(v)[id] = VocabIt();
  EntryAccess::free_ids(v).push_back(id);
}

// Fresh marks for one entry and for each of its word sets: words already
// counted for the entry, or already taken into the set, carry them. Marks
// are 32 bits to keep the per-word data small. When they are about to run
// out, at the start of an entry (never within one, whose marks must stay
// apart), every word's marks go back to 0 (no mark in use) and counting
// starts again at 1.
std::uint32_t next_entry_stamp(Vocabulary& v) {
  std::uint32_t& stamp = EntryAccess::stamp(v);
  if (stamp > std::numeric_limits<std::uint32_t>::max() - 8) {
    for (WordInfo& info : EntryAccess::info(v)) info.entry_stamp = info.set_stamp = 0;
    stamp = 0;
  }
  return ++stamp;
}
// At most three per entry, after next_entry_stamp.
std::uint32_t next_set_stamp(Vocabulary& v) { return ++EntryAccess::stamp(v); }

void remove_entry_words(Vocabulary& vocabulary, IndexEntry& entry) {
  const std::uint32_t stamp = next_entry_stamp(vocabulary);
  auto& infos = EntryAccess::info(vocabulary);
  // First mark and count down, then erase: erasing frees texts the sets point to.
  std::vector<std::uint32_t> emptied;
  for (WordSet* set : {&entry.title_words, &entry.other_words, &entry.body_words}) {
    for (const std::uint32_t id : EntryAccess::words(*set)) {
      WordInfo& info = infos[id];
      if (info.entry_stamp == stamp) continue;
      info.entry_stamp = stamp;
      auto& postings = info.postings;
      const std::uint32_t key = EntryAccess::key(entry);
      for (std::size_t i = 0; i < postings.size(); ++i) {
        if ((postings[i] >> 3) == key) {
          postings[i] = postings.back();
          postings.pop_back();
          break;
        }
      }
      if (postings.empty()) emptied.push_back(id);
    }
    EntryAccess::words(*set).clear();
  }
  for (std::uint32_t id : emptied) erase_word(vocabulary, id);
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The pattern below for a text of ASCII only, where \d is 0-9.
bool matches_unindexed_ascii(std::string_view value) {
  if (value == "unknown") return true;
  if (value.front() == 'P') {
    if (value.size() < 2) return false;
    for (char c : value.substr(1)) {
      if (!is_ascii_digit(c) && std::string_view("YMWDTHS").find(c) == std::string_view::npos) return false;
    }
    return true;
  }
  if (value.size() != 4 && value.size() != 7 && value.size() != 10) return false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? value[i] != '-' : !is_ascii_digit(value[i])) return false;
  }
  return true;
}

bool matches_unindexed_value(std::string_view value) {
  static const base::Pattern pattern("^(?:\\d{4}(?:-\\d{2}){0,2}|P[0-9YMWDTHS]+|unknown)$",
                                     base::Pattern::kUnicodeClasses);
  if (value.empty()) return false;
  auto first = static_cast<unsigned char>(value.front());
  // Only a digit (any script), "P" or "u" can start a match.
  if (first < 0x80 && first != 'P' && first != 'u' && !(first >= '0' && first <= '9')) return false;
  // Dates and periods are ASCII: they are settled without the pattern engine.
  if (std::all_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return matches_unindexed_ascii(value);
  }
  auto r = pattern.test(value);
  return r.has_value() && *r;
}

}  // namespace

std::uint32_t Vocabulary::count(std::string_view word) const {
  auto h = hash_.find(word);
  return h == hash_.end() ? 0 : static_cast<std::uint32_t>(info_[h->second].postings.size());
}

const std::vector<std::uint32_t>* Vocabulary::postings(std::string_view word) const {
  auto h = hash_.find(word);
  return h == hash_.end() ? nullptr : &info_[h->second].postings;
}

const std::string* Vocabulary::find(std::string_view word) const {
  auto h = hash_.find(word);
  return h == hash_.end() ? nullptr : &(*at_)[h->second]->first;
}

std::map<std::string, std::uint32_t, std::less<>> Vocabulary::counts() const {
  std::map<std::string, std::uint32_t, std::less<>> out;
  for (auto it = map_.begin(); it != map_.end(); ++it) out.emplace_hint(out.end(), it->first, count(it));
  return out;
}

bool WordSet::contains(std::string_view word) const {
  auto it = lower_bound(word);
  return it != end() && *it == word;
}

WordSet::const_iterator WordSet::lower_bound(std::string_view text) const {
  return std::lower_bound(begin(), end(), text,
                          [](const std::string& a, std::string_view b) { return std::string_view(a) < b; });
}

void Vocabulary::wipe() noexcept {
  // The keys are wiped in place and the table cleared right after, with no
  // lookup between (taking them out one by one from the front would walk
  // the table's empty slots again each time).
  for (auto& [word, id] : hash_) base::wipe_string(const_cast<std::string&>(word));
  hash_.clear();
  while (!map_.empty()) base::wipe_string(map_.extract(map_.begin()).key());
  info_.clear();
  if (at_) at_->clear();
  free_ids_.clear();
}

Vocabulary::~Vocabulary() { wipe(); }

Vocabulary& Vocabulary::operator=(Vocabulary&& other) noexcept {
  if (this != &other) {
    wipe();
    map_ = std::move(other.map_);
    hash_ = std::move(other.hash_);
    info_ = std::move(other.info_);
    at_ = std::move(other.at_);
    free_ids_ = std::move(other.free_ids_);
    stamp_ = other.stamp_;
  }
  return *this;
}

void Index::wipe() noexcept {
  entries_.clear();
  vocabulary_ = Vocabulary();
  free_keys_.clear();
  key_limit_ = 0;
}

Index::~Index() { wipe(); }

Index& Index::operator=(Index&& other) noexcept {
  if (this != &other) {
    wipe();
    entries_ = std::move(other.entries_);
    vocabulary_ = std::move(other.vocabulary_);
    free_keys_ = std::move(other.free_keys_);
    key_limit_ = other.key_limit_;
  }
  return *this;
}

std::string title_or_id(const records::Record& record) {
  if (auto text = records::field_text(records::value_of(record.meta, "title"))) return std::move(*text);
  return record.id;
}

std::optional<std::string_view> area_or_type_label(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"myself", "About me"},
      {"people", "People"},
      {"projects", "Projects"},
      {"infrastructure", "Equipment and services"},
      {"accounts", "Accounts"},
      {"documents", "Documents"},
      {"finances", "Finances"},
      {"administration", "Administration"},
      {"obligations", "Obligations"},
      {"procedures", "Procedures"},
      {"wishes", "Wishes"},
      {"legacy", "Legacy"},
      {"note", "Note"},
      {"decision", "Decision"},
      {"wish", "Wish"},
      {"person", "Person"},
      {"project", "Project"},
      {"account", "Account"},
      {"document", "Document"},
      {"obligation", "Obligation"},
      {"procedure", "Procedure"},
      {"about-me", "About me"},
      {"event", "Event"},
  };
  for (const auto& [k, label] : kLabels)
    if (k == key) return label;
  return std::nullopt;
}

void append_value_words(const records::FieldValue& value, std::string& text) {
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    if (matches_unindexed_value(s)) return;
    text.push_back(' ');
    text += s;
  } else if (value.is_array() || value.is_object()) {
    for (const auto& item : value) append_value_words(item, text);
  }
}

namespace {

// The other-field text: the indexable front-matter strings, then the area,
// the type and their labels.
std::string other_field_text(const records::Record& record) {
  std::string other;
  if (record.meta.is_object()) {
    for (auto it = record.meta.begin(); it != record.meta.end(); ++it) {
      const std::string& key = it.key();
      if (std::find(UNINDEXED_KEYS.begin(), UNINDEXED_KEYS.end(), key) != UNINDEXED_KEYS.end()) continue;
      append_value_words(it.value(), other);
    }
  }
  other.push_back(' ');
  other += record.area;
  std::optional<std::string> type = records::field_text(records::value_of(record.meta, "type"));
  if (type) {
    other.push_back(' ');
    other += *type;
  }
  if (auto label = area_or_type_label(record.area)) {
    other.push_back(' ');
    other += *label;
  }
  if (type) {
    if (*type == "infrastructure") {
      other += " Equipment or service";
    } else if (auto label = area_or_type_label(*type)) {
      other.push_back(' ');
      other += *label;
    }
  }
  return other;
}

// A word with its first eight bytes as its sort key: comparing keys orders
// words by bytes except on a tie of eight equal leading bytes (words hold no
// zero byte, so the padding never ties a word with a longer one).
struct KeyedWord {
  std::uint64_t key;
  const std::string* word;
  std::uint32_t id;
};

// Folds `text` and takes its words into the vocabulary, counting each once
// per entry and adding the entry's posting; calls `on_new(it, word)` for each
// word new to this set. `folded` is scratch space reused between calls.
template <class OnNew>
void collect_words(Vocabulary& vocabulary, std::uint32_t entry_stamp, std::uint32_t posting, std::string_view text,
                   std::string& folded, OnNew&& on_new) {
  folded.clear();
  append_folded(text, folded);
  const std::uint32_t set_stamp = next_set_stamp(vocabulary);
  auto& infos = EntryAccess::info(vocabulary);
  std::size_t pos = 0;
  for (std::string_view w = next_word(folded, pos); !w.empty(); w = next_word(folded, pos)) {
    const std::uint32_t id = intern(vocabulary, w);
    WordInfo& info = infos[id];
    if (info.set_stamp != set_stamp) {
      info.set_stamp = set_stamp;
      on_new(id, w);
    }
    if (info.entry_stamp != entry_stamp) {
      info.entry_stamp = entry_stamp;
      info.postings.push_back(posting);
    } else {
      // This entry's item was the last one added to the word.
      info.postings.back() |= posting;
    }
  }
}

// The entry of its record without its words: key, title and the
// other-field text.
void start_entry(IndexEntry& entry, std::uint32_t key, std::string& other) {
  EntryAccess::key(entry) = key;
  other = other_field_text(entry.record);
  EntryAccess::title(entry) = title_or_id(entry.record);
}

// The three texts of an entry with the posting bit of each.
template <class Each>
void for_each_text(IndexEntry& entry, const records::Record& record, const std::string& other, Each&& each) {
  each(std::string_view(entry.title_or_id()), 1u, entry.title_words);
  each(std::string_view(other), 2u, entry.other_words);
  each(std::string_view(record.body), 4u, entry.body_words);
}

// Builds one entry with its words in `vocabulary`, adding 1 to the count of
// each distinct word of its three sets together; each set is sorted here.
IndexEntry make_entry_in(Vocabulary& vocabulary, std::uint32_t key, records::Record record) {
  std::string other;
  IndexEntry entry;
  entry.record = std::move(record);
  start_entry(entry, key, other);
  const std::uint32_t entry_stamp = next_entry_stamp(vocabulary);
  std::string folded;
  std::vector<KeyedWord> keyed;
  for_each_text(entry, entry.record, other, [&](std::string_view text, std::uint32_t bit, WordSet& set) {
    keyed.clear();
    collect_words(vocabulary, entry_stamp, (key << 3) | bit, text, folded,
                  [&](std::uint32_t id, std::string_view w) {
                    keyed.push_back({base::big_endian_key(w), &EntryAccess::at(vocabulary)[id]->first, id});
                  });
    // Byte order, mostly decided by the leading eight bytes alone.
    std::sort(keyed.begin(), keyed.end(), [](const KeyedWord& a, const KeyedWord& b) {
      if (a.key != b.key) return a.key < b.key;
      return *a.word < *b.word;
    });
    auto& words = EntryAccess::words(set);
    words.reserve(keyed.size());
    for (const KeyedWord& k : keyed) words.push_back(k.id);
    EntryAccess::set_places(set, vocabulary);
  });
  base::wipe_string(other);
  base::wipe_string(folded);
  return entry;
}

}  // namespace

IndexEntry make_index_entry(records::Record record) {
  auto own = std::make_unique<Vocabulary>();
  IndexEntry entry = make_entry_in(*own, 0, std::move(record));
  EntryAccess::own(entry) = std::move(own);
  return entry;
}

bool index_less(const IndexEntry& a, std::string_view title, std::string_view source) {
  int c = std::string_view(a.title_or_id()).compare(title);
  if (c != 0) return c < 0;
  return std::string_view(a.record.source) < source;
}

bool index_less(const IndexEntry& a, const IndexEntry& b) {
  return index_less(a, b.title_or_id(), b.record.source);
}

namespace {

// The vocabulary of a full build is made in a fixed number of shards, each
// word in the shard its hash picks, so that shards fill side by side on the
// work pool. The number does not depend on the worker count: the shards, and
// so the vocabulary, are the same at every count.
constexpr std::size_t kShards = 16;

std::size_t word_hash(std::string_view w) {
  return absl::Hash<absl::string_view>{}(absl::string_view(w.data(), w.size()));
}
// The top bits pick the shard: the table inside a shard uses the low ones.
std::size_t shard_of(std::size_t hash) { return static_cast<std::size_t>(static_cast<std::uint64_t>(hash) >> 60) % kShards; }

// One word met in an entry: a view into the entry's folded texts and its
// hash. The set it was met in follows from where the view starts.
struct Occurrence {
  std::string_view word;
  std::size_t hash;
};

// What the parallel step makes of one record besides its entry's key and
// title: its three texts folded into one buffer, and the words met in them,
// grouped by shard (shard s holds words[starts[s], starts[s + 1])), in text
// order within a shard.
struct PreparedEntry {
  std::uint32_t key = 0;
  std::string folded;
  std::array<std::size_t, 3> ends{};  // where each text ends in `folded`
  std::vector<Occurrence> words;
  std::array<std::uint32_t, kShards + 1> starts{};

  // The set bit of a word of this entry (1 title, 2 other fields, 4 body).
  std::uint32_t set_of(const Occurrence& o) const {
    const auto at = static_cast<std::size_t>(o.word.data() - folded.data());
    return at < ends[0] ? 1u : at < ends[1] ? 2u : 4u;
  }
};

// Folds the three texts of `entry` (started by start_entry, with `other`)
// into `folded`, then calls each(word, set bit) for every word met,
// in text order: title, other fields, body.
template <class Each>
void each_folded_word(IndexEntry& entry, const std::string& other, std::string& folded,
                      std::array<std::size_t, 3>& ends, Each&& each) {
  folded.clear();
  std::size_t at = 0;
  for_each_text(entry, entry.record, other, [&](std::string_view text, std::uint32_t, WordSet&) {
    append_folded(text, folded);
    ends[at++] = folded.size();
  });
  // Views into `folded` are taken once it no longer grows.
  const std::string_view all(folded);
  std::size_t begin = 0;
  for (std::uint32_t set = 0; set < 3; ++set) {
    const std::string_view text = all.substr(begin, ends[set] - begin);
    std::size_t pos = 0;
    for (std::string_view w = next_word(text, pos); !w.empty(); w = next_word(text, pos)) each(w, 1u << set);
    begin = ends[set];
  }
}

// Starts the entry of a record and folds its three texts and splits them
// into words. Touches nothing shared but `entry`, so records are prepared
// side by side; `scratch` is the caller's reused space.
void prepare_entry(PreparedEntry& out, IndexEntry& entry, std::uint32_t key, std::string& other,
                   std::vector<Occurrence>& scratch) {
  start_entry(entry, key, other);
  out.key = key;
  scratch.clear();
  std::array<std::uint32_t, kShards + 1> counts{};
  each_folded_word(entry, other, out.folded, out.ends, [&](std::string_view w, std::uint32_t) {
    const std::size_t hash = word_hash(w);
    scratch.push_back({w, hash});
    ++counts[shard_of(hash) + 1];
  });
  for (std::size_t shard = 0; shard < kShards; ++shard) counts[shard + 1] += counts[shard];
  out.starts = counts;
  out.words.resize(scratch.size());
  for (const Occurrence& o : scratch) out.words[counts[shard_of(o.hash)]++] = o;
}

// A word looked up with the hash its entry's preparation computed.
struct HashedWord {
  std::string_view text;
  std::size_t hash;
};

// One shard of a full build: its words in the order first met, each with
// its postings (in entry key order) and the last entry that added one. The
// table holds only word ids; the texts lie one after another in `text`, so
// that a lookup touches a few small arrays instead of a string per slot.
struct Shard {
  struct Word {
    std::uint64_t head = 0;  // its first eight bytes (see head_of)
    std::uint32_t at = 0;    // where its text starts in `text`
    std::uint32_t size = 0;
    std::uint32_t last_key = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> postings;
  };
  struct IdHash {
    using is_transparent = void;
    const Shard* shard;
    std::size_t operator()(std::uint32_t id) const noexcept { return shard->hashes[id]; }
    std::size_t operator()(const HashedWord& w) const noexcept { return w.hash; }
  };
  struct IdEq {
    using is_transparent = void;
    const Shard* shard;
    bool operator()(std::uint32_t a, std::uint32_t b) const noexcept { return a == b; }
    bool operator()(std::uint32_t id, const HashedWord& w) const noexcept { return shard->holds(id, w.text); }
    bool operator()(const HashedWord& w, std::uint32_t id) const noexcept { return shard->holds(id, w.text); }
  };

  // The first eight bytes of a word, zero-padded (words hold no zero byte):
  // with the size, most words are told apart, or found equal, without
  // reading `text`.
  static std::uint64_t head_of(std::string_view w) {
    std::uint64_t head = 0;
    if (w.size() >= 8) {
      std::memcpy(&head, w.data(), 8);
    } else {
      for (std::size_t i = 0; i < w.size(); ++i) head |= std::uint64_t{static_cast<unsigned char>(w[i])} << (8 * i);
    }
    return head;
  }

  std::vector<char, base::ZeroingAllocator<char>> text;  // record words are decrypted content
  std::vector<Word> words;
  std::vector<std::size_t> hashes;  // by id, for the table's growth
  absl::flat_hash_set<std::uint32_t, IdHash, IdEq> ids{0, IdHash{this}, IdEq{this}};

  Shard() = default;
  Shard(const Shard&) = delete;  // the table's functors point at this shard
  Shard& operator=(const Shard&) = delete;

  std::string_view text_of(std::uint32_t id) const {
    const Word& w = words[id];
    return {text.data() + w.at, w.size};
  }
  bool holds(std::uint32_t id, std::string_view w) const {
    const Word& word = words[id];
    if (word.size != w.size() || word.head != head_of(w)) return false;
    return word.size <= 8 || std::memcmp(text.data() + word.at + 8, w.data() + 8, word.size - 8) == 0;
  }

  // One word met in the entry `key` in `set`.
  void add(std::string_view word_text, std::size_t hash, std::uint32_t key, std::uint32_t set) {
    auto found = ids.find(HashedWord{word_text, hash});
    std::uint32_t id;
    if (found == ids.end()) {
      id = static_cast<std::uint32_t>(words.size());
      Word& added = words.emplace_back();
      added.head = head_of(word_text);
      added.at = static_cast<std::uint32_t>(text.size());
      added.size = static_cast<std::uint32_t>(word_text.size());
      text.insert(text.end(), word_text.begin(), word_text.end());
      hashes.push_back(hash);
      ids.insert(id);
    } else {
      id = *found;
    }
    Word& word = words[id];
    if (word.last_key == key) {
      word.postings.back() |= set;
    } else {
      word.last_key = key;
      word.postings.push_back((key << 3) | set);
    }
  }

  // The words of a prepared entry that fall in this shard.
  void add(const PreparedEntry& prepared, std::size_t shard) {
    const std::uint32_t key = prepared.key;
    for (std::uint32_t i = prepared.starts[shard]; i < prepared.starts[shard + 1]; ++i) {
      const Occurrence& o = prepared.words[i];
      add(o.word, o.hash, key, prepared.set_of(o));
    }
  }
};

}  // namespace

Index index_records(std::vector<records::Record> records) {
  Index index;
  auto& entries = EntryAccess::entries(index);
  auto& vocabulary = EntryAccess::vocabulary(index);
  // The records move into their entries first, so that the array they came
  // in goes before the words are collected.
  entries.resize(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) entries[i].record = std::move(records[i]);
  std::vector<records::Record>().swap(records);
  base::WorkPool& pool = base::WorkPool::shared();
  // Records go in blocks of one task per worker, so that the folded texts
  // and words of only a few are alive at once. Each block is folded and
  // split into words on the work pool, one slot per record; then every shard
  // takes the block's words in record order, the shards side by side. Entry
  // keys are the records' places.
  constexpr std::size_t kPerTask = 16;
  const std::size_t block = std::max<std::size_t>(kPerTask, pool.workers() * kPerTask);
  auto shards = std::make_unique<Shard[]>(kShards);
  if (pool.workers() == 1) {
    // One worker: each word goes straight to its shard as it is met. Every
    // shard still takes its words in the same order, so the shards come out
    // as they do from the blocks below.
    std::string other;
    std::string folded;
    std::array<std::size_t, 3> ends{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto key = static_cast<std::uint32_t>(i);
      start_entry(entries[i], key, other);
      each_folded_word(entries[i], other, folded, ends, [&](std::string_view w, std::uint32_t set) {
        const std::size_t hash = word_hash(w);
        shards[shard_of(hash)].add(w, hash, key, set);
      });
    }
    base::wipe_string(other);
    base::wipe_string(folded);
  }
  // Two sets of slots, whose buffers are reused from block to block (wiped
  // after each): while one block is prepared into one set, the shards take
  // the block before from the other, in the same call on the pool.
  const bool blocks = pool.workers() > 1 && !entries.empty();
  const std::size_t block_count = blocks ? (entries.size() + block - 1) / block : 0;
  std::array<std::vector<PreparedEntry>, 2> prepared;
  if (blocks) {
    prepared[0].resize(std::min(block, entries.size()));
    prepared[1].resize(std::min(block, entries.size()));
  }
  auto block_size = [&](std::size_t b) { return std::min(block, entries.size() - b * block); };
  for (std::size_t step = 0; step <= block_count && blocks; ++step) {
    const bool prepares = step < block_count;
    const bool adds = step > 0;
    const std::size_t first = step * block;
    const std::size_t count = prepares ? block_size(step) : 0;
    const std::size_t prepare_tasks = (count + kPerTask - 1) / kPerTask;
    std::vector<PreparedEntry>& filling = prepared[step % 2];
    std::vector<PreparedEntry>& taken = prepared[(step + 1) % 2];
    const std::size_t taken_count = adds ? block_size(step - 1) : 0;
    pool.run(prepare_tasks + (adds ? kShards : 0), [&](std::size_t task) {
      if (task >= prepare_tasks) {
        const std::size_t shard = task - prepare_tasks;
        for (std::size_t i = 0; i < taken_count; ++i) shards[shard].add(taken[i], shard);
        return;
      }
      std::string other;
      std::vector<Occurrence> scratch;
      const std::size_t end = std::min(count, (task + 1) * kPerTask);
      for (std::size_t i = task * kPerTask; i < end; ++i) {
        prepare_entry(filling[i], entries[first + i], static_cast<std::uint32_t>(first + i), other, scratch);
      }
      base::wipe_string(other);
    });
    // The block the shards took is done: its slots are cleared for reuse.
    for (std::size_t i = 0; i < taken_count; ++i) {
      base::wipe_string(taken[i].folded);
      taken[i].words.clear();
    }
  }
  prepared[0].clear();
  prepared[1].clear();
  // Postings are cut to their size by the workers, whose heaps hold the
  // room they grew in: the exact copies mostly fill that room instead of
  // adding to the calling thread's heap.
  pool.run(kShards, [&](std::size_t shard) {
    for (Shard::Word& word : shards[shard].words) word.postings.shrink_to_fit();
  });
  EntryAccess::key_limit(index) = static_cast<std::uint32_t>(entries.size());
  // The shards' words become the vocabulary, shard by shard, each in the
  // order first met (word ids are the same at every worker count).
  auto& map = EntryAccess::map(vocabulary);
  auto& hash = EntryAccess::hash(vocabulary);
  auto& infos = EntryAccess::info(vocabulary);
  auto& at = EntryAccess::at(vocabulary);
  std::size_t total = 0;
  for (std::size_t s = 0; s < kShards; ++s) total += shards[s].words.size();
  infos.reserve(total);
  at.reserve(total);
  hash.reserve(total);
  for (std::size_t s = 0; s < kShards; ++s) {
    Shard& shard = shards[s];
    shard.ids.clear();
    for (std::uint32_t w = 0; w < shard.words.size(); ++w) {
      Shard::Word& word = shard.words[w];
      const auto id = static_cast<std::uint32_t>(infos.size());
      infos.emplace_back();
      infos.back().postings = std::move(word.postings);
      const std::string_view text = shard.text_of(w);
      hash.emplace(std::string(text), id);
      auto place = map.try_emplace(std::string(text)).first;
      place->second.id = id;
      at.push_back(place);
    }
  }
  shards.reset();
  // The words' postings are counted into room for every set, then each
  // word is handed to the sets that hold it, walking the vocabulary in byte
  // order, so every set comes out sorted without sorting and with no spare
  // room. The handing out goes by blocks of entry keys, each block one walk
  // of the words from where the block before stopped in their postings
  // (which are in key order): the sets being filled stay few enough to be
  // kept in cache.
  std::vector<std::array<std::uint32_t, 3>> sizes(entries.size());
  for (const WordInfo& info : infos) {
    for (std::uint32_t item : info.postings) {
      auto& size = sizes[item >> 3];
      size[0] += item & 1u;
      size[1] += (item >> 1) & 1u;
      size[2] += (item >> 2) & 1u;
    }
  }
  // The sets' room is taken on the workers too, for the same reason.
  constexpr std::size_t kReservePerTask = 256;
  pool.run((entries.size() + kReservePerTask - 1) / kReservePerTask, [&](std::size_t task) {
    const std::size_t end = std::min(entries.size(), (task + 1) * kReservePerTask);
    for (std::size_t i = task * kReservePerTask; i < end; ++i) {
      EntryAccess::words(entries[i].title_words).reserve(sizes[i][0]);
      EntryAccess::words(entries[i].other_words).reserve(sizes[i][1]);
      EntryAccess::words(entries[i].body_words).reserve(sizes[i][2]);
    }
  });
  std::vector<std::array<std::uint32_t, 3>>().swap(sizes);
  std::vector<std::uint32_t> by_bytes;
  by_bytes.reserve(map.size());
  for (const auto& [word, w] : map) by_bytes.push_back(w.id);
  std::vector<std::uint32_t> next(by_bytes.size(), 0);
  constexpr std::size_t kKeysPerBlock = 2048;
  for (std::size_t low = 0; low < entries.size(); low += kKeysPerBlock) {
    const std::size_t high = std::min(entries.size(), low + kKeysPerBlock);
    for (std::size_t j = 0; j < by_bytes.size(); ++j) {
      const std::uint32_t id = by_bytes[j];
      const std::vector<std::uint32_t>& postings = infos[id].postings;
      std::uint32_t at = next[j];
      for (; at < postings.size() && (postings[at] >> 3) < high; ++at) {
        const std::uint32_t item = postings[at];
        IndexEntry& entry = entries[item >> 3];
        if (item & 1u) EntryAccess::words(entry.title_words).push_back(id);
        if (item & 2u) EntryAccess::words(entry.other_words).push_back(id);
        if (item & 4u) EntryAccess::words(entry.body_words).push_back(id);
      }
      next[j] = at;
    }
  }
  for (IndexEntry& entry : entries) {
    for (WordSet* set : {&entry.title_words, &entry.other_words, &entry.body_words}) {
      EntryAccess::set_places(*set, vocabulary);
    }
  }
  // Index order: sort places by the entries' (title, source) texts, then
  // move each entry about once, in place, cycle by cycle (an entry is large:
  // sorting them moves each many times, and a sorted copy would hold a
  // second array of them).
  std::vector<std::uint32_t> order(entries.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return index_less(entries[a], entries[b]); });
  constexpr std::uint32_t kPlaced = std::numeric_limits<std::uint32_t>::max();
  for (std::uint32_t start = 0; start < order.size(); ++start) {
    if (order[start] == kPlaced || order[start] == start) continue;
    IndexEntry held = std::move(entries[start]);
    std::uint32_t to = start;
    while (order[to] != start) {
      const std::uint32_t from = order[to];
      entries[to] = std::move(entries[from]);
      order[to] = kPlaced;
      to = from;
    }
    entries[to] = std::move(held);
    order[to] = kPlaced;
  }
  return index;
}

void reindex_parsed(Index& index, std::string_view path, std::optional<records::Record> record) {
  auto& entries = EntryAccess::entries(index);
  auto& vocabulary = EntryAccess::vocabulary(index);
  auto gone = std::stable_partition(entries.begin(), entries.end(),
                                    [&](const IndexEntry& e) { return e.record.source != path; });
  auto& free_keys = EntryAccess::free_keys(index);
  for (auto it = gone; it != entries.end(); ++it) {
    remove_entry_words(vocabulary, *it);
    free_keys.push_back(EntryAccess::key(*it));
  }
  entries.erase(gone, entries.end());

  if (!record || !path.starts_with("records/")) return;
  std::uint32_t key;
  if (!free_keys.empty()) {
    key = free_keys.back();
    free_keys.pop_back();
  } else {
    key = EntryAccess::key_limit(index)++;
  }
  IndexEntry entry = make_entry_in(vocabulary, key, std::move(*record));
  auto at = std::lower_bound(entries.begin(), entries.end(), entry,
                             [](const IndexEntry& a, const IndexEntry& b) { return index_less(a, b); });
  entries.insert(at, std::move(entry));
}

const IndexEntry* find_record(const Index& index, std::string_view id) {
  const IndexEntry* best = nullptr;
  for (const auto& e : index.entries())
    if (e.record.id == id && (best == nullptr || e.record.source < best->record.source)) best = &e;
  return best;
}

std::vector<const IndexEntry*> files_for_id(const Index& index, std::string_view id) {
  std::vector<const IndexEntry*> out;
  for (const auto& e : index.entries())
    if (e.record.id == id) out.push_back(&e);
  std::stable_sort(out.begin(), out.end(),
                   [](const IndexEntry* a, const IndexEntry* b) { return a->record.source < b->record.source; });
  return out;
}

}  // namespace quen::index
