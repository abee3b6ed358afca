// The whole first run through the JSON-lines driver, spoken to line by line
// as the page would (each answer read before the next call is written), and
// the data folder it made then opened without Quenmarrow, by the commands
// its READ-ME-FIRST page gives, with the PAPER code copied from the kit.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/fixture_vault.h"
#include "app/commands/testing/paper_kit.h"
#include "core/base/test_support.h"
#include "core/setup/read_me.h"

namespace quen::commands {
namespace {

namespace fs = std::filesystem;
namespace ts = quen::test_support;
using Json = nlohmann::ordered_json;

// The driver as a child process with its standard input and output on pipes.
class Driver {
 public:
  explicit Driver(const std::vector<std::string>& options) {
    int to_child[2], from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      ::close(to_child[1]);
      ::close(from_child[0]);
      std::vector<char*> argv{const_cast<char*>(QUEN_COMMANDS_DRIVER)};
      for (const std::string& option : options) argv.push_back(const_cast<char*>(option.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = ::fdopen(to_child[1], "w");    // not a file: a pipe
    out_ = ::fdopen(from_child[0], "r");  // not a file: a pipe
  }
  ~Driver() { (void)finish(); }

  bool started() const { return pid_ > 0 && in_ && out_; }

  // Writes one line and answers the driver's answer line; event lines
  // before it are kept in `events`.
  Json ask(const Json& line) {
    const std::string text = line.dump() + "\n";
    if (std::fputs(text.c_str(), in_) < 0 || std::fflush(in_) != 0) return Json();
    for (;;) {
      char* got = nullptr;
      std::size_t size = 0;
      ssize_t n = ::getline(&got, &size, out_);
      std::string answer = n > 0 ? std::string(got, static_cast<std::size_t>(n)) : std::string();
      std::free(got);
      if (n <= 0) return Json();
      Json parsed = Json::parse(answer, nullptr, false);
      if (parsed.is_object() && parsed.contains("event")) {
        events.push_back(parsed);
        continue;
      }
      return parsed;
    }
  }

  // Closes the driver's input and waits for it; its exit status.
  int finish() {
    if (in_) {
      std::fclose(in_);
      in_ = nullptr;
    }
    if (out_) {
      std::fclose(out_);
      out_ = nullptr;
    }
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::vector<Json> events;

 private:
  pid_t pid_ = -1;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
};

Json call(const std::string& name, Json args = Json::object()) { return {{"call", name}, {"args", std::move(args)}}; }

TEST(SetupDriver, TheFirstRunEndToEnd) {
  ts::TempDir dir("quen-first-run");
  const fs::path profile = dir.path / "profile", documents = dir.path / "Documents";
  fs::create_directories(profile);
  fs::create_directories(documents);
  Driver driver({"--profile", profile.string(), "--documents", documents.string(), "--time", "2026-01-31T12:00:00Z"});
  ASSERT_TRUE(driver.started());

  const Json folder = driver.ask(call("suggest_folder"));
  ASSERT_EQ(folder, (Json{{"ok", (documents / "Quenmarrow data").string()}}));
  const Json password = driver.ask(call("suggest_password"));
  ASSERT_TRUE(password.contains("ok") && password["ok"].is_string()) << password.dump();
  const Json kit = driver.ask(call("begin_setup", {{"folder", folder["ok"]},
                                                   {"password", password["ok"]},
                                                   {"language", "es"}}));
  ASSERT_TRUE(kit.contains("ok")) << kit.dump();
  EXPECT_EQ(kit["ok"]["readMe"], setup::read_me_text("es"));
  EXPECT_EQ(kit["ok"]["folder"], folder["ok"]);
  const auto paper = testing::PaperKitCopy::from_json(kit["ok"]);
  ASSERT_EQ(paper.groups.size(), 11u);
  // Written by hand, in lower case, in lines of three groups.
  std::string written;
  for (std::size_t g = 1; g < paper.groups.size(); ++g) {
    for (char c : paper.groups[g]) written += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    written += g % 3 == 0 ? "\n" : " ";
  }
  EXPECT_EQ(driver.ask(call("finish_setup", {{"copy", "written"}, {"typed", written}})), (Json{{"ok", nullptr}}));
  const Json session = driver.ask(call("session"));
  EXPECT_EQ(session["ok"]["unlocked"], true) << session.dump();
  EXPECT_EQ(session["ok"]["locks"], true);
  EXPECT_EQ(session["ok"]["openedWithCode"], false);
  EXPECT_EQ(session["ok"]["dataFolder"], folder["ok"]);
  Json meta = testing::sample_meta("note");
  meta["title"] = "Water meter at the back door";
  const Json created =
      driver.ask(call("create", {{"meta", meta}, {"body", "The stopcock is behind the blue panel.\n"}}));
  ASSERT_TRUE(created.contains("ok")) << created.dump();
  EXPECT_EQ(driver.ask(call("lock")), (Json{{"ok", nullptr}}));
  EXPECT_EQ(driver.finish(), 0);
  for (const Json& event : driver.events) {
    EXPECT_EQ(event.dump().find(paper.last_group()), std::string::npos) << event.dump();
  }

  // The data folder copied elsewhere and opened as READ-ME-FIRST.txt says.
  const fs::path copy = dir.path / "copy";
  fs::copy(folder["ok"].get<std::string>(), copy, fs::copy_options::recursive);
  ts::write_text(copy / "paper-code.txt", paper.code() + "\n");
  const std::string in_copy = "cd " + ts::shell_quote(copy.string()) + " && ";
  const std::string read_me = ts::read_text(copy / "READ-ME-FIRST.txt");
  for (const std::string step : {"age -d -i paper-code.txt -o vault.tar vault.tar.age", "tar -xf vault.tar -C vault"}) {
    EXPECT_NE(read_me.find(step), std::string::npos) << step;
  }
  ASSERT_EQ(ts::run(in_copy + "age -d -i paper-code.txt -o vault.tar vault.tar.age"), 0);
  ASSERT_EQ(ts::run(in_copy + "mkdir vault && tar -xf vault.tar -C vault"), 0);
  bool found = false;
  for (const auto& entry : fs::recursive_directory_iterator(copy / "vault" / "records")) {
    if (!entry.is_regular_file()) continue;
    const std::string text = ts::read_text(entry.path());
    if (text.find("title: Water meter at the back door") != std::string::npos &&
        text.find("The stopcock is behind the blue panel.") != std::string::npos) {
      found = true;
    }
  }
  EXPECT_TRUE(found) << "the record is in the vault opened with the PAPER code";
}

}  // namespace
}  // namespace quen::commands
