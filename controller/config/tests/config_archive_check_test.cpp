// The configuration-archive checker cfgarchcheck on archives made by GNU
// tar (its own format, the POSIX one, plain and gzip-compressed), on the
// archives the archiver writes, and on archives (config_archives.py) that
// GNU tar extracts as more than section files.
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
      {"tar --format=posix -cf a.tgz global.cfg users.cfg", true},
      {"tar --format=v7 -czf a.tgz global.cfg users.cfg", true},
      {"tar --format=oldgnu -cf a.tgz global.cfg", true},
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

// The archiver's own archive of a configuration directory passes, and so
// does the selection a forced write makes of it.
TEST_F(ConfigArchiveCheck, AcceptsTheArchiversArchive) {
  fs::remove(dir_ + "/alarm_table.cfg");
  fs::remove(dir_ + "/accumulated_energies.cfg");
  const std::string archive = root_.path() + "/saved.tgz";
  FILE* out = fopen(archive.c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::string error;
  EXPECT_TRUE(amb::WriteConfigTarGz(dir_, fileno(out), &error)) << error;
  fclose(out);
  EXPECT_EQ(Check({archive}), 0);

  const std::string selected = root_.path() + "/selected.tgz";
  FILE* in = fopen(archive.c_str(), "r");
  out = fopen(selected.c_str(), "w");
  ASSERT_TRUE(in != nullptr && out != nullptr);
  EXPECT_TRUE(amb::SelectTarGz(fileno(in), fileno(out), {"users.cfg", "global.cfg"}, &error)) << error;
  fclose(in);
  fclose(out);
  EXPECT_EQ(Check({selected}), 0);
}

// Archives that GNU tar extracts as more than section files, or beyond the
// bounds of a configuration, are refused; well-formed ones of other makers
// pass.
TEST_F(ConfigArchiveCheck, ReadsArchivesAsTarExtractsThem) {
  const std::string made = root_.path() + "/made";
  ASSERT_EQ(Shell("python3 '" + std::string(AMB_SOURCE_DIR) + "/controller/config/tests/config_archives.py' '" + made +
                  "'"),
            0);
  struct Case {
    const char* name;
    const char* tarLists;  // a name of GNU tar's listing the checker must not miss
  };
  const Case refused[] = {
      {"pax-global-path", "MQTT.cfg"},   {"pax-size-desync", "network.cfg -> /etc/shadow"},
      {"pax-path", "MQTT.cfg"},          {"pax-linkpath", ""},
      {"pax-unknown-record", "MQTT.cfg"}, {"gnu-long-name", "MQTT.cfg"},
      {"gnu-long-link", "network.cfg -> /x"}, {"symlink", "network.cfg -> /etc/shadow"},
      {"hardlink", "network.cfg link to global.cfg"}, {"fifo", "prw"},
      {"device", "crw"},                 {"unknown-type", "unknown file type"},
      {"2GiB-entry", ""},                {"20000-entries", ""},
      {"over-total", ""},                {"cut-trailer", ""},
      {"no-end-blocks", ""},             {"polyglot", "network.cfg -> /etc/shadow"},
      {"other-magic", "bzip2"},          {"over-entry-bound", ""},
      {"link-name-on-file", ""},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    const std::string archive = made + "/refused-" + c.name + ".tgz";
    ASSERT_TRUE(fs::exists(archive));
    EXPECT_EQ(Check({archive}), 234);
    if (*c.tarLists != '\0') {
      EXPECT_EQ(Shell("tar -tvf '" + archive + "' 2>&1 | grep -qF '" + c.tarLists + "'"), 0);
    }
  }
  for (const char* name : {"python-pax", "python-gnu", "owner-and-mode", "global-comment", "entry-at-bound"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Check({made + "/accepted-" + name + ".tgz"}), 0);
  }
  // Every archive the script makes is in one of the two lists.
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(made), fs::directory_iterator())),
            std::size(refused) + 5);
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
