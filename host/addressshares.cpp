#include "addressshares.h"

#include <netinet/in.h>

#include <cstring>

namespace webapihost {
namespace {

constexpr unsigned char kLoopbackNetwork = 127;

AddressShares::Key OfIpv4(const unsigned char (&bytes)[4]) {
  AddressShares::Key key{};
  key[10] = 0xff;
  key[11] = 0xff;
  std::memcpy(&key[12], bytes, sizeof bytes);
  if (bytes[0] == kLoopbackNetwork) {
    key[13] = key[14] = key[15] = 0;
  }
  return key;
}

}  // namespace

AddressShares::AddressShares(unsigned perAddress, unsigned inAll)
    : perAddress_(perAddress), inAll_(inAll) {}

AddressShares::Key AddressShares::KeyOf(const sockaddr& address) {
  unsigned char ipv4[4];
  if (address.sa_family == AF_INET) {
    std::memcpy(ipv4, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, sizeof ipv4);
    return OfIpv4(ipv4);
  }
  Key key{};
  if (address.sa_family != AF_INET6) {
    return key;
  }
  const in6_addr& ipv6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
  if (IN6_IS_ADDR_V4MAPPED(&ipv6)) {
    std::memcpy(ipv4, &ipv6.s6_addr[12], sizeof ipv4);
    return OfIpv4(ipv4);
  }
  std::memcpy(key.data(), ipv6.s6_addr, key.size() / 2);
  return key;
}

AddressShares::Room AddressShares::Take(const Key& key) {
  const std::lock_guard<std::mutex> lock(mutex_);
  unsigned& count = counts_[key];
  const Room room = count >= perAddress_ ? Room::kKeyFull
                    : total_ >= inAll_   ? Room::kHostFull
                                         : Room::kLeft;
  ++count;
  ++total_;
  return room;
}

void AddressShares::Give(const Key& key) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = counts_.find(key);
  if (found == counts_.end()) {
    return;
  }
  --total_;
  if (--found->second == 0) {
    counts_.erase(found);
  }
}

}  // namespace webapihost
