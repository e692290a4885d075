// amb_simboard <root> [board.json]
//
// Builds a complete simulated-board root under <root> from a board
// description (sim/README.md), by default the standard board
// "sim/boards/pdu.json", with the board's system files from "sim/etc"
// (sim/sim_etc_files.h). The controller started with AMB_ROOT=<root> then
// finds its buses, EEPROMs, GPIO lines and LEDs there. Images that already
// exist under <root>/sim/ are kept, so a root can be rebuilt without losing
// what was stored in its EEPROMs.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "sim/sim_board.h"
#include "sim/sim_etc_files.h"

namespace {

int Usage(const char* program) {
  fprintf(stderr, "usage: %s <root> [board.json]\n", program);
  return 2;
}

// The description named on the command line, else the standard board next
// to the working directory or in the source tree this program was built from.
std::string SourcePath(const std::string& local) {
  std::error_code ec;
  if (std::filesystem::exists(local, ec)) return local;
#ifdef AMB_SOURCE_DIR
  return std::string(AMB_SOURCE_DIR) + "/" + local;
#else
  return local;
#endif
}

std::string DescriptionPath(int argc, char** argv) {
  if (argc > 2) return argv[2];
  return SourcePath("sim/boards/pdu.json");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0)
    return Usage(argv[0]);
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string root = argv[1];
  if (root.empty()) return Usage(argv[0]);
  fs::create_directories(root, ec);
  const fs::path real = fs::weakly_canonical(fs::absolute(root, ec), ec);
  if (ec || real.empty() || real == real.root_path()) {
    // The tree holds fake /dev and /sys files: never build it over the
    // machine's own root.
    fprintf(stderr, "amb_simboard: refusing root %s\n", root.c_str());
    return 1;
  }
  const std::string description = DescriptionPath(argc, argv);
  std::string error;
  if (!amb::sim::BuildBoardFromFile(real.string(), description, &error)) {
    fprintf(stderr, "amb_simboard: %s: %s\n", description.c_str(), error.c_str());
    return 1;
  }
  const std::string etc = SourcePath("sim/etc");
  if (!amb::sim::BuildBoardEtc(real.string(), etc, &error)) {
    fprintf(stderr, "amb_simboard: %s\n", error.c_str());
    return 1;
  }
  printf("Simulated board %s built under %s\n", description.c_str(), real.string().c_str());
  return 0;
}
