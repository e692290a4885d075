#include "controller/cloud/cloud_documents.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include <libintl.h>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "common/hpi_text.h"
#include "controller/cloud/mqtt_dispatcher.h"

void SplitTopicLevels(std::vector<std::string>& levels, const std::string& topic) {
  levels = SplitText(!topic.empty() && topic[0] == '/' ? topic.substr(1) : topic, '/');
}

bool TopicLevelNumber(const std::string& level, uint32_t* number) {
  size_t at = 0;
  while (at < level.size() && isspace(static_cast<unsigned char>(level[at]))) ++at;
  bool negative = false;
  if (at < level.size() && (level[at] == '+' || level[at] == '-')) negative = level[at++] == '-';
  if (at == level.size() || !isdigit(static_cast<unsigned char>(level[at]))) return false;
  // Digits beyond the signed 32-bit range end the reading at once, so the
  // sum never grows past it.
  int64_t value = 0;
  for (; at < level.size() && isdigit(static_cast<unsigned char>(level[at])); ++at) {
    value = value * 10 + (level[at] - '0');
    if (value > int64_t{INT32_MAX} + (negative ? 1 : 0)) return false;
  }
  *number = static_cast<uint32_t>(static_cast<int32_t>(negative ? -value : value));
  return true;
}

namespace {

// Floating values cut to 15 significant digits: the library then writes the
// shortest text of the cut value, which has no more digits.
void RoundFloats(AmbJson& value) {
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!std::isfinite(d)) return;
    char text[32];
    snprintf(text, sizeof text, "%.15g", d);
    value = strtod(text, nullptr);
  } else if (value.is_structured()) {
    for (AmbJson& member : value) RoundFloats(member);
  }
}

}  // namespace

std::string CloudDocumentText(const AmbJson& document, int indent) {
  AmbJson rounded = document;
  RoundFloats(rounded);
  return rounded.dump(indent, ' ', false, AmbJson::error_handler_t::replace);
}

AmbJson ParsedPayload(const std::string& payload) { return AmbJson::parse(payload, nullptr, false); }

std::vector<std::string> LoggedTopicLevels(const char* caller, const std::string& topic) {
  std::vector<std::string> levels;
  SplitTopicLevels(levels, topic);
  eal_log(EAL_ZONE_INFO, "%s: size=%d\n", caller, static_cast<int>(levels.size()));
  for (const std::string& level : levels) eal_log(EAL_ZONE_INFO, "%s\n", eal_printable(level).c_str());
  return levels;
}

bool ResourceRequestAddress(const std::vector<std::string>& levels, const char* keyword, const char* word,
                            uint32_t* resource) {
  const size_t n = levels.size();
  if (n < 4 || levels[n - 3] != keyword || levels[n - 1] != word) return false;
  return TopicLevelNumber(levels[n - 2], resource);
}

SaErrorT PublishCloudDocument(cAmbMQTTDispatcher* dispatcher, const char* publisher, const char* failure,
                              const std::string& path, const AmbJson& document) {
  if (dispatcher == nullptr) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::%s: no MQTT dispatcher!\n", publisher);
    return SA_ERR_HPI_UNSUPPORTED_API;
  }
  if (!dispatcher->PublishAsync(dispatcher->DeviceTopic(path), CloudDocumentText(document), 0)) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::%s: failed to publish %s\n", publisher, failure);
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  return SA_OK;
}

namespace {

constexpr const char* kTextDomain = "ambrel_controller";

CloudUnitTexts UnitOf(uint32_t code) {
  const char* abbreviation = HpiSensorUnitAbbreviation(static_cast<SaHpiSensorUnitsT>(code));
  const char* name = HpiSensorUnitName(static_cast<SaHpiSensorUnitsT>(code));
  if (abbreviation == nullptr || name == nullptr) return {"?", eal_string_format("Unit %u", static_cast<unsigned>(code))};
  return {abbreviation, name};
}

constexpr uint32_t kKiloPascals = 14;

// Powers of ten of a base unit, with their prefixes, and how a pressure in
// kilopascals is named at that power instead.
const struct {
  int exponent;
  const char* prefix;
  const char* prefixWord;
  const char* pressure;      // null: the prefixed kilopascals
  const char* pressureName;
} kPowers[] = {
    {3, "k", "Kilo", "MPa", "Mega-Pascals"},
    {6, "M", "Mega", nullptr, nullptr},
    {-3, "m", "Milli", "Pa", "Pascals"},
    {-6, "u", "Micro", "mPa", "Milli-Pascals"},
};

}  // namespace

CloudUnitTexts CloudUnits(uint32_t base, uint32_t modifier, uint32_t use, bool percentage, int exponent) {
  CloudUnitTexts units = UnitOf(base);
  for (const auto& power : kPowers) {
    if (power.exponent != exponent) continue;
    if (base == kKiloPascals && power.pressure != nullptr) {
      units = {power.pressure, dgettext(kTextDomain, power.pressureName)};
    } else {
      units = {power.prefix + units.Short, dgettext(kTextDomain, power.prefixWord) + units.Long};
    }
  }
  if (use == 1 || use == 2) {
    const char* op = use == 1 ? "/" : "*";
    const CloudUnitTexts by = UnitOf(modifier);
    units.Short += op + by.Short;
    units.Long += op + by.Long;
  } else if (base == 0 && percentage) {
    units = {"%", dgettext(kTextDomain, "Percent")};
  }
  return units;
}
