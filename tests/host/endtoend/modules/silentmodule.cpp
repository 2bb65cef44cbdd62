// A web API module whose method returns without answering, as a faulty module may.
#include "talu/webapi.h"

namespace {

void Forget(TALU::APIRequest*, TALU::APIResponse*) {}

const APIMethodEntry kTable[] = {{"Test.Silent", 1, "forget", &Forget},
                                 {nullptr, 0, nullptr, nullptr}};

}  // namespace

extern "C" __attribute__((visibility("default"))) const APIMethodEntry* GetAPITable() {
  return kTable;
}
