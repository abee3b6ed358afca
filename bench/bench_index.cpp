// Search index benchmarks on a generated vault of mixed Latin and Serbian
// (Latin and Cyrillic script) records: full rebuild (time, peak and retained
// heap against the record bytes), refresh of one changed record, a 3-term
// query with one typo beside ripgrep scanning the same records as files,
// and a pasted 2,000-word query.
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/base/secure_bytes.h"
#include "core/index/index.h"
#include "core/index/search.h"
#include "core/records/record.h"
#include "core/base/zeroing_heap.h"
#include "core/records/render.h"
#include "core/records/schema.h"
#include "core/vault/file_map.h"

// Heap accounting of every C++ allocation: current and peak bytes, through
// the hooks of the zeroing heap.
namespace {
// Signed, because memory taken before the hooks were installed can be freed afterwards, which
// subtracts bytes that were never added. Readers use differences between two readings, not the
// absolute value.
std::atomic<long long> g_current{0};
std::atomic<long long> g_peak{0};
// fetch_add returns the total before the addition, so the size is added once more to get the new
// total that is compared with the peak.
void note_alloc(void*, std::size_t size) noexcept {
  long long now = g_current.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
  long long peak = g_peak.load();
  // A failed exchange loads the current peak into the local copy, so the loop stops once another
  // thread has stored a higher mark. With now 120 and peak 100, a rival store of 130 makes the
  // exchange fail, and 120 > 130 then ends the loop.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}
void note_free(void*, std::size_t size) noexcept { g_current.fetch_sub(static_cast<long long>(size)); }
// The comma expression runs the call during static initialization, before main. The two counters
// are constant-initialized, so they are ready by then.
const bool g_hooked = (quen::base::set_heap_hooks(note_alloc, note_free), true);
}  // namespace

namespace quen::index {
namespace {

// Built on the first call and then shared. Generating a corpus already calls it, so the building
// does not fall into a timed loop.
const records::SchemaSet& schemas() {
  static const records::SchemaSet s = records::build_schema_set();
  return s;
}

// The thirty Serbian letters in both scripts, and a few English-like syllables.
const char* kLatin[] = {"a", "b", "v", "g", "d", "đ", "e", "ž", "z", "i", "j", "k", "l", "lj", "m",
                        "n", "nj", "o", "p", "r", "s", "t", "ć", "u", "f", "h", "c", "č", "dž", "š"};
// Must stay in step with kLatin: the same index is the same letter in both, such as 13 for "lj"
// and "љ". make_word relies on this to spell one word in both scripts.
const char* kCyrillic[] = {"а", "б", "в", "г", "д", "ђ", "е", "ж", "з", "и", "ј", "к", "л", "љ", "м",
                           "н", "њ", "о", "п", "р", "с", "т", "ћ", "у", "ф", "х", "ц", "ч", "џ", "ш"};
// Positions of a, e, i, o and u in the two letter tables.
const int kVowels[] = {0, 6, 9, 17, 23};
// make_word picks with a literal 20, so a change in the number of syllables must be made there
// too.
const char* kEnglish[] = {"gar", "den", "house", "ing", "er", "ment", "pro", "con", "ta", "tion",
                          "re", "ceive", "an", "for", "ward", "light", "stone", "bank", "ac", "count"};

struct Word {
  std::string latin;
  std::string cyrillic;  // empty for English-like words
};

// Draws words from a made-up lexicon with Zipf-like frequencies: the word at rank r has weight
// 1/(r+1), so a few words are very common and most are rare. All choices come from one seeded
// engine, so adding, removing or reordering a draw changes everything generated after it.
class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {
    for (int i = 0; i < 20000; ++i) lexicon_.push_back(make_word());
    double sum = 0;
    // Running sums of the weights: 1, 1.5, 1.833 and so on. The gap before each sum is that word's
    // share of the range draw() picks from.
    for (std::size_t r = 0; r < lexicon_.size(); ++r) {
      sum += 1.0 / static_cast<double>(r + 1);
      cumulative_.push_back(sum);
    }
  }

  // Picks a point below the total weight and takes the first running sum that is not smaller. A
  // point of 1.2 passes 1 and stops at 1.5, giving rank 1.
  const Word& draw() {
    double x = std::uniform_real_distribution<double>(0, cumulative_.back())(rng_);
    auto it = std::lower_bound(cumulative_.begin(), cumulative_.end(), x);
    return lexicon_[static_cast<std::size_t>(it - cumulative_.begin())];
  }
  const Word& at_rank(std::size_t r) const { return lexicon_[r]; }
  std::mt19937& rng() { return rng_; }

