// The JSON-lines driver run as a child process on a short script: every
// output line is compared.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "core/backup/backup_set.h"
#include "core/base/test_support.h"
#include "core/open_vault/open_vault_test_util.h"

namespace quen::commands {
namespace {

namespace ts = quen::test_support;

// getline drops the line feed, and a final one adds no empty element: "a\nb\n" gives two lines and
// an empty text gives none. The size of the result is therefore the number of answers, which the
// tests compare with the number of script lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// {"ok":"<words>"}: lower-case words joined by hyphens (a list word may hold
// one itself), six words in all.
bool is_suggested_password_line(const std::string& line) {
  // The head has 7 characters and the tail 2, so the shortest line that passes the next test has
  // 10, with one character between them.
  const std::string head = "{\"ok\":\"", tail = "\"}";
  // The size test also stops head and tail from sharing a quote. The 8-character line {"ok":"}
  // starts with the head and ends with the tail, and without this test the length taken below
  // would be 8 - 9, which wraps round to a huge unsigned number.
  if (!line.starts_with(head) || !line.ends_with(tail) || line.size() <= head.size() + tail.size()) return false;
  // A view into `line`, without a copy; it is used only while `line` is alive.
  std::string_view words(line.data() + head.size(), line.size() - head.size() - tail.size());
  std::size_t parts = 1;
  // Starting with a hyphen as the previous character makes a leading hyphen count as a double one,
  // so "-abc" is refused by the same test as "abc--def".
  char previous = '-';
  for (char c : words) {
    if (c == '-') {
      if (previous == '-') return false;
      ++parts;
    } else if (c < 'a' || c > 'z') {
      return false;
    }
    previous = c;
  }
  // A hyphen at the end would leave an empty last part. Six plain words give 6 parts; if each of
  // the six holds a hyphen of its own there are 12, hence the range. The count can't tell a
  // hyphenated word from two words, so this checks the form and not the exact number of words.
  return previous != '-' && parts >= 6 && parts <= 12;
}

// What one finished child process left behind. The status starts at -1, which is neither of the
// exit codes 0 and 2 that the tests expect.
struct DriverRun {
  int status = -1;
  std::vector<std::string> out;
  std::string err;
};

// Runs the driver to its end with the script as standard input, then reads both output streams
// back from files. The three files have fixed names in `dir` and are overwritten by each run, so a
// second run in the same folder sees nothing of the first; the earlier result lives on in its
// DriverRun.
DriverRun run_driver(const ts::TempDir& dir, const std::string& script, const std::string& options = "") {
  ts::write_text(dir.path / "script.jsonl", script);
  DriverRun run;
  // `options` goes into the shell command unquoted so that it can hold several words. Callers must
  // therefore quote the paths inside it themselves, as they do with shell_quote.
  run.status = ts::run(ts::shell_quote(QUEN_COMMANDS_DRIVER) + " " + options + " <" +
                       ts::shell_quote((dir.path / "script.jsonl").string()) + " >" +
                       ts::shell_quote((dir.path / "out.jsonl").string()) + " 2>" +
                       ts::shell_quote((dir.path / "err.txt").string()));
  run.out = lines_of(ts::read_text(dir.path / "out.jsonl"));
  run.err = ts::read_text(dir.path / "err.txt");
  return run;
}

// One process gets 22 lines, good and bad mixed, so this also shows that a refused line doesn't
// stop the ones after it. The order matters: the second clock line is refused because of the
// first, and the last call finds no session because no line unlocks one.
TEST(Driver, AnswersEveryLineInOrder) {
  ts::TempDir dir;
  // The folder `backups` exists but stays empty, so searching it answers an empty list, while its
  // missing child `none` answers a failure.
  std::filesystem::create_directories(dir.path / "profile");
  std::filesystem::create_directories(dir.path / "data");
  std::filesystem::create_directories(dir.path / "backups");
  const std::string backups = (dir.path / "backups").string();
  // A real backup set on a "stick", made from a small vault.
  open_vault::test::DataFolder vault;
  // Declared outside the block because the expected answer needs the name after the vault has been
  // closed.
  std::string set_name;
  {
    // The block limits the life of the opened vault: it is gone before the driver process starts,
    // and the backup set on disk is what remains.
    auto opened = vault.open(vault.daily);
    ASSERT_TRUE(opened) << base::error_text(opened.error());
    open_vault::test::add_record(*opened, "01HZY000000000000000000001", "Water meter");
    auto made = backup::create_backup(opened->borrow(), dir.path / "stick");
    ASSERT_TRUE(made) << base::error_text(made.error());
    set_name = made->name;
  }
  // The search is given the parent folder, while the expected answer names the set two levels
  // further down.
  const std::string stick = (dir.path / "stick").string();
  const std::string set_folder = stick + "/Quenmarrow backup/" + set_name;
  const std::string script =
      "{\"call\":\"nonesuch\"}\n"
      "{\"call\":\"Session\",\"args\":{}}\n"
      "{\"call\":\"tick\",\"args\":{\"id\":\"A\",\"step\":-1,\"done\":true,\"confirmed\":false}}\n"
      "{\"call\":\"suggest_password\"}\n"
      "{\"call\":\"find_backups\",\"args\":{\"folder\":\"" + stick + "\"}}\n"
      "{\"call\":\"find_backups\",\"args\":{\"folder\":\"" + backups + "\"}}\n"
      "{\"call\":\"find_backups\",\"args\":{\"folder\":\"" + backups + "/none\"}}\n"
      "{\"call\":\"find_backups\",\"args\":{\"folder\":\"backups\"}}\n"
      "{\"call\":\n"
      "{\"what\":1}\n"
      "[]\n"
      "{\"call\":\"records\",\"bodyBase64\":\"/9j/4A\"}\n"
      "{\"call\":\"records\",\"bodyBase64\":\"not base64!\"}\n"
      "{\"call\":\"vault\",\"headers\":{\"x-record\":1}}\n"
      "{\"time\":\"2026-02-01T08:00:00Z\"}\n"
      "{\"time\":\"yesterday\"}\n"
      "{\"clock\":{\"monotonicSeconds\":10,\"wallSeconds\":1769860810}}\n"
      "{\"clock\":{\"monotonicSeconds\":5,\"wallSeconds\":1769860810}}\n"
      "{\"pickFolder\":\"/srv/chosen\"}\n"
      "{\"pickFolder\":null}\n"
      "{\"idleTick\":true}\n"
      "{\"call\":\"vault\"}\n";
  // The start time is given as an option, and the script later replaces it with a `time` line.
  DriverRun run = run_driver(dir, script,
                             "--profile " + ts::shell_quote((dir.path / "profile").string()) + " --data " +
                                 ts::shell_quote((dir.path / "data").string()) + " --time 2026-01-31T12:00:00Z");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // One entry for each script line, in the same order. Texts are compared exactly, so the order of
  // keys and the spacing of the JSON count too.
  const std::vector<std::string> expected = {
      R"({"refused":"Command nonesuch not found"})",
      R"({"refused":"Command Session not found"})",
      R"({"refused":"invalid args `step` for command `tick`: invalid value: integer `-1`, expected usize"})",
      "",  // the suggested password: compared by its form below
      R"({"ok":[{"folder":")" + set_folder + R"(","name":")" + set_name +
          R"(","made":"2026-01-31T12:00:00Z","hasPassword":false}]})",
      R"({"ok":[]})",
      R"({"failure":{"kind":"conflict","message":"the chosen folder: No such file or directory","code":"io",)"
      R"("values":{"file":"the chosen folder","reason":"No such file or directory"},"problems":[],)"
      R"("nothingWritten":true}})",
      R"({"refused":"invalid args `folder` for command `find_backups`: invalid value: string \"backups\", expected an absolute path"})",
      R"({"refused":"driver: the line is not JSON"})",
      R"({"refused":"driver: unknown line form"})",
      R"({"refused":"driver: unknown line form"})",
      R"({"refused":"invalid args `area` for command `records`: command records expected a value for key area but the IPC call used a bytes payload"})",
      R"({"refused":"driver: bodyBase64 is not base64"})",
      R"({"refused":"driver: headers must be an object of texts"})",
      R"({"ok":null})",
      R"({"refused":"driver: time is an RFC 3339 text"})",
      R"({"ok":null})",
      R"({"refused":"driver: the monotonic clock never goes back"})",
      R"({"ok":null})",
      R"({"ok":null})",
      R"({"ok":false})",
      R"({"failure":{"kind":"locked","message":"Quenmarrow is locked.","code":"locked","values":{},"problems":[],"nothingWritten":true}})",
  };
  // Must stop the test on a mismatch, since the loop below indexes both vectors by the same `i`.
  ASSERT_EQ(run.out.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Index 3 is the fourth script line, `suggest_password`. Its words can't be known beforehand,
    // so its entry in `expected` is an empty placeholder and the form is tested instead.
    if (i == 3) {
      EXPECT_TRUE(is_suggested_password_line(run.out[i])) << run.out[i];
    } else {
      EXPECT_EQ(run.out[i], expected[i]) << "line " << i + 1;
    }
  }
}

