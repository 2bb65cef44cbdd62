// The library's own functions with nothing configured.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "jsonvalues.h"
#include "taluwireless/usbmodem_ui.h"

namespace usbmodem_ui = taluwireless::usbmodem_ui;

namespace {

class LibraryTest : public ::testing::Test {
 protected:
  // Before the library's first call, which reads the setting.
  static void SetUpTestSuite() { ::unsetenv("USBMODEM_SIM_STATE"); }
};

// The calls share the library's state and build on each other, so their order matters.
TEST_F(LibraryTest, ServesTheDefaultModemsWithoutAStateFile) {
  std::vector<std::string> ids;
  EXPECT_EQ(usbmodem_ui::GetUSBModemList(ids), 2);
  EXPECT_EQ(ids, (std::vector<std::string>{"usb0", "usb1"}));
  EXPECT_EQ(Parsed(usbmodem_ui::GetUSBModem("usb0"))["state"], "registered");
  EXPECT_EQ(Parsed(usbmodem_ui::GetSimInfo("usb1"))["lock_state"], "sim-pin");
  EXPECT_EQ(usbmodem_ui::UnlockSIM("usb1", "0000"), 0);
  // The SIM is already unlocked, so the same call now answers 1 instead of 0.
  EXPECT_EQ(usbmodem_ui::UnlockSIM("usb1", "0000"), 1);
  // Protection is already on and the new PIN is empty, so nothing changes; the answer is again 1.
  EXPECT_EQ(usbmodem_ui::SetPIN("usb0", "1234", "", true), 1);
  EXPECT_EQ(usbmodem_ui::UnlockPIN("usb0", "1234", "1234"), 5);
  // Works because usb1 was unlocked above. Here 1 means success, unlike the 0 of a completed
  // unlock.
  EXPECT_EQ(usbmodem_ui::Connect("usb1"), 1);
  EXPECT_EQ(usbmodem_ui::Disconnect("usb1"), 1);
  EXPECT_EQ(usbmodem_ui::SetProfile("usb0", R"({"mtu": "1400"})"), 1);
  // The MTU was sent as text and comes back as a number.
  EXPECT_EQ(Parsed(usbmodem_ui::GetProfile("usb0"))["mtu"], 1400);
}

}  // namespace
