// A web API module whose method throws before it answers, as a faulty module may.
#include <stdexcept>

#include "talu/webapi.h"

namespace {

void Fail(TALU::APIRequest*, TALU::APIResponse*) { throw std::runtime_error("test module fault"); }

const APIMethodEntry kTable[] = {{"Test.Throwing", 1, "fail", &Fail},
                                 {nullptr, 0, nullptr, nullptr}};

}  // namespace

extern "C" __attribute__((visibility("default"))) const APIMethodEntry* GetAPITable() {
  return kTable;
}
