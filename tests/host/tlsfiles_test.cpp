// The certificate and key files of HTTPS: read whole, the key only from a file private to its
// owner.
#include "tlsfiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "hosterror.h"
#include "tempdir.h"

namespace {

using webapihost::ReadTlsFiles;

TEST(TlsFiles, ReadsBothFilesWhole) {
  TempDir folder;
  ReplaceFile(folder.File("cert.pem"), "certificate\n");
  ReplaceFile(folder.File("key.pem"), "key\n");
  const webapihost::TlsFiles files = ReadTlsFiles(folder.File("cert.pem"), folder.File("key.pem"));
  EXPECT_EQ(files.certificate, "certificate\n");
  EXPECT_EQ(files.key, "key\n");
}

TEST(TlsFiles, RefusesAKeyFileThatOthersMayReadWithoutShowingIt) {
  TempDir folder;
  ReplaceFile(folder.File("cert.pem"), "certificate\n");
  ReplaceFile(folder.File("key.pem"), "the secret key\n");
  for (const mode_t mode : {0640, 0604, 0660, 0644}) {
    chmod(folder.File("key.pem").c_str(), mode);
    try {
      ReadTlsFiles(folder.File("cert.pem"), folder.File("key.pem"));
      ADD_FAILURE() << std::oct << mode << " taken";
    } catch (const webapihost::HostError& error) {
      const std::string text = error.what();
      EXPECT_NE(text.find("other than its owner"), std::string::npos) << text;
      EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    }
  }
}

TEST(TlsFiles, RefusesFilesMissingEmptyOrNotRegular) {
  TempDir folder;
  ReplaceFile(folder.File("good"), "text\n");
  ReplaceFile(folder.File("empty"), "");
  ASSERT_EQ(mkfifo(folder.File("fifo").c_str(), 0600), 0);
  for (const char* bad : {"missing", "empty", "fifo"}) {
    EXPECT_THROW(ReadTlsFiles(folder.File(bad), folder.File("good")), webapihost::HostError)
        << "certificate " << bad;
    EXPECT_THROW(ReadTlsFiles(folder.File("good"), folder.File(bad)), webapihost::HostError)
        << "key " << bad;
  }
}

}  // namespace
