// What the data path's tests share: a network of their own (netns.h), a runtime folder and a
// tools folder of their own, the bearer configurations' makers, and the checks that nothing is
// left up.
#pragma once

#include "datapath.h"
#include "netns.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace datapathtest {

inline constexpr const char* kModem = "usb0";

inline std::string ReadAll(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The processes of this network namespace whose command line holds `word`.
inline int ProcessesHere(const std::string& word) {
  char here[64] = {};
  if (readlink("/proc/self/ns/net", here, sizeof here - 1) < 0) {
    return -1;
  }
  int found = 0;
  DIR* proc = opendir("/proc");
  while (dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    char theirs[64] = {};
    if (pid.find_first_not_of("0123456789") != std::string::npos ||
        readlink(("/proc/" + pid + "/ns/net").c_str(), theirs, sizeof theirs - 1) < 0 ||
        std::string(theirs) != here) {
      continue;
    }
    if (ReadAll("/proc/" + pid + "/cmdline").find(word) != std::string::npos) {
      ++found;
    }
  }
  closedir(proc);
  return found;
}

inline datapath::IpConfig Static(const std::string& address, unsigned prefix,
                                 const std::string& gateway, std::vector<std::string> dns = {},
                                 unsigned mtu = 0) {
  datapath::IpConfig config;
  config.method = datapath::Method::kStatic;
  config.address = address;
  config.prefix = prefix;
  config.gateway = gateway;
  config.dns = std::move(dns);
  config.mtu = mtu;
  return config;
}

inline datapath::IpConfig WithMethod(datapath::Method method) {
  datapath::IpConfig config;
  config.method = method;
  return config;
}

class DataPath : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = network.Make(); !why.empty()) {
      GTEST_SKIP() << why;
    }
    char made[] = "/tmp/datapath-test-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    folder = made;
    tools = folder + "/tools";
    ASSERT_EQ(mkdir(tools.c_str(), 0700), 0);
    // The tests' tools alone: never the machine's resolvconf, nor its system bus's resolved.
    const std::string busybox = ShellOutput("command -v busybox");
    ASSERT_FALSE(busybox.empty()) << "busybox is not installed";
    ASSERT_EQ(symlink(busybox.substr(0, busybox.find('\n')).c_str(), (tools + "/busybox").c_str()),
              0);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket", 1);
    settings.runtimeDirectory = folder + "/run";
    settings.toolPath = tools;
    settings.log = [this](const std::string& line) { logged += line + "\n"; };
  }

  void TearDown() override {
    if (!folder.empty()) {
      datapath::Down(kModem, settings);
      datapathtest::Shell("rm -rf '" + folder + "'");
    }
  }

  datapath::Request RequestOf(const datapath::Bearer& bearer) const {
    datapath::Request request;
    request.modem = kModem;
    request.bearer = bearer;
    request.profile.mtu = 1500;
    request.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    return request;
  }

  static datapath::Bearer OnInterface(datapath::IpConfig ipv4, datapath::IpConfig ipv6 = {}) {
    return {Network::kInterface, std::move(ipv4), std::move(ipv6)};
  }

  // What a failed Up must not leave: an address, a default route, the link raised, a record.
  void ExpectNothingLeft() const {
    const std::string addresses =
        ShellOutput(std::string("ip -o addr show dev ") + Network::kInterface + " scope global");
    EXPECT_EQ(addresses, "");
    EXPECT_EQ(ShellOutput("ip route show default; ip -6 route show default"), "");
    EXPECT_EQ(
        ShellOutput(std::string("ip -o link show dev ") + Network::kInterface).find("state UP"),
        std::string::npos);
    EXPECT_FALSE(datapath::Current(kModem, settings));
    EXPECT_NE(access((settings.runtimeDirectory + "/" + kModem + ".record").c_str(), F_OK), 0);
  }

  // A stand-in pppd that keeps what it was given: its command line, its environment, its
  // descriptors and what it reads from the password's descriptor.
  void StandInPppd() const {
    const std::string script = tools + "/pppd";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "cat /proc/$$/cmdline >'" << folder << "/cmdline'\n"
                          << "cat /proc/$$/environ >'" << folder << "/environ'\n"
                          << "ls /proc/$$/fd >'" << folder << "/fds'\n"
                          << "fd=; last=\nfor a; do [ \"$last\" = passwordfd ] && fd=$a; "
                          << "last=$a; done\n"
                          << "[ -n \"$fd\" ] && eval \"cat <&$fd\" >'" << folder
                          << "/password'\nexit 1\n";
    chmod(script.c_str(), 0755);
  }

  Network network;
  std::string folder;
  std::string tools;
  datapath::Settings settings;
  std::string logged;
};

}  // namespace datapathtest
