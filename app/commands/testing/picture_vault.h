#pragma once
// For the picture and backup command tests and benchmarks: picture bytes,
// add_picture sent as the page sends it (the bytes as the raw body, the
// record and its SHA-256 in the two headers), and the fixture vault with a
// harness around it. Test code only.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "app/commands/testing/command_harness.h"
#include "app/commands/testing/fixture_vault.h"
#include "core/base/secure_bytes.h"

namespace quen::commands::testing {

// `head`, then 0x5A up to `size` bytes.
inline base::SecureBytes bytes_starting(std::initializer_list<int> head, std::size_t size = 0) {
  base::SecureBytes bytes;
  for (int c : head) bytes.push_back(static_cast<std::uint8_t>(c));
  if (bytes.size() < size) bytes.resize(size, 0x5A);
  return bytes;
}

// A JPEG as the content test sees one, of `size` bytes whose tail differs by
// position, so that a shifted or cut copy shows.
inline base::SecureBytes jpeg_of(std::size_t size) {
  base::SecureBytes bytes = bytes_starting({0xFF, 0xD8, 0xFF, 0xE0}, size);
  for (std::size_t i = 4; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 131) >> 3);
  return bytes;
}

// A PNG as the content test sees one (the signature, then filler).
inline base::SecureBytes png_of(std::size_t size) {
  return bytes_starting({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, size);
}

inline Answer call_add_picture(CommandHarness& harness, std::string_view record, std::string_view base_sha,
                               base::SecureBytes bytes) {
  return harness.call("add_picture", Json::object(),
                      {{"x-record", std::string(record)}, {"x-base-sha", std::string(base_sha)}}, std::move(bytes));
}

// A harness over the fixture vault, unlocked, with a few shorthands.
struct PictureVault {
  explicit PictureVault(HarnessOptions options = {})
      : harness(std::move(options)), fixture(make_fixture_vault(harness)) {}

  bool open() { return harness.state().current_session.has_value(); }
  // Unlocks with the daily code; the answer as described.
  std::string unlock() { return describe(harness.call("unlock", {{"code", typed_code(fixture.daily)}})); }
  // A note of this title made through the core.
  editing::SavedRecord note(std::string_view title) {
    nlohmann::ordered_json meta = sample_meta("note");
    meta["title"] = std::string(title);
    return create_in_session(harness, std::move(meta), "Some words.\n");
  }
  Answer add_picture(std::string_view record, std::string_view base_sha, base::SecureBytes bytes) {
    return call_add_picture(harness, record, base_sha, std::move(bytes));
  }

  CommandHarness harness;
  FixtureVault fixture;
};

}  // namespace quen::commands::testing
