// A fake AT modem process, registered with the ModemManager of the private bus.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tempdir.h"

struct FakeModemSettings {
  // The fake modem's own ICCID and IMSI where empty.
  FakeModemSettings(std::string imei, bool locked, std::string iccid = "", std::string imsi = "")
      : imei(std::move(imei)), locked(locked), iccid(std::move(iccid)), imsi(std::move(imsi)) {}

  std::string imei;
  bool locked;
  std::string iccid;
  std::string imsi;
  // More of the fake modem's options, such as --puk-locked or --unknown-retries.
  std::vector<std::string> options;
};

class FakeModem {
 public:
  explicit FakeModem(const FakeModemSettings& settings);
  ~FakeModem();
  FakeModem(const FakeModem&) = delete;
  FakeModem& operator=(const FakeModem&) = delete;

  // The modem id ModemManager's modem got, once it is there; empty when it did not come.
  const std::string& Id() const { return id_; }
  // The AT commands the modem received so far, one a line.
  std::string Commands() const { return ReadFile(log_); }
  // The object paths of the bearers ModemManager keeps for the modem, asked on the bus itself.
  std::vector<std::string> Bearers() const;
  // One of the connection settings ModemManager keeps for the bearer at `path`, as GVariant text
  // ("2", "'talu'"); empty where it keeps none of that name.
  std::string BearerSetting(const std::string& path, const char* name) const;

 private:
  bool Register() const;
  std::string FindId() const;

  std::string port_;
  std::string imei_;
  TempDir directory_;
  std::string log_;
  pid_t pid_ = -1;
  std::string id_;
};

// Whether `condition` holds within `seconds`, asked every 100 ms.
bool Eventually(const std::function<bool()>& condition, double seconds = 30);
