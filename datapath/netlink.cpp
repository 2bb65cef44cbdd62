#include "netlink.h"

#include <linux/if_addr.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netlink/addr.h>
#include <netlink/cache.h>
#include <netlink/errno.h>
#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/nexthop.h>
#include <netlink/route/route.h>

#include <cstring>
#include <memory>

namespace datapath {
namespace {

struct AddrFree {
  void operator()(nl_addr* a) const { nl_addr_put(a); }
};
struct LinkFree {
  void operator()(rtnl_link* l) const { rtnl_link_put(l); }
};
struct RtAddrFree {
  void operator()(rtnl_addr* a) const { rtnl_addr_put(a); }
};
struct RouteFree {
  void operator()(rtnl_route* r) const { rtnl_route_put(r); }
};
struct CacheFree {
  void operator()(nl_cache* c) const { nl_cache_free(c); }
};
using AddrPtr = std::unique_ptr<nl_addr, AddrFree>;
using LinkPtr = std::unique_ptr<rtnl_link, LinkFree>;
using RtAddrPtr = std::unique_ptr<rtnl_addr, RtAddrFree>;
using RoutePtr = std::unique_ptr<rtnl_route, RouteFree>;
using CachePtr = std::unique_ptr<nl_cache, CacheFree>;

std::string Failed(const std::string& what, int error) { return what + ": " + nl_geterror(error); }

AddrPtr Parse(const std::string& text, int family) {
  nl_addr* parsed = nullptr;
  if (nl_addr_parse(text.c_str(), family, &parsed) != 0) {
    return nullptr;
  }
  return AddrPtr(parsed);
}

// The kernel's object of the address `cidr` on the interface; none where `cidr` is no address.
RtAddrPtr AddressOn(int ifindex, const std::string& cidr) {
  AddrPtr local = Parse(cidr, AF_UNSPEC);
  if (!local) {
    return nullptr;
  }
  RtAddrPtr address(rtnl_addr_alloc());
  rtnl_addr_set_ifindex(address.get(), ifindex);
  rtnl_addr_set_local(address.get(), local.get());
  return address;
}

bool SameAddress(nl_addr* a, nl_addr* b) {
  return nl_addr_get_family(a) == nl_addr_get_family(b) &&
         nl_addr_get_len(a) == nl_addr_get_len(b) &&
         std::memcmp(nl_addr_get_binary_addr(a), nl_addr_get_binary_addr(b), nl_addr_get_len(a)) ==
             0;
}

// The address without its prefix, as a person writes it.
std::string Text(nl_addr* address) {
  AddrPtr bare(nl_addr_clone(address));
  nl_addr_set_prefixlen(bare.get(), static_cast<int>(nl_addr_get_len(bare.get()) * 8));
  char text[INET6_ADDRSTRLEN + 8];
  nl_addr2str(bare.get(), text, sizeof text);
  return text;
}

}  // namespace

Rtnetlink::Rtnetlink() : socket_(nl_socket_alloc()) {
  if (socket_ == nullptr) {
    failure_ = "no netlink socket";
    return;
  }
  if (int error = nl_connect(socket_, NETLINK_ROUTE); error < 0) {
    failure_ = Failed("route netlink", error);
  }
}

Rtnetlink::~Rtnetlink() { nl_socket_free(socket_); }

int Rtnetlink::IfIndex(const std::string& name) {
  rtnl_link* found = nullptr;
  if (name.empty() || name.size() >= IFNAMSIZ ||
      rtnl_link_get_kernel(socket_, 0, name.c_str(), &found) < 0) {
    return 0;
  }
  return rtnl_link_get_ifindex(LinkPtr(found).get());
}

std::string Rtnetlink::Name(int ifindex) {
  rtnl_link* found = nullptr;
  if (ifindex <= 0 || rtnl_link_get_kernel(socket_, ifindex, nullptr, &found) < 0) {
    return "";
  }
  return rtnl_link_get_name(LinkPtr(found).get());
}

bool Rtnetlink::IsUp(int ifindex) {
  rtnl_link* found = nullptr;
  if (ifindex <= 0 || rtnl_link_get_kernel(socket_, ifindex, nullptr, &found) < 0) {
    return false;
  }
  return (rtnl_link_get_flags(LinkPtr(found).get()) & IFF_UP) != 0;
}

std::string Rtnetlink::SetLink(int ifindex, unsigned mtu, bool up) {
  rtnl_link* found = nullptr;
  if (int error = rtnl_link_get_kernel(socket_, ifindex, nullptr, &found); error < 0) {
    return Failed("the interface", error);
  }
  LinkPtr link(found);
  LinkPtr change(rtnl_link_alloc());
  if (mtu != 0) {
    rtnl_link_set_mtu(change.get(), mtu);
  }
  if (up) {
    rtnl_link_set_flags(change.get(), IFF_UP);
  } else {
    rtnl_link_unset_flags(change.get(), IFF_UP);
  }
  if (int error = rtnl_link_change(socket_, link.get(), change.get(), 0); error < 0) {
    return Failed(up ? "raising the link" : "lowering the link", error);
  }
  return "";
}

std::string Rtnetlink::AddAddress(int ifindex, const std::string& cidr) {
  RtAddrPtr address = AddressOn(ifindex, cidr);
  if (!address) {
    return "not an address: " + cidr;
  }
  if (rtnl_addr_get_family(address.get()) == AF_INET6) {
    rtnl_addr_set_flags(address.get(), IFA_F_NODAD);
  }
  if (int error = rtnl_addr_add(socket_, address.get(), NLM_F_REPLACE); error < 0) {
    return Failed("adding " + cidr, error);
  }
  return "";
}

std::string Rtnetlink::DeleteAddress(int ifindex, const std::string& cidr) {
  RtAddrPtr address = AddressOn(ifindex, cidr);
  if (!address) {
    return "not an address: " + cidr;
  }
  if (int error = rtnl_addr_delete(socket_, address.get(), 0);
      error < 0 && error != -NLE_NOADDR && error != -NLE_OBJ_NOTFOUND) {
    return Failed("removing " + cidr, error);
  }
  return "";
}

std::string Rtnetlink::Route(int ifindex, int family, const std::string& gateway, unsigned metric,
                             bool add) {
  const int addressFamily = family == 6 ? AF_INET6 : AF_INET;
  RoutePtr route(rtnl_route_alloc());
  AddrPtr everywhere = Parse("default", addressFamily);
  rtnl_route_set_family(route.get(), addressFamily);
  rtnl_route_set_dst(route.get(), everywhere.get());
  rtnl_route_set_table(route.get(), RT_TABLE_MAIN);
  rtnl_route_set_protocol(route.get(), RTPROT_STATIC);
  rtnl_route_set_priority(route.get(), metric);
  rtnl_route_set_scope(route.get(), gateway.empty() ? RT_SCOPE_LINK : RT_SCOPE_UNIVERSE);
  rtnl_nexthop* hop = rtnl_route_nh_alloc();
  rtnl_route_nh_set_ifindex(hop, ifindex);
  if (!gateway.empty()) {
    AddrPtr via = Parse(gateway, addressFamily);
    if (!via) {
      rtnl_route_nh_free(hop);
      return "not a gateway: " + gateway;
    }
    rtnl_route_nh_set_gateway(hop, via.get());
  }
  rtnl_route_add_nexthop(route.get(), hop);  // the route owns it now
  const std::string what = "the default route" + (gateway.empty() ? "" : " via " + gateway);
  if (add) {
    if (int error = rtnl_route_add(socket_, route.get(), NLM_F_CREATE | NLM_F_REPLACE); error < 0) {
      return Failed("adding " + what, error);
    }
  } else if (int error = rtnl_route_delete(socket_, route.get(), 0);
             error < 0 && error != -NLE_OBJ_NOTFOUND) {
    return Failed("removing " + what, error);
  }
  return "";
}

std::string Rtnetlink::AddDefaultRoute(int ifindex, int family, const std::string& gateway,
                                       unsigned metric) {
  return Route(ifindex, family, gateway, metric, true);
}

std::string Rtnetlink::DeleteDefaultRoute(int ifindex, int family, const std::string& gateway,
                                          unsigned metric) {
  return Route(ifindex, family, gateway, metric, false);
}

int Rtnetlink::AddressHolder(const std::string& address, int except) {
  AddrPtr wanted = Parse(address, AF_UNSPEC);
  nl_cache* all = nullptr;
  if (!wanted || rtnl_addr_alloc_cache(socket_, &all) < 0) {
    return 0;
  }
  CachePtr cache(all);
  for (nl_object* object = nl_cache_get_first(all); object != nullptr;
       object = nl_cache_get_next(object)) {
    auto* held = reinterpret_cast<rtnl_addr*>(object);
    if (rtnl_addr_get_ifindex(held) != except &&
        SameAddress(rtnl_addr_get_local(held), wanted.get())) {
      return rtnl_addr_get_ifindex(held);
    }
  }
  return 0;
}

std::string Rtnetlink::FirstAddress(int ifindex, int family) {
  nl_cache* all = nullptr;
  if (rtnl_addr_alloc_cache(socket_, &all) < 0) {
    return "";
  }
  CachePtr cache(all);
  for (nl_object* object = nl_cache_get_first(all); object != nullptr;
       object = nl_cache_get_next(object)) {
    auto* held = reinterpret_cast<rtnl_addr*>(object);
    if (rtnl_addr_get_ifindex(held) == ifindex && rtnl_addr_get_family(held) == family &&
        rtnl_addr_get_scope(held) != RT_SCOPE_LINK) {
      return Text(rtnl_addr_get_local(held));
    }
  }
  return "";
}

}  // namespace datapath
