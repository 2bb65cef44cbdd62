// Connections counted by where they come from, so that one client cannot take them all. An
// IPv6 address counts by its /64, the least that one site is given, and the whole of
// 127.0.0.0/8 counts as one address: it is this machine.
#pragma once

#include <sys/socket.h>

#include <array>
#include <map>
#include <mutex>

namespace webapihost {

class AddressShares {
 public:
  // Where connections count as one: an IPv4 address (IPv4-mapped IPv6 too) or an IPv6 /64.
  using Key = std::array<unsigned char, 16>;

  explicit AddressShares(unsigned perAddress);

  static Key KeyOf(const sockaddr& address);

  // Counts a connection of the key, unless it has its share already: then false.
  bool Take(const Key& key);
  // A connection that Take counted has ended.
  void Give(const Key& key);

 private:
  const unsigned perAddress_;
  std::mutex mutex_;
  std::map<Key, unsigned> counts_;
};

}  // namespace webapihost
