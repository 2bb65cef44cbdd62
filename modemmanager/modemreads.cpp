#include "modemreads.h"

#include "datapathlink.h"
#include "datapathwatch.h"
#include "datatexts.h"
#include "failurelog.h"
#include "modemview.h"
#include "profileoperations.h"

namespace mmservice {

int ListModems(std::vector<std::string>& ids) {
  std::vector<std::string> found;
  const Failure failure = OnClientThread(
      [&](Cache& cache) {
        found.clear();
        GList* objects = cache.Objects();
        for (GList* item = objects; item != nullptr; item = item->next) {
          const std::string id = ModemId(MM_OBJECT(item->data));
          if (!id.empty()) {
            found.push_back(id);
          }
        }
        g_list_free_full(objects, g_object_unref);
        return true;
      },
      After(kCallTimeoutMs));
  if (failure.Failed()) {
    LogFailure("GetUSBModemList", "", failure.reason);
    return -1;
  }
  ids = found;
  return static_cast<int>(ids.size());
}

std::string ModemData(const std::string& id) {
  const modemservice::Profile profile = Profiles().Load(id);
  // A data path that another host brought up is adopted: watched, and shown.
  const std::shared_ptr<const DataPath> dataPath = TheDataPath();
  const std::optional<datapath::Link> link = dataPath ? dataPath->current(id) : std::nullopt;
  if (link) {
    WatchDataPath(id);
  }
  std::string text;
  WithModem("GetUSBModem", id, [&](Cache& cache, MMObject* object) {
    ObjectRef<MMModem> modem(mm_object_get_modem(object));
    BearerConnection connected;
    if (mm_modem_get_state(modem.get()) == MM_MODEM_STATE_CONNECTED) {
      const gchar* const* paths = mm_modem_get_bearer_paths(modem.get());
      for (size_t i = 0; paths != nullptr && paths[i] != nullptr && !connected.connected; ++i) {
        MMBearer* bearer = cache.Bearer(paths[i]);
        if (bearer == nullptr) {
          return false;
        }
        connected = ConnectionOf(bearer);
      }
    }
    if (link) {
      connected.address = !link->ipv4.empty() ? link->ipv4 : link->ipv6;
    }
    text = ModemDataText(object, profile, connected);
    return true;
  });
  return text;
}

std::string SimData(const std::string& id) {
  std::string text;
  bool withoutSim = false;
  WithModem("GetSimInfo", id, [&](Cache& cache, MMObject* object) {
    ObjectRef<MMModem> modem(mm_object_get_modem(object));
    const char* path = mm_modem_get_sim_path(modem.get());
    withoutSim = path == nullptr || g_strcmp0(path, "/") == 0;
    if (withoutSim) {
      return true;
    }
    MMSim* sim = cache.Sim(path);
    if (sim != nullptr) {
      text = SimDataText(object, sim);
    }
    return sim != nullptr;
  });
  if (withoutSim) {
    LogFailure("GetSimInfo", id, "the modem has no SIM");
  }
  return text;
}

}  // namespace mmservice
