#pragma once
// A command harness over a real data folder made by set-up, unlocked with its
// daily code, with helpers that put records and pictures into it through the
// core, so that command tests start from a known vault. Test code only.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "app/commands/testing/command_harness.h"
#include "app/state/session.h"
#include "core/base/secure_bytes.h"
#include "core/codes/code_key.h"
#include "core/editing/editing.h"
#include "core/editing/pictures.h"
#include "core/setup/vault_folder.h"

namespace quen::commands::testing {

inline std::string code_text_of(const codes::CodeKey& key) { return std::string(base::as_text(codes::code_text(key))); }

// `head`, then 0x5A up to `size` bytes.
inline base::SecureBytes bytes_starting(std::initializer_list<int> head, std::size_t size = 0) {
  base::SecureBytes bytes;
  for (int c : head) bytes.push_back(static_cast<std::uint8_t>(c));
  if (bytes.size() < size) bytes.resize(size, 0x5A);
  return bytes;
}
// A JPEG as the content test sees one, of `size` bytes whose tail differs by
// position, so that a shifted or truncated copy shows.
inline base::SecureBytes jpeg_of(std::size_t size) {
  base::SecureBytes bytes = bytes_starting({0xFF, 0xD8, 0xFF, 0xE0}, size);
  for (std::size_t i = 4; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 131) >> 3);
  return bytes;
}
inline base::SecureBytes png_of(std::size_t size) {
  return bytes_starting({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, size);
}

// The front matter of a valid note.
inline records::FrontMatter note_meta(std::string_view title, std::string_view area = "myself") {
  records::FrontMatter meta = records::FrontMatter::object();
  meta["type"] = "note";
  meta["statement"] = "fact";
  meta["area"] = std::string(area);
  meta["title"] = std::string(title);
  meta["last_verified"] = nullptr;
  meta["review_interval"] = "P1Y";
  meta["valid_from"] = "unknown";
  meta["valid_until"] = nullptr;
  meta["superseded_by"] = nullptr;
  meta["do_not_touch"] = false;
  return meta;
}

class VaultFixture {
 public:
  explicit VaultFixture(HarnessOptions options = {}) : harness(std::move(options)) {
    made = static_cast<bool>(setup::create_vault_folder(harness.data_folder(), daily, paper));
  }

  // Unlocks with the daily code; the answer as described.
  std::string unlock() { return describe(harness.call("unlock", {{"code", code_text_of(daily)}})); }
  bool open() { return harness.state().current_session.has_value(); }

  // A note made through the core inside the session frame (empty id when it
  // failed).
  editing::SavedRecord create_note(std::string_view title) {
    auto saved = state::with_open_vault(harness.state(), [&](open_vault::OpenVault& vault) {
      return editing::create_record(vault.borrow(), note_meta(title), "Some words.\n");
    });
    return saved ? *saved : editing::SavedRecord{};
  }

  // add_picture through the dispatcher.
  Answer add_picture(std::string_view record, std::string_view base_sha, base::SecureBytes bytes) {
    return harness.call("add_picture", Json::object(),
                        {{"x-record", std::string(record)}, {"x-base-sha", std::string(base_sha)}},
                        std::move(bytes));
  }

  codes::CodeKey daily = codes::new_code();
  codes::CodeKey paper = codes::new_code();
  CommandHarness harness;
  bool made = false;
};

}  // namespace quen::commands::testing
