#pragma once
// The picture commands and their transport. Pictures do not travel as JSON:
// `add_picture` takes the picture's bytes as the raw body of the call, with
// the record's id and expected SHA-256 in the headers `x-record` and
// `x-base-sha`; `picture` and `photo` answer the decrypted bytes raw.
//
// The headers and the body of `add_picture` are checked before the session
// frame, so a malformed request is refused the same way whether or not the
// vault is open. Decrypted picture bytes are copied into the answer inside
// the frame and the core's buffer (secure memory) is wiped when dropped;
// the answer's buffer is secure memory too.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands/catalogue.h"
#include "app/state/failure.h"
#include "core/base/expected.h"
#include "core/base/secure_bytes.h"
#include "core/editing/pictures.h"

namespace quen::state {
class AppState;
}

namespace quen::commands {

inline constexpr std::string_view kRecordHeader = "x-record";
inline constexpr std::string_view kBaseShaHeader = "x-base-sha";

// The header `name` (lower case, as the shell hands names over) as a new
// text: `pictureWithoutRecord` when it is absent or holds a byte that is
// neither visible ASCII (0x20 to 0x7E) nor a tab. An empty value is an empty
// text.
base::Expected<std::string, state::Failure> read_picture_header(const std::map<std::string, std::string>& headers,
                                                                std::string_view name);

// Checks `x-record`, then `x-base-sha`, then that the body is raw bytes
// (`pictureWrongForm` for a JSON body), all before the session frame; then,
// in the frame, hands a copy of the bytes to the core's attach_picture.
base::Expected<editing::AddedPicture, state::Failure> add_picture(state::AppState& state, const CommandCall& call);

// The raw answer of `picture` and `photo`: `couldNotBeFound` for nothing,
// else a buffer of exactly the picture's length holding its bytes. `picture`
// is taken over and dropped before this returns, which wipes its buffer over
// its whole capacity.
base::Expected<base::SecureBytes, state::Failure> picture_response(std::optional<editing::PictureData> picture);

Answer pictures_body(CommandContext& context);
Answer photo_body(CommandContext& context);
Answer picture_body(CommandContext& context);
Answer add_picture_body(CommandContext& context);
Answer remove_picture_body(CommandContext& context);

}  // namespace quen::commands
