// The whole-section appliers: each brings the operating system in line with
// one section of the loaded configuration (g_AmbConfig), logs the cause of
// a failure itself and answers true on success. The configuration applier
// runs them after a restore; amb_apply runs one by name.
#pragma once

#include <string>
#include <vector>

struct AmbSectionApplier {
  const char* section;  // the section's key ("network_services")
  bool (*apply)();
};

// Every applier, in the order the configuration applier runs them.
const std::vector<AmbSectionApplier>& AmbSectionAppliers();
// The applier of `section`; null when there is none.
const AmbSectionApplier* AmbFindSectionApplier(const std::string& section);