  // Words without a Cyrillic spelling stay Latin even in Cyrillic text, so such records mix both
  // scripts.
  std::string text(int words, bool cyrillic) {
    std::string s;
    for (int i = 0; i < words; ++i) {
      const Word& w = draw();
      std::string t = (cyrillic && !w.cyrillic.empty()) ? w.cyrillic : w.latin;
      // Every twelfth word gets a capital. Subtracting 32 is right only for ASCII lower-case
      // letters ('g' 103 becomes 'G' 71); a first byte of 0x80 or more starts a multi-byte letter
      // and is left alone.
      if (i % 12 == 0 && !t.empty() && static_cast<unsigned char>(t[0]) < 0x80) t[0] = static_cast<char>(t[0] - 32);
      s += t;
      unsigned r = rng_() % 20;
      // One separator in twenty each is a full stop, a comma, a paragraph break or a date; the
      // other sixteen are plain spaces.
      s += r == 0 ? ". " : r == 1 ? ", " : r == 2 ? "\n\n" : r == 3 ? " 2025-03-14 " : " ";
    }
    return s;
  }

 private:
  // About a third of the words are one to three English-like syllables with no Cyrillic form. The
  // rest have three to nine letters with a vowel at every odd position; "lj", "nj" and "dž" count
  // as one letter, so the Latin spelling can be longer.
  Word make_word() {
    Word w;
    if (rng_() % 3 == 0) {
      int parts = 1 + static_cast<int>(rng_() % 3);
      for (int i = 0; i < parts; ++i) w.latin += kEnglish[rng_() % 20];
      return w;
    }
    int len = 3 + static_cast<int>(rng_() % 7);
    for (int i = 0; i < len; ++i) {
      int letter = (i % 2 == 1) ? kVowels[rng_() % 5] : static_cast<int>(rng_() % 30);
      w.latin += kLatin[letter];
      w.cyrillic += kCyrillic[letter];
    }
    return w;
  }

