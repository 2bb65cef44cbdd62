// "getapn" and the handler's catalogue read, with the catalogue staged at its fixed path. Runs
// only inside the private /usr/share that with-private-usr-share makes.
#include <sys/stat.h>
#include <sys/vfs.h>

#include <fstream>
#include <functional>
#include <iterator>

#include <linux/magic.h>

#include "fakehost.h"
#include "methods.h"
#include "moduletest.h"
#include "usbmodemhandler.h"

using namespace usbmodem;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr const char* kCatalogue = "/usr/share/usbmodem/wcdma_list.json";

class ApnCatalogueTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    struct statfs share {};
    // Never stage files in the machine's own /usr/share.
    ASSERT_EQ(statfs("/usr/share", &share), 0);
    ASSERT_EQ(share.f_type, static_cast<decltype(share.f_type)>(TMPFS_MAGIC))
        << "run through with-private-usr-share";
    mkdir("/usr/share/usbmodem", 0755);
    std::remove(kCatalogue);
  }

  void TearDown() override { std::remove(kCatalogue); }

  static void Stage(const std::string& content) { std::ofstream(kCatalogue) << content; }

  static fakes::Answer GetApn() {
    fakes::FakeRequest request{Json::Value(Json::objectValue)};
    request.params["id"] = "m1";
    fakes::FakeResponse response;
    GetAPN(&request, &response);
    EXPECT_EQ(response.answers.size(), 1u);
    EXPECT_THAT(request.calls, IsEmpty());
    return response.answers.at(0);
  }
};

TEST_F(ApnCatalogueTest, GetapnAnswersTheWholeDocumentWithItsComments) {
  Stage("// providers\n[{\"name\": \"Op\", \"apns\": [{\"apn\": \"internet\"}]}] /* end */");
  const fakes::Answer answer = GetApn();
  ASSERT_TRUE(answer.success);
  ASSERT_TRUE(answer.data.isArray());
  EXPECT_EQ(answer.data[0]["apns"][0]["apn"], "internet");
  EXPECT_THAT(HandlerLog(), IsEmpty());
}

TEST_F(ApnCatalogueTest, AnyTopLevelValueIsACatalogue) {
  for (const char* document : {"\"text\"", "12", "{\"a\": {}}", "null"}) {
    Stage(document);
    EXPECT_TRUE(GetApn().success) << document;
  }
}

TEST_F(ApnCatalogueTest, AMissingBrokenOrUnreadableCatalogueAnswers4300WithNull) {
  const std::function<void()> stagings[] = {
      [] {},
      [] { Stage(""); },
      [] { Stage("{\"a\": "); },
      [] { Stage("[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["); },
      // Opens, but cannot be read.
      [] { ASSERT_EQ(mkdir(kCatalogue, 0755), 0); },
  };
  for (size_t staging = 0; staging < std::size(stagings); ++staging) {
    SCOPED_TRACE(staging);
    std::remove(kCatalogue);
    stagings[staging]();
    fakes::ClearLog();
    const fakes::Answer answer = GetApn();
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.code, 4300);
    EXPECT_TRUE(answer.data.isNull());
    EXPECT_THAT(HandlerLog(),
                ElementsAre("Failed to parse json file [/usr/share/usbmodem/wcdma_list.json]"));
  }
}

TEST_F(ApnCatalogueTest, ACatalogueNestedTooDeepFailsInsteadOfThrowing) {
  Stage(std::string(200000, '['));
  EXPECT_FALSE(GetApn().success);
}

TEST_F(ApnCatalogueTest, AFailedReadLeavesTheResultUntouchedAndEachReadIsFresh) {
  USBModemHandler handler;
  Json::Value result = "untouched";
  EXPECT_FALSE(handler.GetAPNList(result));
  EXPECT_EQ(result, "untouched");
  Stage("[1]");
  EXPECT_TRUE(handler.GetAPNList(result));
  Stage("[2]");
  EXPECT_TRUE(handler.GetAPNList(result));
  EXPECT_EQ(result[0], 2);
}

}  // namespace
