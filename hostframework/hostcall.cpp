/*
 * Holds the parameters and the answer of one call, and defines the TALU functions through which a
 * module reads the one and gives the other. Both ways of answering end in Record, whose fields the
 * host reads once the function has returned.
 */
#include "hostframework/hostcall.h"

#include <utility>

namespace hostframework {

// The empty object matters for an array or a text, on which JsonCpp's isMember and get would fail.
Request::Request(Json::Value params)
    : params_(params.isObject() ? std::move(params) : Json::Value(Json::objectValue)) {}

// A later answer replaces the earlier one, and only the count shows that there were two.
void Response::Record(Outcome outcome, int code, const Json::Value& data) {
  ++answers_;
  outcome_ = outcome;
  code_ = code;
  data_ = data;
}

}  // namespace hostframework

// The module's requests and responses are always the host's own Request and Response.
namespace TALU {

int APIRequest::HasParam(const std::string& name) {
  return static_cast<hostframework::Request*>(this)->params().isMember(name) ? 1 : 0;
}

Json::Value APIRequest::GetParam(const std::string& name, const Json::Value& defaultValue) {
  // A parameter that is present but null comes back as null, not as the default.
  return static_cast<hostframework::Request*>(this)->params().get(name, defaultValue);
}

void APIResponse::SetSuccess(const Json::Value& data) {
  static_cast<hostframework::Response*>(this)->Record(hostframework::Response::Outcome::kSuccess, 0,
                                                      data);
}

void APIResponse::SetError(int code, const Json::Value& data) {
  static_cast<hostframework::Response*>(this)->Record(hostframework::Response::Outcome::kError,
                                                      code, data);
}

}  // namespace TALU
