// What the module does when what it relies on misbehaves: a library or host call that throws at
// any point, texts far larger, deeper or stranger than any device sends, and modem ids that look
// like format strings.
#include <json/json.h>

#include "fakehost.h"
#include "jsontext.h"
#include "jsonvalues.h"
#include "methodcalls.h"
#include "moduletest.h"

using namespace usbmodem;

using fakes::ModemServiceScript;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Every method with every parameter that it reads, so that each reaches its library calls; and
// "get" without "siminfo" too, which makes calls of its own.
std::vector<MethodRequest> EveryRequest() {
  std::vector<MethodRequest> requests = ExampleRequests(ParamsTaken::kAll);
  requests.push_back(ExampleRequest("get", ParamsTaken::kRequired));
  return requests;
}

std::string Described(const MethodRequest& request) {
  Json::StreamWriterBuilder compact;
  compact["indentation"] = "";
  return std::string(request.method) + " " + Json::writeString(compact, request.params);
}

// A library on which every operation succeeds, three modems listed.
ModemServiceScript Succeeding() {
  ModemServiceScript script;
  script.modemIds = {"m1", "m2", "m3"};
  script.modemTexts = {{"m1", "{}"}, {"m2", "[]"}, {"m3", "3"}};
  script.simTexts = {{"m1", "{}"}};
  script.profileTexts = {{"m1", R"({"apn": "old"})"}};
  return script;
}

class FaultTest : public ModuleTest {
 protected:
  // Serves the request; true when a fake's exception came through.
  static bool Threw(const MethodRequest& request, fakes::FakeRequest& host,
                    fakes::FakeResponse& response) {
    try {
      request.function(&host, &response);
    } catch (const fakes::FakeModemServiceError&) {
      return true;
    } catch (const fakes::FakeHostError&) {
      return true;
    }
    return false;
  }

  // The one answer of a request that must be served in order.
  fakes::Answer Serve(MethodFunction function, Json::Value params) {
    fakes::FakeRequest request(std::move(params));
    fakes::FakeResponse response;
    EXPECT_NO_THROW(function(&request, &response));
    EXPECT_EQ(response.answers.size(), 1u);
    if (response.answers.empty()) {
      return {false, -1, Json::Value()};
    }
    const fakes::Answer& answer = response.answers.front();
    EXPECT_TRUE(answer.success || answer.code == 4300) << answer.code;
    return answer;
  }
};

TEST_F(FaultTest, ALibraryCallThatThrowsAtAnyPointPassesThroughUnanswered) {
  for (const MethodRequest& request : EveryRequest()) {
    Script(Succeeding());
    fakes::FakeRequest probe(request.params);
    fakes::FakeResponse answered;
    ASSERT_FALSE(Threw(request, probe, answered)) << Described(request);
    ASSERT_EQ(answered.answers.size(), 1u) << Described(request);
    const size_t calls = LibraryCalls().size();
    for (size_t point = 1; point <= calls; ++point) {
      SCOPED_TRACE(Described(request) + ", call " + std::to_string(point));
      ModemServiceScript script = Succeeding();
      script.throwAtCall = static_cast<int>(point);
      Script(script);
      fakes::FakeRequest host(request.params);
      fakes::FakeResponse response;
      EXPECT_TRUE(Threw(request, host, response));
      EXPECT_THAT(response.answers, IsEmpty());
      EXPECT_EQ(LibraryCalls().size(), point) << "called on after the exception";
      EXPECT_THAT(HandlerLog(), IsEmpty());
    }
  }
}

TEST_F(FaultTest, AHostCallThatThrowsAtAnyPointPassesThroughUnanswered) {
  for (const MethodRequest& request : EveryRequest()) {
    Script(Succeeding());
    fakes::FakeRequest probe(request.params);
    fakes::FakeResponse answered;
    ASSERT_FALSE(Threw(request, probe, answered)) << Described(request);
    for (size_t point = 1; point <= probe.calls.size(); ++point) {
      SCOPED_TRACE(Described(request) + ", host call " + std::to_string(point));
      Script(Succeeding());
      fakes::FakeRequest host(request.params);
      host.throwAtCall = point;
      fakes::FakeResponse response;
      EXPECT_TRUE(Threw(request, host, response));
      EXPECT_EQ(host.calls.size(), point) << "asked the host on after the exception";
      EXPECT_THAT(response.answers, IsEmpty());
      EXPECT_THAT(LibraryCalls(), IsEmpty());
    }
  }
}

std::string Repeated(const std::string& part, size_t times) {
  std::string text;
  text.reserve(part.size() * times);
  for (size_t i = 0; i < times; ++i) {
    text += part;
  }
  return text;
}

struct Text {
  const char* what;
  std::string text;
  // JSON texts are UTF-8: the writer that stores a profile rewrites what is not.
  bool utf8 = true;
};

// Texts no device sends, each to be answered in order wherever the module parses.
const std::vector<Text>& StrangeTexts() {
  static const std::vector<Text> texts = {
      {"a 10 MiB string", R"({"apn": ")" + std::string(10 << 20, 'x') + R"("})"},
      {"10 MiB of brackets", std::string(10 << 20, '[')},
      {"arrays 100000 deep", std::string(100000, '[') + std::string(100000, ']')},
      {"objects 100000 deep", Repeated(R"({"apn": )", 100000) + "1" + std::string(100000, '}')},
      {"a NUL inside a string", std::string("{\"apn\": \"a\0b\"}", 14)},
      {"a NUL after the value", std::string("{\"apn\": \"a\"}\0{", 14)},
      {"a NUL before the value", std::string("\0{}", 3)},
      {"invalid UTF-8", "{\"apn\": \"\xff\xfe\xc3(\"}", false},
      {"UTF-8 cut short", "{\"apn\": \"\xe2\x82", false},
  };
  return texts;
}

