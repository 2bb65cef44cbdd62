// The certificate and private key that the host serves HTTPS with.
#pragma once

#include <string>

namespace webapihost {

struct TlsFiles {
  std::string certificate;  // PEM, as libmicrohttpd takes it
  std::string key;          // PEM; a secret, never shown
};

// Reads both files whole. Throws HostError, naming the file and never its content, when one
// cannot be read, is not a regular file, or the key file may be read by anyone but its owner.
TlsFiles ReadTlsFiles(const std::string& certificatePath, const std::string& keyPath);

}  // namespace webapihost
