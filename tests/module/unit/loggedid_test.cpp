#include "loggedid.h"

#include <gtest/gtest.h>

using namespace usbmodem;

namespace {

TEST(LoggedIdTest, EscapesWhatCouldStartALineOrDriveATerminalAndKeepsTheRest) {
  const struct {
    std::string id;
    std::string logged;
  } cases[] = {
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

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) {
    repeated += text;
  }
  return repeated;
}

TEST(LoggedIdTest, CutsALongIdAtTheStartOfACharacterAndSaysHowLongItWas) {
  const std::string a255(255, 'a');
  const struct {
    std::string id;
    std::string logged;
  } cases[] = {
      {std::string(256, 'a'), std::string(256, 'a')},
      {std::string(257, 'a'), std::string(256, 'a') + "...[257 bytes]"},
      // The bound is on the id's bytes, before escaping.
      {std::string(1 << 20, '\n'), Repeated("\\n", 256) + "...[1048576 bytes]"},
      {a255 + "ü" + "bbbb", a255 + "...[261 bytes]"},
      {a255 + "€" + "bbbb", a255 + "...[262 bytes]"},
      // Bytes that are no text are cut no further back than a character can be long.
      {std::string(300, '\x80'), std::string(253, '\x80') + "...[300 bytes]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoggedId(c.id), c.logged) << c.logged.substr(0, 40);
  }
}

}  // namespace
