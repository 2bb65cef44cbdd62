// webapi-host: serves web API modules over HTTP as JSON-RPC 2.0, as the device's host does.
#include <pthread.h>
#include <syslog.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

#include "accesstoken.h"
#include "apidatafiles.h"
#include "commandline.h"
#include "discovery.h"
#include "hosterror.h"
#include "hostlimits.h"
#include "httprouter.h"
#include "httpserver.h"
#include "jsonrpc.h"
#include "kitlibraries.h"
#include "listenaddress.h"
#include "methodcall.h"
#include "moduleloader.h"
#include "requestlog.h"
#include "servicenotify.h"
#include "tlsfiles.h"

namespace webapihost {
namespace {

constexpr int kAbandonedStatus = 1;
constexpr int kWrongCommandLine = 2;

// Ends the process when what it guards is not over a grace after Start.
class StopDeadline {
 public:
  StopDeadline() = default;
  // Marks the guarded work as over, wakes the watch and joins it, as destroying a joinable
  // std::thread would terminate the process. Without a Start there is no thread to join, as when
  // an exception leaves Serve early.
  ~StopDeadline() {
    {
      // Set under the mutex, so that the watch cannot miss the change between testing over_ and
      // going to sleep.
      const std::lock_guard<std::mutex> lock(mutex_);
      over_ = true;
    }
    ended_.notify_one();
    if (watch_.joinable()) {
      watch_.join();
    }
  }
  StopDeadline(const StopDeadline&) = delete;
  StopDeadline& operator=(const StopDeadline&) = delete;

