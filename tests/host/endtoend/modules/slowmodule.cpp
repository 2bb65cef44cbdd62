// A web API module whose method takes half a minute, as one waiting on a hung modem may.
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

const APIMethodEntry kTable[] = {{"Test.Slow", 1, "wait", &Wait}, {nullptr, 0, nullptr, nullptr}};

}  // namespace

extern "C" __attribute__((visibility("default"))) const APIMethodEntry* GetAPITable() {
  return kTable;
}
