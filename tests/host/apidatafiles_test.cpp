// The notice at start of a loaded API's data file that is missing.
#include "apidatafiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tempdir.h"

namespace {

using webapihost::ApiDataFile;
using webapihost::MissingDataFiles;
using webapihost::ServedMethods;

void Method(TALU::APIRequest*, TALU::APIResponse*) {}

ServedMethods Serving(const char* api) {
  const APIMethodEntry rows[] = {{api, 1, "m", &Method}, {nullptr, 0, nullptr, nullptr}};
  ServedMethods table;
  table.AddRows(rows, "module");
  return table;
}

TEST(ApiDataFiles, NamesTheMissingFileOfAServedApiWithItsPackage) {
  const TempDir dir;
  const std::string missing = dir.File("catalogue.json");
  const std::vector<ApiDataFile> files = {{"A.Api", missing.c_str(), "a-data", "\"m\""}};

  EXPECT_EQ(MissingDataFiles(Serving("A.Api"), files),
            std::vector<std::string>{"A.Api reads " + missing +
                                     ", which cannot be read: \"m\" answers an error until it is "
                                     "installed (package a-data)"});
  EXPECT_TRUE(MissingDataFiles(Serving("B.Api"), files).empty());
  std::ofstream(missing) << "{}";
  EXPECT_TRUE(MissingDataFiles(Serving("A.Api"), files).empty());
}

}  // namespace
