// Downloads into a file: what could not be written is a failure, also when
// the last bytes reach the file only as it is closed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "controller/cloud/cloud_http.h"

namespace {

TEST(CloudHttp, ADownloadCutShortByTheFileSystemIsAFailure) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("cloudhttp." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string source = (dir / "source").string(), target = (dir / "target").string();
  // Smaller than the file's buffer: nothing is written before the close.
  std::ofstream(source) << std::string(3000, 'x');
  EXPECT_TRUE(amb::HttpDownloadToFile("file://" + source, target, "file").ok());
  EXPECT_EQ(std::filesystem::file_size(target), 3000u);

  // A file-size limit below the content stands for a full disk.
  signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const amb::HttpResult result = amb::HttpDownloadToFile("file://" + source, target, "file");
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(result.ok());
  std::filesystem::remove_all(dir);
}

// A limited download stops once more would come: the file never holds more
// than the limit, and a download of exactly the limit is whole.
TEST(CloudHttp, ADownloadPastItsLimitStopsThere) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("cloudhttp." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string source = (dir / "source").string(), target = (dir / "target").string();
  // Several of libcurl's buffers.
  std::ofstream(source) << std::string(200000, 'x');
  const amb::HttpResult cut = amb::HttpDownloadToFile("file://" + source, target, "file", 100000);
  EXPECT_FALSE(cut.ok());
  EXPECT_EQ(cut.error, "larger than 100000 bytes");
  EXPECT_LE(std::filesystem::file_size(target), 100000u);
  EXPECT_TRUE(amb::HttpDownloadToFile("file://" + source, target, "file", 200000).ok());
  EXPECT_EQ(std::filesystem::file_size(target), 200000u);
  std::filesystem::remove_all(dir);
}

}  // namespace
