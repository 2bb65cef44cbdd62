// The table of the host's limits in docs/development-host.md says what host/hostlimits.h holds,
// row for row.
#include "hostlimits.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace {

using namespace webapihost;

std::string Size(std::size_t bytes) {
  if (bytes % (std::size_t{1} << 20) == 0) {
    return std::to_string(bytes >> 20) + " MiB";
  }
  return std::to_string(bytes >> 10) + " KiB";
}

template <typename Duration>
std::string Seconds(Duration time) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(time).count()) + " s";
}

// The table's rows: the limit's name and its value.
std::map<std::string, std::string> DocumentedLimits() {
  std::ifstream document(HOST_DOCUMENT);
  EXPECT_TRUE(document) << HOST_DOCUMENT;
  std::map<std::string, std::string> rows;
  std::string line;
  bool inTable = false;
  while (std::getline(document, line)) {
    if (line == "| limit | value | why |") {
      inTable = true;
    } else if (inTable && line.rfind("|---", 0) != 0) {
      if (line.rfind("| ", 0) != 0) {
        break;
      }
      const std::size_t name = line.find(" | ");
      const std::size_t value = line.find(" | ", name + 3);
      rows[line.substr(2, name - 2)] = line.substr(name + 3, value - name - 3);
    }
  }
  return rows;
}

TEST(HostLimits, TheDocumentedTableSaysWhatTheHeaderHolds) {
  const std::map<std::string, std::string> expected = {
      {"batch entries", std::to_string(kMaxBatchEntries)},
      {"answer size", Size(kMaxAnswerSize)},
      {"batch processor time", Seconds(kMaxBodyCpuTime)},
      {"JSON nesting", std::to_string(kMaxJsonDepth) + " levels"},
      {"JSON values", std::to_string(kMaxJsonValues)},
      {"body size", Size(kMaxBodySize)},
      {"connection memory", Size(kConnectionMemory)},
      {"query parameters", std::to_string(kMaxQueryParameters)},
      {"URL with a query", Size(kMaxUrlWithQuery)},
      {"kept answer memory", Size(kKeptAnswerMemory)},
      {"idle time (`--timeout`)", Seconds(kDefaultIdleTimeout)},
      {"head time (`--head-timeout`)", Seconds(kDefaultHeadTimeout)},
      {"body time (`--body-timeout`)", Seconds(kDefaultBodyTimeout)},
      {"least body rate",
       std::to_string(static_cast<int>(kMinBodyRate)) + " bytes/s after " + Seconds(kBodyGrace)},
      {"batch time (`--batch-time`)", Seconds(kDefaultBatchTime)},
      {"connections", std::to_string(kMaxConnections)},
      {"connections per client", std::to_string(kMaxConnectionsPerAddress)},
      {"newcomers on trial", std::to_string(kNewcomersOnTrial)},
      {"serving threads and calls at once (`--threads`, `--call-threads`)",
       "one per processor, at least " + std::to_string(kMinDefaultThreads)},
      {"call queue (`--call-queue`)", std::to_string(kDefaultCallQueue)},
      {"shutdown grace", Seconds(kStopGrace)},
  };
  EXPECT_EQ(DocumentedLimits(), expected);
}

}  // namespace
