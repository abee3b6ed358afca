/*
 * Decides whether an address is loaded in the window, handed to the system's handler or dropped.
 * Both entry points rest on parse_address: allow_navigation first asks is_internal_url and passes
 * what is not internal to open_external, while deny_new_window goes straight there. The parsed
 * parts serve only for the decision; the launcher gets the address as it was written, except for
 * attachment parameters cut from mailto. Nothing here keeps state between calls.
 */
#include "app/shell/navigation_policy.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quen::shell {
namespace {

// Changes ASCII letters only and ignores the process locale, so a comparison gives the same result
// on every system.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower(x) == lower(y);
         });
}

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  const char l = lower(c);
  if (l >= 'a' && l <= 'f') return l - 'a' + 10;
  return -1;
}

// Decodes one pass of %XX: "att%61ch" becomes "attach", as 6 * 16 + 1 is 97, the letter a. A '%'
// without two hex digits after it stays as it is.
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::optional<AddressParts> parse_address(std::string_view address) {
  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
  const std::size_t colon = address.find(':');
  // The colon test comes first, so address[0] exists when it is read, even for empty text.
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(address[0])) return std::nullopt;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = address[i];
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  AddressParts parts;
  parts.scheme = lowered(address.substr(0, colon));
  std::string_view rest = address.substr(colon + 1);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    // Without a path, query or fragment the search finds nothing, and the minimum makes the
    // authority run to the end.
    const std::size_t end = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, end);
    rest.remove_prefix(end);
    // userinfo "@" host [ ":" port ]; an IP literal keeps its colons inside [].
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::size_t host_end = authority.size();
    if (authority.starts_with('[')) {
      const std::size_t close = authority.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      // For "[::1]:80" the bracket closes at index 4, so host_end is 5 and the host is "[::1]".
      // Only a port's colon may follow the bracket.
      host_end = close + 1;
      if (host_end < authority.size() && authority[host_end] != ':') return std::nullopt;
    } else if (const std::size_t port_colon = authority.find(':'); port_colon != std::string_view::npos) {
      host_end = port_colon;
    }
    parts.host = lowered(authority.substr(0, host_end));
    // Here host_end points at the port's colon. An empty port passes the digit test and is stored
    // as empty text, which is_internal_url tells apart from no port.
    if (host_end < authority.size()) {
      const std::string_view port = authority.substr(host_end + 1);
      if (!std::all_of(port.begin(), port.end(), is_digit)) return std::nullopt;
      parts.port = std::string(port);
    }
  }
  parts.rest = std::string(rest);
  return parts;
}

bool is_internal_url(std::string_view address) {
  const std::optional<AddressParts> parts = parse_address(address);
  // An empty port ("localhost:") is still a port of the address's own: the
  // page handler serves none, so none is accepted.
  return parts && parts->scheme == "quenmarrow" && parts->host == "localhost" && !parts->port;
}

// Splits the query at '&', drops the fields named attach or attachment and joins the others in
// their order, undecoded. The fragment is kept.
std::string without_attachments(std::string_view address) {
  const std::size_t question = address.find('?');
  if (question == std::string_view::npos) return std::string(address);
  const std::size_t hash = std::min(address.find('#', question), address.size());
  const std::string_view query = address.substr(question + 1, hash - question - 1);
  std::vector<std::string_view> kept;
  bool removed = false;
  std::size_t start = 0;
  // The test is <= so that an empty field after a final '&' is visited and kept too.
  while (start <= query.size()) {
    const std::size_t amp = std::min(query.find('&', start), query.size());
    const std::string_view field = query.substr(start, amp - start);
    // Mail programs decode the name before they look at it, so it is
    // compared decoded.
    const std::string name = percent_decoded(field.substr(0, std::min(field.find('='), field.size())));
    if (equals_ignoring_case(name, "attach") || equals_ignoring_case(name, "attachment")) {
      removed = true;
    } else {
      kept.push_back(field);
    }
    start = amp + 1;
  }
  if (!removed) return std::string(address);
  std::string out(address.substr(0, question));
  // The first kept field brings the '?' back. If none is left, as in "?attach=x#frag", the result
  // has no '?' and "#frag" follows the address directly.
  for (std::size_t i = 0; i < kept.size(); ++i) out += (i == 0 ? "?" : "&") + std::string(kept[i]);
  out += address.substr(hash);
  return out;
}

void open_external(std::string_view address, const Launcher& launch) {
  const std::optional<AddressParts> parts = parse_address(address);
  if (!parts) return;
  static constexpr std::array<std::string_view, 4> kHandedOn = {"http", "https", "mailto", "tel"};
  // The scheme is already in lower case, so "HTTPS" matches. It must match whole: "httpx" is
  // dropped.
  if (std::find(kHandedOn.begin(), kHandedOn.end(), parts->scheme) == kHandedOn.end()) return;
  // Calling an empty std::function would throw, so without a launcher the address is dropped.
  if (!launch) return;
  if (parts->scheme == "mailto") {
    launch(without_attachments(address));
  } else {
    launch(std::string(address));
  }
}

bool allow_navigation(std::string_view address, const Launcher& launch) {
  // An address of the own scheme with a port fails here and is not among the four handed on, so it
  // is neither loaded nor launched.
  if (is_internal_url(address)) return true;
  open_external(address, launch);
  return false;
}

bool deny_new_window(std::string_view address, const Launcher& launch) {
  open_external(address, launch);
  return false;
}

}  // namespace quen::shell
