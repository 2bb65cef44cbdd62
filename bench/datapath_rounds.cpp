// The data path's own cost: Up and Down of a static IPv4 configuration on a real interface,
// which ./scripts/bench --modemmanager runs in a network namespace of its own on one end of a
// veth pair. Prints the median of each in microseconds: "UP DOWN".
//   usage: datapath_rounds INTERFACE ROUNDS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "datapath.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double MicrosecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: datapath_rounds INTERFACE ROUNDS\n");
    return 2;
  }
  const int rounds = std::max(1, std::stoi(argv[2]));
  datapath::Settings settings = datapath::Settings::FromEnvironment();
  settings.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  datapath::Request request;
  request.modem = "bench";
  request.bearer.interface = argv[1];
  request.bearer.ipv4 = {datapath::Method::kStatic, "192.0.2.2", 24, "192.0.2.1", {}, 1500};
  std::vector<double> ups;
  std::vector<double> downs;
  // One round more, the first, to warm up.
  for (int round = 0; round <= rounds; ++round) {
    request.deadline = Clock::now() + std::chrono::seconds(10);
    Clock::time_point start = Clock::now();
    const datapath::Outcome up = datapath::Up(request, settings);
    const double upTook = MicrosecondsSince(start);
    if (!up.ok()) {
      std::fprintf(stderr, "datapath_rounds: up: %s\n", up.failure.c_str());
      return 1;
    }
    start = Clock::now();
    const datapath::Outcome down = datapath::Down(request.modem, settings);
    const double downTook = MicrosecondsSince(start);
    if (!down.ok()) {
      std::fprintf(stderr, "datapath_rounds: down: %s\n", down.failure.c_str());
      return 1;
    }
    if (round > 0) {
      ups.push_back(upTook);
      downs.push_back(downTook);
    }
  }
  std::printf("%.0f %.0f\n", Median(ups), Median(downs));
  return 0;
}
