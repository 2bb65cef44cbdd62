#include "commandline.h"

#include <functional>

#include "configfile.h"
#include "hosterror.h"

namespace webapihost {
namespace {

unsigned ParseCount(const std::string& option, const std::string& value, unsigned low,
                    unsigned high) {
  const bool isNumber = !value.empty() && value.size() <= 6 &&
                        value.find_first_not_of("0123456789") == std::string::npos;
  const unsigned long number = isNumber ? std::stoul(value) : 0;
  if (!isNumber || number < low || number > high) {
    throw HostError(option + " wants a number from " + std::to_string(low) + " to " +
                    std::to_string(high));
  }
  return static_cast<unsigned>(number);
}

struct ValueOption {
  const char* name;
  std::function<void(Options&, const std::string&)> store;
};

const ValueOption kValueOptions[] = {
    {"--module", [](Options& o, const std::string& v) { o.modules.push_back(v); }},
    {"--modem-service", [](Options& o, const std::string& v) { o.modemService = v; }},
    {"--modems", [](Options& o, const std::string& v) { o.modems = v; }},
    {"--listen", [](Options& o, const std::string& v) { o.listen = v; }},
    {"--token-file", [](Options& o, const std::string& v) { o.tokenFile = v; }},
    {"--console", [](Options& o, const std::string& v) { o.consoleDir = v; }},
    {"--tls-cert", [](Options& o, const std::string& v) { o.tlsCert = v; }},
    {"--tls-key", [](Options& o, const std::string& v) { o.tlsKey = v; }},
    {"--call", [](Options& o, const std::string& v) { o.call = v; }},
    {"--params", [](Options& o, const std::string& v) { o.params = v; }},
    {"--threads",
     [](Options& o, const std::string& v) { o.threads = ParseCount("--threads", v, 1, 1024); }},
    {"--timeout",
     [](Options& o, const std::string& v) {
       o.idleTimeoutSeconds = ParseCount("--timeout", v, 1, 3600);
     }},
    {"--head-timeout",
     [](Options& o, const std::string& v) {
       o.headTimeoutSeconds = ParseCount("--head-timeout", v, 1, 3600);
     }},
    {"--body-timeout",
     [](Options& o, const std::string& v) {
       o.bodyTimeoutSeconds = ParseCount("--body-timeout", v, 1, 3600);
     }},
    {"--batch-time",
     [](Options& o, const std::string& v) {
       o.batchTimeSeconds = ParseCount("--batch-time", v, 1, 3600);
     }},
    {"--call-threads",
     [](Options& o, const std::string& v) {
       o.callThreads = ParseCount("--call-threads", v, 1, 1024);
     }},
    {"--call-queue",
     [](Options& o, const std::string& v) {
       o.callQueue = ParseCount("--call-queue", v, 0, 4096);
     }},
};

const ValueOption* FindValueOption(const std::string& name) {
  for (const ValueOption& option : kValueOptions) {
    if (name == option.name) {
      return &option;
    }
  }
  return nullptr;
}

struct FlagOption {
  const char* name;
  bool Options::*flag;
};

const FlagOption kFlagOptions[] = {
    {"--log-stderr", &Options::logToStderr},
    {"--insecure-plain-http", &Options::insecurePlainHttp},
};

const FlagOption* FindFlagOption(const std::string& name) {
  for (const FlagOption& option : kFlagOptions) {
    if (name == option.name) {
      return &option;
    }
  }
  return nullptr;
}

// What a configuration file cannot set: a service's file answers no single call.
bool OnCommandLineOnly(const std::string& name) { return name == "--call" || name == "--params"; }

void ApplyConfigLine(Options& options, const ConfigLine& line) {
  const std::string name = "--" + line.name;
  if (const FlagOption* flag = FindFlagOption(name)) {
    if (line.value) {
      throw HostError(line.name + " takes no value");
    }
    options.*(flag->flag) = true;
    return;
  }
  const ValueOption* option = OnCommandLineOnly(name) ? nullptr : FindValueOption(name);
  if (option == nullptr) {
    throw HostError("unknown option " + line.name);
  }
  if (!line.value) {
    throw HostError(line.name + " wants a value");
  }
  option->store(options, *line.value);
}

void ApplyConfigFile(Options& options, const std::string& path) {
  std::vector<ConfigLine> lines;
  try {
    lines = ReadConfigFile(path);
  } catch (const HostError& error) {
    throw ConfigError(error.what());
  }
  for (const ConfigLine& line : lines) {
    try {
      ApplyConfigLine(options, line);
    } catch (const HostError& error) {
      throw ConfigError(path + ":" + std::to_string(line.number) + ": " + error.what());
    }
  }
}

}  // namespace

const char* const kUsage =
    "usage: webapi-host --module PATH [--module PATH ...] [--listen HOST:PORT]\n"
    "                   [--modems NAME | --modem-service PATH]\n"
    "                   [--token-file FILE] [--console DIR]\n"
    "                   [--tls-cert FILE --tls-key FILE] [--insecure-plain-http]\n"
    "                   [--config FILE] [--log-stderr]\n"
    "                   [--threads N] [--timeout SECONDS] [--head-timeout SECONDS]\n"
    "                   [--body-timeout SECONDS] [--batch-time SECONDS]\n"
    "                   [--call-threads N] [--call-queue N]\n"
    "       webapi-host --module PATH ... --call METHOD [--params JSON]\n"
    "       webapi-host --help | --version\n"
    "\n"
    "Serves the modules' methods as JSON-RPC 2.0 at POST /rpc and lists them at GET /api.\n"
    "  --listen HOST:PORT  where to listen (127.0.0.1:8080; port 0 picks a free port);\n"
    "                      an address beyond loopback needs --token-file and --tls-cert\n"
    "  --modems NAME       the modems of the development kit's modem service library NAME:\n"
    "                      simulator (the default) or modemmanager, the machine's real ones\n"
    "  --modem-service PATH\n"
    "                      load this libtaluusbmodem.so.6 before the modules, which then use\n"
    "                      it instead of the one they were linked with\n"
    "  --token-file FILE   every request must carry Authorization: Bearer TOKEN, the file's\n"
    "                      one line of at least 16 visible ASCII characters\n"
    "  --console DIR       serve the files of DIR at / (index.html)\n"
    "  --tls-cert FILE     serve HTTPS with this PEM certificate (chain) and --tls-key's key\n"
    "  --tls-key FILE      the certificate's PEM private key, a file that only its owner may\n"
    "                      read; beyond loopback the host serves HTTPS only\n"
    "  --insecure-plain-http\n"
    "                      serve plain HTTP beyond loopback too, where the token and PINs\n"
    "                      cross the network readable by anyone on it\n"
    "  --config FILE       read options from FILE, one a line: the name without --, a space\n"
    "                      and the value; # comments; later options override earlier ones\n"
    "  --log-stderr        show the syslog lines of host and modules on stderr too\n"
    "  --threads N         threads serving requests (one per processor, at least 4)\n"
    "  --timeout SECONDS   drop a client that sends nothing for this long (10)\n"
    "  --head-timeout SECONDS\n"
    "                      drop a client whose request line and headers are not all there\n"
    "                      this long after it connected or got its last answer (10)\n"
    "  --body-timeout SECONDS\n"
    "                      drop a client whose request body is not all there this long after\n"
    "                      its head (10)\n"
    "  --batch-time SECONDS\n"
    "                      start no further request of a batch this long after it began (30)\n"
    "  --call-threads N    module calls at once (one per processor, at least 4)\n"
    "  --call-queue N      calls that may wait while as many run as --call-threads; past\n"
    "                      them a call answers 503 with Retry-After (64)\n"
    "  --call METHOD       answer one request without HTTP and print the response;\n"
    "                      --params is its params object\n"
    "  --help, -h          print this text\n"
    "  --version           print the host's version\n";

Options ParseCommandLine(const std::vector<std::string>& arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> value;
    if (const std::size_t equals = name.find('=');
        name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    if (name == "--help" || name == "-h") {
      options.help = true;
      return options;
    }
    if (name == "--version") {
      options.version = true;
      return options;
    }
    if (const FlagOption* flag = FindFlagOption(name); flag != nullptr && !value) {
      options.*(flag->flag) = true;
      continue;
    }
    const ValueOption* option = FindValueOption(name);
    const bool isConfig = name == "--config";
    if (option == nullptr && !isConfig) {
      throw HostError("unknown option " + name);
    }
    if (!value) {
      if (i + 1 == arguments.size()) {
        throw HostError(name + " wants a value");
      }
      value = arguments[++i];
    }
    if (isConfig) {
      ApplyConfigFile(options, *value);
      continue;
    }
    option->store(options, *value);
  }
  if (options.modules.empty()) {
    throw HostError("no --module given");
  }
  if (options.modems && options.modemService) {
    throw HostError("--modems and --modem-service each name the modem service library: give one");
  }
  if (options.tlsCert.has_value() != options.tlsKey.has_value()) {
    throw HostError("--tls-cert and --tls-key go together");
  }
  if (options.params && !options.call) {
    throw HostError("--params goes with --call");
  }
  return options;
}

}  // namespace webapihost
