// Choosing the kit's modem service library by name.
#include "kitlibraries.h"

#include <gtest/gtest.h>

#include <string>

#include "commandline.h"
#include "hosterror.h"

namespace {

using webapihost::HostError;
using webapihost::ParseCommandLine;

std::string RefusalOf(const std::string& name) {
  try {
    webapihost::ModemServicePath(name);
  } catch (const HostError& error) {
    return error.what();
  }
  return "";
}

TEST(ModemServices, NamesOnlyOneLibraryOnTheCommandLine) {
  EXPECT_EQ(ParseCommandLine({"--module", "a.so", "--modems", "modemmanager"}).modems,
            "modemmanager");
  EXPECT_FALSE(ParseCommandLine({"--module", "a.so"}).modems);
  EXPECT_THROW(ParseCommandLine({"--module", "a.so", "--modems=simulator", "--modem-service=m.so"}),
               HostError);
}

TEST(ModemServices, RefusesANameTheKitHasNotWithTheNamesItHas) {
  EXPECT_EQ(RefusalOf("simulatorx"), "--modems wants simulator or modemmanager, not simulatorx");
}

// The tests' own folder has no kit beside it.
TEST(ModemServices, ALibraryNotInstalledIsRefusedWithItsPathAndPackage) {
  const std::string refusal = RefusalOf("modemmanager");
  EXPECT_NE(refusal.find("/usbmodem-devkit/modemmanager/libtaluusbmodem.so.6"), std::string::npos)
      << refusal;
  EXPECT_NE(refusal.find("(package usbmodem-webapi-modemmanager)"), std::string::npos) << refusal;
}

}  // namespace
