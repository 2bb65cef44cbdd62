// Loads the shipped module as the device's host does and serves requests through its table.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "hostframework/hostcall.h"

namespace {

class ModuleLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    module = dlopen(MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
  }
  void TearDown() override {
    if (module != nullptr) {
      dlclose(module);
    }
  }

  const APIMethodEntry* Table() {
    auto getTable = reinterpret_cast<GetAPITableFunction>(dlsym(module, "GetAPITable"));
    EXPECT_NE(getTable, nullptr) << dlerror();
    return getTable == nullptr ? nullptr : getTable();
  }

  const APIMethodEntry* Row(const char* method) {
    for (const APIMethodEntry* row = Table(); row != nullptr && row->apiName != nullptr; ++row) {
      if (std::string(row->methodName) == method) {
        return row;
      }
    }
    return nullptr;
  }

  void* module = nullptr;
};

TEST_F(ModuleLoading, TheTableReachedThroughGetAPITableIsTheExportedGTable) {
  const APIMethodEntry* table = Table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(static_cast<const void*>(table), dlsym(module, "gTable"));
  const char* names[] = {"list",      "get",     "set",        "unlocksim", "modifypin",
                         "unlockpuk", "connect", "disconnect", "getapn"};
  for (int row = 0; row < 9; ++row) {
    EXPECT_STREQ(table[row].apiName, "TALU.Core.Network.USBModem");
    EXPECT_STREQ(table[row].methodName, names[row]);
    EXPECT_EQ(table[row].number, row == 1 ? 2 : 1);
    EXPECT_NE(table[row].methodFunction, nullptr);
  }
  EXPECT_EQ(table[9].apiName, nullptr);
  EXPECT_EQ(table[9].number, 0);
  EXPECT_EQ(table[9].methodName, nullptr);
  EXPECT_EQ(table[9].methodFunction, nullptr);
}

TEST_F(ModuleLoading, ARowsFunctionServesARequest) {
  const APIMethodEntry* get = Row("get");
  ASSERT_NE(get, nullptr);
  Json::Value params(Json::objectValue);
  params["siminfo"] = true;
  hostframework::Request request(params);
  hostframework::Response response;
  get->methodFunction(&request, &response);
  EXPECT_EQ(response.answers(), 1);
  EXPECT_EQ(response.outcome(), hostframework::Response::Outcome::kError);
  EXPECT_EQ(response.code(), 4302);
  EXPECT_EQ(response.data(), Json::Value("id"));
}

TEST_F(ModuleLoading, ListAnswersOnceWithAnArray) {
  const APIMethodEntry* list = Row("list");
  ASSERT_NE(list, nullptr);
  hostframework::Request request{Json::Value(Json::objectValue)};
  hostframework::Response response;
  list->methodFunction(&request, &response);
  EXPECT_EQ(response.answers(), 1);
  EXPECT_TRUE(response.data().isArray());
}

}  // namespace
