// The interpreter against the controller on the simulated board inside
// sim/sandbox: the words change the sandbox's network, files and services,
// which the tests read as the system sees them.
#pragma once

#include "cli/tests/cli_fixture.h"
#include "controller/system/tests/sandbox_fixture.h"

namespace ambcli::test {

class CliSandbox : public systemtest::SandboxedBoard {
 protected:
  // A word that makes a key or restarts an agent takes its time on a busy
  // machine: only a run that never ends fails.
  static constexpr int kRunSeconds = 120;
  std::string Run(const std::vector<std::string>& args, int* status = nullptr) {
    return AmbcliOutput(args, root_, status, kRunSeconds);
  }
  void RunCases(const std::vector<AmbcliCase>& cases) { RunAmbcliCases(cases, root_, kRunSeconds); }
  // The board's recording stand-in for `tool` (sim/stubs/board_tool_stub.sh)
  // in the root's sim-bin, before the controller starts.
  void InstallStub(const std::string& tool) {
    const std::string stub = root_ + "/sim-bin/" + tool;
    std::filesystem::copy_file(std::string(AMB_SOURCE_DIR) + "/sim/stubs/board_tool_stub.sh", stub,
                               std::filesystem::copy_options::overwrite_existing);
    chmod(stub.c_str(), 0755);
  }
};

}  // namespace ambcli::test
