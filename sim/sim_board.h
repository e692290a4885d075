// The simulated board: builds a platform-root tree that stands in for the
// real hardware (fake sysfs, device files, simulated buses).
#pragma once

#include <string>

namespace amb::sim {

// Creates the directories every program expects under `root`
// (var/nvdata/config, var/run, etc, tmp, sys, dev, sim-bin).
// Returns false and fills `error` when a directory cannot be made.
bool CreateBaseTree(const std::string& root, std::string* error);

}  // namespace amb::sim
