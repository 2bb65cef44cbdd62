/*
 * Decides whether a text body is an acceptable JSON answer. CheckJsonBody tests the raw bytes
 * first, then parses them and picks the shape test from the parsed value: an array goes item by
 * item through both shape predicates, anything else must be one response object. The predicates
 * keep no state and only return a verdict, while CheckJsonBody fails through Require.
 */
#include "jsonrpccheck.h"

#include <cstdint>

#include "fuzzcheck.h"
#include "jsonrpc.h"

bool IsUtf8(const std::string& text) {
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    if (length == 0 || at + length > text.size()) {
      return false;
    }
    // A one-byte lead is taken whole, since the mask would be 0x3F and turn 'A' (0x41) into 0x01;
    // for length 3 the mask is 0x0F.
    uint32_t point = length == 1 ? lead : lead & (0x7Fu >> length);
    for (size_t next = at + 1; next < at + length; ++next) {
      const auto byte = static_cast<unsigned char>(text[next]);
      if ((byte & 0xC0) != 0x80) {
        return false;
      }
      point = (point << 6) | (byte & 0x3Fu);
    }
    // Overlong forms show only here: 0xC0 0x80 decodes to 0, below kLeast[2] = 0x80.
    if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return false;
    }
    at += length;
  }
  return true;
}

bool IsJsonRpcResponse(const Json::Value& response) {
  if (!response.isObject() || response["jsonrpc"] != "2.0" || !response.isMember("id")) {
    return false;
  }
  const Json::Value& id = response["id"];
  if (!id.isString() && !id.isNumeric() && !id.isNull()) {
    return false;
  }
  // Equal results mean both members or neither; the size of 3 then leaves no room for others.
  if (response.isMember("result") == response.isMember("error") || response.size() != 3) {
    return false;
  }
  if (response.isMember("error")) {
    const Json::Value& error = response["error"];
    return error.isObject() && error["code"].isInt() && error["message"].isString() &&
           error.size() == (error.isMember("data") ? 3u : 2u);
  }
  return true;
}

bool IsApiDescription(const Json::Value& row) {
  return row.isObject() && row["api"].isString() && row["methods"].isArray();
}

Json::Value CheckJsonBody(const std::string& body) {
  Require(IsUtf8(body), [&] { return "a JSON body that is not UTF-8: " + body; });
  Json::Value value;
  Require(webapihost::ParseJson(body, value),
          [&] { return "a JSON body that does not parse: " + body; });
  if (value.isArray()) {
    Require(!value.empty(), "an empty batch answer");
    bool rpc = true;
    bool api = true;
    for (const Json::Value& item : value) {
      rpc = rpc && IsJsonRpcResponse(item);
      api = api && IsApiDescription(item);
    }
    // Each flag covers the whole batch, so a mix of the two shapes fails.
    Require(rpc || api, [&] { return "neither JSON-RPC answers nor the API: " + body; });
  } else {
    Require(IsJsonRpcResponse(value), [&] { return "no JSON-RPC answer: " + body; });
  }
  return value;
}
