#pragma once
// The steps of a procedure: the numbered list under the first "## Steps"
// heading of its body, parsed anew from the stored text on every call.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quen::procedures {

struct Step {
  std::uint64_t number = 0;  // position among the kept steps, from 1
  std::string title;         // never empty
  std::string details;       // de-indented lines joined with "\n"
  bool destructive = false;  // the title began with "destructive:" (any case)
  bool operator==(const Step&) const = default;
};

// Never fails; runs in time linear in the body's length.
std::vector<Step> parse_steps(std::string_view body);

// Closes an open item: appends at most one Step (none when the title ends up empty).
void finish_step(std::vector<Step>& steps, const std::optional<std::string>& item_text,
                 const std::vector<std::string>& body_lines);

// Removes every "<!-- ... -->" (shortest match, leftmost first); an unclosed
// "<!--" stays as it is.
std::string strip_html_comments(std::string_view text);

}  // namespace quen::procedures
