#pragma once
// The page build's output folder as the page table expects it: exactly the
// start page, the page icon, the entry chunk, the screens chunk, the
// stylesheet of font faces and the 108 font files, with a strict start page.
// Anything else is refused with a text naming every difference, so a change
// in the page build shows up as a failed build rather than a broken window.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/expected.h"
#include "platform/files.h"

namespace quen::page_build {

// One file of the output folder: its path inside the folder with a leading
// "/" (the table key), and its bytes.
struct BuiltFile {
  std::string key;
  std::vector<std::uint8_t> bytes;
};

// What the checks establish about a build that passes them.
struct CheckedBuild {
  std::vector<BuiltFile> files;  // sorted by key
  std::string entry_chunk;       // "/assets/index-<hash>.js"
  std::string screens_chunk;     // "/assets/App-<hash>.js"
  std::string stylesheet;        // "/assets/index-<hash>.css"
};

inline constexpr std::size_t kFileCount = 113;
inline constexpr std::size_t kFontFaceCount = 54;
inline constexpr std::size_t kHashLength = 8;

// The 54 font faces, each as "family-subset-weight-style" (the font file
// names without the build hash and extension).
std::vector<std::string> expected_font_faces();

// Every regular file below the folder, recursively, sorted by key. A folder
// entry that is neither a file nor a folder (a link, a device) is refused.
base::Expected<std::vector<BuiltFile>, std::string> read_output_folder(const platform::Path& folder);

// Checks the files against the expected set and the start page's rules. On
// refusal the text holds one line per difference.
base::Expected<CheckedBuild, std::string> check_build(std::vector<BuiltFile> files);

}  // namespace quen::page_build
