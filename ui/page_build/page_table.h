#pragma once
// Turns a checked page build into what the executable embeds: one blob of the
// files' brotli bytes (quality 11) and the C++ source of the key/offset/size
// table, which pulls the blob in with the assembler's .incbin (a megabytes
// large array in C++ source would be slow to compile and too long a literal).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/expected.h"
#include "ui/page_build/page_build.h"

namespace quen::page_build {

struct PageTable {
  std::vector<std::uint8_t> blob;
  std::string source;  // defines everything ui/page_files.h declares
};

// "'sha256-" + standard Base64 with padding of the SHA-256 of the bytes + "'",
// a script-src source for a script with exactly these bytes.
std::string script_hash(std::span<const std::uint8_t> bytes);

// Compresses every file (checking that each decompresses to its bytes again)
// and writes the table source; blob_path is where the blob will lie when the
// source is compiled.
base::Expected<PageTable, std::string> make_page_table(const CheckedBuild& build, std::string_view blob_path);

}  // namespace quen::page_build
