#include "sim/sim_board.h"

#include <filesystem>
#include <system_error>

namespace amb::sim {

bool CreateBaseTree(const std::string& root, std::string* error) {
  static const char* const kDirs[] = {"var/nvdata/config", "var/nvdata/crash", "var/run", "etc",
                                      "tmp", "sys", "dev", "sim-bin", "usr/share"};
  for (const char* d : kDirs) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(root) / d, ec);
    if (ec) {
      if (error) *error = std::string(d) + ": " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace amb::sim
