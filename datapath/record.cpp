#include "record.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace datapath {

std::string ModemFile(const std::string& directory, const std::string& modem,
                      const std::string& suffix) {
  std::string name;
  for (unsigned char c : modem) {
    if (std::isalnum(c) != 0 || c == '-' || c == '_') {
      name += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      name += escaped;
    }
  }
  return directory + "/" + name + suffix;
}

bool ReadRecord(const std::string& path, Record* record) {
  std::ifstream file(path);
  if (!file) {
    return false;
  }
  Record read;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "bearer") {
      words >> read.bearer;
    } else if (key == "wanted") {
      words >> read.wanted;
    } else if (key == "complete") {
      read.complete = true;
    } else if (key == "interface") {
      words >> read.interface;
    } else if (key == "ifindex") {
      words >> read.ifindex;
    } else if (key == "method") {
      unsigned method = 0;
      words >> method;
      read.method = static_cast<Method>(method);
    } else if (key == "raised-link") {
      read.raisedLink = true;
    } else if (key == "address") {
      std::string address;
      words >> address;
      read.addresses.push_back(address);
    } else if (key == "route") {
      DefaultRoute route;
      words >> route.family >> route.gateway;
      route.gateway = route.gateway == "-" ? "" : route.gateway;
      read.routes.push_back(route);
    } else if (key == "dns") {
      words >> read.dns;
    } else if (key == "accept-ra") {
      words >> read.acceptRa;
    } else if (key == "pid") {
      words >> read.pid >> read.pidStart;
    } else if (key == "ipv4") {
      words >> read.ipv4;
    } else if (key == "ipv6") {
      words >> read.ipv6;
    }
  }
  if (read.bearer.empty()) {
    return false;
  }
  *record = read;
  return true;
}

bool WriteRecord(const std::string& path, const Record& record) {
  std::ostringstream text;
  text << "bearer " << record.bearer << "\nwanted " << record.wanted << "\n";
  if (record.complete) {
    text << "complete\n";
  }
  text << "interface " << record.interface << "\nifindex " << record.ifindex << "\nmethod "
       << static_cast<unsigned>(record.method) << "\n";
  if (record.raisedLink) {
    text << "raised-link\n";
  }
  for (const std::string& address : record.addresses) {
    text << "address " << address << "\n";
  }
  for (const DefaultRoute& route : record.routes) {
    text << "route " << route.family << " " << (route.gateway.empty() ? "-" : route.gateway)
         << "\n";
  }
  if (!record.dns.empty()) {
    text << "dns " << record.dns << "\n";
  }
  if (!record.acceptRa.empty()) {
    text << "accept-ra " << record.acceptRa << "\n";
  }
  if (record.pid > 0) {
    text << "pid " << record.pid << " " << record.pidStart << "\n";
  }
  if (!record.ipv4.empty()) {
    text << "ipv4 " << record.ipv4 << "\n";
  }
  if (!record.ipv6.empty()) {
    text << "ipv6 " << record.ipv6 << "\n";
  }
  const std::string temporary = path + ".new";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    return false;
  }
  const std::string content = text.str();
  // No fsync: what the record describes, the kernel's state, does not outlive a reboot either;
  // the rename keeps it whole for a process that dies.
  const bool written =
      write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  close(fd);
  return written && rename(temporary.c_str(), path.c_str()) == 0;
}

ModemLock::ModemLock(const std::string& path, std::chrono::steady_clock::time_point deadline)
    : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
  if (fd_ < 0) {
    return;
  }
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      close(fd_);
      fd_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

ModemLock::~ModemLock() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

std::string EnsureDirectory(const std::string& directory) {
  if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    return "the data path's folder " + directory + " cannot be made: " + std::strerror(errno);
  }
  struct stat status {};
  if (lstat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return "the data path's folder " + directory + " is no folder";
  }
  if (status.st_uid != geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return "the data path's folder " + directory + " is not this user's alone";
  }
  return "";
}

}  // namespace datapath
