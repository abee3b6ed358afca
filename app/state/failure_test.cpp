/*
 * Checks the failure values and the exact JSON they become. One group of tests builds failures
 * from command-layer codes and looks at filling, ordering and the table's kinds; another sends
 * core errors through failure_from_core and compares the result with describe_error. Several
 * compare whole strings, so a changed message, member order or spacing shows up here.
 */
#include "app/state/failure.h"

#include <gtest/gtest.h>

#include <set>

namespace quen::state {
namespace {

TEST(Failure, EmptyValuesAndProblemsAreWrittenAsEmptyObjectAndList) {
  EXPECT_EQ(failure_json(make_failure("locked")),
            R"({"kind":"locked","message":"Quenmarrow is locked.","code":"locked","values":{},"problems":[],)"
            R"("nothingWritten":true})");
}

TEST(Failure, WrittenGroupFillsTheGroupNumber) {
  EXPECT_EQ(failure_json(make_failure(Kind::conflict, {{"group", "4"}}, "writtenGroupDiffers")),
            R"({"kind":"conflict","message":"Group 4 is not the same as the code. Nothing was made yet.",)"
            R"("code":"writtenGroupDiffers","values":{"group":"4"},"problems":[],"nothingWritten":true})");
}

TEST(Failure, ValuesStandInNameOrderAndEveryPlaceholderIsFilled) {
  // The code is not in the table and so serves as its own template, which lets one test cover a
  // repeated name, reordering and a placeholder without a value.
  Failure f = make_failure(Kind::conflict, {{"zeta", "1"}, {"alpha", "2"}, {"zeta", "3"}}, "{zeta}/{alpha}/{none}");
  // The first zeta wins, giving 1 and not 3, and {none} stays as written because no value has that
  // name.
  EXPECT_EQ(f.message, "1/2/{none}");
  ASSERT_EQ(f.values.size(), 2u);
  EXPECT_EQ(f.values[0], (std::pair<std::string, std::string>{"alpha", "2"}));
  EXPECT_EQ(f.values[1], (std::pair<std::string, std::string>{"zeta", "1"}));
}

TEST(Failure, ProfileCodesEndWithTheReasonAfterColonAndSpace) {
  for (std::string_view code : {"placeNotSaved", "appearanceNotSaved", "languageNotSaved", "homeOrderNotSaved",
                                "codeNotSaved", "oldCodeNotRemoved"}) {
    Failure f = make_failure(code, {{"reason", "Permission denied"}});
    // Holds only while {reason} is the last thing in each of these templates, with no full stop
    // after it.
    EXPECT_TRUE(f.message.ends_with(": Permission denied")) << f.message;
  }
}

TEST(Failure, OnlyLockedHasKindLockedAndOnlyCouldNotBeFoundNotFound) {
  std::set<std::string_view> codes;
  for (const FailureCode& row : FAILURE_CODES) {
    codes.insert(row.code);
    // Invalid is kept for core errors, so no row of the table may use it.
    EXPECT_NE(row.kind, Kind::invalid) << row.code;
    EXPECT_EQ(row.kind == Kind::locked, row.code == "locked") << row.code;
    EXPECT_EQ(row.kind == Kind::notFound, row.code == "couldNotBeFound") << row.code;
    EXPECT_EQ(make_failure(row.code).kind, row.kind);
  }
  // A set drops repeats, so 29 entries prove the codes distinct. A repeated code would leave its
  // second row unreachable, as the search stops at the first match.
  EXPECT_EQ(codes.size(), 29u);
  EXPECT_EQ(FAILURE_CODES[0].code, "locked");
  // Index 28 is the last of the 29 rows; a forgotten row would leave an empty code here.
  EXPECT_EQ(FAILURE_CODES[28].code, "passwordRemoveOnlyInStandard");
  EXPECT_EQ(make_failure("somethingElse").message, "somethingElse");
}

TEST(Failure, CoreErrorsTakeTheirKindAndOnlySaveUncertainMayHaveWritten) {
  struct Case {
    base::VaultError error;
    Kind kind;
    bool nothing_written;
  };
  std::vector<Case> cases;
  cases.push_back({base::not_found_error(), Kind::notFound, true});
  cases.push_back({base::invalid_error({"title: missing"}), Kind::invalid, true});
  cases.push_back({base::coded_invalid_error(base::coded("invalidLevel")), Kind::invalid, true});
  cases.push_back({base::wrong_code_error(), Kind::conflict, true});
  cases.push_back({base::damaged_error("vault.tar.age", "bad"), Kind::conflict, true});
  cases.push_back({base::save_uncertain_error("vault.tar.age"), Kind::conflict, false});
  cases.push_back({base::changed_on_disk_error("vault.tar.age"), Kind::conflict, true});
  for (Case& c : cases) {
    // Described before the error is moved into failure_from_core, because a moved-from error may
    // no longer hold its details.
    base::ErrorDescription described = base::describe_error(c.error);
    Failure f = failure_from_core(std::move(c.error));
    EXPECT_EQ(f.kind, c.kind) << f.code;
    // No core error may come out as locked, whatever the case's expected kind.
    EXPECT_NE(f.kind, Kind::locked);
    EXPECT_EQ(f.nothing_written, c.nothing_written) << f.code;
    EXPECT_EQ(f.message, described.message);
    EXPECT_EQ(f.code, described.code);
    EXPECT_EQ(f.problems, described.problems);
  }
}

TEST(Failure, SaveUncertainIsWrittenWithNothingWrittenFalse) {
  std::string json = failure_json(failure_from_core(base::save_uncertain_error("x")));
  // Relies on nothingWritten being the last member of the object.
  EXPECT_TRUE(json.ends_with(R"("nothingWritten":false})")) << json;
  EXPECT_TRUE(json.starts_with(R"({"kind":"conflict","message":)")) << json;
}

TEST(Failure, ProblemsOfAnInvalidRecordAreAList) {
  Failure f = failure_from_core(base::invalid_error({"a \"quoted\" problem", "second"}));
  std::string json = failure_json(f);
  // The quotes inside the problem must come out with a backslash, or they would end the JSON
  // string early.
  EXPECT_NE(json.find(R"("problems":["a \"quoted\" problem","second"])"), std::string::npos) << json;
}

TEST(Failure, KindTexts) {
  EXPECT_EQ(kind_text(Kind::locked), "locked");
  EXPECT_EQ(kind_text(Kind::notFound), "notFound");
  EXPECT_EQ(kind_text(Kind::invalid), "invalid");
  EXPECT_EQ(kind_text(Kind::conflict), "conflict");
}

}  // namespace
}  // namespace quen::state
