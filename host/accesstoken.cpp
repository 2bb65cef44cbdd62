/*
 * Reads the access token from its file and checks a request's Authorization value against it.
 * ReadAccessToken turns the file into a token or throws, so a caller that gets one has at least
 * kMinTokenLength visible ASCII characters. AuthorizationCarries strips the scheme and leaves the
 * rest to TokensEqual.
 */
#include "accesstoken.h"

#include <sys/stat.h>

#include "hosterror.h"
#include "ignoringcase.h"
#include "openfile.h"

namespace webapihost {
namespace {

bool IsTokenCharacter(char c) { return c > ' ' && c < 0x7f; }

}  // namespace

std::string ReadAccessToken(const std::string& path) {
  const OpenFile file(open(path.c_str(), kReadFlags));
  if (!file.IsOpen()) {
    throw HostError("cannot read the token file " + path);
  }
  if (!IsRegularFile(file)) {
    throw HostError("the token file " + path + " is not a regular file");
  }
  std::optional<std::string> content = ReadToEnd(file);
  if (!content) {
    throw HostError("cannot read the token file " + path);
  }
  std::string token = std::move(*content);
  // Every trailing CR or LF goes before the length is measured, so line breaks do not count
  // towards the minimum. A break further in fails the character check below.
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) {
    token.pop_back();
  }
  if (token.size() < kMinTokenLength) {
    throw HostError("the token in " + path + " is shorter than " + std::to_string(kMinTokenLength) +
                    " characters");
  }
  for (char c : token) {
    if (!IsTokenCharacter(c)) {
      throw HostError("the token in " + path +
                      " holds a space or a control character; it must be one line of visible "
                      "ASCII characters");
    }
  }
  return token;
}

bool IsPrivateFile(const std::string& path) {
  // stat follows a symbolic link, so the mode is that of the target. A path that cannot be
  // examined counts as not private.
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool TokensEqual(std::string_view expected, std::string_view offered) {
  // An empty expected token matches nothing; the modulo below also needs a size above zero.
  if (expected.empty()) {
    return false;
  }
  // Bits are only ever added, so a length mismatch stays. With "abc" expected and "abcabc" offered
  // each XOR is 0, yet the 1 set here makes the result false.
  unsigned char difference = expected.size() == offered.size() ? 0 : 1;
  for (std::size_t i = 0; i < offered.size(); ++i) {
    difference |= static_cast<unsigned char>(offered[i] ^ expected[i % expected.size()]);
  }
  return difference == 0;
}

bool AuthorizationCarries(std::string_view authorization, std::string_view token) {
  constexpr std::string_view kScheme = "bearer ";
  if (authorization.size() < kScheme.size() ||
      !EqualsIgnoringCase(authorization.substr(0, kScheme.size()), kScheme)) {
    return false;
  }
  return TokensEqual(token, authorization.substr(kScheme.size()));
}

}  // namespace webapihost
