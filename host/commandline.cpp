#include "commandline.h"

#include <functional>

#include "configfile.h"
#include "hosterror.h"

namespace webapihost {
namespace {

template <typename Row, std::size_t N>
const Row* FindRow(const Row (&rows)[N], const std::string& name) {
  for (const Row& row : rows) {
    if (name == row.name) {
      return &row;
    }
  }
  return nullptr;
}

using Store = std::function<void(Options&, const std::string&)>;

struct TextOption {
  const char* name;
  Store store;
};

const TextOption kTextOptions[] = {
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
};

// Their defaults are Options' own.
struct CountOption {
  const char* name;
  unsigned Options::*count;
  unsigned low;
  unsigned high;
};

const CountOption kCountOptions[] = {
    {"--threads", &Options::threads, 1, 1024},
    {"--timeout", &Options::idleTimeoutSeconds, 1, 3600},
    {"--head-timeout", &Options::headTimeoutSeconds, 1, 3600},
    {"--body-timeout", &Options::bodyTimeoutSeconds, 1, 3600},
    {"--batch-time", &Options::batchTimeSeconds, 1, 3600},
    {"--call-threads", &Options::callThreads, 1, 1024},
    {"--call-queue", &Options::callQueue, 0, 4096},
};

void StoreCount(const CountOption& option, Options& options, const std::string& value) {
  const bool isNumber = !value.empty() && value.size() <= 6 &&
                        value.find_first_not_of("0123456789") == std::string::npos;
  const unsigned long number = isNumber ? std::stoul(value) : 0;
  if (!isNumber || number < option.low || number > option.high) {
    throw HostError(std::string(option.name) + " wants a number from " +
                    std::to_string(option.low) + " to " + std::to_string(option.high));
  }
  options.*(option.count) = static_cast<unsigned>(number);
}

// How the option of this name stores its value; empty for none that takes one.
Store FindValueOption(const std::string& name) {
  if (const TextOption* option = FindRow(kTextOptions, name)) {
    return option->store;
  }
  if (const CountOption* option = FindRow(kCountOptions, name)) {
    return [option](Options& o, const std::string& v) { StoreCount(*option, o, v); };
  }
  return {};
}

struct FlagOption {
  const char* name;
  bool Options::*flag;
};

const FlagOption kFlagOptions[] = {
    {"--log-stderr", &Options::logToStderr},
    {"--insecure-plain-http", &Options::insecurePlainHttp},
};

// What a configuration file cannot set: a service's file answers no single call.
bool OnCommandLineOnly(const std::string& name) { return name == "--call" || name == "--params"; }

void ApplyConfigLine(Options& options, const ConfigLine& line) {
  const std::string name = "--" + line.name;
  if (const FlagOption* flag = FindRow(kFlagOptions, name)) {
    if (line.value) {
      throw HostError(line.name + " takes no value");
    }
    options.*(flag->flag) = true;
    return;
  }
  const Store store = OnCommandLineOnly(name) ? Store{} : FindValueOption(name);
  if (!store) {
    throw HostError("unknown option " + line.name);
  }
  if (!line.value) {
    throw HostError(line.name + " wants a value");
  }
  store(options, *line.value);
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
    if (const FlagOption* flag = FindRow(kFlagOptions, name); flag != nullptr && !value) {
      options.*(flag->flag) = true;
      continue;
    }
    const Store store = FindValueOption(name);
    const bool isConfig = name == "--config";
    if (!store && !isConfig) {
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
    store(options, *value);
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
