// The module's method functions served as a host serves them, one request each, against
// whatever modem service library the test program is linked with.
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <utility>

#include "fakehost.h"
#include "methodrequest.h"

// The one answer of the request; a request answered never or twice fails the test.
inline fakes::Answer Serve(MethodFunction method, Json::Value params) {
  fakes::FakeRequest request(std::move(params));
  fakes::FakeResponse response;
  method(&request, &response);
  EXPECT_EQ(response.answers.size(), 1u);
  return response.answers.empty() ? fakes::Answer{false, -1, Json::Value()}
                                  : response.answers.front();
}

inline void ExpectSuccess(MethodFunction method, const Json::Value& params) {
  const fakes::Answer answer = Serve(method, params);
  EXPECT_TRUE(answer.success) << params.toStyledString() << " answered " << answer.code;
}

inline void ExpectFailure(MethodFunction method, const Json::Value& params) {
  const fakes::Answer answer = Serve(method, params);
  EXPECT_FALSE(answer.success) << params.toStyledString();
  EXPECT_EQ(answer.code, 4300);
}
