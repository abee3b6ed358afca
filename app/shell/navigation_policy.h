#pragma once
// What the main window's web view may load, and what it hands to the
// desktop instead. Only the program's own page origin is loaded; web, mail
// and telephone addresses go to the system's default handler; a page never
// gets a second window.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quen::shell {

// The parts of an address that the policy looks at, after an RFC 3986 parse
// with scheme and host lower-cased. Nothing when the text is not an address.
struct AddressParts {
  std::string scheme;
  std::optional<std::string> host;  // present only with an authority ("//")
  std::optional<std::string> port;  // the text after the host's ':', maybe empty
  std::string rest;                 // path, query and fragment, unchanged
};
std::optional<AddressParts> parse_address(std::string_view address);

// Exactly scheme `quenmarrow`, host `localhost` and no port: the one origin
// under which the page files are served. Path, query and fragment do not
// matter.
bool is_internal_url(std::string_view address);

// Hands an address to the system's default handler. It must return at once
// and never report an error; it is never given a shell command line.
using Launcher = std::function<void(const std::string& address)>;

// Hands http, https, mailto and tel addresses (scheme compared after the
// parse, so in lower case) to the launcher; drops every other address
// silently. A mailto address loses its `attach` and `attachment` query
// parameters (any case), so that a link in imported text cannot make a mail
// program attach a local file; everything else passes unchanged.
void open_external(std::string_view address, const Launcher& launch);

// The mailto address as handed on: the attachment parameters removed.
std::string without_attachments(std::string_view mailto_address);

// True: load the address. False: it was handed to open_external (if it is
// one of the four schemes) and the view stays on its page.
bool allow_navigation(std::string_view address, const Launcher& launch);

// Every request for a new window is refused; its address goes to
// open_external. Always false ("create no window").
bool deny_new_window(std::string_view address, const Launcher& launch);

}  // namespace quen::shell
