#pragma once
// The test build's controls of the window (program `quenmarrow-e2e` only):
//   --automation       lets WebKitWebDriver drive the main view;
//   --print-to=<file>  makes the page's window.print() write <file> as PDF,
//                      with no dialog.
// The real program never links this.
#include <optional>
#include <string>
#include <vector>

namespace quen::window {

struct TestControls {
  bool automation = false;
  std::optional<std::string> print_to;  // an absolute path or a file: URI
};

// Reads the two options; anything else is an error text.
std::optional<TestControls> parse_test_controls(const std::vector<std::string>& arguments, std::string& error);

// Installs the controls into the window runtime, before the main window is
// made. Main thread only; `controls` is copied and kept for the process.
void install_test_controls(const TestControls& controls);

}  // namespace quen::window
