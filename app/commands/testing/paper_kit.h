#pragma once
// Reading a PaperKit answer as a person copying the printed page would:
// the whole PAPER code, the last group, the code without its fixed first
// group. Test code only.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quen::commands::testing {

struct PaperKitCopy {
  std::vector<std::string> groups;

  // The PaperKit JSON object ({"groups":[...],"readMe","folder"}).
  static PaperKitCopy from_json(const nlohmann::ordered_json& kit) {
    PaperKitCopy copy;
    for (const auto& group : kit.at("groups")) copy.groups.push_back(group.get<std::string>());
    return copy;
  }
  // The code as age reads it: every group in order.
  std::string code() const { return joined(0); }
  // What a written copy holds when the fixed first group is left out.
  std::string without_first_group() const { return joined(1); }
  std::string last_group() const { return groups.empty() ? std::string() : groups.back(); }

 private:
  std::string joined(std::size_t from) const {
    std::string out;
    for (std::size_t i = from; i < groups.size(); ++i) out += groups[i];
    return out;
  }
};

}  // namespace quen::commands::testing
