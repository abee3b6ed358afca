// A new user's first session from end to end through the JSON-lines driver,
// run as a child process and spoken to one line at a time (later lines need
// the ids and SHA-256s of earlier answers): set up a new data folder with a
// password, copying the PAPER code by hand, write a record, change it, find
// it, give it a picture and read the picture back, make a backup, look at
// the backup places, export an archive, sit idle until the idle lock closes
// the session, and open it again with the PAPER code and with the password.
// Every answer line is checked; afterwards the data folder, the backup set
// and the archive are opened with the real age and GNU tar and the PAPER
// code alone.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/command_call.h"
#include "app/commands/testing/answers.h"
#include "app/commands/testing/fixture_vault.h"
#include "app/commands/testing/picture_vault.h"
#include "core/base/sha256.h"
#include "core/base/test_support.h"
#include "core/codes/base64.h"

namespace quen::commands {
namespace {

using testing::keys_of;
namespace fs = std::filesystem;
namespace ts = test_support;

std::vector<std::string> lines_in(const fs::path& file) {
  std::vector<std::string> lines;
  std::error_code ec;
  if (!fs::exists(file, ec)) return lines;
  const std::string text = ts::read_text(file);
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The driver with its input on a pipe and its output in a file: send() writes
// one line and waits for the lines it caused (events, then the answer).
class Driver {
 public:
  Driver(const fs::path& work, const std::string& options) : out_(work / "out.jsonl"), err_(work / "err.txt") {
    const std::string command = ts::shell_quote(QUEN_COMMANDS_DRIVER) + " " + options + " >" +
                                ts::shell_quote(out_.string()) + " 2>" + ts::shell_quote(err_.string());
    input_ = ::popen(command.c_str(), "w");  // not a file: the child's standard input
  }
  ~Driver() { finish(); }

  std::vector<std::string> send(const std::string& line) {
    if (input_ == nullptr) return {"driver: not running"};
    std::fputs((line + "\n").c_str(), input_);
    std::fflush(input_);
    ++sent_;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
      std::vector<std::string> lines = lines_in(out_);
      std::size_t answers = 0;
      for (const std::string& l : lines) answers += l.starts_with("{\"event\":") ? 0 : 1;
      if (answers >= sent_) {
        std::vector<std::string> fresh(lines.begin() + static_cast<std::ptrdiff_t>(seen_), lines.end());
        seen_ = lines.size();
        return fresh;
      }
      if (std::chrono::steady_clock::now() > until) return {"driver: no answer in time"};
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // The one answer line of `line`, when it caused no event.
  std::string answer(const std::string& line) {
    std::vector<std::string> got = send(line);
    return got.size() == 1 ? got[0] : "unexpected lines: " + Json(got).dump();
  }
  // Closes the input; the driver's exit status.
  int finish() {
    if (input_ == nullptr) return status_;
    const int status = ::pclose(input_);
    input_ = nullptr;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }
  std::string errors() const { return fs::exists(err_) ? ts::read_text(err_) : ""; }

 private:
  fs::path out_, err_;
  FILE* input_ = nullptr;
  std::size_t sent_ = 0, seen_ = 0;
  int status_ = -1;
};

std::string call_line(std::string_view name, const Json& args = Json::object()) {
  return Json{{"call", name}, {"args", args}}.dump();
}

// The "ok" member of an answer line (null when the line is no success).
Json ok_of(const std::string& line) {
  Json parsed = Json::parse(line, nullptr, false);
  EXPECT_TRUE(parsed.is_object() && parsed.contains("ok")) << line;
  return parsed.is_object() && parsed.contains("ok") ? parsed["ok"] : Json();
}

bool is_sha256(const Json& value) {
  if (!value.is_string() || value.get<std::string>().size() != 64) return false;
  for (char c : value.get<std::string>()) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The driver's failure line for `code` with the message of the table.
std::string failure_line(std::string_view kind, std::string_view message, std::string_view code) {
  return R"({"failure":{"kind":")" + std::string(kind) + R"(","message":")" + std::string(message) +
         R"(","code":")" + std::string(code) + R"(","values":{},"problems":[],"nothingWritten":true}})";
}

TEST(DriverFlow, ANewUsersFirstSessionAndWhatTheToolsThenFind) {
  ts::TempDir work{"quen-flow"};
  const fs::path data = work.path / "Quenmarrow data", profile = work.path / "profile", stick = work.path / "stick",
                 out = work.path / "archives", plain = work.path / "plain";
  for (const fs::path& folder : {profile, stick, out, plain}) fs::create_directories(folder);
  const std::string password = "correct horse battery staple";

  // No data folder yet: the profile is empty and no override is given.
  Driver driver(work.path, "--profile " + ts::shell_quote(profile.string()) + " --time 2026-01-31T12:00:00Z");

  // Set-up: the PAPER code shown in groups, copied by hand, the folder made.
  const Json first = ok_of(driver.answer(call_line("session")));
  EXPECT_EQ(first["unlocked"], false);
  EXPECT_EQ(first["opening"], "firstRun");
  EXPECT_EQ(driver.answer(call_line("pictures", {{"id", "01J00000000000000000000000"}})),
            failure_line("locked", "Quenmarrow is locked.", "locked"));
  const Json kit = ok_of(driver.answer(
      call_line("begin_setup", {{"folder", data.string()}, {"password", password}, {"language", "en"}})));
  EXPECT_EQ(keys_of(kit), (std::vector<std::string>{"groups", "readMe", "folder"}));
  EXPECT_EQ(kit["folder"], data.string());
  ASSERT_TRUE(kit["groups"].is_array() && kit["groups"].size() > 2) << kit.dump();
  EXPECT_EQ(kit["groups"][0], "AGE-SECRET-KEY-1");
  std::string paper_code, written;
  for (const Json& group : kit["groups"]) {
    paper_code += group.get<std::string>();
    written += (written.empty() ? "" : " ") + group.get<std::string>();
  }
  EXPECT_FALSE(fs::exists(data)) << "nothing is written before the typed copy is accepted";
  EXPECT_EQ(driver.answer(call_line("finish_setup", {{"copy", "written"}, {"typed", written}})), R"({"ok":null})");
  const Json opened = ok_of(driver.answer(call_line("session")));
  EXPECT_EQ(opened["unlocked"], true);
  EXPECT_EQ(opened["locks"], true);
  EXPECT_EQ(opened["dataFolder"], data.string());
  const fs::path paper_id = work.path / "paper-identity";
  ts::write_text(paper_id, paper_code);

  // A record, written, changed and found.
  records::FrontMatter meta = testing::sample_meta("note");
  meta["title"] = "Boiler service";
  const Json created =
      ok_of(driver.answer(call_line("create", {{"meta", meta}, {"body", "Serviced every autumn.\n"}})));
  EXPECT_EQ(keys_of(created), (std::vector<std::string>{"id", "source", "sha256"}));
  const std::string id = created["id"];
  EXPECT_EQ(created["source"], "records/myself/" + id + ".md");
  EXPECT_TRUE(is_sha256(created["sha256"]));
  // The editor starts from the record as read.
  const Json read = ok_of(driver.answer(call_line("record", {{"id", id}})));
  ASSERT_TRUE(read.is_array() && read.size() == 1u) << read.dump();
  EXPECT_EQ(read[0]["sha256"], created["sha256"]);
  meta = read[0]["meta"];
  EXPECT_EQ(meta["title"], "Boiler service");
  meta["title"] = "Boiler service contract";
  const Json updated = ok_of(driver.answer(call_line(
      "update", {{"id", id}, {"baseSha", created["sha256"]}, {"meta", meta}, {"body", "Serviced every October.\n"}})));
  EXPECT_EQ(updated["id"], id);
  EXPECT_EQ(updated["source"], created["source"]);
  EXPECT_NE(updated["sha256"], created["sha256"]);
  EXPECT_EQ(Json::parse(driver.answer(call_line(
                "update", {{"id", id}, {"baseSha", created["sha256"]}, {"meta", meta}, {"body", "Again.\n"}})))
                ["failure"]["code"],
            "recordChanged");
  const Json found =
      ok_of(driver.answer(call_line("search", {{"text", "october contract"}, {"includeHistory", false}})));
  ASSERT_TRUE(found.is_array());
  ASSERT_EQ(found.size(), 1u) << found.dump();
  EXPECT_EQ(found[0]["id"], id);
  EXPECT_EQ(found[0]["meta"]["title"], "Boiler service contract");

  // A picture, added raw and read back byte for byte.
  const base::SecureBytes jpeg = testing::jpeg_of(300'000);
  const std::string jpeg_base64 = codes::base64_encode(jpeg);
  const Json added = ok_of(driver.answer(
      Json{{"call", "add_picture"},
           {"headers", {{"x-record", id}, {"x-base-sha", updated["sha256"]}}},
           {"bodyBase64", jpeg_base64}}
          .dump()));
  EXPECT_EQ(keys_of(added), (std::vector<std::string>{"id", "source", "sha256", "file"}));
  EXPECT_EQ(added["id"], id);
  const std::string file = added["file"];
  EXPECT_EQ(driver.answer(call_line("picture", {{"id", id}, {"file", file}})),
            R"({"bytesBase64":")" + jpeg_base64 + R"("})");
  EXPECT_EQ(driver.answer(call_line("pictures", {{"id", id}})), R"({"ok":[")" + file + R"("]})");

  // A backup, the places, an archive.
  const std::string root = (stick / "Quenmarrow backup").string();
  const Json backup = ok_of(driver.answer(call_line("make_backup", {{"folder", stick.string()}})));
  EXPECT_EQ(keys_of(backup), (std::vector<std::string>{"folder", "name", "passed", "problems"}));
  EXPECT_EQ(backup["folder"], root);
  EXPECT_EQ(backup["passed"], true) << backup.dump();
  const std::string set = backup["name"];
  const Json status = ok_of(driver.answer(call_line("backup_status")));
  EXPECT_EQ(status["copies"], 1);
  ASSERT_EQ(status["places"].size(), 1u);
  EXPECT_EQ(status["places"][0]["folder"], root);
  EXPECT_EQ(status["places"][0]["reachable"], true);
  EXPECT_EQ(status["places"][0]["lastTested"], "2026-01-31T12:00:00Z");
  EXPECT_EQ(status["places"][0]["sets"][0]["name"], set);
  EXPECT_EQ(driver.answer(call_line("export_archive", {{"folder", out.string()}})),
            R"({"ok":{"folder":")" + out.string() + R"(","files":["vault-2026-01-31.tar.age"]}})");

  // Idle: the idle-lock thread's ticks every 100 s; the ninth, at 900 s,
  // ends the session and sends `locked`.
  for (int step = 1; step <= 9; ++step) {
    const std::string clock = Json{{"clock", {{"monotonicSeconds", 100 * step},
                                              {"wallSeconds", 1'769'860'800 + 100 * step}}}}.dump();
    ASSERT_EQ(driver.answer(clock), R"({"ok":null})");
    std::vector<std::string> ticked = driver.send(R"({"idleTick":true})");
    if (step < 9) {
      EXPECT_EQ(ticked, (std::vector<std::string>{R"({"ok":false})"})) << step;
    } else {
      EXPECT_EQ(ticked, (std::vector<std::string>{R"({"event":"locked","payload":null})", R"({"ok":true})"}));
    }
  }
  EXPECT_EQ(driver.answer(call_line("picture", {{"id", id}, {"file", file}})),
            failure_line("locked", "Quenmarrow is locked.", "locked"));
  EXPECT_EQ(ok_of(driver.answer(call_line("session")))["unlocked"], false);

  // Open again, with the PAPER code typed from the paper, then with the
  // password: everything is still there.
  std::string typed = written;
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(driver.answer(call_line("unlock", {{"code", typed}})), R"({"ok":null})");
  EXPECT_EQ(driver.answer(call_line("picture", {{"id", id}, {"file", file}})),
            R"({"bytesBase64":")" + jpeg_base64 + R"("})");
  EXPECT_EQ(driver.answer(call_line("lock")), R"({"ok":null})");
  EXPECT_EQ(driver.answer(call_line("unlock_with_password", {{"password", password}})), R"({"ok":null})");
  EXPECT_EQ(driver.answer(call_line("pictures", {{"id", id}})), R"({"ok":[")" + file + R"("]})");
  const Json again = ok_of(driver.answer(call_line("search", {{"text", "boiler"}, {"includeHistory", false}})));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]["id"], id);
  EXPECT_EQ(driver.finish(), 0);
  EXPECT_EQ(driver.errors(), "");

  // What the tools find, with the PAPER code alone. The data folder: the
  // record as changed, its earlier version and the attachment list.
  auto age_tar = [&](const fs::path& identity, const fs::path& file, const fs::path& into) {
    fs::create_directories(into);
    return ts::run("age -d -i " + ts::shell_quote(identity.string()) + " " + ts::shell_quote(file.string()) +
                   " | tar -x -C " + ts::shell_quote(into.string()));
  };
  EXPECT_TRUE(fs::is_regular_file(data / "READ-ME-FIRST.txt"));
  EXPECT_TRUE(fs::is_regular_file(data / "unlock.age"));
  ASSERT_EQ(age_tar(paper_id, data / "vault.tar.age", plain / "vault"), 0);
  const std::string record = ts::read_text(plain / "vault" / created["source"].get<std::string>());
  EXPECT_NE(record.find("title: Boiler service contract"), std::string::npos) << record;
  EXPECT_NE(record.find("Serviced every October."), std::string::npos) << record;
  EXPECT_NE(record.find(file), std::string::npos) << "the record lists its picture";
  EXPECT_NE(ts::read_text(plain / "vault" / "app" / "attachments.json").find(file), std::string::npos);
  EXPECT_TRUE(fs::is_directory(plain / "vault" / "history"));
  // The picture's own encrypted file.
  std::vector<fs::path> stored;
  for (const auto& entry : fs::directory_iterator(data / "files")) stored.push_back(entry.path());
  ASSERT_EQ(stored.size(), 1u);
  ASSERT_EQ(age_tar(paper_id, stored[0], plain / "attachment"), 0);
  EXPECT_EQ(ts::read_bytes(plain / "attachment" / "files" / (file + ".jpg")),
            std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()));

  // The backup set and its shared copy of the attachment file.
  ASSERT_EQ(age_tar(paper_id, fs::path(root) / set / "vault.tar.age", plain / "set"), 0);
  EXPECT_EQ(ts::read_text(plain / "set" / created["source"].get<std::string>()), record);
  const fs::path shared_copy = fs::path(root) / "files" / (base::sha256_hex(ts::read_text(stored[0])) + ".tar.age");
  ASSERT_EQ(age_tar(paper_id, shared_copy, plain / "set-attachment"), 0);
  EXPECT_EQ(ts::read_bytes(plain / "set-attachment" / "files" / (file + ".jpg")),
            std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()));

  // The archive: its checksum file passes sha256sum, and it holds the record
  // and the picture's plain bytes.
  EXPECT_EQ(ts::run("cd " + ts::shell_quote(out.string()) + " && sha256sum -c --quiet vault-2026-01-31.tar.age.sha256"),
            0);
  ASSERT_EQ(age_tar(paper_id, out / "vault-2026-01-31.tar.age", plain / "archive"), 0);
  EXPECT_EQ(ts::read_text(plain / "archive" / created["source"].get<std::string>()), record);
  EXPECT_EQ(ts::read_bytes(plain / "archive" / "files" / (file + ".jpg")),
            std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()));
}

}  // namespace
}  // namespace quen::commands
