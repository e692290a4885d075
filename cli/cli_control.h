// The control command's keyword tables, which the group command uses for
// the modes and states it assigns.
#pragma once

#include <vector>

#include "cli/cli_core.h"

namespace ambcli {

extern const std::vector<KeywordEntry> kControlModeKeywords;    // auto, manual
extern const std::vector<KeywordEntry> kDigitalStateKeywords;   // on, off, pulseon, pulseoff
extern const std::vector<KeywordEntry> kControlTypeKeywords;    // digit, discr, analog, oem

}  // namespace ambcli
