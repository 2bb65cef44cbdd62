/*
 * Opens a private system bus connection with a main context of its own, and finds ModemManager's
 * modems through an object manager on it. The constructor stops at the first step that fails and
 * leaves running_ false, so Ids and Find then come back empty. The destructor undoes the steps in
 * reverse. A Session must be destroyed on the thread that made it, because its context is that
 * thread's default meanwhile.
 */
#include "session.h"

namespace mmservice {

namespace {

GDBusConnection* ConnectToSystemBus() {
  // The system bus's address, or DBUS_SYSTEM_BUS_ADDRESS where it is set.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (address == nullptr) {
    return nullptr;
  }
  // A private connection, as GLib's shared one would outlive the call and the library.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  return connection;
}

}  // namespace

Session::Session() : context_(g_main_context_new()) {
  // Must come before the connection and manager are made, as GDBus delivers signals to the context
  // that is the thread's default at that time.
  g_main_context_push_thread_default(context_);
  connection_ = ConnectToSystemBus();
  if (connection_ == nullptr) {
    return;
  }
  // Losing the bus must not end the process that loaded the library.
  g_dbus_connection_set_exit_on_close(connection_, FALSE);
  // With this flag, looking for ModemManager doesn't start it.
  manager_ = mm_manager_new_sync(connection_, G_DBUS_OBJECT_MANAGER_CLIENT_FLAGS_DO_NOT_AUTO_START,
                                 nullptr, nullptr);
  if (manager_ != nullptr) {
    // The manager can be created without the daemon running; only a name owner shows that it is
    // there.
    gchar* owner =
        g_dbus_object_manager_client_get_name_owner(G_DBUS_OBJECT_MANAGER_CLIENT(manager_));
    running_ = owner != nullptr;
    g_free(owner);
  }
}

Session::~Session() {
  if (manager_ != nullptr) {
    g_object_unref(manager_);
  }
  if (connection_ != nullptr) {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  // What the connection's closing queued for this context is run here, before it goes.
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

std::vector<std::string> Session::Ids() const {
  std::vector<std::string> ids;
  if (!running_) {
    return ids;
  }
  GList* objects = g_dbus_object_manager_get_objects(G_DBUS_OBJECT_MANAGER(manager_));
  // Paths compare as text, so one ending in /10 comes before one ending in /2.
  objects = g_list_sort(objects, [](gconstpointer a, gconstpointer b) {
    return g_strcmp0(g_dbus_object_get_object_path(G_DBUS_OBJECT(a)),
                     g_dbus_object_get_object_path(G_DBUS_OBJECT(b)));
  });
  for (GList* item = objects; item != nullptr; item = item->next) {
    const std::string id = ModemId(MM_OBJECT(item->data));
    if (!id.empty()) {
      ids.push_back(id);
    }
  }
  g_list_free_full(objects, g_object_unref);
  return ids;
}

ObjectRef<MMObject> Session::Find(const std::string& id) const {
  ObjectRef<MMObject> found;
  // ModemId gives an empty string for an object without an identifier, so an empty id would match
  // such an object.
  if (!running_ || id.empty()) {
    return found;
  }
  GList* objects = g_dbus_object_manager_get_objects(G_DBUS_OBJECT_MANAGER(manager_));
  for (GList* item = objects; item != nullptr && !found; item = item->next) {
    if (ModemId(MM_OBJECT(item->data)) == id) {
      // Takes a reference of its own, as freeing the list below drops the list's.
      found.reset(MM_OBJECT(g_object_ref(item->data)));
    }
  }
  g_list_free_full(objects, g_object_unref);
  return found;
}

std::string ModemId(MMObject* object) {
  ObjectRef<MMModem> modem(mm_object_get_modem(object));
  const char* identifier = modem ? mm_modem_get_device_identifier(modem.get()) : nullptr;
  // The identifier belongs to the modem proxy and is copied into the string before the proxy is
  // released.
  return identifier != nullptr ? identifier : "";
}

}  // namespace mmservice
