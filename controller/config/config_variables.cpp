/*
 * Converts the map of persistent variables to and from one JSON object keyed by variable name.
 * Saving writes only what a later load can use, so a number absent from the file may simply have
 * been zero. Loading replaces the whole map and picks each value's type from its JSON form, not
 * from the type it had when saved. A bad value ends the load with a log record and false, never
 * with an exception to the caller.
 */
#include "controller/config/config_variables.h"

#include <cmath>

#include "common/eal_log.h"

using json = AmbJson;

bool cAmbPersistentVariablesConfig::Save(json& j) const {
  eal_log(EAL_ZONE_INFO, "cAmbPersistentVariablesConfig::Save entry\n");
  eal_log(EAL_ZONE_INFO, "cAmbPersistentVariablesConfig::Save map_count=%d\n",
          static_cast<int>(Variables.size()));
  // Starting from an object makes an empty map come out as {} instead of null, and drops whatever
  // the caller's value held.
  j = json::object();
  for (const auto& [name, v] : Variables) {
    // Text is handled before the type checks, so it is stored whatever Type says, and an empty
    // text is stored too.
    if (v.IsText) {
      j[name] = v.Text;
      continue;
    }
    if (!v.IsSupported()) continue;
    switch (v.Type) {
      case SAHPI_SENSOR_READING_TYPE_FLOAT64:
        // A value that is not finite has no JSON number form (the library
        // would write null, which no later load accepts); it is left out
        // like a zero.
        if (v.Value.SensorFloat64 != 0 && std::isfinite(v.Value.SensorFloat64))
          j[name] = v.Value.SensorFloat64;
        break;
      case SAHPI_SENSOR_READING_TYPE_INT64:
        if (v.Value.SensorInt64 != 0) j[name] = v.Value.SensorInt64;
        break;
      case SAHPI_SENSOR_READING_TYPE_UINT64:
        if (v.Value.SensorUint64 != 0) j[name] = v.Value.SensorUint64;
        break;
      default:
        if (v.Value.SensorInt64 != 0) j[name] = static_cast<double>(v.Value.SensorInt64);
        break;
    }
  }
  eal_log(EAL_ZONE_INFO, "cAmbPersistentVariablesConfig::Save exit\n");
  return true;
}

// Save returns true on every path, so dropping its result loses nothing.
void to_json(json& j, const cAmbPersistentVariablesConfig& c) { c.Save(j); }

bool cAmbPersistentVariablesConfig::Load(const json& j) {
  eal_log(EAL_ZONE_INFO, "cAmbPersistentVariablesConfig::Load entry\n");
  // Cleared before any check: names missing from the input disappear, and a failed load does not
  // bring the old values back.
  Variables.clear();
  try {
    // Null and an empty array both count as "no variables" and succeed; a non-empty array or a
    // plain value is a type error.
    if (!(j.is_null() || (j.is_array() && j.empty()))) {
      if (!j.is_object())
        throw json::type_error::create(302, std::string("type must be object, but is ") + j.type_name(),
                                       &j);
      for (auto it = j.begin(); it != j.end(); ++it) {
        eal_log(EAL_ZONE_INFO, "cAmbPersistentVariablesConfig::Load var %s\n", it.key().c_str());
        const json& value = it.value();
        cAmbHpiSensorReadingT v;
        // The JSON form decides the type: 3 becomes an INT64, 3.0 a FLOAT64. A value saved as
        // UINT64 therefore returns as INT64, and 18446744073709551615 as -1.
        if (value.is_number_integer()) {  // signed or unsigned: the same 64 bits
          v = cAmbHpiSensorReadingT::FromInt64(value.is_number_unsigned()
                                                   ? static_cast<int64_t>(value.get<uint64_t>())
                                                   : value.get<int64_t>());
        } else if (value.is_number_float()) {
          v = cAmbHpiSensorReadingT::FromFloat64(value.get<double>());
        } else if (value.is_string()) {
          v = cAmbHpiSensorReadingT::FromText(value.get<std::string>());
        } else {
          // A boolean, null, array or object as a value stops the loop, so the names after it are
          // not read.
          throw json::type_error::create(
              302, std::string("type must be number or string, but is ") + value.type_name(), &value);
        }
        Variables[it.key()] = std::move(v);
      }
    }
  } catch (const std::exception& e) {
    // Variables stored before the error stay in the map, so false can come with a partly filled
    // map.
    eal_log(EAL_ZONE_INFO, "Exception caught in cAmbPersistentVariablesConfig::Load: %s\n", e.what());
    return false;
  }
  eal_log(EAL_ZONE_INFO, "cAmbPersistentVariablesConfig::Load exit, %d items\n",
          static_cast<int>(Variables.size()));
  return true;
}
