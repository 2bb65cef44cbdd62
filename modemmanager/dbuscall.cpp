#include "dbuscall.h"

namespace mmservice {

CallAnswer CallModemManager(GDBusConnection* connection, const std::string& path,
                            const char* interfaceName, const char* method, GVariant* parameters,
                            int timeoutMs) {
  CallAnswer answer;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.ModemManager1", path.c_str(), interfaceName, method, parameters,
      nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
    answer.ok = true;
    return answer;
  }
  gchar* name = g_dbus_error_get_remote_error(error);
  if (name != nullptr) {
    answer.errorName = name;
    g_dbus_error_strip_remote_error(error);
    answer.reason = answer.errorName + ": " + error->message;
    g_free(name);
  } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
    answer.reason = "no answer from ModemManager within the call's bound";
  } else {
    answer.reason = error->message;
  }
  g_error_free(error);
  return answer;
}

}  // namespace mmservice
