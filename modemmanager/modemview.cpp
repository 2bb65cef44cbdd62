#include "modemview.h"

#include "datatexts.h"
#include "failurelog.h"

namespace mmservice {

ModemView Viewed(Cache& cache, const std::string& id) {
  ModemView view;
  ObjectRef<MMObject> object = cache.Find(id);
  if (!object) {
    return view;
  }
  ObjectRef<MMModem> modem(mm_object_get_modem(object.get()));
  view.found = true;
  view.state = mm_modem_get_state(modem.get());
  view.lock = mm_modem_get_unlock_required(modem.get());
  view.pinLeft = AttemptsLeft(modem.get(), MM_MODEM_LOCK_SIM_PIN);
  view.pukLeft = AttemptsLeft(modem.get(), MM_MODEM_LOCK_SIM_PUK);
  view.pinProtected = PinProtected(object.get());
  ObjectRef<MMModem3gpp> modem3gpp(mm_object_get_modem_3gpp(object.get()));
  view.registered = view.state >= MM_MODEM_STATE_REGISTERED && modem3gpp &&
                    mm_modem_3gpp_get_operator_code(modem3gpp.get()) != nullptr &&
                    mm_modem_3gpp_get_operator_name(modem3gpp.get()) != nullptr;
  view.path = g_dbus_object_get_object_path(G_DBUS_OBJECT(object.get()));
  const char* sim = mm_modem_get_sim_path(modem.get());
  view.simPath = sim != nullptr ? sim : "";
  view.connection = cache.Connection();
  return view;
}

ViewRead ReadView(const std::string& id, Clock::time_point deadline) {
  ViewRead read;
  read.failure = OnClientThread(
      [&](Cache& cache) {
        read.view = Viewed(cache, id);
        return true;
      },
      deadline);
  if (!read.failure.Failed() && !read.view.found) {
    read.failure = NoSuchModem();
  }
  return read;
}

void SettleView(const std::string& id, const std::function<bool(const ModemView&)>& shows) {
  Settle([&](Cache& cache) { return shows(Viewed(cache, id)); });
}

bool WithModem(const char* function, const std::string& id,
               const std::function<bool(Cache&, MMObject*)>& read, Clock::time_point deadline) {
  bool found = false;
  Failure failure = OnClientThread(
      [&](Cache& cache) {
        ObjectRef<MMObject> object = cache.Find(id);
        found = static_cast<bool>(object);
        return !found || read(cache, object.get());
      },
      deadline);
  if (!failure.Failed() && !found) {
    failure = NoSuchModem();
  }
  if (failure.Failed()) {
    LogFailure(function, id, failure.reason);
  }
  return !failure.Failed();
}

bool ModemIsThere(const char* function, const std::string& id) {
  // Finding it is all there is to read.
  return WithModem(function, id, [](Cache&, MMObject*) { return true; });
}

}  // namespace mmservice
