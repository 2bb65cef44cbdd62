#include "bearerconfig.h"

namespace mmservice {

namespace {

std::string TextOf(GVariantDict* dict, const char* key) {
  const gchar* text = nullptr;
  return g_variant_dict_lookup(dict, key, "&s", &text) && text != nullptr ? text : "";
}

unsigned NumberOf(GVariantDict* dict, const char* key) {
  guint32 number = 0;
  return g_variant_dict_lookup(dict, key, "u", &number) ? number : 0;
}

datapath::IpConfig IpConfigOf(GVariant* config) {
  datapath::IpConfig ip;
  if (config == nullptr || !g_variant_is_of_type(config, G_VARIANT_TYPE_VARDICT)) {
    return ip;
  }
  GVariantDict dict;
  g_variant_dict_init(&dict, config);
  const unsigned method = NumberOf(&dict, "method");
  // MMBearerIpMethod, whose values the data path's Method keeps.
  ip.method = method <= static_cast<unsigned>(datapath::Method::kDhcp)
                  ? static_cast<datapath::Method>(method)
                  : datapath::Method::kUnknown;
  ip.address = TextOf(&dict, "address");
  ip.prefix = NumberOf(&dict, "prefix");
  ip.gateway = TextOf(&dict, "gateway");
  for (const char* key : {"dns1", "dns2", "dns3"}) {
    std::string server = TextOf(&dict, key);
    if (!server.empty()) {
      ip.dns.push_back(std::move(server));
    }
  }
  ip.mtu = NumberOf(&dict, "mtu");
  g_variant_dict_clear(&dict);
  return ip;
}

}  // namespace

datapath::Bearer BearerOf(GVariant* interface, GVariant* ipv4, GVariant* ipv6) {
  datapath::Bearer bearer;
  if (interface != nullptr && g_variant_is_of_type(interface, G_VARIANT_TYPE_STRING)) {
    bearer.interface = g_variant_get_string(interface, nullptr);
  }
  bearer.ipv4 = IpConfigOf(ipv4);
  bearer.ipv6 = IpConfigOf(ipv6);
  return bearer;
}

std::string WhyUnusable(const datapath::Bearer& bearer) {
  if (bearer.interface.empty()) {
    return "the connected bearer names no data interface";
  }
  if (bearer.ipv4.method == datapath::Method::kUnknown &&
      bearer.ipv6.method == datapath::Method::kUnknown) {
    return "the connected bearer has no IP configuration";
  }
  return "";
}

}  // namespace mmservice
