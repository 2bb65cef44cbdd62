// What the client thread keeps of ModemManager's objects for the reads, on that thread only: the
// object manager's modems, and the SIMs and bearers fetched once, which ModemManager's signals
// keep current.
#pragma once

#include <libmm-glib.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace mmservice {

// A GObject reference that is dropped with its owner.
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using ObjectRef = std::unique_ptr<T, ObjectUnref>;

class Cache {
 public:
  // The managed objects, in the order of their object paths; the caller frees the list.
  GList* Objects() const;
  // The modem of `id`, or null.
  ObjectRef<MMObject> Find(const std::string& id) const;
  // The SIM or bearer at `path` with its properties, or null while they are being fetched; the
  // object lives as long as the read.
  MMSim* Sim(const std::string& path);
  MMBearer* Bearer(const std::string& path);
  // The connection, for calls made from any thread; the caller drops its reference.
  ObjectRef<GDBusConnection> Connection() const;

 private:
  // The opening sets the connection and the object manager, and closing forgets them.
  friend class Client;
  GObject* Fetched(GType type, const char* interfaceName, const std::string& path);
  // Starts fetching every modem's SIM, so that the first read of one finds it.
  void FetchSims();
  void Forget();

  GDBusConnection* connection_ = nullptr;
  MMManager* manager_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  std::map<std::string, ObjectRef<GObject>> proxies_;
  std::set<std::string> fetching_;
  unsigned generation_ = 0;
};

// A modem's id: ModemManager's device identifier, which is the same for the same device across
// a re-plug and a daemon restart.
std::string ModemId(MMObject* object);

}  // namespace mmservice
