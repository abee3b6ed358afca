#pragma once
// The application context: the fixed description of the application that
// the window runtime needs before anything runs. Built once at start-up by
// generate_context from constants of this build; nothing in it changes while
// the program runs.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/page_file_table.h"
#include "app/shell/semantic_version.h"

namespace quen::shell {

struct Identity {
  std::string product_name;  // also the main window's and the page's title
  std::string version_text;
  SemanticVersion version;   // version_text, parsed
  std::string identifier;    // also names the profile folder
  // Windows the runtime would create on its own: none; the setup step makes
  // the main window.
  std::vector<std::string> configured_windows;
};

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// The content security policy, its directives in their configured order.
struct Policy {
  std::vector<Directive> directives;

  // The policy as header text ("name source source; name ..."), with the
  // extra sources added to script-src after its own. No other directive is
  // touched: style-src keeps its 'unsafe-inline', which any hash or nonce
  // there would switch off.
  std::string header(std::span<const std::string> extra_script_sources = {}) const;
};

enum class CapabilityContext {
  local,  // only the page files served by the shell itself; no remote origin
};

// Which named commands the page may call, and from which window.
struct Capability {
  std::string identifier;
  std::string description;
  std::vector<std::string> windows;
  CapabilityContext context = CapabilityContext::local;
  std::vector<std::string> permissions;  // sorted by name (byte order)

  // Whether the command name is one of the permissions, byte for byte.
  bool allows(std::string_view command) const;
};

struct Context {
  Identity identity;
  Policy policy;
  Capability capability;
  PageFileTable page_files;
};

// The context of this build. A constant that fails to parse ends the program
// (it cannot happen in a build whose tests passed).
Context generate_context();

}  // namespace quen::shell
