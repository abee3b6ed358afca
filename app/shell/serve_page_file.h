#pragma once
// How the shell answers the main window's request for a page file under the
// pages' own origin: the start page for the bare origin and for any unknown
// path (the page's router owns those paths), content types from the bytes'
// signature first, and the policy header on HTML pages.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/context.h"

namespace quen::shell {

struct PageResponse {
  std::string key;  // the table key served
  std::vector<std::uint8_t> bytes;
  std::string content_type;
  std::optional<std::string> content_security_policy;  // HTML pages only
};

// The requested path is the path part of the request, still percent-encoded.
// Nothing only when no fallback exists, which cannot happen while the table
// holds "/index.html".
std::optional<PageResponse> serve_page_file(const Context& context, std::string_view requested_path);

}  // namespace quen::shell
