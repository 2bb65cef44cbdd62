// The host side of one method call: the request a host builds and the answer it reads back.
#pragma once

#include <json/value.h>

#include <utility>

#include "talu/webapi.h"

namespace hostframework {

class TALU_PLATFORM_API Request : public TALU::APIRequest {
 public:
  // `params` is a JSON object of the request's parameters; anything else carries none.
  explicit Request(Json::Value params);

  // NOLINTNEXTLINE(readability-identifier-naming): an accessor is named after its member
  const Json::Value& params() const { return params_; }

 private:
  Json::Value params_;
};

class TALU_PLATFORM_API Response : public TALU::APIResponse {
 public:
  enum class Outcome { kNone, kSuccess, kError };

  // NOLINTBEGIN(readability-identifier-naming): an accessor is named after its member
  // Counts every answer, so that a host can tell a module that answered twice.
  int answers() const { return answers_; }
  Outcome outcome() const { return outcome_; }
  int code() const { return code_; }
  const Json::Value& data() const { return data_; }
  // NOLINTEND(readability-identifier-naming)
  // Hands the data over and leaves null: a host that is done with the response need not copy it.
  Json::Value TakeData() { return std::move(data_); }

  void Record(Outcome outcome, int code, const Json::Value& data);

 private:
  int answers_ = 0;
  Outcome outcome_ = Outcome::kNone;
  int code_ = 0;
  Json::Value data_;
};

}  // namespace hostframework
