#pragma once
// The page files embedded in the executable, looked up by key ("/index.html",
// "/assets/..."). Bytes are decompressed on every lookup, so the program never
// holds the uncompressed page beyond the request that asked for it. A table
// whose bytes do not decompress to the recorded size is corrupt: that ends
// the program (the table is part of the executable, nothing can repair it).
// Immutable after construction; safe to use from any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/page_files.h"

namespace quen::shell {

class PageFileTable {
 public:
  // entries sorted by key; each names bytes inside blob. script_hashes are
  // the script-src sources of the table's script files (entry chunk first).
  PageFileTable(std::span<const page_files::Entry> entries, std::span<const std::uint8_t> blob,
                std::vector<std::string> script_hashes);

  // The table compiled into this executable.
  static PageFileTable embedded();

  // The file's uncompressed bytes; nothing for an unknown key.
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const;
  bool contains(std::string_view key) const;
  std::vector<std::string_view> keys() const;

  const std::vector<std::string>& script_hashes() const { return script_hashes_; }
  // For an HTML key: the script hashes followed by the page's own hashes (of
  // inline scripts and styles; the built pages have none). Nothing for any
  // other key.
  std::optional<std::vector<std::string>> page_hashes(std::string_view html_key) const;

 private:
  const page_files::Entry* find(std::string_view key) const;

  std::span<const page_files::Entry> entries_;
  std::span<const std::uint8_t> blob_;
  std::vector<std::string> script_hashes_;
  std::map<std::string, std::vector<std::string>, std::less<>> own_page_hashes_;
};

}  // namespace quen::shell
