#include "core/index/index.h"

#include <algorithm>
#include <utility>

#include "core/base/pattern.h"
#include "core/base/secure_bytes.h"
#include "core/index/fold.h"

namespace quen::index {

// Reaches into the private parts of WordSet, IndexEntry and Index.
struct EntryAccess {
  static std::vector<const std::string*>& words(WordSet& s) { return s.words_; }
  static std::unique_ptr<Vocabulary>& own(IndexEntry& e) { return e.own_words_; }
  static std::string& title(IndexEntry& e) { return e.title_or_id_; }
  static std::vector<IndexEntry>& entries(Index& i) { return i.entries_; }
  static Vocabulary& vocabulary(Index& i) { return i.vocabulary_; }
  static Vocabulary::Map& map(Vocabulary& v) { return v.map_; }
  static std::unordered_map<std::string_view, Vocabulary::Map::iterator>& hash(Vocabulary& v) { return v.hash_; }
  static std::uint64_t& stamp(Vocabulary& v) { return v.stamp_; }
  static std::uint32_t& key(IndexEntry& e) { return e.key_; }
  static std::vector<std::uint32_t>& free_keys(Index& i) { return i.free_keys_; }
  static std::uint32_t& key_limit(Index& i) { return i.key_limit_; }
};

namespace {

bool less_by_text(const std::string* a, std::string_view b) { return std::string_view(*a) < b; }

using VocabIt = Vocabulary::Map::iterator;

VocabIt intern(Vocabulary& v, std::string_view word) {
  auto& hash = EntryAccess::hash(v);
  if (auto h = hash.find(word); h != hash.end()) return h->second;
  auto it = EntryAccess::map(v).try_emplace(std::string(word)).first;
  hash.emplace(std::string_view(it->first), it);
  return it;
}

// Removes a word from the vocabulary, wiping its text first (record words are
// decrypted content).
void erase_word(Vocabulary& v, VocabIt it) {
  EntryAccess::hash(v).erase(std::string_view(it->first));
  auto node = EntryAccess::map(v).extract(it);
  base::wipe_string(node.key());
}

// A fresh mark for one entry or one word set: words already counted for the
// entry, or already taken into the set, carry it.
std::uint64_t next_stamp(Vocabulary& v) { return ++EntryAccess::stamp(v); }

void remove_entry_words(Vocabulary& vocabulary, IndexEntry& entry) {
  const std::uint64_t stamp = next_stamp(vocabulary);
  // First mark and count down, then erase: erasing frees texts the sets point to.
  std::vector<VocabIt> emptied;
  for (WordSet* set : {&entry.title_words, &entry.other_words, &entry.body_words}) {
    for (const std::string* word : EntryAccess::words(*set)) {
      auto& hash = EntryAccess::hash(vocabulary);
      auto h = hash.find(*word);
      if (h == hash.end()) continue;
      VocabIt it = h->second;
      if (it->second.entry_stamp == stamp) continue;
      it->second.entry_stamp = stamp;
      auto& postings = it->second.postings;
      const std::uint32_t key = EntryAccess::key(entry);
      for (std::size_t i = 0; i < postings.size(); ++i) {
        if ((postings[i] >> 3) == key) {
          postings[i] = postings.back();
          postings.pop_back();
          break;
        }
      }
      if (--it->second.count == 0) emptied.push_back(it);
    }
    EntryAccess::words(*set).clear();
  }
  for (VocabIt it : emptied) erase_word(vocabulary, it);
}

bool matches_unindexed_value(std::string_view value) {
  static const base::Pattern pattern("^(?:\\d{4}(?:-\\d{2}){0,2}|P[0-9YMWDTHS]+|unknown)$",
                                     base::Pattern::kUnicodeClasses);
  if (value.empty()) return false;
  auto first = static_cast<unsigned char>(value.front());
  // Only a digit (any script), "P" or "u" can start a match.
  if (first < 0x80 && first != 'P' && first != 'u' && !(first >= '0' && first <= '9')) return false;
  auto r = pattern.test(value);
  return r.has_value() && *r;
}

const records::FieldValue* meta_value(const records::Record& record, std::string_view key) {
  if (!record.meta.is_object()) return nullptr;
  auto it = record.meta.find(key);
  return it == record.meta.end() ? nullptr : &*it;
}

}  // namespace

std::uint32_t Vocabulary::count(std::string_view word) const {
  auto h = hash_.find(word);
  return h == hash_.end() ? 0 : h->second->second.count;
}

const std::vector<std::uint32_t>* Vocabulary::postings(std::string_view word) const {
  auto h = hash_.find(word);
  return h == hash_.end() ? nullptr : &h->second->second.postings;
}

const std::string* Vocabulary::find(std::string_view word) const {
  auto h = hash_.find(word);
  return h == hash_.end() ? nullptr : &h->second->first;
}

std::map<std::string, std::uint32_t, std::less<>> Vocabulary::counts() const {
  std::map<std::string, std::uint32_t, std::less<>> out;
  for (const auto& [word, c] : map_) out.emplace_hint(out.end(), word, c.count);
  return out;
}

bool WordSet::contains(std::string_view word) const {
  auto it = std::lower_bound(words_.begin(), words_.end(), word, less_by_text);
  return it != words_.end() && **it == word;
}

WordSet::const_iterator WordSet::lower_bound(std::string_view text) const {
  auto it = std::lower_bound(words_.begin(), words_.end(), text, less_by_text);
  return const_iterator(words_.data() + (it - words_.begin()));
}

void Vocabulary::wipe() noexcept {
  hash_.clear();
  while (!map_.empty()) base::wipe_string(map_.extract(map_.begin()).key());
}

Vocabulary::~Vocabulary() { wipe(); }

Vocabulary& Vocabulary::operator=(Vocabulary&& other) noexcept {
  if (this != &other) {
    wipe();
    map_ = std::move(other.map_);
    hash_ = std::move(other.hash_);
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
  if (auto text = records::field_text(meta_value(record, "title"))) return std::move(*text);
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
  std::optional<std::string> type = records::field_text(meta_value(record, "type"));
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

// Folds `text` and fills `set` with its distinct words, taken from (and
// counted once per entry into) the vocabulary.
void fill_word_set(Vocabulary& vocabulary, std::uint64_t entry_stamp, std::uint32_t posting, std::string_view text,
                   std::string& folded, WordSet& set) {
  folded.clear();
  append_folded(text, folded);
  const std::uint64_t set_stamp = next_stamp(vocabulary);
  auto& words = EntryAccess::words(set);
  std::size_t pos = 0;
  for (std::string_view w = next_word(folded, pos); !w.empty(); w = next_word(folded, pos)) {
    VocabIt it = intern(vocabulary, w);
    if (it->second.set_stamp != set_stamp) {
      it->second.set_stamp = set_stamp;
      words.push_back(&it->first);
    }
    if (it->second.entry_stamp != entry_stamp) {
      it->second.entry_stamp = entry_stamp;
      ++it->second.count;
      it->second.postings.push_back(posting);
    } else {
      // This entry's item was the last one added to the word.
      it->second.postings.back() |= posting;
    }
  }
  std::sort(words.begin(), words.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
  words.shrink_to_fit();
}

// Builds the entry with its words in `vocabulary`, adding 1 to the count of
// each distinct word of its three sets together.
IndexEntry make_entry_in(Vocabulary& vocabulary, std::uint32_t key, records::Record record) {
  IndexEntry entry;
  EntryAccess::key(entry) = key;
  const std::uint32_t item = key << 3;
  std::string other = other_field_text(record);
  std::string& title = EntryAccess::title(entry);
  title = title_or_id(record);
  const std::uint64_t entry_stamp = next_stamp(vocabulary);
  std::string folded;
  fill_word_set(vocabulary, entry_stamp, item | 1u, title, folded, entry.title_words);
  fill_word_set(vocabulary, entry_stamp, item | 2u, other, folded, entry.other_words);
  base::wipe_string(other);
  fill_word_set(vocabulary, entry_stamp, item | 4u, record.body, folded, entry.body_words);
  base::wipe_string(folded);
  entry.record = std::move(record);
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

Index index_records(std::vector<records::Record> records) {
  Index index;
  auto& entries = EntryAccess::entries(index);
  auto& vocabulary = EntryAccess::vocabulary(index);
  entries.reserve(records.size());
  // Each entry takes its words straight from the vocabulary as it is made;
  // the counts do not depend on the order.
  std::uint32_t key = 0;
  for (auto& r : records) entries.push_back(make_entry_in(vocabulary, key++, std::move(r)));
  EntryAccess::key_limit(index) = key;
  std::vector<records::Record>().swap(records);
  for (auto& [word, c] : EntryAccess::map(vocabulary)) c.postings.shrink_to_fit();
  std::stable_sort(entries.begin(), entries.end(),
                   [](const IndexEntry& a, const IndexEntry& b) { return index_less(a, b); });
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
