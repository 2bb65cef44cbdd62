// Connections counted by where they come from, so that one client cannot take them all, and in
// all. An IPv6 address counts by its /64, the least that one site is given, and the whole of
// 127.0.0.0/8 counts as one address: it is this machine, whose users may each bind any of it, so
// that local clients share one address's connections and leave the rest to others.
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
  // A client's whole address, IPv4 as IPv4-mapped IPv6: within a key, the one that holds more
  // than another is the one to make room.
  using Address = std::array<unsigned char, 16>;

  AddressShares(unsigned perAddress, unsigned inAll);

  static Address AddressOf(const sockaddr& address);
  static Key KeyOf(const Address& address);
  static Key KeyOf(const sockaddr& address) { return KeyOf(AddressOf(address)); }

  enum class Room {
    kLeft,      // within the key's share and the host's connections
    kKeyFull,   // the key had its share already
    kHostFull,  // the host had all its connections already
  };

  // Counts a new connection of the key, and says whether there was room for it: where there was
  // none, room is to be made (or the newcomer ended), for it counts until it is given back.
  Room Take(const Key& key);
  // A connection that Take counted has ended.
  void Give(const Key& key);

 private:
  const unsigned perAddress_;
  const unsigned inAll_;
  std::mutex mutex_;
  std::map<Key, unsigned> counts_;
  unsigned total_ = 0;
};

}  // namespace webapihost