  // To be called at most once, since assigning to a std::thread that is still joinable terminates
  // the process. The watch keeps `why` as a pointer, so the text must outlive it; Serve passes a
  // string literal.
  void Start(const char* why) {
    watch_ = std::thread([this, why] {
      std::unique_lock<std::mutex> lock(mutex_);
      // With the predicate the wait returns at once if the end came first, and goes on after a
      // spurious wake-up. It is false only when over_ is still unset after the 5 s.
      if (!ended_.wait_for(lock, kStopGrace, [this] { return over_; })) {
        std::fprintf(stderr, "webapi-host: requests still running %lld s after %s; exiting\n",
                     static_cast<long long>(kStopGrace.count()), why);
        // Skips destructors and exit handlers, which could themselves wait for the call that
        // hangs.
        _exit(kAbandonedStatus);
      }
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool over_ = false;
  std::thread watch_;
};

ServedMethods LoadModules(const Options& options) {
  ServedMethods table;
  LoadLibraryForModules(options.modemService
                            ? *options.modemService
                            : ModemServicePath(options.modems.value_or(kDefaultModems)));
  for (const std::string& module : options.modules) {
    LoadModule(module, table);
  }
  AddDiscovery(table);
  return table;
}

Dispatcher DispatcherOf(const ServedMethods& table, RequestLog* log) {
  return [&table, log](const RequestName& request, Json::Value params) {
    return CallByName(table, request, std::move(params), log);
  };
}

int AnswerOneCall(const Options& options) {
  const ServedMethods table = LoadModules(options);
  Json::Value request(Json::objectValue);
  request["jsonrpc"] = "2.0";
  request["id"] = 1;
  request["method"] = *options.call;
  if (options.params && !ParseJson(*options.params, request["params"])) {
    throw UsageError("--params is not a JSON text");
  }
  RequestLog requestLog;
  const Json::Value response = AnswerRequest(request, DispatcherOf(table, &requestLog));
  std::printf("%s\n", WriteJson(response).c_str());
  const bool failed = response.isMember("error");
  // Why it failed, as serving with --log-stderr shows it; those lines are on stderr already.
  if (failed && !options.logToStderr) {
    const Json::Value kept = requestLog.After(0);
    for (const Json::Value& line : kept["lines"]) {
      std::fprintf(stderr, "webapi-host: %s\n", line["text"].asCString());
    }
  }
  return failed ? 1 : 0;
}

// A count of threads given, or by default one per processor and at least 4.
unsigned ThreadCount(unsigned given) {
  if (given != 0) {
    return given;
  }
  return std::max(kMinDefaultThreads, std::thread::hardware_concurrency());
}

int Serve(const Options& options) {
  // Blocked before a module or the server can start a thread, so that only sigwait takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::optional<std::string> token;
  if (options.tokenFile) {
    token = ReadAccessToken(*options.tokenFile);
    if (!IsPrivateFile(*options.tokenFile)) {
      std::fprintf(stderr, "webapi-host: warning: other users can read the token file %s\n",
                   options.tokenFile->c_str());
    }
  }
  const ListenAddress address = ResolveListenAddress(options.listen);
  if (!token && !IsLoopback(address)) {
    throw HostError("refusing to listen on " + options.listen +
                    " without --token-file: the API unlocks SIMs and changes PINs, so beyond "
                    "loopback every client must show an access token");
  }
  if (!options.tlsCert && !options.insecurePlainHttp && !IsLoopback(address)) {
    throw HostError("refusing to serve plain HTTP on " + options.listen +
                    ": the token and PINs would cross the network in clear; give --tls-cert and "
                    "--tls-key, or --insecure-plain-http");
  }
  std::optional<TlsFiles> tls;
  if (options.tlsCert) {
    tls = ReadTlsFiles(*options.tlsCert, *options.tlsKey);
  }
  const ServedMethods table = LoadModules(options);
  for (const std::string& notice : MissingDataFiles(table)) {
    std::fprintf(stderr, "webapi-host: %s\n", notice.c_str());
  }
  RequestLog requestLog;
  const HttpRouter router(table, DispatcherOf(table, &requestLog),
                          RouterSettings{token, options.consoleDir, &requestLog,
                                         std::chrono::seconds(options.batchTimeSeconds)});

  const int listener = OpenListener(address);
  const std::string where = DescribeListener(listener);
  // Made before the server, so that it watches the server's end.
  StopDeadline stopDeadline;
  const HttpServer server(
      router, listener,
      ServerSettings{
          ThreadCount(options.threads), options.idleTimeoutSeconds, options.headTimeoutSeconds,
          options.bodyTimeoutSeconds, kMaxConnections, kMaxConnectionsPerAddress,
          ThreadCount(options.callThreads), options.callQueue, tls ? &*tls : nullptr,
          [](const std::string& line) { syslog(LOG_WARNING, "libmicrohttpd: %s", line.c_str()); }});
  const std::string listening =
      std::string("listening on ") + (tls ? "https" : "http") + "://" + where;
  std::printf("%s\n", listening.c_str());
  std::fflush(stdout);
  NotifyServiceManager("READY=1\n" + StatusOf(listening));
  int signal = 0;
  sigwait(&stopSignals, &signal);
  const char* const name = signal == SIGINT ? "SIGINT" : "SIGTERM";
  std::fprintf(stderr, "webapi-host: stopping on %s\n", name);
  NotifyServiceManager("STOPPING=1");
  stopDeadline.Start(name);
  return 0;
}

}  // namespace
}  // namespace webapihost

int main(int argc, char** argv) {
  using namespace webapihost;
  Options options;
  try {
    options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const ConfigError& error) {
    std::fprintf(stderr, "webapi-host: %s\n", error.what());
    NotifyServiceManager(StatusOf(error.what()));
    return kWrongCommandLine;
  } catch (const HostError& error) {
    std::fprintf(stderr, "webapi-host: %s\n%s", error.what(), kUsage);
    NotifyServiceManager(StatusOf(error.what()));
    return kWrongCommandLine;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::puts("webapi-host (" WEBAPI_HOST_PACKAGE ") " WEBAPI_HOST_VERSION);
    return 0;
  }
  openlog("webapi-host", LOG_PID | (options.logToStderr ? LOG_PERROR : 0), LOG_USER);
  try {
    return options.call ? AnswerOneCall(options) : Serve(options);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "webapi-host: %s\n%s", error.what(), kUsage);
    NotifyServiceManager(StatusOf(error.what()));
    return kWrongCommandLine;
  } catch (const HostError& error) {
    std::fprintf(stderr, "webapi-host: %s\n", error.what());
    NotifyServiceManager(StatusOf(error.what()));
    return 1;
  }
}
