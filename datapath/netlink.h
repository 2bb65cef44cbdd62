// The interfaces, addresses and routes of this process's network namespace, through rtnetlink.
#pragma once

#include <string>

struct nl_sock;

namespace datapath {

// A route-netlink socket; each change answers "" where it worked, else why not.
class Rtnetlink {
 public:
  Rtnetlink();
  ~Rtnetlink();
  Rtnetlink(const Rtnetlink&) = delete;
  Rtnetlink& operator=(const Rtnetlink&) = delete;

  // "" where the socket is open, else why not.
  const std::string& failure() const { return failure_; }

  // 0 where no interface has that name.
  int IfIndex(const std::string& name);
  std::string Name(int ifindex);
  bool IsUp(int ifindex);

  // The MTU where it is not 0, and the link up or down.
  std::string SetLink(int ifindex, unsigned mtu, bool up);
  // ADDRESS/PREFIX of either family; IPv6 ones without duplicate detection, which a modem's
  // link, whose address the network chose, has no use for.
  std::string AddAddress(int ifindex, const std::string& cidr);
  std::string DeleteAddress(int ifindex, const std::string& cidr);
  // A default route of the family of `gateway`, through it, or straight out of the interface
  // where `gateway` is "" (a point-to-point link); family 4 or 6.
  std::string AddDefaultRoute(int ifindex, int family, const std::string& gateway, unsigned metric);
  std::string DeleteDefaultRoute(int ifindex, int family, const std::string& gateway,
                                 unsigned metric);

  // The interface other than `except` that holds `address` (no prefix), or 0.
  int AddressHolder(const std::string& address, int except);
  // The interface's first address of the family (AF_INET, AF_INET6), without prefix; IPv6's
  // link-local ones left out.
  std::string FirstAddress(int ifindex, int family);

 private:
  std::string Route(int ifindex, int family, const std::string& gateway, unsigned metric, bool add);

  nl_sock* socket_ = nullptr;
  std::string failure_;
};

}  // namespace datapath
