// Persistent expression variables ("persistent_variables"): the values of
// the variables whose names begin with "$$", kept across restarts.
#pragma once

#include <map>
#include <string>

#include "common/reading_value.h"
#include "controller/config/config_json.h"

struct cAmbPersistentVariablesConfig {
  // Full variable name ("$$count") to its value, in byte order of the names.
  std::map<std::string, cAmbHpiSensorReadingT> Variables;

  bool Load(const AmbJson& j);
  // Fills the object of the variables file: a text as a string, a non-zero
  // number as a JSON number; zero and unsupported values are left out.
  bool Save(AmbJson& j) const;
};

void to_json(AmbJson& j, const cAmbPersistentVariablesConfig& c);
