/*
 * Pins down the date, period, validity, review and status rules with tables of small inputs and
 * their expected results. The D and M helpers build days and front matter, and a failing table row
 * prints its own input. The two text readers are also run against regular expressions over
 * generated texts, which reaches combinations nobody would list by hand. The later tests build on
 * the earlier rules: periods feed the review date, and validity and review together feed the
 * record status. No state is shared, so the tests can run in any order.
 */
#include "core/records/time_rules.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/pattern.h"

namespace quen::records {
namespace {

using std::chrono::year;

Day D(int y, unsigned m, unsigned d) { return Day{year{y}, std::chrono::month{m}, std::chrono::day{d}}; }

// Returned by value: where a test passes M(...) straight into a rule, the temporary lives until
// the end of the full expression, long enough for the pointers time_fields takes into it.
FrontMatter M(const char* json) { return FrontMatter::parse(json); }

TEST(FuzzyDate, ReadsWholeTextsOnly) {
  EXPECT_EQ(parse_fuzzy_date("1998"), (FuzzyDate{1998, std::nullopt, std::nullopt}));
  EXPECT_EQ(parse_fuzzy_date("2025-03"), (FuzzyDate{2025, 3u, std::nullopt}));
  EXPECT_EQ(parse_fuzzy_date("2025-03-14"), (FuzzyDate{2025, 3u, 14u}));
  // Year 0 exists in this calendar, so four zeros are a date and not a missing value.
  EXPECT_EQ(parse_fuzzy_date("0000"), (FuzzyDate{0, std::nullopt, std::nullopt}));
  // These miss the three allowed lengths, except "unknown", whose seven bytes match YYYY-MM and
  // which fails on its letters instead. The full-width digits take three bytes each in UTF-8, so
  // four of them count as twelve.
  for (const char* bad : {"", "24", "2024-1", " 2024", "2024 ", "2024\n", "2024-01-1", "20240101", "2024-01-01T",
                          "unknown", "２０２４"}) {
    EXPECT_FALSE(parse_fuzzy_date(bad)) << bad;
  }
}

TEST(PeriodText, ReadsCountsInOrder) {
  // Every count may be left out, so a bare "P" is a period of length zero rather than an error.
  EXPECT_EQ(parse_period("P"), (Period{0, 0, 0, 0}));
  EXPECT_EQ(parse_period("P1Y2M3W4D"), (Period{1, 2, 3, 4}));
  EXPECT_EQ(parse_period("P4294967295D"), (Period{0, 0, 0, 4294967295u}));
  for (const char* bad : {"P4294967296D", "P1H", "p1m", "P-1D", "1M", "P1M1Y", "P1D ", "PT1H", ""}) {
    EXPECT_FALSE(parse_period(bad)) << bad;
  }
}

// The readers of dates and periods against the regular expressions that
// define them, over edits of valid texts and every short text of the
// characters that matter.
TEST(FuzzyDate, AgreesWithItsPattern) {
  const base::Pattern pattern("^([0-9]{4})(?:-([0-9]{2})(?:-([0-9]{2}))?)?$");
  auto by_pattern = [&](std::string_view text) -> std::optional<FuzzyDate> {
    auto m = pattern.search(text);
    // The result can be empty on two levels, the outer one and the match inside it, and both are
    // read as no date here.
    if (!m || !m->has_value()) return std::nullopt;
    auto number = [&](std::size_t g) { return static_cast<unsigned>(std::stoul(std::string((*m)->text(text, g)))); };
    FuzzyDate out;
    out.year = static_cast<int>(number(1));
    if ((*m)->has(2)) out.month = number(2);
    if ((*m)->has(3)) out.day = number(3);
    return out;
  };
  // The explicit length of 12 keeps the NUL, which would otherwise end the literal. '/' sits right
  // before '0' in ASCII and tests the edge of the digit range. The last three bytes are used one
  // at a time, so they also put broken UTF-8 into the texts.
  const std::string alphabet = std::string("0159-aT /+\n\0", 12) + "\xef\xbc\x91";
  std::vector<std::string> texts;
  // "9999-99-99" is no calendar day but has to be read, since parse_fuzzy_date checks only the
  // form. "2025-03-14T" turns valid when its last character is deleted.
  for (std::string base : {"2024", "2025-03", "2025-03-14", "0000", "9999-99-99", "2025-03-14T"}) {
    texts.push_back(base);
    // Runs one past the last character so that insertion also happens at the end, while deletion
    // and replacement need a character at i. "2024" yields 1 + 4 + 5 * 15 + 4 * 15 = 140 texts.
    for (std::size_t i = 0; i <= base.size(); ++i) {
      if (i < base.size()) texts.push_back(base.substr(0, i) + base.substr(i + 1));
      for (char c : alphabet) {
        texts.push_back(base.substr(0, i) + c + base.substr(i));
        if (i < base.size()) texts.push_back(base.substr(0, i) + c + base.substr(i + 1));
      }
    }
  }
  for (const std::string& text : texts) EXPECT_EQ(parse_fuzzy_date(text), by_pattern(text)) << text;
}

TEST(PeriodText, AgreesWithItsPattern) {
  const base::Pattern pattern("^P(?:([0-9]+)Y)?(?:([0-9]+)M)?(?:([0-9]+)W)?(?:([0-9]+)D)?$");
  auto by_pattern = [&](std::string_view text) -> std::optional<Period> {
    auto m = pattern.search(text);
    if (!m || !m->has_value()) return std::nullopt;
    std::uint32_t parts[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < 4; ++i) {
      // Group 0 is the whole match, so unit i is group i + 1. A group that took no part leaves its
      // count at 0, as in parse_period.
      if (!(*m)->has(i + 1)) continue;
      const unsigned long long v = std::stoull(std::string((*m)->text(text, i + 1)));
      // The pattern puts no bound on the digits, so the 32-bit limit is applied here. The longest
      // run in the texts has twenty digits but the value 1, so stoull itself can't overflow.
      if (v > 4294967295ull) return std::nullopt;
      parts[i] = static_cast<std::uint32_t>(v);
    }
    return Period{parts[0], parts[1], parts[2], parts[3]};
  };
  // Every text of up to six of these characters, each starting with "P".
  const std::string alphabet = "PYMWD17-";
  // Adds what the short generated texts can't hold, above all counts around the 32-bit limit,
  // which take ten digits, and a long run of leading zeros.
  std::vector<std::string> texts{"", "P4294967295Y4294967295M4294967295W4294967295D", "P4294967296W",
                                 "P00000000000000000001D", "P1Y1Y", "P1D\n"};
  std::vector<std::string> layer{"P"};
  // At the start of each round, layer holds all texts of exactly `length` characters. Eight
  // choices per added character give 1 + 8 + 64 + 512 + 4096 + 32768 = 37449 texts in six rounds.
  for (int length = 1; length <= 6; ++length) {
    std::vector<std::string> next;
    for (const std::string& t : layer) {
      texts.push_back(t);
      for (char c : alphabet) next.push_back(t + c);
    }
    layer = std::move(next);
  }
  for (const std::string& text : texts) EXPECT_EQ(parse_period(text), by_pattern(text)) << text;
}

TEST(DayRange, CoversThePartialDate) {
  struct Case {
    const char* json;
    std::optional<DayRange> want;
  };
  // Strings and numbers are both covered, because the JSON number 2024 reaches the parser through
  // field_text and the string directly. The February rows check the last day in a leap year and a
  // common year.
  const Case cases[] = {
      {R"("2024")", DayRange{D(2024, 1, 1), D(2024, 12, 31)}},
      {R"(2024)", DayRange{D(2024, 1, 1), D(2024, 12, 31)}},
      {R"("0000")", DayRange{D(0, 1, 1), D(0, 12, 31)}},
      {R"("2024-02")", DayRange{D(2024, 2, 1), D(2024, 2, 29)}},
      {R"("2023-02")", DayRange{D(2023, 2, 1), D(2023, 2, 28)}},
      {R"("2023-12")", DayRange{D(2023, 12, 1), D(2023, 12, 31)}},
      {R"("2024-02-29")", DayRange{D(2024, 2, 29), D(2024, 2, 29)}},
      {R"("2023-02-29")", std::nullopt},
      {R"("2025-02-30")", std::nullopt},
      {R"("2025-01-00")", std::nullopt},
      {R"("2024-13")", std::nullopt},
      {R"("2024-00")", std::nullopt},
      {R"("24")", std::nullopt},
      {R"("2024-1")", std::nullopt},
      {R"("unknown")", std::nullopt},
      {R"("")", std::nullopt},
      {R"(null)", std::nullopt},
      {R"(["2024"])", DayRange{D(2024, 1, 1), D(2024, 12, 31)}},  // a one-item list reads as its item's text
      {R"(true)", std::nullopt},
  };
  for (const Case& c : cases) {
    FieldValue v = FieldValue::parse(c.json);
    EXPECT_EQ(day_range(&v), c.want) << c.json;
  }
  EXPECT_FALSE(day_range(nullptr));
  EXPECT_TRUE(day_range(nullptr) == std::nullopt);
  FieldValue exact = "2024-02-29";
  EXPECT_TRUE(day_range(&exact)->is_exact());
  FieldValue month = "2024-02";
  EXPECT_FALSE(day_range(&month)->is_exact());
}

TEST(ShiftByPeriod, MonthsFirstThenDays) {
  struct Case {
    Day from;
    const char* period;
    ShiftDirection dir;
    std::optional<Day> want;
  };
  const auto add = ShiftDirection::add;
  const auto sub = ShiftDirection::subtract;
  // Several rows sit right at a limit: 2025 + 30743 is 32768, one year beyond the calendar, and
  // 306783378 weeks are 2147483646 days, just under the count limit, so that row fails in add_days
  // instead. The "P1M1D" rows going back from 03-31 tell months-first from days-first, which would
  // end on the last day of February.
  const Case cases[] = {
      {D(2024, 1, 31), "P1M", add, D(2024, 2, 29)},
      {D(2023, 1, 31), "P1M", add, D(2023, 2, 28)},
      {D(2024, 2, 29), "P1Y", add, D(2025, 2, 28)},
      {D(2025, 5, 10), "P2W3D", add, D(2025, 5, 27)},
      {D(2025, 5, 10), "P", add, D(2025, 5, 10)},
      {D(2025, 5, 10), "P", sub, D(2025, 5, 10)},
      {D(2025, 3, 31), "P1M", sub, D(2025, 2, 28)},
      {D(2025, 3, 1), "P1D", sub, D(2025, 2, 28)},
      {D(2025, 3, 31), "P1M1D", sub, D(2025, 2, 27)},
      {D(2024, 3, 31), "P1M1D", sub, D(2024, 2, 28)},
      {D(2025, 1, 31), "P1M1D", add, D(2025, 3, 1)},  // Feb 28, then one day
      {D(2025, 12, 15), "P1M", add, D(2026, 1, 15)},
      {D(2025, 1, 15), "P1M", sub, D(2024, 12, 15)},
      {D(2025, 1, 15), "P25M", sub, D(2022, 12, 15)},
      {D(2025, 6, 15), "P1Y6M", add, D(2026, 12, 15)},
      {D(2025, 6, 15), "P12M", add, D(2026, 6, 15)},
      {D(2025, 6, 15), "P0Y0M0W0D", add, D(2025, 6, 15)},
      {D(2025, 6, 15), "P1H", add, std::nullopt},
      {D(2025, 6, 15), "p1m", add, std::nullopt},
      {D(2025, 6, 15), "P-1D", add, std::nullopt},
      {D(2025, 6, 15), "1M", add, std::nullopt},
      {D(2025, 6, 15), "P357913942Y", add, std::nullopt},   // years * 12 wraps 32 bits
      {D(2025, 6, 15), "P357913941Y4M", add, std::nullopt}, // the sum wraps 32 bits
      {D(2025, 6, 15), "P4294967296D", add, std::nullopt},  // does not fit 32 bits
      {D(2025, 6, 15), "P2147483648M", add, std::nullopt},  // above 2^31 - 1
      {D(2025, 6, 15), "P2147483647M", add, std::nullopt},  // out of the calendar range
      {D(2025, 6, 15), "P306783378W", add, std::nullopt},   // 2147483646 days, out of range
      {D(2025, 6, 15), "P100000Y", add, std::nullopt},
      {D(2025, 6, 15), "P100000Y", sub, std::nullopt},
      {D(2025, 6, 15), "P30000Y", add, D(32025, 6, 15)},
      {D(2025, 6, 15), "P30743Y", add, std::nullopt},
      {D(2025, 6, 15), "P30000Y", sub, D(-27975, 6, 15)},
      {D(9999, 12, 31), "P1D", add, D(10000, 1, 1)},
      {D(0, 1, 1), "P1D", sub, D(-1, 12, 31)},
      {D(32767, 12, 31), "P1D", add, std::nullopt},
      {D(32767, 12, 15), "P1M", add, std::nullopt},
      {D(-32767, 1, 1), "P1D", sub, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shift_by_period(c.from, c.period, c.dir), c.want)
        << day_text(c.from) << (c.dir == add ? " + " : " - ") << c.period;
  }
}

TEST(ValidityOn, BoundaryDaysAreInside) {
  struct Case {
    const char* meta;
    Day day;
    Validity want;
  };
  const Day day = D(2025, 6, 15);
  // The rows with D(2025, 6, 30) and D(2025, 7, 1) show the edge: "2025-06" as an end covers its
  // last day and no more. A "soon" end leaves the record open and within, while "unknown" makes
  // the dates unknown.
  const Case cases[] = {
      {R"({"valid_from":"2025","valid_until":null})", day, Validity::WITHIN},
      {R"({"valid_from":"2025-07","valid_until":null})", day, Validity::OUTSIDE},
      {R"({"valid_from":"2025-07","valid_until":"2030"})", day, Validity::OUTSIDE},
      {R"({"valid_from":"2025-07","valid_until":"unknown"})", day, Validity::OUTSIDE},
      {R"({"valid_from":"unknown","valid_until":null})", day, Validity::DATES_UNKNOWN},
      {R"({"valid_from":"2024","valid_until":"unknown"})", day, Validity::DATES_UNKNOWN},
      {R"({"valid_from":"2024","valid_until":"2025-06"})", day, Validity::WITHIN},
      {R"({"valid_from":"2024","valid_until":"2025-06-14"})", day, Validity::OUTSIDE},
      {R"({"valid_from":"unknown","valid_until":"2026"})", day, Validity::DATES_UNKNOWN},
      {R"({"valid_from":"unknown","valid_until":"2025-01"})", day, Validity::OUTSIDE},
      {R"({"valid_from":"2024","valid_until":"soon"})", day, Validity::WITHIN},
      {R"({"valid_from":"2024"})", day, Validity::WITHIN},
      {R"({})", day, Validity::DATES_UNKNOWN},
      // The first day of valid_from and the last day of valid_until are inside.
      {R"({"valid_from":"2025-06-15","valid_until":"2025-06-15"})", day, Validity::WITHIN},
      {R"({"valid_from":"2025-06-16"})", day, Validity::OUTSIDE},
      {R"({"valid_from":"2025-06"})", D(2025, 6, 1), Validity::WITHIN},
      {R"({"valid_from":"2025-06"})", D(2025, 5, 31), Validity::OUTSIDE},
      {R"({"valid_from":"2020","valid_until":"2025-06"})", D(2025, 6, 30), Validity::WITHIN},
      {R"({"valid_from":"2020","valid_until":"2025-06"})", D(2025, 7, 1), Validity::OUTSIDE},
      {R"({"valid_from":"2020","valid_until":"2024"})", D(2024, 12, 31), Validity::WITHIN},
      {R"({"valid_from":"2020","valid_until":"2024"})", D(2025, 1, 1), Validity::OUTSIDE},
      {R"({"valid_from":2020,"valid_until":2024})", D(2024, 12, 31), Validity::WITHIN},
      // valid_until "unknown" counts only as the exact string.
      {R"({"valid_from":"2024","valid_until":["unknown"]})", day, Validity::WITHIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validity_on(M(c.meta), c.day), c.want) << c.meta << " on " << day_text(c.day);
  }
}

TEST(ReviewOverdueSince, DueDayIsNotYetOverdue) {
  struct Case {
    const char* meta;
    Day day;
    std::optional<Day> want;
  };
  const Day day = D(2025, 6, 15);
  // "P" adds nothing, so a record verified on 2025-01-01 is due that same day and overdue on the
  // next; verified on the day judged, it isn't yet. Where last_verified and created both give no
  // exact day, the judged day itself comes back. A created day in 2030 is returned although it
  // lies ahead.
  const Case cases[] = {
      {R"({"last_verified":"2025-03-15","review_interval":"P3M"})", day, std::nullopt},
      {R"({"last_verified":"2025-03-15","review_interval":"P3M"})", D(2025, 6, 16), D(2025, 6, 15)},
      {R"({"last_verified":"2025-03-15","review_interval":"P3M"})", D(2030, 1, 1), D(2025, 6, 15)},
      {R"({"last_verified":null,"created":"2024-01-01","review_interval":"P1Y"})", day, D(2024, 1, 1)},
      {R"({"last_verified":null,"created":"2030-01-01","review_interval":"P1Y"})", day, D(2030, 1, 1)},
      {R"({"last_verified":"2025-03","created":"2024","review_interval":"P1Y"})", day, day},
      {R"({"created":"2024-02-30"})", day, day},
      {R"({"last_verified":null,"review_interval":"never"})", day, std::nullopt},
      {R"({"last_verified":"2020-01-01","review_interval":"never"})", day, std::nullopt},
      {R"({"last_verified":null,"created":"2024-01-01","superseded_by":"01ARZ3NDEKTSV4RRFFQ69G5FAV"})", day,
       std::nullopt},
      {R"({"last_verified":null,"created":"2024-01-01","superseded_by":""})", day, D(2024, 1, 1)},
      {R"({"last_verified":null,"created":"2024-01-01","superseded_by":null})", day, D(2024, 1, 1)},
      {R"({"last_verified":"2025-01-01"})", day, std::nullopt},
      {R"({"last_verified":"2025-01-01","review_interval":"P"})", day, D(2025, 1, 1)},
      {R"({"last_verified":"2025-06-15","review_interval":"P"})", day, std::nullopt},
      {R"({"last_verified":"2025-01-01","review_interval":"bad"})", day, std::nullopt},
      {R"({"last_verified":"2025-01-01","review_interval":"P357913942Y"})", day, std::nullopt},
      // "never" counts only as the exact string; a list holding it is a text that is no period.
      {R"({"last_verified":null,"created":"2024-01-01","review_interval":["never"]})", day, D(2024, 1, 1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(review_overdue_since(M(c.meta), c.day), c.want) << c.meta << " on " << day_text(c.day);
  }
}

TEST(RecordStatus, EveryRowOfTheStateTable) {
  struct Case {
    const char* meta;
    Day as_of;
    RecordState want;
  };
  // Fully verified and never due, so only the state varies.
  const Case cases[] = {
      // WITHIN, not superseded.
      {R"({"valid_from":"2020","valid_until":null})", D(2025, 6, 15), RecordState::IN_EFFECT},
      // WITHIN, superseded, valid_until absent or null.
      {R"({"valid_from":"2020","valid_until":null,"superseded_by":"X"})", D(2025, 6, 15), RecordState::SUPERSEDED},
      {R"({"valid_from":"2020","superseded_by":"X"})", D(2025, 6, 15), RecordState::SUPERSEDED},
      // WITHIN, superseded, valid_until with any other value.
      {R"({"valid_from":"2020","valid_until":"2030","superseded_by":"X"})", D(2030, 12, 31), RecordState::IN_EFFECT},
      {R"({"valid_from":"2020","valid_until":"soon","superseded_by":"X"})", D(2025, 6, 15), RecordState::IN_EFFECT},
      // OUTSIDE, before valid_from, superseded or not.
      {R"({"valid_from":"2026"})", D(2025, 6, 15), RecordState::NOT_YET_VALID},
      {R"({"valid_from":"2026","superseded_by":"X"})", D(2025, 6, 15), RecordState::NOT_YET_VALID},
      // OUTSIDE after the end.
      {R"({"valid_from":"2020","valid_until":"2024"})", D(2025, 1, 1), RecordState::ENDED},
      {R"({"valid_from":"2020","valid_until":"2030","superseded_by":"X"})", D(2031, 1, 1), RecordState::SUPERSEDED},
      {R"({"valid_from":"unknown","valid_until":"2024"})", D(2025, 1, 1), RecordState::ENDED},
      // DATES_UNKNOWN.
      {R"({"valid_from":"unknown"})", D(2025, 6, 15), RecordState::IN_EFFECT_DATES_UNKNOWN},
      {R"({"valid_from":"unknown","superseded_by":"X"})", D(2025, 6, 15), RecordState::SUPERSEDED},
      // A historical statement wins over every date.
      {R"({"statement":"historical","valid_from":"2030"})", D(2025, 6, 15), RecordState::HISTORICAL},
      {R"({"statement":"historical","valid_from":"2020","superseded_by":"X"})", D(2025, 6, 15),
       RecordState::HISTORICAL},
      {R"({"statement":"fact","valid_from":"2030"})", D(2025, 6, 15), RecordState::NOT_YET_VALID},
      // An empty superseded_by is not superseded.
      {R"({"valid_from":"2020","superseded_by":""})", D(2025, 6, 15), RecordState::IN_EFFECT},
  };
  for (const Case& c : cases) {
    FrontMatter meta = M(c.meta);
    // Without this, the rows that have no successor would be due at once, having no last_verified,
    // and the stale check below would fail.
    meta["review_interval"] = "never";
    // Today stays fixed while as_of varies by row, so a state that wrongly followed today would
    // show, as in the row judged on 2031-01-01, which would come out IN_EFFECT.
    RecordStatus s = record_status(meta, c.as_of, D(2025, 6, 15));
    EXPECT_EQ(s.state, c.want) << c.meta << " as of " << day_text(c.as_of) << " gave "
                               << record_state_name(s.state);
    EXPECT_FALSE(s.stale);
  }
}

TEST(RecordStatus, FrontMatterThatIsNoMap) {
  // No fields at all: the dates are unknown and no review is due.
  for (const char* meta : {"null", "[]", R"(["valid_from","2030"])", R"("text")"}) {
    // One of the lists holds a known key name as an item. Only map members are read, so it sets no
    // field and gives the same result as null.
    const RecordStatus s = record_status(M(meta), D(2025, 6, 15), D(2025, 6, 15));
    EXPECT_EQ(s.state, RecordState::IN_EFFECT_DATES_UNKNOWN) << meta;
    EXPECT_FALSE(s.stale) << meta;
    EXPECT_EQ(validity_on(M(meta), D(2025, 6, 15)), Validity::DATES_UNKNOWN) << meta;
  }
  // An empty map has no last_verified and no created: due at once.
  EXPECT_EQ(review_overdue_since(M("{}"), D(2025, 6, 15)), D(2025, 6, 15));
}

TEST(RecordStatus, JudgesStateOnAsOfAndStalenessOnToday) {
  FrontMatter meta = M(
      R"({"valid_from":"2019","valid_until":"2021","created":"2019-05-01","last_verified":"2024-06-15","review_interval":"P1Y"})");
  // as_of lies within 2019 to 2021, so the record is in effect, though by today it has long ended.
  // One year from 2024-06-15 is 2025-06-15, one day before today, hence stale.
  RecordStatus s = record_status(meta, D(2020, 1, 1), D(2025, 6, 16));
  EXPECT_EQ(s.state, RecordState::IN_EFFECT);
  EXPECT_TRUE(s.stale);
  EXPECT_EQ(s.stale_since, D(2025, 6, 15));
  // "2021" lasts through 2021-12-31, so 2022-01-01 is the first day on which the record has ended.
  EXPECT_EQ(record_status(meta, D(2022, 1, 1), D(2025, 6, 16)).state, RecordState::ENDED);
  EXPECT_FALSE(record_status(meta, D(2020, 1, 1), D(2025, 6, 15)).stale);
}

TEST(RecordStatus, NeverVerifiedIsStaleAtOnce) {
  // Created today and already stale: the unverified path returns the created day without comparing
  // it, unlike a computed due day, which must have passed.
  RecordStatus s = record_status(M(R"({"valid_from":"2020","last_verified":null,"created":"2025-06-15","review_interval":"P1Y"})"),
                                 D(2025, 6, 15), D(2025, 6, 15));
  EXPECT_TRUE(s.stale);
  EXPECT_EQ(s.stale_since, D(2025, 6, 15));
  // "2025" is no exact day, so the review counts from today, here 2025-07-01.
  s = record_status(M(R"({"valid_from":"2020","last_verified":null,"created":"2025","review_interval":"P1Y"})"),
                    D(2025, 6, 15), D(2025, 7, 1));
  EXPECT_EQ(s.stale_since, D(2025, 7, 1));
}

TEST(DayText, FourDigitYearsAndTwoDigitMonthsAndDays) {
  EXPECT_EQ(day_text(D(7, 1, 2)), "0007-01-02");
  // The minus sign doesn't count towards the four digits, and the five-digit year below isn't cut.
  EXPECT_EQ(day_text(D(-5, 3, 4)), "-0005-03-04");
  EXPECT_EQ(day_text(D(12345, 12, 31)), "12345-12-31");
  EXPECT_EQ(day_text(D(0, 10, 10)), "0000-10-10");
  // The text starts non-empty to show that existing content is kept.
  std::string text = "at ";
  append_day_text(text, D(2026, 3, 10));
  EXPECT_EQ(text, "at 2026-03-10");
}

}  // namespace
}  // namespace quen::records
