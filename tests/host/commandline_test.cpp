// The options of webapi-host.
#include "commandline.h"

#include <gtest/gtest.h>

#include <string>

#include "hosterror.h"
#include "tempdir.h"

namespace {

using webapihost::ParseCommandLine;

TEST(CommandLine, ReadsEveryOptionInBothSpellings) {
  const webapihost::Options options = ParseCommandLine({"--module",
                                                        "a.so",
                                                        "--module=b.so",
                                                        "--listen",
                                                        "[::1]:0",
                                                        "--token-file=t",
                                                        "--console",
                                                        "c",
                                                        "--log-stderr",
                                                        "--threads",
                                                        "3",
                                                        "--timeout=5",
                                                        "--head-timeout",
                                                        "7",
                                                        "--call",
                                                        "A.m",
                                                        "--params",
                                                        "{}",
                                                        "--modem-service",
                                                        "m.so",
                                                        "--body-timeout",
                                                        "8",
                                                        "--call-threads=2",
                                                        "--batch-time=9",
                                                        "--call-queue",
                                                        "0",
                                                        "--tls-cert",
                                                        "cert.pem",
                                                        "--tls-key=key.pem",
                                                        "--insecure-plain-http"});
  EXPECT_EQ(options.modules, (std::vector<std::string>{"a.so", "b.so"}));
  EXPECT_EQ(options.listen, "[::1]:0");
  EXPECT_EQ(options.tokenFile, "t");
  EXPECT_EQ(options.consoleDir, "c");
  EXPECT_TRUE(options.logToStderr);
  EXPECT_EQ(options.threads, 3u);
  EXPECT_EQ(options.idleTimeoutSeconds, 5u);
  EXPECT_EQ(options.headTimeoutSeconds, 7u);
  EXPECT_EQ(options.call, "A.m");
  EXPECT_EQ(options.params, "{}");
  EXPECT_EQ(options.modemService, "m.so");
  EXPECT_EQ(options.bodyTimeoutSeconds, 8u);
  EXPECT_EQ(options.callThreads, 2u);
  EXPECT_EQ(options.batchTimeSeconds, 9u);
  EXPECT_EQ(options.callQueue, 0u);
  EXPECT_EQ(options.tlsCert, "cert.pem");
  EXPECT_EQ(options.tlsKey, "key.pem");
  EXPECT_TRUE(options.insecurePlainHttp);
}

TEST(CommandLine, DefaultsToLoopbackWithoutToken) {
  const webapihost::Options options = ParseCommandLine({"--module", "a.so"});
  EXPECT_EQ(options.listen, "127.0.0.1:8080");
  EXPECT_FALSE(options.tokenFile);
  EXPECT_FALSE(options.logToStderr);
  EXPECT_FALSE(options.call);
  EXPECT_FALSE(options.tlsCert);
  EXPECT_FALSE(options.insecurePlainHttp);
}

TEST(CommandLine, RefusesWhatItCannotUse) {
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"--listen", "127.0.0.1:1"},
      {"--module"},
      {"--module", "a.so", "--port", "1"},
      {"--module", "a.so", "--threads", "0"},
      {"--module", "a.so", "--threads", "many"},
      {"--module", "a.so", "--timeout", "-1"},
      {"--module", "a.so", "--head-timeout", "0"},
      {"--module", "a.so", "--body-timeout", "0"},
      {"--module", "a.so", "--batch-time", "0"},
      {"--module", "a.so", "--call-threads", "0"},
      {"--module", "a.so", "--call-queue", "4097"},
      {"--module", "a.so", "--params", "{}"},
      {"--module", "a.so", "--log-stderr=yes"},
      {"--module", "a.so", "--insecure-plain-http=yes"},
      {"--module", "a.so", "--tls-cert", "cert.pem"},
      {"--module", "a.so", "--tls-key", "key.pem"},
      {"a.so"},
  };
  for (const auto& arguments : refused) {
    EXPECT_THROW(ParseCommandLine(arguments), webapihost::HostError)
        << ::testing::PrintToString(arguments);
  }
}

TEST(CommandLine, ConfigFileSetsOptionsWhereItStands) {
  TempDir folder;
  ReplaceFile(folder.File("host.conf"),
              "# the board's modems\n"
              "module a.so\n"
              "\n"
              "  listen\t0.0.0.0:8443  \n"
              "tls-cert /etc/cert.pem\r\n"
              "tls-key /etc/key.pem\n"
              "insecure-plain-http\n"
              "timeout 20\n");
  const webapihost::Options options = ParseCommandLine(
      {"--module", "b.so", "--config", folder.File("host.conf"), "--timeout", "30"});
  EXPECT_EQ(options.modules, (std::vector<std::string>{"b.so", "a.so"}));
  EXPECT_EQ(options.listen, "0.0.0.0:8443");
  EXPECT_EQ(options.tlsCert, "/etc/cert.pem");
  EXPECT_EQ(options.tlsKey, "/etc/key.pem");
  EXPECT_TRUE(options.insecurePlainHttp);
  EXPECT_EQ(options.idleTimeoutSeconds, 30u);
}

TEST(CommandLine, ConfigFileLineThatIsWrongIsNamedByItsNumber) {
  TempDir folder;
  const std::vector<std::pair<std::string, std::string>> wrong = {
      {"module a.so\n# c\ntimeout 0\n", ":3: --timeout wants a number"},
      {"module a.so\nlistn 0.0.0.0:1\n", ":2: unknown option listn"},
      {"module a.so\n--listen 0.0.0.0:1\n", ":2: unknown option --listen"},
      {"module a.so\nlisten\n", ":2: listen wants a value"},
      {"log-stderr yes\nmodule a.so\n", ":1: log-stderr takes no value"},
      {"module a.so\ncall A.m\n", ":2: unknown option call"},
      {"module a.so\nconfig other.conf\n", ":2: unknown option config"},
  };
  for (const auto& [text, expected] : wrong) {
    ReplaceFile(folder.File("host.conf"), text);
    try {
      ParseCommandLine({"--config", folder.File("host.conf")});
      ADD_FAILURE() << text << " was taken";
    } catch (const webapihost::ConfigError& error) {
      EXPECT_NE(std::string(error.what()).find(folder.File("host.conf") + expected),
                std::string::npos)
          << error.what();
    }
  }
  EXPECT_THROW(ParseCommandLine({"--module", "a.so", "--config", folder.File("missing")}),
               webapihost::ConfigError);
}

TEST(CommandLine, TakesEachCountAtBothItsBoundsAndRefusesOnePast) {
  const struct {
    const char* option;
    unsigned low, high;
  } counts[] = {{"--threads", 1, 1024},      {"--timeout", 1, 3600},    {"--head-timeout", 1, 3600},
                {"--body-timeout", 1, 3600}, {"--batch-time", 1, 3600}, {"--call-threads", 1, 1024},
                {"--call-queue", 0, 4096}};
  const auto parsed = [](const char* option, unsigned value) {
    return ParseCommandLine({"--module", "a.so", option, std::to_string(value)});
  };
  for (const auto& count : counts) {
    SCOPED_TRACE(count.option);
    EXPECT_NO_THROW(parsed(count.option, count.low));
    EXPECT_NO_THROW(parsed(count.option, count.high));
    EXPECT_THROW(parsed(count.option, count.high + 1), webapihost::HostError);
    if (count.low > 0) {
      EXPECT_THROW(parsed(count.option, count.low - 1), webapihost::HostError);
    }
  }
}

}  // namespace
