#pragma once
// Reading answers in command tests: a failure's code, a JSON answer, and an
// object's keys in their written order.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/testing/command_harness.h"

namespace quen::commands::testing {

// The failure's code, or the answer described when it is no failure.
inline std::string code_of(const Answer& answer) {
  if (answer.form != Answer::Form::failure) return describe(answer);
  return Json::parse(answer.view())["code"].get<std::string>();
}

// The JSON answer parsed; a test failure and null when the answer is no JSON.
inline Json json_of(const Answer& answer) {
  EXPECT_EQ(answer.form, Answer::Form::json) << describe(answer);
  return answer.form == Answer::Form::json ? Json::parse(answer.view()) : Json();
}

inline std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

}  // namespace quen::commands::testing
