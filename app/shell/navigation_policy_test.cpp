/*
 * Tests the policy through its public functions. Tables of addresses cover the origin check and
 * the external hand-off, and a recorder takes the launcher's place, so that a test sees both the
 * returned decision and the exact text handed on. Nothing is really opened.
 */
#include "app/shell/navigation_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quen::shell {
namespace {

struct InternalCase {
  const char* address;
  bool internal;
};

TEST(IsInternalUrl, OnlyTheOwnOriginWithoutPort) {
  const InternalCase cases[] = {
      {"quenmarrow://localhost/", true},
      {"quenmarrow://localhost", true},
      {"quenmarrow://localhost/records/X?asOf=1#f", true},
      {"QUENMARROW://LocalHost/", true},
      {"quenmarrow://localhost:8080/", false},
      {"quenmarrow://localhost:/", false},
      {"quenmarrow://other/", false},
      {"quenmarrow://localhost.evil/", false},
      {"quenmarrow://evil@localhost:1/", false},
      {"quenmarrow:/x", false},
      {"quenmarrow:localhost", false},
      {"http://localhost/", false},
      {"https://example.com/", false},
      {"ipc://localhost/x", false},
      {"about:blank", false},
      {"data:", false},
      {"data:text/html,<p>x</p>", false},
      {"blob:", false},
      {"blob:quenmarrow://localhost/1234", false},
      {"file:", false},
      {"file:///etc/passwd", false},
      {"", false},
      {"localhost/", false},
  };
  // The address is printed on failure, as the loop alone would not show which row failed.
  for (const InternalCase& c : cases) EXPECT_EQ(is_internal_url(c.address), c.internal) << c.address;
}

class Recorder {
 public:
  // The launcher points to this recorder, so it must not be used after the recorder is gone.
  Launcher launcher() {
    return [this](const std::string& address) { launched.push_back(address); };
  }
  std::vector<std::string> launched;
};

struct ExternalCase {
  const char* address;
  const char* launched;  // null: nothing is handed on
};

TEST(OpenExternal, HandsOnTheFourSchemesOnly) {
  // In the mailto rows a name counts only as a whole and after decoding: "att%61ch" is removed,
  // "attachments" and "attached" stay. In "subject=attach=x" the name ends at the first '=', so it
  // is subject. Empty fields between '&' signs come through unchanged.
  const ExternalCase cases[] = {
      {"https://example.com/x?y=1", "https://example.com/x?y=1"},
      {"http://example.com/", "http://example.com/"},
      {"HTTPS://Example.com/A", "HTTPS://Example.com/A"},
      {"tel:+1-555-0100", "tel:+1-555-0100"},
      {"mailto:a@b.example", "mailto:a@b.example"},
      {"mailto:a@b.example?subject=Hi", "mailto:a@b.example?subject=Hi"},
      {"mailto:a@b.example?subject=Hi&attach=notes.txt", "mailto:a@b.example?subject=Hi"},
      {"mailto:a@b.example?attach=/etc/passwd&subject=Hi&body=x", "mailto:a@b.example?subject=Hi&body=x"},
      {"mailto:a@b.example?ATTACHMENT=x&Attach=y", "mailto:a@b.example"},
      {"MAILTO:a@b.example?attach=x#frag", "MAILTO:a@b.example#frag"},
      {"mailto:a@b.example?att%61ch=x&subject=Hi", "mailto:a@b.example?subject=Hi"},
      {"mailto:a@b.example?attachments=x&attached=y", "mailto:a@b.example?attachments=x&attached=y"},
      {"mailto:a@b.example?&subject=Hi%20there&&", "mailto:a@b.example?&subject=Hi%20there&&"},
      {"mailto:a@b.example?subject=attach=x", "mailto:a@b.example?subject=attach=x"},
      {"file:///etc/passwd", nullptr},
      {"data:text/plain,x", nullptr},
      {"javascript:alert(1)", nullptr},
      {"ftp://example.com/", nullptr},
      {"quenmarrow://localhost:8080/", nullptr},
      {"httpx://example.com/", nullptr},
      {"not an address", nullptr},
      {"", nullptr},
  };
  for (const ExternalCase& c : cases) {
    // A new recorder for each row, so an earlier launch cannot hide a missing one.
    Recorder recorder;
    open_external(c.address, recorder.launcher());
    if (c.launched) {
      // Comparing the whole list also proves that the launcher was called exactly once.
      EXPECT_EQ(recorder.launched, std::vector<std::string>{c.launched}) << c.address;
    } else {
      EXPECT_TRUE(recorder.launched.empty()) << c.address;
    }
  }
}

// Passes if nothing is thrown: the address is one that would be handed on, so it gets as far as
// the launcher check.
TEST(OpenExternal, WithoutLauncherDoesNothing) { open_external("https://example.com/", Launcher{}); }

TEST(AllowNavigation, LoadsTheOwnPagesAndHandsOnTheRest) {
  Recorder recorder;
  EXPECT_TRUE(allow_navigation("quenmarrow://localhost/records/X", recorder.launcher()));
  EXPECT_TRUE(recorder.launched.empty());
  EXPECT_FALSE(allow_navigation("https://example.com/x?y=1", recorder.launcher()));
  EXPECT_FALSE(allow_navigation("data:text/html,x", recorder.launcher()));
  EXPECT_FALSE(allow_navigation("quenmarrow://localhost:8080/", recorder.launcher()));
  // One recorder serves all the calls, so this shows that the data address and the own scheme with
  // a port were refused without a launch.
  EXPECT_EQ(recorder.launched, std::vector<std::string>{"https://example.com/x?y=1"});
}

TEST(DenyNewWindow, AlwaysRefusesEvenTheOwnOrigin) {
  Recorder recorder;
  EXPECT_FALSE(deny_new_window("https://example.com/w", recorder.launcher()));
  // The own origin gets no second window either, and as its scheme is not handed on, it leaves no
  // entry in the list.
  EXPECT_FALSE(deny_new_window("quenmarrow://localhost/", recorder.launcher()));
  EXPECT_FALSE(deny_new_window("about:blank", recorder.launcher()));
  EXPECT_EQ(recorder.launched, std::vector<std::string>{"https://example.com/w"});
}

}  // namespace
}  // namespace quen::shell
