// Resource and bus-device map sections: reading, writing and the resource
// setters of cAmbConfig.
#include "controller/config/config_resources.h"

#include <cctype>
#include <cstdio>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "common/eal_log.h"
#include "controller/config/config_store.h"

using amb::CfgRead;

namespace {

// The position of each text is its severity number, used in both directions by
// AmbResourceSeverityText and GetSeverity. Files store the text, so a reordering would give stored
// records another number. Both functions repeat the length 5 and must change with the list.
const char* const kSeverityTexts[] = {"CRITICAL", "MAJOR", "MINOR", "INFORMATIONAL", "OK"};

}  // namespace

// ---------------------------------------------------------------------------
// cAmbResourceConfig

const char* AmbResourceSeverityText(uint32_t severity) {
  // 255, which GetSeverity returns for an empty or unknown text, is outside the bound and gives
  // nullptr, so SetSeverity refuses it.
  return severity < 5 ? kSeverityTexts[severity] : nullptr;
}

uint32_t cAmbResourceConfig::GetSeverity() const {
  for (uint32_t i = 0; i < 5; ++i) {
    if (ResourceSeverity == kSeverityTexts[i]) return i;
  }
  return 255;
}

bool cAmbResourceConfig::SetSeverity(uint32_t severity) {
  const char* text = AmbResourceSeverityText(severity);
  if (text == nullptr) return false;
  ResourceSeverity = text;
  return true;
}

void cAmbResourceConfig::Clear() { *this = cAmbResourceConfig(); }

// Members are read in turn, and the first one that throws ends the load. Those read before it keep
// their new values, so after false the record can be a mix of old and new.
bool cAmbResourceConfig::Load(const AmbJson& j) {
  try {
    CfgRead(j, "Description", Description, "");
    CfgRead(j, "ResourceId", ResourceId, 0u);
    CfgRead(j, "ResourceName", ResourceName, "");
    CfgRead(j, "ResourceSeverity", ResourceSeverity, "");
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbResourceConfig::Load: %s\n", e.what());
    return false;
  }
}

// Empty texts are left out, which loses nothing because Load passes "" as their default. The id is
// written even when it is 0.
void to_json(AmbJson& j, const cAmbResourceConfig& r) {
  j = AmbJson::object();
  if (!r.Description.empty()) j["Description"] = r.Description;
  j["ResourceId"] = r.ResourceId;
  if (!r.ResourceName.empty()) j["ResourceName"] = r.ResourceName;
  if (!r.ResourceSeverity.empty()) j["ResourceSeverity"] = r.ResourceSeverity;
}

// ---------------------------------------------------------------------------
// cAmbW1ResourceMapConfig

bool cAmbW1ResourceMapConfig::Load(const AmbJson& j) {
  Map.clear();
  try {
    amb::CfgRequireObject(j);
    for (auto it = j.begin(); it != j.end(); ++it) {
      // Converted into a local first, so a value that does not convert adds no entry. Entries
      // stored before it stay in Map although Load returns false.
      uint32_t id = 0;
      amb::CfgConvert(it.value(), id, it.key().c_str());
      Map[it.key()] = id;
    }
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbW1ResourceMapConfig::Load: %s\n", e.what());
    return false;
  }
}

void to_json(AmbJson& j, const cAmbW1ResourceMapConfig& m) {
  j = AmbJson::object();
  for (const auto& [key, id] : m.Map) j[key] = id;
}

// ---------------------------------------------------------------------------
// cAmbModbusDeviceMapConfig

namespace {

// The decimal number at the start of `text` (as stoi converts it, but only
// when the text begins with a digit); `end` receives the index after it.
uint32_t LeadingNumber(const std::string& text, size_t& end, const char* what) {
  // stoi by itself would skip leading blanks and accept a sign. The digit test bars both, so the
  // value cannot be negative and the cast below keeps it. isdigit needs the cast to unsigned char,
  // since a negative char is outside its range.
  if (text.empty() || !isdigit(static_cast<unsigned char>(text[0]))) {
    throw std::invalid_argument(std::string(what) + " does not begin with a number");
  }
  const int value = std::stoi(text, &end);  // throws out_of_range
  return static_cast<uint32_t>(value);
}

// Where the type that starts at `from` in a device member may end, for the
// name separator to be searched from there. A description's file name ends
// in ".json" and may hold '-'; a driver name holds neither. Neither holds
// '/', which every device name does ("<name>/<interface>:<address>"), so a
// ".json" of the name is never taken for the end of the type.
size_t DeviceTypeEnd(const std::string& member, size_t from) {
  static const std::string kJson = ".json";
  const size_t slash = member.find('/', from);
  for (size_t at = member.find(kJson, from); at != std::string::npos && at < slash;
       at = member.find(kJson, at + 1)) {
    // In "my-meter.json-A/1:5" with `from` 0, ".json" is at 8 and the slash at 15, so `end` is 13,
    // where a '-' follows; the '-' inside "my-meter" is passed over. A ".json" followed by another
    // character is skipped and the search goes on.
    const size_t end = at + kJson.size();
    if (end <= slash && (end == member.size() || member[end] == '-')) return end;
  }
  return from;
}

}  // namespace

