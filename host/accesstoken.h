// The access token that clients must show when the host serves beyond loopback.
#pragma once

#include <string>
#include <string_view>

namespace webapihost {

// A token this short is refused: it could be guessed.
constexpr std::size_t kMinTokenLength = 16;

// Reads the token from its file, without the trailing line break. Throws HostError when the
// file cannot be read, is not a regular file, or holds no usable token (too short, or spaces or
// control characters).
std::string ReadAccessToken(const std::string& path);

// Whether only its owner may read the file (no group or other permission bits).
bool IsPrivateFile(const std::string& path);

// Compares in a time that depends on the lengths only, not on where the texts differ.
bool TokensEqual(std::string_view expected, std::string_view offered);

// Whether an Authorization header value carries the token as "Bearer TOKEN".
bool AuthorizationCarries(std::string_view authorization, std::string_view token);

}  // namespace webapihost
