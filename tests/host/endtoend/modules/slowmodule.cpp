// A web API module whose methods take half a minute, as one waiting on a hung modem may, or two
// seconds, as one waiting on a slow modem.
#include <syslog.h>

#include <chrono>
#include <thread>

#include "talu/webapi.h"

namespace {

void Wait(TALU::APIRequest*, TALU::APIResponse* response) {
  syslog(LOG_INFO, "Test.Slow.wait started");
  std::this_thread::sleep_for(std::chrono::seconds(30));
  response->SetSuccess(Json::Value());
}

void Briefly(TALU::APIRequest*, TALU::APIResponse* response) {
  syslog(LOG_INFO, "Test.Slow.briefly started");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  response->SetSuccess(Json::Value());
}

const APIMethodEntry kTable[] = {{"Test.Slow", 1, "wait", &Wait},
                                 {"Test.Slow", 2, "briefly", &Briefly},
                                 {nullptr, 0, nullptr, nullptr}};

}  // namespace

extern "C" __attribute__((visibility("default"))) const APIMethodEntry* GetAPITable() {
  return kTable;
}