bool cAmbModbusDeviceMapConfig::Load(const AmbJson& j) {
  *this = cAmbModbusDeviceMapConfig();
  static const std::string kInterface = "Interface";
  try {
    amb::CfgRequireObject(j);
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& member = it.key();
      if (member.compare(0, kInterface.size(), kInterface) == 0) {
        size_t end = 0;
        const uint32_t n = LeadingNumber(member.substr(kInterface.size()), end, "interface name");
        if (n == 0 || n > kMaxInterfaces) {
          throw std::out_of_range("interface number " + std::to_string(n) + " out of range");
        }
        std::string attributes;
        amb::CfgConvert(it.value(), attributes, member.c_str());
        // The list grows here but does not shrink, so the members may come in any order. With the
        // three default interfaces, "Interface5" resizes it to 5 and fills position 4; position 3
        // stays empty unless "Interface4" is also given.
        if (Interfaces.size() < n) Interfaces.resize(n);
        Interfaces[n - 1] = attributes;
        continue;
      }
      size_t pos = 0;
      const uint32_t code = LeadingNumber(member, pos, "device name");
      const bool has_type = pos < member.size() && member[pos] == ':';
      // "257:meter.json-A/1:5" gives code 257 and pos 3; the type ends at 14, where the separator
      // is, so the type is "meter.json" and the name "A/1:5". "257-A/1:5" has no type and its
      // separator is at 3.
      const size_t type_end = has_type ? DeviceTypeEnd(member, pos + 1) : pos;
      const size_t sep = member.find('-', type_end);
      std::string type;
      if (has_type) {
        const size_t end = sep == std::string::npos ? member.size() : sep;
        if (end > pos + 1) type = member.substr(pos + 1, end - pos - 1);
      }
      const std::string name = sep == std::string::npos ? std::string() : member.substr(sep + 1);
      uint32_t resource = 0;
      amb::CfgConvert(it.value(), resource, member.c_str());
      // Stored after the conversion has succeeded, so a bad value adds nothing to the three maps.
      // Members such as "257" and "0257" share one code, and the later resource and name win.
      Devices[code] = resource;
      Names[code] = name;
      if (has_type) Types[code] = type;
      eal_log(EAL_ZONE_INFO,
              "cAmbModbusDeviceMapConfig::Load: Modbus resource %d type:\"%s\", name:\"%s\"\n",
              static_cast<int>(code), type.c_str(), name.c_str());
    }
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbModbusDeviceMapConfig::Load: %s\n", e.what());
    return false;
  }
}

void to_json(AmbJson& j, const cAmbModbusDeviceMapConfig& m) {
  j = AmbJson::object();
  for (const auto& [code, resource] : m.Devices) {
    char number[16];
    snprintf(number, sizeof number, "%u", code);
    std::string member = number;
    auto type = m.Types.find(code);
    // An empty type or name is left out together with its separator, so a device 257 with neither
    // is written as plain "257", which Load reads back with an empty name.
    if (type != m.Types.end() && !type->second.empty()) member += ":" + type->second;
    auto name = m.Names.find(code);
    if (name != m.Names.end() && !name->second.empty()) member += "-" + name->second;
    j[member] = resource;
  }
  for (size_t i = 0; i < m.Interfaces.size(); ++i) {
    j["Interface" + std::to_string(i + 1)] = m.Interfaces[i];
  }
}

// ---------------------------------------------------------------------------
// cAmbConfig operations on "resources"

bool cAmbConfig::GetResourceConfig(uint32_t resourceId, cAmbResourceConfig& out) {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  eal_log(EAL_ZONE_INFO, "cAmbConfig::GetResourceConfig: %d items\n",
          static_cast<int>(Resources.size()));
  for (const cAmbResourceConfig& r : Resources) {
    eal_log(EAL_ZONE_INFO, "cAmbConfig::GetResourceConfig: resId=%d, next=%d\n",
            static_cast<int>(resourceId), static_cast<int>(r.ResourceId));
    if (r.ResourceId == resourceId) {
      // Hands out a copy, so the caller can use it after the lock is released. When no record
      // matches, `out` is left as it was.
      out = r;
      return true;
    }
  }
  return false;
}

namespace {

// The first record of `resourceId`, appended empty when there is none.
cAmbResourceConfig& FindOrAppend(std::vector<cAmbResourceConfig>& list, uint32_t resourceId) {
  for (cAmbResourceConfig& r : list) {
    if (r.ResourceId == resourceId) return r;
  }
  cAmbResourceConfig r;
  r.ResourceId = resourceId;
  list.push_back(r);
  // The reference holds until the list grows or loses a record, so the setters use it at once,
  // while they hold the lock.
  return list.back();
}

}  // namespace

bool cAmbConfig::SetResourceTag(uint32_t resourceId, const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  FindOrAppend(Resources, resourceId).ResourceName = name;
  return SaveResources();
}

bool cAmbConfig::SetResourceSeverity(uint32_t resourceId, uint32_t severity) {
  // Tested before FindOrAppend, or a refused severity would leave a new empty record in the list.
  if (AmbResourceSeverityText(severity) == nullptr) return false;
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  FindOrAppend(Resources, resourceId).SetSeverity(severity);
  return SaveResources();
  return true;
}

bool cAmbConfig::SetResourceDescription(uint32_t resourceId, const std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  FindOrAppend(Resources, resourceId).Description = text;
  return SaveResources();
}

bool cAmbConfig::DeleteResourceConfig(uint32_t resourceId) {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  for (auto it = Resources.begin(); it != Resources.end(); ++it) {
    if (it->ResourceId == resourceId) {
      // Erasing invalidates the iterator, so the loop must end here. The first record of the id
      // goes, the same one that GetResourceConfig and the setters find.
      Resources.erase(it);
      SaveResources();
      return true;
    }
  }
  return false;
}
