/*
 * Stands in for the host on both sides of a method call: the base class functions defined here
 * cast themselves to the fakes and work on their fields. A request logs each parameter query
 * before it throws or answers from its JSON object, so a failed query is in the log too. A
 * response appends every answer, which lets a test notice a missing or a second one. The casts are
 * unchecked, so only the fake classes may be passed to code linked with these definitions.
 */
#include "fakehost.h"

#include <utility>

namespace fakes {

FakeRequest::FakeRequest(Json::Value params) : params(std::move(params)) {}

std::vector<std::string> FakeRequest::Reads() const {
  std::vector<std::string> reads;
  for (const std::string& call : calls) {
    // Matches at position 0 only; 9 is the length of "GetParam " with its space, so "GetParam id"
    // yields "id".
    if (call.rfind("GetParam ", 0) == 0) {
      reads.push_back(call.substr(9));
    }
  }
  return reads;
}

}  // namespace fakes

namespace TALU {

int APIRequest::HasParam(const std::string& name) {
  auto& self = static_cast<fakes::FakeRequest&>(*this);
  self.calls.push_back("HasParam " + name);
  // The call is already logged, so the size is its number counted from 1, and a throwAtCall of 0
  // never matches.
  if (self.calls.size() == self.throwAtCall) {
    throw fakes::FakeHostError("HasParam " + name);
  }
  return self.params.isMember(name) ? 1 : 0;
}

Json::Value APIRequest::GetParam(const std::string& name, const Json::Value& defaultValue) {
  auto& self = static_cast<fakes::FakeRequest&>(*this);
  self.calls.push_back("GetParam " + name);
  // Once set it stays set, so one offending call among many is still seen at the end.
  self.nonNullDefault = self.nonNullDefault || !defaultValue.isNull();
  if (name == self.throwOnGetParam || self.calls.size() == self.throwAtCall) {
    throw fakes::FakeHostError("GetParam " + name);
  }
  return self.params.get(name, defaultValue);
}

void APIResponse::SetSuccess(const Json::Value& data) {
  static_cast<fakes::FakeResponse&>(*this).answers.push_back({true, 0, data});
}

void APIResponse::SetError(int code, const Json::Value& data) {
  static_cast<fakes::FakeResponse&>(*this).answers.push_back({false, code, data});
}

}  // namespace TALU
