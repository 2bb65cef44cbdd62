#include "addressshares.h"

#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace webapihost {
namespace {

constexpr unsigned char kLoopbackNetwork = 127;
constexpr unsigned char kIpv4Mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

}  // namespace

AddressShares::AddressShares(unsigned perAddress, unsigned inAll)
    : perAddress_(perAddress), inAll_(inAll) {}

AddressShares::Address AddressShares::AddressOf(const sockaddr& address) {
  Address whole{};
  if (address.sa_family == AF_INET) {
    std::memcpy(whole.data(), kIpv4Mapped, sizeof kIpv4Mapped);
    std::memcpy(&whole[12], &reinterpret_cast<const sockaddr_in&>(address).sin_addr, 4);
  } else if (address.sa_family == AF_INET6) {
    std::memcpy(whole.data(), reinterpret_cast<const sockaddr_in6&>(address).sin6_addr.s6_addr,
                whole.size());
  }
  return whole;
}

AddressShares::Key AddressShares::KeyOf(const Address& address) {
  Key key = address;
  if (std::memcmp(address.data(), kIpv4Mapped, sizeof kIpv4Mapped) != 0) {
    std::fill(key.begin() + key.size() / 2, key.end(), 0);
  } else if (address[12] == kLoopbackNetwork) {
    key[13] = key[14] = key[15] = 0;
  }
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
