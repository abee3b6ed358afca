// The two steps of a daily-code change, judged by the outside `age` and `tar`
// tools: which code opens the vault file, its previous copy and every
// attachment file after each step, and after a failure at any file-system
// call of either step.
#include <gtest/gtest.h>

#include <system_error>

#include "core/open_vault/vault_runners.h"
#include "core/base/error_messages.h"
#include "core/open_vault/open_vault.h"
#include "core/open_vault/open_vault_test_util.h"

namespace quen::open_vault {
namespace {

using namespace test;
using base::ErrorKind;

const std::string kPictureId = "01HZY3K8W9Q6V2T4R7N5M3B1C0";
const std::string kPictureEntry = "files/" + kPictureId + ".jpg";
const std::string kPictureBytes = std::string("\xFF\xD8\xFF\xE0 picture bytes ", 20) + std::string(3000, 'p');

enum class Pictures { none, one, lost };

std::string pictures_name(const ::testing::TestParamInfo<Pictures>& info) {
  switch (info.param) {
    case Pictures::none: return "NoAttachment";
    case Pictures::one: return "OneAttachment";
    case Pictures::lost: return "AttachmentFileDeleted";
  }
  return "";
}

// The encrypted attachment files now in the data folder (no ".new" leftovers).
std::vector<fs::path> attachment_files(const DataFolder& data) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(data.folder / "files", ec)) {
    if (entry.path().extension() == ".age") out.push_back(entry.path());
  }
  return out;
}

// A file of an age-encrypted tar as the outside tools read it with `code`.
std::string tool_read(const DataFolder& data, const TestCode& code, const fs::path& file, std::string_view entry) {
  const fs::path out = data.dir.path / "tool-out";
  const std::string command = "age -d -i " + shell_quote(code.identity.string()) + " " + shell_quote(file.string()) +
                              " | tar -xO -f - " + shell_quote(std::string(entry)) + " >" + shell_quote(out.string());
  EXPECT_EQ(codes::testing::run(command), 0) << command;
  std::string text = read_text(out);
  fs::remove(out);
  return text;
}

// The data folder with its session opened by the daily code and, per case,
// one picture stored (and its encrypted file deleted again for `lost`).
class DailyCodeChange : public ::testing::TestWithParam<Pictures> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start(data_, open_)); }

  void start(DataFolder& data, std::optional<OpenVault>& open) {
    auto opened = data.open(data.daily);
    ASSERT_TRUE(opened);
    open.emplace(std::move(*opened));
    if (GetParam() != Pictures::none) {
      picture_ = add_attachment(*open, kPictureId, kPictureBytes);
      ASSERT_TRUE(fs::exists(picture_));
      if (GetParam() == Pictures::lost) fs::remove(picture_);
    }
    data.faults->reset();
  }

  MissingAttachments expected_missing() const {
    return GetParam() == Pictures::lost ? MissingAttachments{kPictureEntry} : MissingAttachments{};
  }

  // Every vault file and attachment file of the folder opens with `code`.
  void expect_everything_opens(const DataFolder& data, const TestCode& code, const char* who) const {
    EXPECT_TRUE(data.opens(code, data.vault_file())) << who << ": vault.tar.age";
    for (const fs::path& file : attachment_files(data)) {
      EXPECT_TRUE(data.opens(code, file)) << who << ": " << file;
    }
  }

  std::string recipients(std::initializer_list<std::pair<const char*, const TestCode*>> lines) const {
    std::string text;
    for (const auto& [comment, code] : lines) text += std::string(comment) + "\n" + code->recipient() + "\n";
    return text;
  }

  DataFolder data_;
  std::optional<OpenVault> open_;
  fs::path picture_;
};

