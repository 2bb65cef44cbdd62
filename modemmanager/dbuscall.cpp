#include "dbuscall.h"

namespace mmservice {

GVariant* CallService(GDBusConnection* connection, const Service& service, const std::string& path,
                      const char* interfaceName, const char* method, GVariant* parameters,
                      int timeoutMs, CallAnswer* answer) {
  *answer = CallAnswer();
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection, service.busName, path.c_str(), interfaceName, method, parameters, nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, &error);
  if (reply != nullptr) {
    answer->ok = true;
    return reply;
  }
  gchar* name = g_dbus_error_get_remote_error(error);
  if (name != nullptr) {
    answer->errorName = name;
    g_dbus_error_strip_remote_error(error);
    answer->reason = answer->errorName + ": " + error->message;
    g_free(name);
  } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
    answer->reason = std::string("no answer from ") + service.name + " within the call's bound";
  } else {
    answer->reason = error->message;
  }
  g_error_free(error);
  return nullptr;
}

CallAnswer CallModemManager(GDBusConnection* connection, const std::string& path,
                            const char* interfaceName, const char* method, GVariant* parameters,
                            int timeoutMs) {
  CallAnswer answer;
  GVariant* reply = CallService(connection, kModemManager, path, interfaceName, method, parameters,
                                timeoutMs, &answer);
  if (reply != nullptr) {
    g_variant_unref(reply);
  }
  return answer;
}

}  // namespace mmservice
