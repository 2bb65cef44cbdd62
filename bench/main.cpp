// usbmodem_bench: every scenario timed for the module and its floor (Google Benchmark), or one
// scenario served a given number of times, for counting instructions under callgrind (after
// --check, which tells whether module and floor answer alike).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

#include "scenarios.h"
#include "serve.h"

namespace {

using bench::Scenario;
using bench::Side;

// Written by the floor's measurement and read by the module's, under the scenario's name.
std::map<std::string, double>& FloorNanosPerRequest() {
  static std::map<std::string, double> nanos;
  return nanos;
}

// Prepares the answers on each call, because all scenarios share the one set in the service. The
// request is built once, outside the timed loop, and served again in every iteration.
void Measure(benchmark::State& state, const Scenario* scenario, Side side) {
  benchservice::Prepare(scenario->answers);
  hostframework::Request request(scenario->params);
  // A clock of its own, because the ratio is worked out here, before the library reports its
  // times.
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    bench::Serve(*scenario, side, request);
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  const double nanos = elapsed.count() / static_cast<double>(state.iterations());
  // The library may call this function several times while it settles on an iteration count; the
  // last floor time stays. A module time of 1500 ns over a floor of 1000 ns gives 1.5. When a
  // filter leaves out the floor, there is no entry and no ratio.
  if (side == Side::kFloor) {
    FloorNanosPerRequest()[scenario->name] = nanos;
  } else if (const auto floor = FloorNanosPerRequest().find(scenario->name);
             floor != FloorNanosPerRequest().end()) {
    state.counters["floor_ratio"] = nanos / floor->second;
  }
  if (scenario->modems > 0) {
    // The flags multiply by the iterations, divide by the time and invert the result, which leaves
    // seconds per modem: 64 modems in 100 iterations taking 6.4 ms give 1 µs.
    state.counters["per_modem"] =
        benchmark::Counter(scenario->modems, benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
  }
}

// Goes on after a disagreement, so that one run names every scenario concerned.
bool AllAgree() {
  bool agree = true;
  for (const Scenario& scenario : bench::Scenarios()) {
    const std::string disagreement = bench::Disagreement(scenario);
    if (!disagreement.empty()) {
      std::cerr << scenario.name << ": " << disagreement << "\n";
      agree = false;
    }
  }
  return agree;
}

// The only code that callgrind counts (--toggle-collect), so setup and warm-up stay outside.
__attribute__((noinline)) void ServeCounted(const Scenario& scenario, Side side,
                                            hostframework::Request& request, int count) {
  for (int i = 0; i < count; ++i) {
    bench::Serve(scenario, side, request);
  }
}

int CountInstructions(const char* name, const char* sideName, const char* countText) {
  const Scenario* scenario = bench::FindScenario(name);
  const int count = std::atoi(countText);
  // atoi gives 0 for text that is no number, so the count check turns that away too.
  if (scenario == nullptr || count <= 0 ||
      (std::strcmp(sideName, "module") != 0 && std::strcmp(sideName, "floor") != 0)) {
    std::cerr << "usage: usbmodem_bench --instructions SCENARIO module|floor COUNT\n";
    return 2;
  }
  const Side side = std::strcmp(sideName, "module") == 0 ? Side::kModule : Side::kFloor;
  benchservice::Prepare(scenario->answers);
  hostframework::Request request(scenario->params);
  // One request outside the count, so that first-use work such as building function-local statics
  // is done.
  bench::Serve(*scenario, side, request);
  ServeCounted(*scenario, side, request, count);
  return 0;
}

}  // namespace

// The special modes need their exact argument count. Anything else goes on to the benchmark
// library, which takes its own flags and reports the rest as unrecognized, with exit status 2.
int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--scenarios") == 0) {
    for (const Scenario& scenario : bench::Scenarios()) {
      std::cout << scenario.name << "\n";
    }
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--check") == 0) {
    return AllAgree() ? 0 : 1;
  }
  if (argc == 5 && std::strcmp(argv[1], "--instructions") == 0) {
    return CountInstructions(argv[2], argv[3], argv[4]);
  }
  // A floor that answers otherwise than the module would make every ratio meaningless.
  if (!AllAgree()) {
    return 1;
  }
  // The floor is registered first because the module's ratio needs its time. The scenario's
  // address may be passed on, since the list lives until the process ends.
  for (const Scenario& scenario : bench::Scenarios()) {
    benchmark::RegisterBenchmark((scenario.name + "/floor").c_str(), Measure, &scenario,
                                 Side::kFloor);
    benchmark::RegisterBenchmark((scenario.name + "/module").c_str(), Measure, &scenario,
                                 Side::kModule);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 2;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