TEST_F(FaultTest, StrangeModemAndSimTextsAreAnsweredInOrder) {
  for (const Text& text : StrangeTexts()) {
    SCOPED_TRACE(text.what);
    Json::Value parsed;
    const bool parses = ParseJsonText(text.text, parsed);
    ModemServiceScript script;
    script.modemIds = {"m1"};
    script.modemTexts = script.simTexts = {{"m1", text.text}};
    Script(script);

    const fakes::Answer modem = Serve(Get, Object({{"id", "m1"}}));
    const fakes::Answer sim = Serve(Get, Object({{"id", "m1"}, {"siminfo", true}}));
    const fakes::Answer list = Serve(List, Object({}));
    EXPECT_EQ(modem.success, parses);
    EXPECT_EQ(sim.success, parses);
    EXPECT_EQ(list.success, parses);
    if (parses) {
      EXPECT_EQ(modem.data, parsed);
      EXPECT_EQ(sim.data, parsed);
      EXPECT_EQ(list.data[0], parsed);
    } else {
      EXPECT_THAT(HandlerLog(), ElementsAre("Failed to read usbmodem data from interface [m1]",
                                            "Failed to get usbmodem info for [m1]",
                                            "Failed to read sim info from interface [m1]",
                                            "Failed to get usbmodem info for [m1]",
                                            "Failed to read usbmodem data from interface [m1]",
                                            "Failed to get usbmodem info for [m1]"));
    }
  }
}

TEST_F(FaultTest, StrangeProfileTextsAreAnsweredInOrder) {
  for (const Text& text : StrangeTexts()) {
    SCOPED_TRACE(text.what);
    Json::Value parsed;
    const bool profile = ParseJsonText(text.text, parsed) && parsed.isObject();

    ModemServiceScript script;
    script.profileTexts = {{"m1", text.text}};
    Script(script);
    EXPECT_EQ(Serve(Set, Object({{"id", "m1"}, {"profile", R"({"apn": "new"})"}})).success,
              profile);
    EXPECT_EQ(LibraryCalls().size(), profile ? 2u : 1u) << "the current profile";

    script.profileTexts = {{"m1", R"({"apn": "old"})"}};
    Script(script);
    EXPECT_EQ(Serve(Set, Object({{"id", "m1"}, {"profile", text.text}})).success, profile);
    const auto calls = LibraryCalls();
    ASSERT_EQ(calls.size(), profile ? 2u : 1u) << "the input profile";
    if (profile) {
      Json::Value stored;
      ASSERT_TRUE(ParseJsonText(calls[1].args[1], stored));
      EXPECT_TRUE(stored["apn"].isString());
      if (text.utf8) {
        EXPECT_EQ(stored["apn"], parsed["apn"]);
      }
    }
  }
}

TEST_F(FaultTest, ModemIdsAreLoggedAsDataWhateverTheyHold) {
  ModemServiceScript refusing;
  refusing.connectResult = refusing.disconnectResult = refusing.setProfileResult = 0;
  refusing.unlockSimStatus = refusing.setPinStatus = 2;
  refusing.unlockPinStatus = -1;
  // The log shows each id on its line alone, and a long one cut: the library gets it whole.
  const struct {
    std::string id;
    std::string logged;
  } ids[] = {
      {"%s%n%x%d", "%s%n%x%d"},
      {"usb0\nusbmodemhandler.cpp:1 forged", "usb0\\nusbmodemhandler.cpp:1 forged"},
      {"%%\r\t\x1b[2J", "%%\\r\\t\\x1b[2J"},
      {"\xc2\x9bJ\x9bJ", "\\u009bJ\\x9bJ"},
      {std::string(1 << 20, 'i'), std::string(256, 'i') + "...[1048576 bytes]"},
  };
  for (const auto& [id, logged] : ids) {
    SCOPED_TRACE(logged.substr(0, 40));
    ModemServiceScript script = refusing;
    script.modemIds = {id};
    script.profileTexts = {{id, "{}"}};
    Script(script);
    Serve(List, Object({}));
    Serve(Get, Object({{"id", id}, {"siminfo", true}}));
    Serve(Set, Object({{"id", id}, {"profile", "{}"}}));
    Serve(Connect, Object({{"id", id}}));
    Serve(Disconnect, Object({{"id", id}}));
    Serve(UnlockSIM, Object({{"id", id}, {"pin_current", "1234"}}));
    Serve(ModyfiPIN, Object({{"id", id}, {"pin_current", "1234"}, {"pin_protected", false}}));
    Serve(UnlockPUK,
          Object({{"id", id}, {"puk", "12345678"}, {"pin_new", "1"}, {"pin_confirm", "1"}}));
    const std::string named = "[" + logged + "]";
    EXPECT_THAT(
        HandlerLog(),
        ElementsAre("Failed to read usbmodem data from interface " + named,
                    "Failed to get usbmodem info for " + named,
                    "Failed to read sim info from interface " + named,
                    "Failed to get usbmodem info for " + named, "Failed set profile for " + named,
                    "Failed to set connection for " + named, "Failed to disconnect for " + named,
                    "sim is busy when unlock pin for " + named + ", try again",
                    "sim is busy when change pin setting for " + named + ", try again",
                    "Failed to unlock pin with puk for " + named));
    for (const fakes::ModemServiceCall& call : LibraryCalls()) {
      if (!call.args.empty()) {
        EXPECT_EQ(call.args[0], id) << call.function;
      }
    }
  }
}

}  // namespace
