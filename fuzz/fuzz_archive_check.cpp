// Feeds arbitrary bytes, as the plain tar of an exchange archive, to the
// check's member walk and mapping and to the digest map. Neither may crash,
// read out of bounds or give any error but `damaged` (and `archivesDiffer`
// for two members with one mapped path); every member they accept is a
// safe vault path and every mapped path is one too; the counts never exceed
// the members read; and the digests of one walk match the check's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "core/base/byte_reader.h"
#include "core/exchange/check.h"
#include "core/exchange/export.h"
#include "core/vault/path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  quen::exchange::MemberDigests digests;
  quen::base::MemoryReader in(input);
  auto mapped = quen::exchange::archive_digest_map(in, "vault-2026-01-31.tar.age", digests);
  if (!mapped && !mapped.error().is(quen::base::ErrorKind::damaged)) std::abort();
  for (const auto& [path, digest] : digests)
    if (!quen::vault::is_safe_vault_path(path) || digest.size() != 64) std::abort();

  for (const char* kind : {"vault", "c2"}) {
    quen::exchange::FoundArchive archive{kind, "x", "2026-01-31"};
    quen::exchange::SeenMembers seen;
    quen::exchange::CheckState state{archive, false, 0, 0, seen};
    quen::base::MemoryReader again(input);
    auto checked = quen::exchange::read_archive_for_check(again, "x", state);
    if (!checked && !checked.error().is(quen::base::ErrorKind::damaged) && !checked.error().has_code("archivesDiffer"))
      std::abort();
    if (state.records + state.attachments > 2 * (size / 512 + 1)) std::abort();
    for (const auto& [path, first] : seen) {
      if (!quen::vault::is_safe_vault_path(path) || first.first != "x") std::abort();
      // In a vault archive a member keeps its path, and a passing check means
      // every copy of a path had one content: the digest map agrees.
      if (mapped && checked && std::string_view(kind) == "vault") {
        auto it = digests.find(path);
        if (it == digests.end() || it->second != first.second) std::abort();
      }
    }
  }
  return 0;
}
