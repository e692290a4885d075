// Managed-sensor, sensor-type and data-log sections: reading and writing.
#include "controller/config/config_managed_sensors.h"

#include <exception>

#include "common/eal_log.h"

using amb::CfgRead;

namespace {

// Replaces out with the array stored under key. A missing key leaves it empty, while a present
// value of another kind, null included, throws CfgTypeError naming both the key and the actual
// type. Elements are appended one by one, so if CfgConvert throws on the third, out keeps the
// first two.
template <class T>
void ReadArray(const AmbJson& j, const char* key, std::vector<T>& out) {
  out.clear();
  auto it = j.find(key);
  if (it == j.end()) return;
  if (!it->is_array()) {
    throw amb::CfgTypeError(std::string("type must be array for \"") + key + "\", but is " +
                            it->type_name());
  }
  out.reserve(it->size());
  for (const AmbJson& e : *it) {
    T value{};
    amb::CfgConvert(e, value, key);
    out.push_back(std::move(value));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// cAmbManagedSensorConfig

bool cAmbManagedSensorConfig::Load(const AmbJson& j) {
  // Goes false for a bad MappedSensor or EntityPath; both are logged and reading goes on, so the
  // caller still gets the other fields. An exception instead stops at the failing field and leaves
  // the later ones as they were.
  bool ok = true;
  try {
    amb::CfgRequireObject(j);
    // Read before the mapped sensor because the error message below prints it.
    CfgRead(j, "Number", Number, 0u);
    CfgRead(j, "Name", Name, "");
    CfgRead(j, "Description", Description, "");
    CfgRead(j, "UserDefinedType", UserDefinedType, "");
    CfgRead(j, "UserDefinedSubtype", UserDefinedSubtype, "");
    CfgRead(j, "UniqueID", UniqueID, "");
    CfgRead(j, "AttachmentState", AttachmentState, 0u);
    // Cleared first so that a reload without the key does not keep the sensor mapped earlier.
    MappedSensor.Clear();
    auto mapped = j.find("MappedSensor");
    if (mapped != j.end() && !MappedSensor.Load(*mapped)) {
      eal_log(EAL_ZONE_ERROR,
              "Incorrect JSON value for the Mapped sensor record in cAmbManagedSensorConfig::Load, "
              "sensor #%d\n",
              static_cast<int>(Number));
      ok = false;
    }
    CfgRead(j, "SensorType", SensorType, 0);
    CfgRead(j, "X", X, "");
    CfgRead(j, "Y", Y, "");
    CfgRead(j, "Z", Z, "");
    CfgRead(j, "IsNumericZ", IsNumericZ, false);
    CfgRead(j, "NameFromSignal", NameFromSignal, false);
    if (!EntityPathFromJsonKey(EntityPath, j, "EntityPath")) {
      eal_log(EAL_ZONE_ERROR, "Syntax error for enity path in cAmbManagedSensorConfig::Load\n");
      ok = false;
    }
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbManagedSensorConfig::Load: %s\n", e.what());
    return false;
  }
  return ok;
}

void to_json(AmbJson& j, const cAmbManagedSensorConfig& m) {
  // Starting from a new object drops whatever j held before.
  j = AmbJson::object();
  j["Number"] = m.Number;
  j["Name"] = m.Name;
  j["Description"] = m.Description;
  j["UserDefinedType"] = m.UserDefinedType;
  j["UserDefinedSubtype"] = m.UserDefinedSubtype;
  j["UniqueID"] = m.UniqueID;
  j["AttachmentState"] = m.AttachmentState;
  AmbJson mapped;
  to_json(mapped, m.MappedSensor);
  j["MappedSensor"] = std::move(mapped);
  // Zero is left out of the file; Load puts 0 back when the key is missing.
  if (m.SensorType != 0) j["SensorType"] = m.SensorType;
  j["X"] = m.X;
  j["Y"] = m.Y;
  j["Z"] = m.Z;
  j["IsNumericZ"] = m.IsNumericZ;
  j["NameFromSignal"] = m.NameFromSignal;
  EntityPathToJsonKey(m.EntityPath, j, "EntityPath");
}

// ---------------------------------------------------------------------------
// cAmbSensorUserTypeConfig

bool cAmbSensorUserTypeConfig::Load(const AmbJson& j) {
  // The first exception ends the load with false, and fields read before it have already been
  // overwritten.
  try {
    amb::CfgRequireObject(j);
    CfgRead(j, "Name", Name, "");
    CfgRead(j, "Type", Type, 0u);
    CfgRead(j, "States", States);
    ReadArray(j, "Severities", Severities);
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbSensorUserTypeConfig::Load: %s\n", e.what());
    return false;
  }
}

void to_json(AmbJson& j, const cAmbSensorUserTypeConfig& t) {
  j = AmbJson::object();
  j["Name"] = t.Name;
  j["Type"] = t.Type;
  j["States"] = t.States;
  j["Severities"] = t.Severities;
}

// ---------------------------------------------------------------------------
// cAmbSensorDataLogConfig

bool cAmbSensorDataLogConfig::Load(const AmbJson& j) {
  try {
    amb::CfgRequireObject(j);
    // These defaults repeat the member initialisers in the header, so a record without the keys
    // loads like a fresh object; change both together.
    CfgRead(j, "Size", Size, 16);
    CfgRead(j, "Interval", Interval, 30);
    CfgRead(j, "DefaultEnableAllSensors", DefaultEnableAllSensors, true);
    // A missing list loads as an empty one and still counts as success.
    ReadArray(j, "Sensors", Sensors);
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_INFO, "Exception caught in cAmbSensorDataLogConfig::Load: %s\n", e.what());
    return false;
  }
}

void to_json(AmbJson& j, const cAmbSensorDataLogConfig& d) {
  j = AmbJson::object();
  j["Size"] = d.Size;
  j["Interval"] = d.Interval;
  j["DefaultEnableAllSensors"] = d.DefaultEnableAllSensors;
  j["Sensors"] = d.Sensors;
}
