// A modem service library for benchmarks: answers prepared before timing, nothing recorded, so
// that its own cost stays small beside the module's.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace benchservice {

struct Answers {
  std::vector<std::string> modemIds;
  std::unordered_map<std::string, std::string> modemTexts;
  std::unordered_map<std::string, std::string> simTexts;
  std::unordered_map<std::string, std::string> profileTexts;
  // Only when set does SetProfile keep the text it was given, to compare two runs.
  bool keepStoredProfile = false;
};

// Replaces the answers; never called while a request runs.
void Prepare(Answers answers);

// The text of the last SetProfile call, when kept.
const std::string& StoredProfile();

}  // namespace benchservice
