// The data path's own cost: Up and Down of a static IPv4 and IPv6 bearer on a veth pair, in a
// network namespace of the benchmark's own (root, else it is skipped).
#include "datapath.h"

#include <benchmark/benchmark.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// "" where the namespace and the pair are there, else why not.
std::string MakeNetwork() {
  if (unshare(CLONE_NEWNET) != 0) {
    return "no network namespace of its own (root needed)";
  }
  if (std::system("ip link set lo up && ip link add wwan0 type veth peer name far0 && "
                  "ip link set far0 up") != 0) {
    return "no veth pair (iproute2, veth)";
  }
  return "";
}

void StaticUpAndDown(benchmark::State& state) {
  static const std::string why = MakeNetwork();
  if (!why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  // A tmpfs, as /run is where the records live.
  char folder[] = "/dev/shm/datapath-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("no folder for the records");
    return;
  }
  datapath::Settings settings;
  settings.runtimeDirectory = std::string(folder) + "/run";
  settings.toolPath = folder;  // no resolvconf: the DNS servers are left unset
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket", 1);
  datapath::Request request;
  request.modem = "usb0";
  request.bearer.interface = "wwan0";
  request.bearer.ipv4 = {datapath::Method::kStatic, "10.77.0.2", 24, "10.77.0.1", {}, 1400};
  request.bearer.ipv6 = {datapath::Method::kStatic, "2001:db8:77::2", 64, "2001:db8:77::1", {}, 0};
  for (auto _ : state) {
    request.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const datapath::Outcome up = datapath::Up(request, settings);
    const datapath::Outcome down = datapath::Down(request.modem, settings);
    if (!up.ok() || !down.ok()) {
      state.SkipWithError((up.failure + down.failure).c_str());
      break;
    }
  }
  std::system((std::string("rm -rf '") + folder + "'").c_str());
}
BENCHMARK(StaticUpAndDown)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
