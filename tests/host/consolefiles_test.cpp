// The console's files: only regular files inside the folder are served, whatever else is there.
#include "consolefiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tempdir.h"

namespace {

using webapihost::ReadConsoleFile;

TEST(ConsoleFiles, ServesRegularFilesInsideTheFolderOnly) {
  TempDir folder;
  TempDir outside;
  ReplaceFile(folder.File("app.js"), "run()");
  ASSERT_EQ(mkdir(folder.File("lib").c_str(), 0700), 0);
  ReplaceFile(folder.File("lib/part.js"), "part()");
  ReplaceFile(outside.File("secret.js"), "secret");
  ASSERT_EQ(mkdir(folder.File("x.js").c_str(), 0700), 0);
  ASSERT_EQ(symlink(outside.File("secret.js").c_str(), folder.File("out.js").c_str()), 0);
  ASSERT_EQ(symlink("app.js", folder.File("alias.js").c_str()), 0);
  ASSERT_EQ(symlink(outside.Path().c_str(), folder.File("linked").c_str()), 0);
  ASSERT_EQ(mkfifo(folder.File("pipe.js").c_str(), 0600), 0);

  const auto app = ReadConsoleFile(folder.Path(), "/app.js");
  ASSERT_TRUE(app);
  EXPECT_EQ(app->content, "run()");
  const auto part = ReadConsoleFile(folder.Path(), "/lib/part.js");
  ASSERT_TRUE(part);
  EXPECT_EQ(part->content, "part()");
  // A directory, links (even to a file inside) and a FIFO, which would block a reader.
  for (const char* path : {"/x.js", "/out.js", "/alias.js", "/linked/secret.js", "/pipe.js"}) {
    EXPECT_FALSE(ReadConsoleFile(folder.Path(), path)) << path;
  }
}

}  // namespace
