// The two forms in which the event-log views show an HPI event: one line
// (the short listing) and an indented block (the full listing).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/SaHpi.h"

namespace ambcli {

// One line, ending with a line end. Returns 0.
int PrintEventLine(FILE* out, const SaHpiEventT& event, uint32_t entryId);
// The block, ending with an empty line. Returns 0.
int PrintEventDetails(FILE* out, const SaHpiEventT& event);

// The maker's software-event text "code: message" split: the code (0 when
// there is no colon or no number before it) and what follows the colon.
struct SoftwareEventText {
  int32_t code;
  std::string message;
};
SoftwareEventText SplitSoftwareEventText(const std::string& data);

}  // namespace ambcli
