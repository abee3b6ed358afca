#pragma once
// Helpers shared by the folder store's tests: temporary folders, codes and
// their recipients files, vault contents, hand-made vault files and the
// outside tools. Test-only; not part of the library.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/base/secure_bytes.h"
#include "core/base/test_support.h"
#include "core/codes/codes.h"
#include "core/vault/folder_store.h"
#include "core/formats/tar.h"

namespace quen::vault::store_testing {

namespace fs = std::filesystem;

using test_support::read_bytes;
using test_support::run;
using test_support::shell_quote;
using test_support::TempDir;
using test_support::write_bytes;

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Fixed codes, so failures repeat; `n` picks one.
inline codes::CodeKey test_key(std::uint8_t n) {
  std::array<std::uint8_t, 32> secret{};
  for (std::size_t i = 0; i < secret.size(); ++i) secret[i] = static_cast<std::uint8_t>(n * 31 + i * 7 + 1);
  return codes::CodeKey(secret);
}

inline std::string recipients_text(std::initializer_list<const codes::CodeKey*> keys) {
  std::string text = "# daily\n";
  for (const codes::CodeKey* key : keys) text += codes::code_recipient(*key).text() + "\n";
  return text;
}

// The content of a vault: path text to bytes, in byte-wise path order.
using Content = std::map<std::string, std::vector<std::uint8_t>>;

// A vault content with the marker, the recipients of `keys` and `files`
// further files of varied sizes derived from `seed`.
inline Content make_content(std::initializer_list<const codes::CodeKey*> keys, std::size_t files,
                            std::uint32_t seed, std::size_t size_step = 97) {
  Content content;
  content["VAULT.md"] = bytes_of("# Vault\n");
  content["app/recipients.txt"] = bytes_of(recipients_text(keys));
  for (std::size_t i = 0; i < files; ++i) {
    std::string path = "records/notes/" + std::to_string(seed) + "-" + std::to_string(i) + ".md";
    std::vector<std::uint8_t> bytes((i * size_step + seed) % 4099 + 1);
    for (std::size_t j = 0; j < bytes.size(); ++j) bytes[j] = static_cast<std::uint8_t>('a' + (seed + i + j) % 26);
    content[path] = std::move(bytes);
  }
  return content;
}

inline std::vector<SaveItem> items_of(const Content& content) {
  std::vector<SaveItem> items;
  for (const auto& [path, bytes] : content) items.push_back(SaveItem{path, bytes});
  return items;
}

inline Content content_of(const FileMap& files) {
  Content content;
  for (const auto& [path, bytes] : files) content[path] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  return content;
}

// An age file of raw tar bytes, encrypted to `keys`.
inline std::vector<std::uint8_t> encrypt_for(std::span<const std::uint8_t> plain,
                                             std::initializer_list<const codes::CodeKey*> keys) {
  std::vector<codes::Recipient> recipients;
  for (const codes::CodeKey* key : keys) recipients.push_back(codes::code_recipient(*key));
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(codes::encrypt_to_recipients(recipients, plain, out));
  return out;
}

// The vault file of `content` as our save writes it (for seeding a folder).
inline std::vector<std::uint8_t> vault_file_of(const Content& content,
                                               std::initializer_list<const codes::CodeKey*> keys) {
  auto items = items_of(content);
  auto plain = formats::tar_of_entries(items);
  EXPECT_TRUE(plain);
  return encrypt_for(*plain, keys);
}

// Writes "<folder>/<name>" with the key's secret text, for `age -d -i`.
inline fs::path write_identity(const fs::path& folder, const codes::CodeKey& key, const std::string& name = "key.txt") {
  fs::path p = folder / name;
  base::SecureBytes text = codes::code_text(key);
  write_bytes(p, std::span<const std::uint8_t>(text.data(), text.size()));
  return p;
}

}  // namespace quen::vault::store_testing
