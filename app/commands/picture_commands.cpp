/*
 * Carries out the page's picture commands: each body takes its input from the call, runs one
 * editing function of the core inside `with_open_vault` and turns the outcome into an answer or a
 * failure. Four bodies read their arguments by position; `add_picture` uses headers and the raw
 * body, and checks them before it enters the frame. Decrypted bytes are copied to an exact-size
 * buffer inside the frame, and that buffer is moved into the answer afterwards. The frame's
 * lambdas hold references into the context, so the context must outlive the call.
 */
#include "app/commands/picture_commands.h"

#include <utility>
#include <vector>

#include "app/commands/result_shapes.h"
#include "app/state/session.h"

namespace quen::commands {

namespace {

using state::Failure;

// Takes an unsigned char because plain char may be signed: the byte 0xC3 could arrive as -61, and
// the ranges are meant for 0 to 255.
bool header_byte_allowed(unsigned char c) { return c == 0x09 || (c >= 0x20 && c <= 0x7E); }

// `index` is the argument's position in the command's declared order. A missing position or an
// argument that is no text throws, so the declaration and the body must agree. The reference
// points into the context.
const std::string& text_argument(CommandContext& context, std::size_t index) {
  return std::get<std::string>(context.arguments.at(index));
}

// The picture of `picture` or `photo` as the raw answer, or its failure.
template <class Read>
Answer picture_answer(CommandContext& context, Read&& read) {
  // Two layers of result: the outer one fails when the frame refuses or `read` reports an error,
  // the inner one when the read worked but found no picture. Both end as the same form of failure
  // answer.
  auto answered = state::with_open_vault(
      *context.state, [&](open_vault::OpenVault& vault) -> base::Result<base::Expected<base::SecureBytes, Failure>> {
        auto picture = read(vault);
        if (!picture) return base::fail(std::move(picture).error());
        // Copied and wiped while the session mutex is still held.
        return picture_response(std::move(*picture));
      });
  if (!answered) return reject_failure(answered.error());
  if (!*answered) return reject_failure(answered->error());
  return resolve_bytes(std::move(**answered));
}

}  // namespace

base::Expected<std::string, Failure> read_picture_header(const std::map<std::string, std::string>& headers,
                                                         std::string_view name) {
  // The map compares plain strings, so the view has to become one for the lookup.
  const auto found = headers.find(std::string(name));
  if (found == headers.end()) return base::fail(state::make_failure("pictureWithoutRecord"));
  for (char c : found->second) {
    if (!header_byte_allowed(static_cast<unsigned char>(c))) {
      return base::fail(state::make_failure("pictureWithoutRecord"));
    }
  }
  return std::string(found->second);
}

// The first check that fails decides the code: a call with neither header and a JSON body gives
// `pictureWithoutRecord`, not `pictureWrongForm`.
base::Expected<editing::AddedPicture, Failure> add_picture(state::AppState& state, const CommandCall& call) {
  auto record = read_picture_header(call.headers, kRecordHeader);
  if (!record) return base::fail(std::move(record).error());
  auto base_sha = read_picture_header(call.headers, kBaseShaHeader);
  if (!base_sha) return base::fail(std::move(base_sha).error());
  if (!call.raw_payload()) return base::fail(state::make_failure("pictureWrongForm"));
  // The core takes a buffer of its own; the call's body is wiped when the
  // call is dropped, and this copy when the core is done with it (or here,
  // should the frame answer without calling it).
  const base::SecureBytes& body = std::get<base::SecureBytes>(call.payload);
  // `bytes` is moved out inside the lambda below, so that lambda is good for a single call.
  base::SecureBytes bytes(body.begin(), body.end());
  return state::with_open_vault(state, [&](open_vault::OpenVault& vault) {
    return editing::attach_picture(vault.borrow(), *record, *base_sha, std::move(bytes));
  });
}

base::Expected<base::SecureBytes, Failure> picture_response(std::optional<editing::PictureData> picture) {
  if (!picture) return base::fail(state::make_failure("couldNotBeFound"));
  base::SecureBytes copy;
  // Reserving the exact size first keeps the assignment from growing the buffer, which would leave
  // spare room or a second allocation.
  copy.reserve(picture->bytes.size());
  copy.assign(picture->bytes.begin(), picture->bytes.end());
  // Dropping the core's answer wipes its buffer over its whole capacity.
  picture.reset();
  return copy;
}

Answer pictures_body(CommandContext& context) {
  const std::string& id = text_argument(context, 0);
  auto listed = state::with_open_vault(
      *context.state, [&](open_vault::OpenVault& vault) -> base::Result<std::vector<std::string>> {
        return editing::list_pictures(vault.borrow(), id);
      });
  if (!listed) return reject_failure(listed.error());
  return resolve_json(picture_ids_json(*listed));
}

Answer photo_body(CommandContext& context) {
  const std::string& id = text_argument(context, 0);
  return picture_answer(context, [&](open_vault::OpenVault& vault) { return editing::read_photo(vault.borrow(), id); });
}

Answer picture_body(CommandContext& context) {
  const std::string& id = text_argument(context, 0);
  const std::string& file = text_argument(context, 1);
  return picture_answer(context,
                        [&](open_vault::OpenVault& vault) { return editing::read_picture(vault.borrow(), id, file); });
}

// Passes on the whole call, since the headers and body are not among the positional arguments.
Answer add_picture_body(CommandContext& context) {
  auto added = add_picture(*context.state, context.call);
  if (!added) return reject_failure(added.error());
  return resolve_json(added_picture_json(*added));
}

// `base_sha` is the SHA-256 the page last saw for the record; the core answers `recordChanged` if
// it no longer matches. The answer carries the new one, which the page needs for its next change.
Answer remove_picture_body(CommandContext& context) {
  const std::string& id = text_argument(context, 0);
  const std::string& base_sha = text_argument(context, 1);
  const std::string& file = text_argument(context, 2);
  auto saved = state::with_open_vault(*context.state, [&](open_vault::OpenVault& vault) {
    return editing::detach_picture(vault.borrow(), id, base_sha, file);
  });
  if (!saved) return reject_failure(saved.error());
  return resolve_json(saved_record_json(*saved));
}

}  // namespace quen::commands
