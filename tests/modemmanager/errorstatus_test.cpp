// ModemManager's D-Bus errors as SIM operation statuses.
#include "errorstatus.h"

#include <gtest/gtest.h>

namespace {

using namespace mmservice;

TEST(ErrorStatus, EachModemManagerErrorHasItsSimStatus) {
  const std::string me = "org.freedesktop.ModemManager1.Error.MobileEquipment.";
  const std::string core = "org.freedesktop.ModemManager1.Error.Core.";
  const std::string bus = "org.freedesktop.DBus.Error.";
  struct Case {
    std::string name;
    SimStatus afterPin;
    SimStatus afterPuk;
  };
  const Case cases[] = {
      {me + "IncorrectPassword", kSimWrongPin, kSimWrongPuk},
      {me + "SimPuk", kSimNotAllowedNow, kSimNotAllowedNow},
      {me + "SimPin", kSimNotAllowedNow, kSimNotAllowedNow},
      {me + "SimFailure", kSimBlocked, kSimBlocked},
      {me + "SimWrong", kSimBlocked, kSimBlocked},
      {me + "SimBusy", kSimBusy, kSimBusy},
      {core + "InProgress", kSimBusy, kSimBusy},
      {core + "Retry", kSimBusy, kSimBusy},
      {core + "WrongState", kSimNotAllowedNow, kSimNotAllowedNow},
      {core + "WrongSimState", kSimNotAllowedNow, kSimNotAllowedNow},
      {bus + "ServiceUnknown", kSimNoModemManager, kSimNoModemManager},
      {bus + "NameHasNoOwner", kSimNoModemManager, kSimNoModemManager},
      {bus + "UnknownObject", kSimNoSuchModem, kSimNoSuchModem},
      // Anything else, a timeout of this side's own (no name) included.
      {core + "Failed", kSimOtherFailure, kSimOtherFailure},
      {me + "IncorrectPasswordX", kSimOtherFailure, kSimOtherFailure},
      {"", kSimOtherFailure, kSimOtherFailure},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SimStatusOfError(c.name, kSimWrongPin), c.afterPin) << c.name;
    EXPECT_EQ(SimStatusOfError(c.name, kSimWrongPuk), c.afterPuk) << c.name;
  }
}

}  // namespace