// Both runs get an empty script, so the end of input comes at once. That separates the two exit
// codes: 0 for a run with nothing to do, 2 for an option the driver doesn't know, with the reason
// on the error stream and no answer line.
TEST(Driver, AnEmptyScriptExitsAtOnceAndABadOptionIsRefused) {
  ts::TempDir dir;
  DriverRun run = run_driver(dir, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.empty());
  DriverRun bad = run_driver(dir, "", "--colour blue");
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(bad.out.empty());
  EXPECT_NE(bad.err.find("unknown option --colour"), std::string::npos) << bad.err;
}

// A data folder made by the driver opens with the daily code it answered,
// from a second run over the same folders; a folder that exists is refused.
TEST(Driver, CreatesADataFolderThatOpensWithItsCodes) {
  // Neither `vault` nor `profile` is created here. For `vault` this is needed, because
  // `createVault` refuses a folder that is already there.
  ts::TempDir dir;
  const std::string vault = (dir.path / "vault").string();
  const std::string options = "--profile " + ts::shell_quote((dir.path / "profile").string()) + " --data " +
                              ts::shell_quote(vault);
  // dump() writes the path as a quoted and escaped JSON text, which the hand-written line around
  // it relies on.
  DriverRun made = run_driver(dir, "{\"createVault\":" + nlohmann::json(vault).dump() + "}\n", options);
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(made.out.size(), 1u);
  // at() throws if the driver answered a refusal instead of `ok`, which fails the test here and
  // not at a later, less clear place.
  const nlohmann::json codes = nlohmann::json::parse(made.out[0]).at("ok");
  const std::string daily = codes.at("daily").get<std::string>();
  EXPECT_TRUE(daily.starts_with("AGE-SECRET-KEY-1")) << daily;
  EXPECT_NE(codes.at("paper"), codes.at("daily"));
  // A new process, so the unlock can rest only on what the first run left on disk and on the code
  // passed in. The third line repeats the `createVault` that succeeded before; now the folder
  // exists and it is refused.
  DriverRun opened = run_driver(dir,
                                "{\"call\":\"unlock\",\"args\":{\"code\":" + nlohmann::json(daily).dump() +
                                    "}}\n{\"call\":\"session\"}\n{\"createVault\":" + nlohmann::json(vault).dump() + "}\n",
                                options);
  ASSERT_EQ(opened.status, 0) << opened.err;
  ASSERT_EQ(opened.out.size(), 3u);
  // Only the start is compared, as this test doesn't depend on what unlocking answers; the
  // `session` line after it shows that the vault is really open.
  EXPECT_TRUE(opened.out[0].starts_with("{\"ok\":")) << opened.out[0];
  EXPECT_NE(opened.out[1].find("\"unlocked\":true"), std::string::npos) << opened.out[1];
  EXPECT_EQ(opened.out[2], "{\"refused\":\"driver: the data folder could not be made\"}");
}

}  // namespace
}  // namespace quen::commands
