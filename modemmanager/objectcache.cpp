#include "objectcache.h"

#include "clientthread.h"
#include "dbuscall.h"

namespace mmservice {

GList* Cache::Objects() const {
  GList* objects = g_dbus_object_manager_get_objects(G_DBUS_OBJECT_MANAGER(manager_));
  return g_list_sort(objects, [](gconstpointer a, gconstpointer b) {
    return g_strcmp0(g_dbus_object_get_object_path(G_DBUS_OBJECT(a)),
                     g_dbus_object_get_object_path(G_DBUS_OBJECT(b)));
  });
}

ObjectRef<MMObject> Cache::Find(const std::string& id) const {
  ObjectRef<MMObject> found;
  if (id.empty()) {
    return found;
  }
  GList* objects = g_dbus_object_manager_get_objects(G_DBUS_OBJECT_MANAGER(manager_));
  for (GList* item = objects; item != nullptr && !found; item = item->next) {
    if (ModemId(MM_OBJECT(item->data)) == id) {
      found.reset(MM_OBJECT(g_object_ref(item->data)));
    }
  }
  g_list_free_full(objects, g_object_unref);
  return found;
}

MMSim* Cache::Sim(const std::string& path) {
  return MM_SIM(Fetched(MM_TYPE_SIM, "org.freedesktop.ModemManager1.Sim", path));
}

MMBearer* Cache::Bearer(const std::string& path) {
  return MM_BEARER(Fetched(MM_TYPE_BEARER, "org.freedesktop.ModemManager1.Bearer", path));
}

ObjectRef<GDBusConnection> Cache::Connection() const {
  return ObjectRef<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(connection_)));
}

namespace {

// A SIM or bearer proxy on its way, for the cache of `generation`.
struct Fetch {
  std::string path;
  unsigned generation;
  Cache* cache;
};

}  // namespace

GObject* Cache::Fetched(GType type, const char* interfaceName, const std::string& path) {
  const auto known = proxies_.find(path);
  if (known != proxies_.end()) {
    return known->second.get();
  }
  if (path.empty() || path == "/" || !fetching_.insert(path).second) {
    return nullptr;
  }
  // Its properties come with it, and its signals keep them current.
  g_async_initable_new_async(
      type, G_PRIORITY_DEFAULT, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Fetch> fetch(static_cast<Fetch*>(data));
        GObject* proxy = g_async_initable_new_finish(G_ASYNC_INITABLE(source), result, nullptr);
        Cache& cache = *fetch->cache;
        if (fetch->generation != cache.generation_) {
          if (proxy != nullptr) {
            g_object_unref(proxy);
          }
          return;
        }
        cache.fetching_.erase(fetch->path);
        if (proxy != nullptr) {
          g_signal_connect_swapped(proxy, "g-properties-changed",
                                   G_CALLBACK(Client::OnPropertiesChanged), nullptr);
          cache.proxies_[fetch->path].reset(proxy);
        }
        Client::Instance().Wake();
      },
      new Fetch{path, generation_, this}, "g-flags", G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, "g-name",
      kModemManager.busName, "g-connection", connection_, "g-object-path", path.c_str(),
      "g-interface-name", interfaceName, nullptr);
  return nullptr;
}

void Cache::FetchSims() {
  GList* objects = Objects();
  for (GList* item = objects; item != nullptr; item = item->next) {
    ObjectRef<MMModem> modem(mm_object_get_modem(MM_OBJECT(item->data)));
    const char* path = modem ? mm_modem_get_sim_path(modem.get()) : nullptr;
    if (path != nullptr) {
      Sim(path);
    }
  }
  g_list_free_full(objects, g_object_unref);
}

void Cache::Forget() {
  ++generation_;
  proxies_.clear();
  fetching_.clear();
}

std::string ModemId(MMObject* object) {
  ObjectRef<MMModem> modem(mm_object_get_modem(object));
  const char* identifier = modem ? mm_modem_get_device_identifier(modem.get()) : nullptr;
  return identifier != nullptr ? identifier : "";
}

}  // namespace mmservice