TEST_P(DailyCodeChange, BothStepsAsTheOutsideToolsSeeThem) {
  const std::string vault_before = read_text(data_.vault_file());

  // First step: three codes open the vault and the attachments.
  auto begun = open_->begin_daily_code_change(codes::code_recipient(data_.next.key));
  ASSERT_TRUE(begun) << base::error_text(begun.error());
  EXPECT_EQ(*begun, expected_missing());
  const std::string three = recipients({{"# daily", &data_.next}, {"# daily, being replaced", &data_.daily},
                                        {"# paper", &data_.paper}});
  EXPECT_EQ(tool_read(data_, data_.paper, data_.vault_file(), kRecipientsPath), three);
  for (const TestCode* code : {&data_.daily, &data_.next, &data_.paper}) {
    EXPECT_TRUE(data_.opens(*code, data_.vault_file()));
    if (GetParam() == Pictures::one) {
      EXPECT_TRUE(data_.opens(*code, picture_));
    }
  }
  EXPECT_FALSE(data_.opens(data_.other, data_.vault_file()));
  EXPECT_EQ(read_text(data_.bak_file()), vault_before);
  EXPECT_TRUE(data_.opens(data_.daily, data_.bak_file()));
  if (GetParam() == Pictures::none) {
    for (const auto& call : data_.faults->calls()) {
      EXPECT_NE(call.path.parent_path().filename(), "files") << call.path;
    }
  }

  // Second step: the old daily code opens nothing any more.
  auto finished = open_->finish_daily_code_change(codes::CodeKey(data_.next.key.bytes()));
  ASSERT_TRUE(finished) << base::error_text(finished.error());
  EXPECT_EQ(*finished, expected_missing());
  const std::string two = "# daily\n" + data_.next.recipient() + "\n# paper\n" + data_.paper.recipient() + "\n";
  for (const fs::path& file : {data_.vault_file(), data_.bak_file()}) {
    EXPECT_EQ(tool_read(data_, data_.next, file, kRecipientsPath), two) << file;
    EXPECT_FALSE(data_.opens(data_.daily, file)) << file;
    EXPECT_TRUE(data_.opens(data_.paper, file)) << file;
  }
  EXPECT_EQ(base::as_text(*open_->vault.loaded->files.find(kRecipientsPath)), two);
  if (GetParam() == Pictures::one) {
    EXPECT_FALSE(data_.opens(data_.daily, picture_));
    EXPECT_TRUE(data_.opens(data_.paper, picture_));
    EXPECT_EQ(tool_read(data_, data_.next, picture_, kPictureEntry), kPictureBytes);
  }
  if (GetParam() == Pictures::none) {
    EXPECT_FALSE(fs::exists(data_.folder / "files"));
  }

  // Both steps are in the audit log.
  auto entries = audit::read_audit_entries(open_->vault.loaded_state());
  ASSERT_TRUE(entries);
  ASSERT_GE(entries->size(), 2u);
  EXPECT_EQ((*entries)[entries->size() - 2].action, "new-daily-code");
  EXPECT_EQ(entries->back().action, "new-daily-code");

  // A new session opens with the new daily code and refuses the old one.
  open_.reset();
  auto refused = data_.open(data_.daily);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::wrong_code);
  auto reopened = data_.open(data_.next);
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(reopened->status().unlocked);
  // A lost file keeps its entry in the attachment list.
  EXPECT_EQ(reopened->vault.loaded->attachments.size(), GetParam() == Pictures::none ? 0u : 1u);
}

// Fails each file-system call that a clean run of the step makes, one at a
// time in a fresh folder, and checks what the tools can still open.
TEST_P(DailyCodeChange, AFailureAtAnyCallLeavesTheFolderOpenable) {
  struct Call {
    vault::FsOp op;
    std::size_t nth;
  };
  auto calls_of = [](const vault::FaultFileSystem& faults) {
    std::vector<Call> out;
    for (const auto& call : faults.calls()) out.push_back({call.op, call.nth});
    return out;
  };
  // The calls of a clean first and a clean second step.
  std::vector<Call> first, second;
  {
    ASSERT_TRUE(open_->begin_daily_code_change(codes::code_recipient(data_.next.key)));
    first = calls_of(*data_.faults);
    data_.faults->reset();
    ASSERT_TRUE(open_->finish_daily_code_change(codes::CodeKey(data_.next.key.bytes())));
    second = calls_of(*data_.faults);
  }
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  const std::error_code failure = std::make_error_code(std::errc::io_error);

  for (int step = 1; step <= 2; ++step) {
    for (const Call& call : step == 1 ? first : second) {
      SCOPED_TRACE("step " + std::to_string(step) + ", " + std::string(vault::fs_op_name(call.op)) + " #" +
                   std::to_string(call.nth));
      DataFolder data;
      std::optional<OpenVault> open;
      ASSERT_NO_FATAL_FAILURE(start(data, open));
      if (step == 2) {
        ASSERT_TRUE(open->begin_daily_code_change(codes::code_recipient(data.next.key)));
        data.faults->reset();
      }
      data.faults->fail_call(call.op, call.nth, failure);
      const bool done = step == 1 ? open->begin_daily_code_change(codes::code_recipient(data.next.key)).has_value()
                                  : open->finish_daily_code_change(codes::CodeKey(data.next.key.bytes())).has_value();
      open.reset();  // the session ends; the folder is judged as it lies

      expect_everything_opens(data, data.paper, "paper");
      // The daily code that the next opening finds: the old one after a
      // failed first step, the new one once the second step began.
      expect_everything_opens(data, step == 1 && !done ? data.daily : data.next, "daily");
      if (!done && step == 1) expect_everything_opens(data, data.daily, "old daily");
      auto reopened = data.open(data.paper);
      ASSERT_TRUE(reopened);
      EXPECT_TRUE(reopened->status().unlocked) << reopened->vault.reason;
    }
  }
}

