// The configuration-archive checker cfgarchcheck on archives made by GNU
// tar (its own format, the POSIX one, plain and gzip-compressed) and on the
// archive the archiver writes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/testsupport/test_env.h"
#include "controller/config/config_archive_check.h"
#include "controller/config/config_archive_tgz.h"

namespace {

namespace fs = std::filesystem;

class ConfigArchiveCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = root_.path() + "/files";
    fs::create_directories(dir_);
    for (const char* name : {"global.cfg", "users.cfg", "alarm_table.cfg", "accumulated_energies.cfg", "notes.txt"})
      std::ofstream(dir_ + "/" + name) << "{}\n";
  }
  // Runs a command line (test constants only) in the files' folder.
  int Shell(const std::string& command) const {
    const int status = system(("cd '" + dir_ + "' && " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // cfgarchcheck's exit status for `args`, run in the files' folder.
  int Check(const std::vector<std::string>& args) const {
    return amb::testsupport::RunChild({.bin = std::string(AMB_BINARY_DIR) + "/cfgarchcheck",
                                       .args = args,
                                       .dir = dir_,
                                       .out = root_.path() + "/out",
                                       .err = root_.path() + "/out"});
  }

  amb::testsupport::TempRoot root_;
  std::string dir_;
};

TEST_F(ConfigArchiveCheck, AcceptsSectionFilesOnly) {
  struct Case {
    const char* tar;  // what GNU tar makes of the files' folder
    bool accepted;
  };
  const Case cases[] = {
      {"tar czf a.tgz global.cfg users.cfg", true},
      {"tar cf a.tgz global.cfg users.cfg", true},
      {"tar --format=posix -czf a.tgz global.cfg users.cfg", true},
      {"tar --format=ustar -cf a.tgz global.cfg", true},
      {"tar cf a.tgz --files-from /dev/null", true},
      {"tar czf a.tgz global.cfg alarm_table.cfg", false},
      {"tar czf a.tgz accumulated_energies.cfg", false},
      {"tar czf a.tgz notes.txt", false},
      {"tar cf a.tgz ./global.cfg", false},
      {"tar --format=posix -czf a.tgz ./global.cfg", false},
      {"mkdir -p d && tar czPf a.tgz d/../global.cfg", false},
      {"mkdir -p users.cfg.d && tar czf a.tgz --transform s/users.cfg.d/users.cfg/ users.cfg.d", false},
      {"ln -sf global.cfg network.cfg && tar czf a.tgz global.cfg network.cfg", false},
      {"ln -f global.cfg network.cfg && tar czf a.tgz global.cfg network.cfg", false},
      {"tar czf a.tgz --transform s/global/$(printf 'x%.0s' $(seq 130))/ global.cfg", false},
      {"echo 'not an archive' > a.tgz", false},
      {"tar cf a.tgz global.cfg users.cfg && head -c 700 a.tgz > b && mv b a.tgz", false},
      {"tar czf a.tgz global.cfg users.cfg && head -c 60 a.tgz > b && mv b a.tgz", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tar);
    fs::remove(dir_ + "/a.tgz");
    ASSERT_EQ(Shell(c.tar), 0);
    EXPECT_EQ(amb::CheckConfigArchive(dir_ + "/a.tgz"), c.accepted);
    EXPECT_EQ(Check({"a.tgz"}), c.accepted ? 0 : 234);
    fs::remove(dir_ + "/network.cfg");
  }
}

// The archiver's own archive of a configuration directory passes.
TEST_F(ConfigArchiveCheck, AcceptsTheArchiversArchive) {
  fs::remove(dir_ + "/alarm_table.cfg");
  fs::remove(dir_ + "/accumulated_energies.cfg");
  const std::string archive = root_.path() + "/saved.tgz";
  std::ofstream(archive).close();
  FILE* out = fopen(archive.c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::string error;
  EXPECT_TRUE(amb::WriteConfigTarGz(dir_, fileno(out), &error)) << error;
  fclose(out);
  EXPECT_EQ(Check({archive}), 0);
}

// Only one argument is a command line; the archive's name is nobody's
// command.
TEST_F(ConfigArchiveCheck, CommandLine) {
  ASSERT_EQ(Shell("tar czf a.tgz global.cfg"), 0);
  EXPECT_EQ(Check({}), 234);
  EXPECT_EQ(Check({"a.tgz", "a.tgz"}), 234);
  EXPECT_EQ(Check({"missing.tgz"}), 234);
  fs::rename(dir_ + "/a.tgz", dir_ + "/x;touch pwned.tgz");
  EXPECT_EQ(Check({"x;touch pwned.tgz"}), 0);
  EXPECT_FALSE(fs::exists(dir_ + "/pwned.tgz"));
}

}  // namespace
