// A fixture with the fake modem service and the syslog capture cleared before each test.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakemodemservice.h"
#include "syslogcapture.h"

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { Script(fakes::ModemServiceScript()); }

  // Replaces what the fake library answers and forgets what it and the log recorded.
  void Script(fakes::ModemServiceScript script) {
    fakes::FakeModemService::Instance().Reset(std::move(script));
    fakes::ClearLog();
  }

  static std::vector<fakes::ModemServiceCall> LibraryCalls() {
    return fakes::FakeModemService::Instance().Calls();
  }

  static std::vector<std::string> LibraryCallNames() {
    return fakes::FakeModemService::Instance().CallNames();
  }

  // The captured log lines without their "usbmodemhandler.cpp:LINE " prefix. A line with
  // another prefix or priority is kept whole, marked, so that comparisons fail on it.
  static std::vector<std::string> HandlerLog();
};
