// simulator_bench: what the modem simulator costs per call, in memory and with a state file.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "simulator.h"
#include "stateformat.h"

namespace {

void NoWait(const std::string&, std::chrono::milliseconds) {}

// A state file in a directory of its own, removed at the end.
class StateFixture {
 public:
  explicit StateFixture(const modemsim::SimulatorState& state = modemsim::DefaultState()) {
    char pattern[] = "/tmp/simulator-bench-XXXXXX";
    directory_ = ::mkdtemp(pattern);
    path_ = directory_ + "/modems.json";
    std::ofstream(path_) << modemsim::StateText(state);
  }
  ~StateFixture() {
    for (const char* suffix : {"", ".lock", ".new"}) {
      ::unlink((path_ + suffix).c_str());
    }
    ::rmdir(directory_.c_str());
  }
  const std::string& Path() const { return path_; }

 private:
  std::string directory_;
  std::string path_;
};

std::unique_ptr<modemsim::Simulator> MakeSimulator(bool withFile,
                                                   std::unique_ptr<StateFixture>* fixture) {
  if (!withFile) {
    return std::make_unique<modemsim::Simulator>("", NoWait);
  }
  *fixture = std::make_unique<StateFixture>();
  return std::make_unique<modemsim::Simulator>((*fixture)->Path(), NoWait);
}

void ModemData(benchmark::State& state) {
  std::unique_ptr<StateFixture> fixture;
  const auto simulator = MakeSimulator(state.range(0) != 0, &fixture);
  for (auto _ : state) {
    benchmark::DoNotOptimize(simulator->ModemDataText("usb0"));
  }
}
BENCHMARK(ModemData)->ArgName("file")->Arg(0)->Arg(1);

void ListAndRead(benchmark::State& state) {
  std::unique_ptr<StateFixture> fixture;
  const auto simulator = MakeSimulator(state.range(0) != 0, &fixture);
  for (auto _ : state) {
    std::vector<std::string> ids;
    simulator->ListModems(ids);
    for (const std::string& id : ids) {
      benchmark::DoNotOptimize(simulator->ModemDataText(id));
    }
  }
}
BENCHMARK(ListAndRead)->ArgName("file")->Arg(0)->Arg(1);

// The list and every modem's data, as the module's "list" reads them, from a state file of many
// modems: the cost should grow with their number, not with its square.
void ListManyModems(benchmark::State& state) {
  modemsim::SimulatorState many;
  const modemsim::Modem model = modemsim::DefaultState().modems.front();
  for (int i = 0; i < state.range(0); ++i) {
    many.modems.push_back(model);
    many.modems.back().id = "usb" + std::to_string(i);
  }
  const StateFixture fixture(many);
  modemsim::Simulator simulator(fixture.Path(), NoWait);
  const auto listAndRead = [&simulator] {
    std::vector<std::string> ids;
    simulator.ListModems(ids);
    for (const std::string& id : ids) {
      benchmark::DoNotOptimize(simulator.ModemDataText(id));
    }
  };
  // The file read and the texts written before timing: they are once per change, not per list.
  listAndRead();
  for (auto _ : state) {
    listAndRead();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(ListManyModems)
    ->ArgName("modems")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

// A change that is written back: with a file, a synced write and a rename per call.
void StoreProfile(benchmark::State& state) {
  std::unique_ptr<StateFixture> fixture;
  const auto simulator = MakeSimulator(state.range(0) != 0, &fixture);
  int mtu = 1280;
  for (auto _ : state) {
    mtu = mtu == 1500 ? 1280 : mtu + 1;
    simulator->StoreProfile("usb0", "{\"mtu\": \"" + std::to_string(mtu) + "\"}");
  }
}
BENCHMARK(StoreProfile)->ArgName("file")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Reads from many threads at once, as a host serving requests in parallel makes them.
void ParallelReads(benchmark::State& state) {
  static modemsim::Simulator simulator("", NoWait);
  for (auto _ : state) {
    benchmark::DoNotOptimize(simulator.ModemDataText(state.thread_index() % 2 ? "usb0" : "usb1"));
  }
}
BENCHMARK(ParallelReads)->Threads(1)->Threads(4);

}  // namespace

BENCHMARK_MAIN();
