#include "loggedid.h"

#include <gtest/gtest.h>

using namespace usbmodem;

namespace {

struct LoggedCase {
  std::string id;
  std::string logged;
};

TEST(LoggedIdTest, EscapesWhatCouldStartALineOrDriveATerminalAndKeepsTheRest) {
  const LoggedCase cases[] = {
      {"usb0", "usb0"},
      {"", ""},
      {"usb0\nwebapi-host[1]: forged", "usb0\\nwebapi-host[1]: forged"},
      {"\r\t", "\\r\\t"},
      {"\x1b]0;title\x07\x1b[2J\x7f", "\\x1b]0;title\\x07\\x1b[2J\\x7f"},
      {std::string("a\0b", 3), "a\\x00b"},
      // Escaped too, so that a logged "\n" always was a newline.
      {"C:\\modem\\n", "C:\\\\modem\\\\n"},
      {"Gerät %s", "Gerät %s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoggedId(c.id), c.logged) << c.logged;
  }
}

// Some terminals take U+009B, or a lone byte 0x9B, as CSI: the start of a control sequence.
TEST(LoggedIdTest, EscapesC1ControlsAsCharactersAndAsStrayBytesAndKeepsOtherText) {
  const LoggedCase cases[] = {
      {"usb\u0085x", "usb\\u0085x"},
      {"a\xc2\x85z", "a\\u0085z"},
      {"\xc2\x80\xc2\x9bJ\xc2\x9f", "\\u0080\\u009bJ\\u009f"},
      {"a\x9bJz", "a\\x9bJz"},
      {"\x80\x9f", "\\x80\\x9f"},
      // The first byte of a character cut short, and an overlong form of U+009B.
      {"\xc2", "\\xc2"},
      {"\xc2Z", "\\xc2Z"},
      {"\xe0\x82\x9b", "\\xe0\\x82\\x9b"},
      // Neighbours of the C1 range and characters of every length stay as they are.
      {"\xc2\xa0\xc2\xbf\x7e", "\xc2\xa0\xc2\xbf\x7e"},
      {"€ \xe2\x80\x9b \xf0\x9f\x93\xb6", "€ \xe2\x80\x9b \xf0\x9f\x93\xb6"},
      {"\xa0\xff", "\\xa0\\xff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoggedId(c.id), c.logged) << c.logged;
  }
}

// A line stays UTF-8, reads in one direction and is one line however its reader shows it.
TEST(LoggedIdTest, EscapesBytesThatAreNoTextAndCharactersThatTurnOrBreakALine) {
  const LoggedCase cases[] = {
      {"\xff\xfe\xc0\xaf", "\\xff\\xfe\\xc0\\xaf"},
      {"usb\xed\xa0\x80", "usb\\xed\\xa0\\x80"},
      {"usb0\u202e1bsu", "usb0\\u202e1bsu"},
      {"a\u2028b\u2029c", "a\\u2028b\\u2029c"},
      {"\u061c\u200e\u200f\u202a\u202d\u2066\u2069",
       "\\u061c\\u200e\\u200f\\u202a\\u202d\\u2066\\u2069"},
      // Their neighbours, and characters of every length, stay as they are.
      {"\u061b\u200d\u2027\u202f\u2065\u206a", "\u061b\u200d\u2027\u202f\u2065\u206a"},
      {"ü€\U0001f4f6", "ü€\U0001f4f6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoggedId(c.id), c.logged) << c.logged;
    EXPECT_EQ(LoggedLine(c.id), c.logged) << "in a whole line: " << c.logged;
  }
}

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) {
    repeated += text;
  }
  return repeated;
}

TEST(LoggedIdTest, CutsALongIdAtTheStartOfACharacterAndSaysHowLongItWas) {
  const std::string a255(255, 'a');
  const LoggedCase cases[] = {
      {std::string(256, 'a'), std::string(256, 'a')},
      {std::string(257, 'a'), std::string(256, 'a') + "...[257 bytes]"},
      // The bound is on the id's bytes, before escaping.
      {std::string(1 << 20, '\n'), Repeated("\\n", 256) + "...[1048576 bytes]"},
      {a255 + "ü" + "bbbb", a255 + "...[261 bytes]"},
      {a255 + "€" + "bbbb", a255 + "...[262 bytes]"},
      // Bytes that are no text are cut no further back than a character can be long.
      {std::string(300, '\xa0'), Repeated("\\xa0", 253) + "...[300 bytes]"},
      {std::string(300, '\x80'), Repeated("\\x80", 253) + "...[300 bytes]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoggedId(c.id), c.logged) << c.logged.substr(0, 40);
  }
}

}  // namespace
