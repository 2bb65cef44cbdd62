#include "tlsfiles.h"

#include <sys/stat.h>

#include "hosterror.h"
#include "openfile.h"

namespace webapihost {
namespace {

std::string ReadWhole(const OpenFile& file, const std::string& what, const std::string& path) {
  if (!file.IsOpen()) {
    throw HostError("cannot read the " + what + " " + path);
  }
  if (!IsRegularFile(file)) {
    throw HostError("the " + what + " " + path + " is not a regular file");
  }
  std::optional<std::string> content = ReadToEnd(file);
  if (!content || content->empty()) {
    throw HostError("cannot read the " + what + " " + path);
  }
  return std::move(*content);
}

}  // namespace

TlsFiles ReadTlsFiles(const std::string& certificatePath, const std::string& keyPath) {
  TlsFiles files;
  files.certificate = ReadWhole(OpenFile(open(certificatePath.c_str(), kReadFlags)),
                                "certificate file", certificatePath);
  const OpenFile keyFile(open(keyPath.c_str(), kReadFlags));
  // Checked on the file opened, so that it cannot be swapped between the check and the read.
  struct stat status {};
  if (keyFile.IsOpen() && fstat(keyFile.Descriptor(), &status) == 0 &&
      (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    throw HostError("refusing the key file " + keyPath +
                    ": users other than its owner may read it (chmod 600 it)");
  }
  files.key = ReadWhole(keyFile, "key file", keyPath);
  return files;
}

}  // namespace webapihost