TEST_P(DailyCodeChange, AFirstStepRunAgainNeedsACodeThatIsStillListed) {
  ASSERT_TRUE(open_->begin_daily_code_change(codes::code_recipient(data_.next.key)));
  const std::string vault_bytes = read_text(data_.vault_file());
  const std::string bak_bytes = read_text(data_.bak_file());
  const std::string picture_bytes = GetParam() == Pictures::one ? read_text(picture_) : "";

  // Run again in the session of the old daily code, which the new first step
  // drops: the read-back fails and nothing is replaced.
  auto failed = open_->begin_daily_code_change(codes::code_recipient(data_.other.key));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, ErrorKind::read_back_failed) << base::error_text(failed.error());
  EXPECT_EQ(read_text(data_.vault_file()), vault_bytes);
  EXPECT_EQ(read_text(data_.bak_file()), bak_bytes);
  if (GetParam() == Pictures::one) {
    EXPECT_EQ(read_text(picture_), picture_bytes);
  }
  open_.reset();

  // In a session of the PAPER code the change goes through.
  auto paper = data_.open(data_.paper);
  ASSERT_TRUE(paper);
  ASSERT_TRUE(paper->begin_daily_code_change(codes::code_recipient(data_.other.key)));
  EXPECT_EQ(tool_read(data_, data_.paper, data_.vault_file(), kRecipientsPath),
            recipients({{"# daily", &data_.other}, {"# daily, being replaced", &data_.next},
                        {"# paper", &data_.paper}}));
  ASSERT_TRUE(paper->finish_daily_code_change(codes::CodeKey(data_.other.key.bytes())));
  for (const TestCode* gone : {&data_.daily, &data_.next}) {
    EXPECT_FALSE(data_.opens(*gone, data_.vault_file()));
    EXPECT_FALSE(data_.opens(*gone, data_.bak_file()));
    if (GetParam() == Pictures::one) {
      EXPECT_FALSE(data_.opens(*gone, picture_));
    }
  }
  expect_everything_opens(data_, data_.other, "new daily");
  expect_everything_opens(data_, data_.paper, "paper");
}

TEST_P(DailyCodeChange, WithoutAReadableRecipientsFileNothingIsTouched) {
  struct Case {
    const char* name;
    const char* bytes;  // null: no recipients file
  };
  const Case cases[] = {{"missing", nullptr}, {"not UTF-8", "# daily\n\xFF\xFE\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataFolder data;
    std::optional<OpenVault> open;
    ASSERT_NO_FATAL_FAILURE(start(data, open));
    auto& files = open->vault.loaded->files;
    if (c.bytes) files.put(*vault::vault_path(kRecipientsPath), base::secure_copy(std::string_view(c.bytes)));
    else files.remove(kRecipientsPath);
    const std::string vault_bytes = read_text(data.vault_file());

    auto begun = open->begin_daily_code_change(codes::code_recipient(data.next.key));
    ASSERT_FALSE(begun);
    EXPECT_EQ(begun.error().kind, ErrorKind::no_recipients);
    auto finished = open->finish_daily_code_change(codes::CodeKey(data.next.key.bytes()));
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().kind, ErrorKind::no_recipients);
    EXPECT_TRUE(data.faults->calls().empty());
    EXPECT_EQ(read_text(data.vault_file()), vault_bytes);
  }
}

TEST(RekeyAllAttachments, StopsAtTheFirstFailureAndKeepsWhatWasDone) {
  DataFolder data;
  std::optional<OpenVault> open;
  {
    auto opened = data.open(data.daily);
    ASSERT_TRUE(opened);
    open.emplace(std::move(*opened));
  }
  const std::string first_id = "01HZY3K8W9Q6V2T4R7N5M3B1A0";
  const std::string second_id = "01HZY3K8W9Q6V2T4R7N5M3B1B0";
  const fs::path first = add_attachment(*open, first_id, "first picture");
  const fs::path second = add_attachment(*open, second_id, "second picture");
  const std::string second_bytes = read_text(second);
  // The store's key (the daily code) must stay listed: every re-keyed file is
  // read back with it.
  const std::string text = "# daily\n" + data.next.recipient() + "\n# daily, being replaced\n" +
                           data.daily.recipient() + "\n# paper\n" + data.paper.recipient() + "\n";

  // Attachments go in id order: the write of the second one fails.
  data.faults->reset();
  data.faults->fail_call(vault::FsOp::write, 2, std::make_error_code(std::errc::io_error));
  auto failed = rekey_all_attachments(open->vault, base::as_bytes(text));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, ErrorKind::io);
  EXPECT_TRUE(data.opens(data.next, first));
  EXPECT_FALSE(data.opens(data.next, second));
  EXPECT_EQ(read_text(second), second_bytes);
  EXPECT_EQ(attachment_files(data).size(), 2u);  // no ".new" left behind

  // An unreadable vault has nothing to re-key.
  open.reset();
  fs::remove(data.vault_file());
  auto unreadable = data.open(data.paper);
  ASSERT_TRUE(unreadable);
  data.faults->reset();
  auto nothing = rekey_all_attachments(unreadable->vault, base::as_bytes(text));
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->empty());
  EXPECT_TRUE(data.faults->calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Pictures, DailyCodeChange, ::testing::Values(Pictures::none, Pictures::one, Pictures::lost),
                         pictures_name);

}  // namespace
}  // namespace quen::open_vault
