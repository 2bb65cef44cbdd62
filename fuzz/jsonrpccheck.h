// What a JSON body of the host must be, whichever way it was asked for: strict UTF-8 and JSON,
// and JSON-RPC 2.0 answers or the API description.
#pragma once

#include <json/value.h>

#include <string>

// Strict UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
bool IsUtf8(const std::string& text);

// One response object: "jsonrpc", "id" and exactly one of "result" and a well-formed "error".
bool IsJsonRpcResponse(const Json::Value& response);

// One row of GET /api: {"api": NAME, "methods": [...]}.
bool IsApiDescription(const Json::Value& row);

// Aborts unless the body is UTF-8 JSON that parses as the host parses, holding one JSON-RPC
// answer, a non-empty batch of them, or the API description; returns the parsed value.
Json::Value CheckJsonBody(const std::string& body);
