// A web API module whose method blocks until the test releases it, as a call into a bus that
// never answers does: it waits until the file named by BLOCKING_MODULE_RELEASE exists.
#include <sys/stat.h>
#include <syslog.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "talu/webapi.h"

namespace {

// Far beyond any test's wait, so that a test that fails ends anyway.
constexpr std::chrono::seconds kLongest(120);

bool Released() {
  const char* path = std::getenv("BLOCKING_MODULE_RELEASE");
  struct stat status {};
  return path == nullptr || stat(path, &status) == 0;
}

void Wait(TALU::APIRequest*, TALU::APIResponse* response) {
  syslog(LOG_INFO, "Test.Blocking.wait started");
  const auto ends = std::chrono::steady_clock::now() + kLongest;
  while (!Released() && std::chrono::steady_clock::now() < ends) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  response->SetSuccess(Json::Value("released"));
}

const APIMethodEntry kTable[] = {{"Test.Blocking", 1, "wait", &Wait},
                                 {nullptr, 0, nullptr, nullptr}};

}  // namespace

extern "C" __attribute__((visibility("default"))) const APIMethodEntry* GetAPITable() {
  return kTable;
}
