// The access token: how it is read from its file and how a request's header is checked.
#include "accesstoken.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "hosterror.h"
#include "tempdir.h"

namespace {

using webapihost::AuthorizationCarries;
using webapihost::TokensEqual;

// The wrong texts cover a difference in the first and in the last character, prefixes, and longer
// texts. The doubled token would pass a comparison that wraps around at the token's length.
TEST(AccessToken, EqualOnlyForTheSameText) {
  const std::string token = "0123456789abcdef";
  EXPECT_TRUE(TokensEqual(token, "0123456789abcdef"));
  for (const char* other : {"", "0", "0123456789abcde", "0123456789abcdeg", "1123456789abcdef",
                            "0123456789abcdef0", "0123456789abcdef0123456789abcdef"}) {
    EXPECT_FALSE(TokensEqual(token, other)) << other;
  }
  // Two empty texts do not count as equal, so an empty token can never be matched by an empty
  // credential.
  EXPECT_FALSE(TokensEqual("", ""));
}

TEST(AccessToken, AuthorizationCarriesItAsABearerTokenOnly) {
  const std::string token = "0123456789abcdef";
  EXPECT_TRUE(AuthorizationCarries("Bearer 0123456789abcdef", token));
  // The scheme name is compared without regard to case, as HTTP defines it, while the token has to
  // match exactly.
  EXPECT_TRUE(AuthorizationCarries("BEARER 0123456789abcdef", token));
  // Exactly one space separates scheme and token: a second space, a trailing one or none at all is
  // refused, and so is the bare token.
  for (const char* header :
       {"", "Bearer", "Bearer ", "Bearer  0123456789abcdef", "Bearer 0123456789abcdef ",
        "Basic 0123456789abcdef", "0123456789abcdef", "Bearer0123456789abcdef"}) {
    EXPECT_FALSE(AuthorizationCarries(header, token)) << header;
  }
}

// The line break may be LF, CRLF or absent, so files written by an editor or by a script give the
// same token.
TEST(AccessToken, IsTheFilesLineWithoutItsLineBreak) {
  TempDir folder;
  for (const char* text : {"0123456789abcdef", "0123456789abcdef\n", "0123456789abcdef\r\n"}) {
    ReplaceFile(folder.File("token"), text);
    EXPECT_EQ(webapihost::ReadAccessToken(folder.File("token")), "0123456789abcdef") << text;
  }
}

TEST(AccessToken, RefusesFilesWithoutAUsableToken) {
  TempDir folder;
  EXPECT_THROW(webapihost::ReadAccessToken(folder.File("missing")), webapihost::HostError);
  // In turn: nothing, an empty line, too few characters, a space inside, more text after the line,
  // and a tab in front. Whitespace is thus refused rather than trimmed.
  for (const char* text : {"", "\n", "short\n", "0123456789 abcdef", "0123456789abcdef\n\nmore",
                           "\t0123456789abcdef"}) {
    ReplaceFile(folder.File("token"), text);
    EXPECT_THROW(webapihost::ReadAccessToken(folder.File("token")), webapihost::HostError) << text;
  }
}

// Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a reader
// that opened it that way would hang this test.
TEST(AccessToken, RefusesWhatIsNotARegularFile) {
  TempDir folder;
  ASSERT_EQ(mkdir(folder.File("directory").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(folder.File("fifo").c_str(), 0600), 0);
  for (const char* name : {"directory", "fifo"}) {
    try {
      webapihost::ReadAccessToken(folder.File(name));
      ADD_FAILURE() << name << " read as a token file";
    } catch (const webapihost::HostError& error) {
      // The message is checked as well, because a HostError alone could come from another refusal,
      // such as that of an empty file.
      EXPECT_NE(std::string(error.what()).find("not a regular file"), std::string::npos)
          << error.what();
    }
  }
}

TEST(AccessToken, FileIsPrivateOnlyWithoutGroupOrOtherPermissions) {
  TempDir folder;
  ReplaceFile(folder.File("token"), "0123456789abcdef");
  // The modes are octal: 0640 adds reading for the group and 0604 for others, and either one is
  // enough to lose privacy.
  for (const auto& [mode, isPrivate] : {std::pair{0600, true}, std::pair{0400, true},
                                        std::pair{0640, false}, std::pair{0604, false}}) {
    chmod(folder.File("token").c_str(), mode);
    EXPECT_EQ(webapihost::IsPrivateFile(folder.File("token")), isPrivate) << std::oct << mode;
  }
  // A file that cannot be examined counts as not private.
  EXPECT_FALSE(webapihost::IsPrivateFile(folder.File("missing")));
}

}  // namespace