  std::mt19937 rng_;
  std::vector<Word> lexicon_;
  std::vector<double> cumulative_;
};

const char* kAreas[] = {"people", "accounts", "documents", "legacy", "projects", "finances"};

// Writes n in base 32, lowest digit first, after a fixed prefix, for 26 characters in all. 17
// gives "01JH" and then zeros; 7936 gives "01J0R7" and then zeros. Different numbers give
// different ids.
std::string make_id(std::size_t n) {
  static const char* alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  std::string id = "01J";
  for (int i = 0; i < 23; ++i) {
    id += alphabet[n % 32];
    n /= 32;
  }
  return id;
}

// One draw decides the script of both title and body, so about half the records are Cyrillic; the
// tags are taken from the Latin spellings.
std::string record_text(Generator& g, const std::string& id, const std::string& area, int body_words) {
  bool cyrillic = g.rng()() % 2 == 0;
  records::FieldValue meta = records::FieldValue::object();
  meta["schema_version"] = 1;
  meta["id"] = id;
  meta["type"] = "note";
  meta["area"] = area;
  meta["title"] = g.text(3, cyrillic);
  meta["created"] = "2025-01-02";
  meta["tags"] = records::FieldValue::array({g.draw().latin, g.draw().latin});
  return records::render_record(schemas(), meta, g.text(body_words, cyrillic));
}

struct Corpus {
  vault::FileMap files;
  std::vector<std::string> paths;
  std::size_t record_bytes = 0;
  std::string query;         // 3 terms, one with a typo
  std::vector<std::string> query_words;
  std::string pasted;        // 2,000 words
  std::filesystem::path dir;  // the records as files, for ripgrep
};

// Builds the corpus for n records once and keeps it for later benchmarks of that size; the
// reference stays valid because the map owns it through a pointer. The fixed seed makes a smaller
// corpus the beginning of a larger one.
Corpus& corpus(std::size_t n) {
  static std::map<std::size_t, std::unique_ptr<Corpus>> cache;
  auto& slot = cache[n];
  if (slot) return *slot;
  slot = std::make_unique<Corpus>();
  Corpus& c = *slot;
  Generator g(1234);
  for (std::size_t i = 0; i < n; ++i) {
    std::string area = kAreas[i % 6];
    std::string id = make_id(i * 7919 + 17);
    std::string path = "records/" + area + "/" + id + ".md";
    // Bodies run from 120 to 359 words.
    std::string text = record_text(g, id, area, 120 + static_cast<int>(g.rng()() % 240));
    c.record_bytes += text.size();
    c.files.put(*vault::vault_path(path), base::secure_copy(text));
    c.paths.push_back(path);
  }
  // Three mid-frequency Latin words of at least 6 letters; the second one typed
  // with two letters swapped.
  std::vector<std::string> words;
  // Tries ranks 200, 237, 274 and so on until three words fit. Requiring ASCII makes each byte a
  // whole letter, so the swap below cannot split a multi-byte one.
  for (std::size_t r = 200; words.size() < 3; r += 37) {
    const std::string& w = g.at_rank(r).latin;
    bool ascii = std::all_of(w.begin(), w.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    if (ascii && w.size() >= 6) words.push_back(w);
  }
  c.query_words = words;
  std::swap(words[1][2], words[1][3]);
  c.query = words[0] + " " + words[1] + " " + words[2];
  c.pasted = g.text(2000, false);

  // The process id keeps parallel runs apart. main finds these folders by the same name prefix to
  // delete them, so the two must change together.
  c.dir = std::filesystem::temp_directory_path() / ("quen_bench_index_" + std::to_string(getpid()) + "_" + std::to_string(n));
  for (const auto& [path, bytes] : c.files) {
    auto file = c.dir / path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
  }
  return c;
}

// Mean seconds by record count, left by BM_RebuildIndex and BM_RipgrepScan for later benchmarks to
// compare with. A benchmark that finds no entry for its size leaves its ratio out.
std::map<std::size_t, double> g_rebuild_seconds;
std::map<std::size_t, double> g_ripgrep_seconds;

void BM_RebuildIndex(benchmark::State& state) {
  Corpus& c = corpus(static_cast<std::size_t>(state.range(0)));
  long long peak_extra = 0;
  long long retained = 0;
  double total = 0;
  for (auto _ : state) {
    long long before = g_current.load();
    // Lowering the peak to the present level makes the later reading show what this rebuild added,
    // not an older high mark.
    g_peak.store(before);
    auto t0 = std::chrono::steady_clock::now();
    Index index = rebuild_index(c.files, schemas());
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    peak_extra = g_peak.load() - before;
    // Read while the index is still alive, so it counts what the index keeps; the peak also
    // includes working memory already released.
    retained = g_current.load() - before;
    benchmark::DoNotOptimize(index);
  }
  g_rebuild_seconds[c.paths.size()] = total / static_cast<double>(state.iterations());
  state.counters["record_MB"] = static_cast<double>(c.record_bytes) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(peak_extra) / 1e6;
  state.counters["retained_MB"] = static_cast<double>(retained) / 1e6;
  state.counters["peak_x_records"] = static_cast<double>(peak_extra) / static_cast<double>(c.record_bytes);
  state.counters["retained_x_records"] = static_cast<double>(retained) / static_cast<double>(c.record_bytes);
}

// The share of a rebuild that is reading the record files alone.
void BM_ParseRecordsOnly(benchmark::State& state) {
  Corpus& c = corpus(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::size_t n = 0;
    for (const auto& path : vault::list_record_paths(c.files)) {
      const auto* bytes = c.files.find(path.view());
      auto r = records::parse_record(schemas(), path.view(), std::span<const std::uint8_t>(bytes->data(), bytes->size()));
      // Adds one for each record that parses; handing the sum to the benchmark library keeps the
      // compiler from dropping the work.
      n += r.has_value();
    }
    benchmark::DoNotOptimize(n);
  }
}

void BM_ReindexOneRecord(benchmark::State& state) {
  Corpus& c = corpus(static_cast<std::size_t>(state.range(0)));
  Index index = rebuild_index(c.files, schemas());
  Generator g(99);
  const std::string& path = c.paths[c.paths.size() / 2];
  // Taken back out of the path so that the new texts keep the record's id and area. In
  // "records/people/<id>.md" the area starts at 8, the length of "records/", and the last slash at
  // 14 gives a length of 6.
  std::string id = path.substr(path.rfind('/') + 1, 26);
  std::string area = path.substr(8, path.rfind('/') - 8);
  // Rendered ahead and used in turn, so that generating text costs nothing in the loop and
  // successive refreshes see different content.
  std::vector<std::string> variants;
  for (int i = 0; i < 8; ++i) variants.push_back(record_text(g, id, area, 240));
  std::size_t k = 0;
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Replaces the record in the shared corpus before the refresh, which reads the new text from
    // there. The pause keeps this step out of the reported time.
    c.files.put(*vault::vault_path(path), base::secure_copy(variants[k++ % variants.size()]));
    state.ResumeTiming();
    // A separate clock around the refresh alone, so the percentage below does not include the cost
    // of pausing and resuming the timer.
    auto t0 = std::chrono::steady_clock::now();
    reindex_record(index, c.files, schemas(), path);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  double each = total / static_cast<double>(state.iterations());
  if (g_rebuild_seconds.count(c.paths.size()))
    state.counters["pct_of_rebuild"] = 100.0 * each / g_rebuild_seconds[c.paths.size()];
}

// Runs rg once over the corpus folder and returns the wall time from spawning the process to its
// exit, so process start is part of the cost.
double run_ripgrep(const Corpus& c) {
  std::vector<std::string> args = {"rg", "-i", "-F", "--count-matches", "--no-messages"};
  std::string q = c.query;
  // The same three words as typed in the query.
  std::size_t a = q.find(' '), b = q.rfind(' ');
  // The query holds exactly two spaces, since its words contain none; the first and the last space
  // therefore cut it into its three words.
  for (std::string w : {q.substr(0, a), q.substr(a + 1, b - a - 1), q.substr(b + 1)}) {
    args.push_back("-e");
    args.push_back(w);
  }
  args.push_back(c.dir.string());
  // The pointers lead into the strings of args, which must not be changed or resized until the
  // process has been spawned. The list ends with a null pointer, as the call requires.
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Sends the child's standard output to /dev/null, so that printing the counts does not weigh on
  // the time.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "rg", &actions, nullptr, argv.data(), environ) != 0) std::abort();
  int status = 0;
  waitpid(pid, &status, 0);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  posix_spawn_file_actions_destroy(&actions);
  return secs;
}

void BM_RipgrepScan(benchmark::State& state) {
  Corpus& c = corpus(static_cast<std::size_t>(state.range(0)));
  double total = 0;
  for (auto _ : state) {
    double s = run_ripgrep(c);
    total += s;
    // Reports the time measured around the process itself; this needs UseManualTime in the
    // registration below.
    state.SetIterationTime(s);
  }
  g_ripgrep_seconds[c.paths.size()] = total / static_cast<double>(state.iterations());
}

void BM_Search3TermsOneTypo(benchmark::State& state) {
  Corpus& c = corpus(static_cast<std::size_t>(state.range(0)));
  Index index = rebuild_index(c.files, schemas());
  std::size_t hits = 0;
  double total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto result = search_index(index, c.query, 50);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    hits = result.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["hits"] = static_cast<double>(hits);
  // Worked out once after the loop, outside the timing, to show how many vocabulary words each
  // query term was matched with, the mistyped one included.
  auto cands = candidates_per_term(query_terms(c.query), index.vocabulary());
  for (std::size_t t = 0; t < cands.size(); ++t)
    state.counters["cand" + std::to_string(t)] = static_cast<double>(cands[t].size());
  state.counters["vocabulary"] = static_cast<double>(index.vocabulary().size());
  // Mean search time over mean rg time at the same record count: 5 ms against 50 ms gives 0.1, and
  // below 1 the index is faster.
  if (g_ripgrep_seconds.count(c.paths.size()))
    state.counters["ratio_to_rg"] = total / static_cast<double>(state.iterations()) / g_ripgrep_seconds[c.paths.size()];
}

void BM_SearchPasted2000Words(benchmark::State& state) {
  Corpus& c = corpus(static_cast<std::size_t>(state.range(0)));
  Index index = rebuild_index(c.files, schemas());
  for (auto _ : state) {
    auto result = search_index(index, c.pasted, 50);
    benchmark::DoNotOptimize(result);
  }
  state.counters["terms"] = static_cast<double>(query_terms(c.pasted).size());
}

// Benchmarks run in the order registered here. The rebuild must come before the one-record
// refresh, and the rg scan before the three-term search, because each later one reads the mean the
// earlier one stored.
BENCHMARK(BM_RebuildIndex)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParseRecordsOnly)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReindexOneRecord)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RipgrepScan)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_Search3TermsOneTypo)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPasted2000Words)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace quen::index

// Written out instead of using BENCHMARK_MAIN so that the folders can be removed after the last
// benchmark; until then the cached corpora still refer to them.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Remove the record files written for ripgrep.
  std::error_code ec;
  for (auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec)) {
    auto name = entry.path().filename().string();
    // The underscore after the process id matters: without it, process 123 would also match the
    // folders of process 1234.
    if (name.starts_with("quen_bench_index_" + std::to_string(getpid()) + "_"))
      std::filesystem::remove_all(entry.path(), ec);
  }
  return 0;
}
