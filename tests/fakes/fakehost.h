// A host framework for tests: requests that record what a method function asks of them, and
// responses that record every answer.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "talu/webapi.h"

namespace fakes {

class FakeRequest : public TALU::APIRequest {
 public:
  explicit FakeRequest(Json::Value params = Json::Value(Json::objectValue));

  Json::Value params;
  // "HasParam NAME" and "GetParam NAME", in call order.
  std::vector<std::string> calls;
  // Set when GetParam was ever given a default other than JSON null.
  bool nonNullDefault = false;
  // GetParam of this name throws FakeHostError.
  std::string throwOnGetParam;
  // So does the HasParam or GetParam call of this number, counted from 1; 0 for none.
  size_t throwAtCall = 0;

  std::vector<std::string> Reads() const;
};

struct Answer {
  bool success;
  int code;
  Json::Value data;
};

class FakeResponse : public TALU::APIResponse {
 public:
  std::vector<Answer> answers;
};

struct FakeHostError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace fakes
