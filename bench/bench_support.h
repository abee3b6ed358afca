#pragma once
// Pieces the benchmark programs share: generated record ids and note files,
// the peak-memory figures of /proc/self/status, and the order statistics
// that paired timings are judged by.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace quen::bench {

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The fastest tenth's edge: on a loaded machine a woken thread may wait for
// a time slice, which the median then shows and this hardly does.
inline double tenth(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 10];
}

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A valid record id that differs for every n below 32^8.
inline std::string record_id(int n) {
  static const char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  std::string id = "01HQ3Z8M4N5P6R7S8T";
  for (int i = 0, v = n; i < 8; ++i, v /= 32) id.push_back(alphabet[v % 32]);
  return id;
}

// A valid note of the area "myself" whose body is 12 lines of `line` numbered.
inline std::string note_text(const std::string& id, const std::string& line) {
  std::string text = "---\nschema_version: 1\nid: " + id +
                     "\ntype: note\nstatement: fact\narea: myself\ntitle: Note " + id +
                     "\ncreated: 2025-01-02\nlast_verified: null\nreview_interval: P1Y\nvalid_from: unknown\n"
                     "valid_until: null\nsuperseded_by: null\ndo_not_touch: false\n---\n";
  for (int i = 0; i < 12; ++i) text += line + " " + std::to_string(i) + ".\n";
  return text;
}

// A field of /proc/self/status in KiB ("VmHWM:", "VmRSS:"), or -1.
inline long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  }
  return -1;
}

}  // namespace quen::bench
