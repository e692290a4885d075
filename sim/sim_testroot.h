// A private platform root for one test; the simulated-board tests know it by
// this name. See common/testsupport/test_env.h.
#pragma once

#include "common/testsupport/test_env.h"

namespace amb::sim {

using TempRoot = amb::testsupport::TempRoot;

}  // namespace amb::sim
