/*
 * Makes sibling and attachment file names, turns a path into text fit for an error, and removes
 * files whose removal may fail unnoticed. The helpers keep no state between calls.
 */
#include "core/vault/store_names.h"

#include <array>

#include "core/base/sha256.h"
#include "core/base/utf8.h"

namespace quen::vault {

namespace {
Path with_suffix(const Path& path, std::string_view suffix) {
  Path out = path;
  out += std::string(suffix);
  return out;
}
}  // namespace

Path bak_path(const Path& path) { return with_suffix(path, ".bak"); }
Path new_path(const Path& path) { return with_suffix(path, ".new"); }

std::string random_attachment_name(const base::RandomSource& random) {
  std::array<std::uint8_t, 16> bytes{};
  random(bytes);
  return base::to_hex(bytes) + ".tar.age";
}

std::string path_text(const Path& path) {
  std::string raw;
  // "/data/" has an empty file name, and "." or ".." would name no file, so these keep the whole
  // path.
  if (path.has_filename() && path.filename() != "." && path.filename() != "..") {
    raw = path.filename().string();
  } else {
    raw = path.string();
  }
  std::string out;
  std::string_view rest = raw;
  while (auto bad = base::first_invalid_utf8(rest)) {
    out.append(rest.substr(0, *bad));
    out.append("\xEF\xBF\xBD");  // U+FFFD for one byte that starts no valid sequence
    // Dropping at least one byte each round ends the loop: "a\xFFb" gives "a", U+FFFD, then "b"
    // from the last append.
    rest.remove_prefix(*bad + 1);
  }
  out.append(rest);
  return out;
}

void remove_quietly(FileSystem& file_system, std::initializer_list<Path> paths) {
  for (const Path& path : paths) (void)file_system.remove(path);
}

base::VaultError fs_error_at(std::string_view file, std::error_code error) { return base::io_error(file, error); }

}  // namespace quen::vault
