// The simulated standard board under a private root, with the process-wide
// configuration loaded from inside it and the log records of the test.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/amb_platform.h"
#include "common/testsupport/test_env.h"
#include "controller/config/config_store.h"
#include "sim/sim_board.h"

namespace gpiotest {

inline SaHpiCtrlStateT Digital(SaHpiCtrlStateDigitalT value) {
  SaHpiCtrlStateT s{};
  s.Type = SAHPI_CTRL_TYPE_DIGITAL;
  s.StateUnion.Digital = value;
  return s;
}

class GpioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoardFromFile(root_.path(), std::string(AMB_SOURCE_DIR) + "/sim/boards/pdu.json", &error))
        << error;
    const std::string dir = amb::DefaultConfigDir();
    std::filesystem::create_directories(dir);
    g_AmbConfig.Load(dir);
    log_.Start(EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO);
  }

  std::string Read(const std::string& absolute) const { return root_.Read(absolute); }
  void Write(const std::string& absolute, const std::string& text) const { root_.Write(absolute, text); }
  static std::string Gpio(int n) { return "/sys/class/gpio/gpio" + std::to_string(n) + "/value"; }
  // A recording-free stand-in for reset_cause that prints `text`.
  void ResetCausePrints(const std::string& text) const {
    Write("/sim-bin/reset_cause", "#!/bin/sh\n[ $# -gt 0 ] || printf '%s' '" + text + "'\n");
    chmod(root_("/sim-bin/reset_cause").c_str(), 0755);
  }

  amb::testsupport::TempRoot root_{"gpio"};
  amb::testsupport::LogCapture log_;
};

}  // namespace gpiotest
