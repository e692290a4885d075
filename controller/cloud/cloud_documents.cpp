/*
 * Holds the text side of the cloud connection: topics are cut into levels and numbers read from
 * them, payloads are parsed, and documents are written as JSON and published.
 * ResourceRequestAddress checks a request's levels and leaves its number to TopicLevelNumber;
 * PublishCloudDocument has CloudDocumentText round and write a document before it is sent.
 * CloudUnits and GeneralInformationMembers supply content, the first from unit codes, the second
 * by querying the device call by call. The functions keep no state between calls.
 */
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
#include "controller/cloud/cloud_service_links.h"
#include "controller/cloud/mqtt_dispatcher.h"

void SplitTopicLevels(std::vector<std::string>& levels, const std::string& topic) {
  // Only one leading "/" is dropped: "//a" is split as "/a".
  levels = SplitText(!topic.empty() && topic[0] == '/' ? topic.substr(1) : topic, '/');
}

// `*number` is written only on success, so a caller's value survives a false answer.
bool TopicLevelNumber(const std::string& level, uint32_t* number) {
  size_t at = 0;
  while (at < level.size() && isspace(static_cast<unsigned char>(level[at]))) ++at;
  bool negative = false;
  if (at < level.size() && (level[at] == '+' || level[at] == '-')) negative = level[at++] == '-';
  // Catches an empty level, blanks alone, a lone sign and text such as "abc".
  if (at == level.size() || !isdigit(static_cast<unsigned char>(level[at]))) return false;
  // Digits beyond the signed 32-bit range end the reading at once, so the
  // sum never grows past it.
  int64_t value = 0;
  for (; at < level.size() && isdigit(static_cast<unsigned char>(level[at])); ++at) {
    value = value * 10 + (level[at] - '0');
    // The negative side reaches one further: "-2147483648" passes, while "2147483648" and
    // "-2147483649" fail.
    if (value > int64_t{INT32_MAX} + (negative ? 1 : 0)) return false;
  }
  *number = static_cast<uint32_t>(static_cast<int32_t>(negative ? -value : value));
  return true;
}

namespace {

// Floating values cut to 15 significant digits: the library then writes the
// shortest text of the cut value, which has no more digits.
void RoundFloats(AmbJson& value) {
  // Integers are not touched, so large ones keep all their digits.
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // NaN and the infinities have no digits to cut and stay as they are.
    if (!std::isfinite(d)) return;
    char text[32];
    // 0.1 + 0.2 is stored as 0.30000000000000004; it prints here as "0.3" and is read back as the
    // double nearest 0.3. The longest such text, with sign, point and a three-digit exponent, has
    // 22 characters and fits the buffer.
    snprintf(text, sizeof text, "%.15g", d);
    value = strtod(text, nullptr);
  } else if (value.is_structured()) {
    for (AmbJson& member : value) RoundFloats(member);
  }
}

}  // namespace

std::string CloudDocumentText(const AmbJson& document, int indent) {
  // The rounding works in place, so it is done on a copy and the caller's document keeps its full
  // precision.
  AmbJson rounded = document;
  RoundFloats(rounded);
  // Without `replace` the library throws on a text that is not valid UTF-8.
  return rounded.dump(indent, ' ', false, AmbJson::error_handler_t::replace);
}

// The last argument turns exceptions off, so bad input from outside does not throw; the caller has
// to test the result for being discarded.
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
  // Counting from the end lets any number of levels stand in front. With four levels the keyword
  // is at 1, the number at 2 and the word at 3. The length test also keeps n - 3 from wrapping
  // below zero.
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
  // Both texts must be known, or both are replaced. CloudUnits still puts prefixes on the
  // replacement, so "?" can become "k?".
  if (abbreviation == nullptr || name == nullptr) return {"?", eal_string_format("Unit %u", static_cast<unsigned>(code))};
  return {abbreviation, name};
}

constexpr uint32_t kKiloPascals = 14;

// Powers of ten of a base unit, with their prefixes, and how a pressure in
// kilopascals is named at that power instead.
const struct {
  // The power applies to the base unit as it stands: 1000 kPa are 1 MPa, a thousandth of a kPa is
  // 1 Pa and a millionth is 1 mPa.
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

// The steps run in this order so that a prefix belongs to the base unit alone; the modifier is
// appended afterwards without one.
CloudUnitTexts CloudUnits(uint32_t base, uint32_t modifier, uint32_t use, bool percentage, int exponent) {
  CloudUnitTexts units = UnitOf(base);
  for (const auto& power : kPowers) {
    // The exponents in the table are distinct, so at most one entry applies. An exponent not
    // listed, such as 0 or 2, leaves the unit unprefixed.
    if (power.exponent != exponent) continue;
    if (base == kKiloPascals && power.pressure != nullptr) {
      units = {power.pressure, dgettext(kTextDomain, power.pressureName)};
    } else {
      // "V" and "Volts" at exponent 3 become "kV" and "KiloVolts", the word "Kilo" being
      // translated if the text domain has it.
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

// ---------------------------------------------------------------------------
// General information
// ---------------------------------------------------------------------------
namespace {

constexpr SaHpiUint32T kInterface = 2;  // the kernel index of eth0

std::string TextBytes(const SaHpiTextBufferT& text) { return HpiTextBufferString(text); }

// A comma-separated list: an item ends at each ",", a trailing comma adds no
// empty item.
std::vector<AmbJson> CommaList(const std::string& text) {
  std::vector<AmbJson> list;
  if (text.empty()) return list;
  for (const std::string& item : SplitText(text, ',')) list.push_back(item);
  if (text.back() == ',') list.pop_back();
  return list;
}

// The dotted netmask of a prefix length 1 to 32.
std::string Netmask(int prefix) {
  // A prefix of 24 gives 0xFFFFFFFF >> 24 = 0xFF, inverted 0xFFFFFF00, hence 255.255.255.0. 32 is
  // handled apart because shifting a 32-bit value by 32 is undefined.
  const uint32_t mask = prefix >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix);
  return eal_string_format("%u.%u.%u.%u", mask >> 24, (mask >> 16) & 0xFF, (mask >> 8) & 0xFF, mask & 0xFF);
}

}  // namespace

// The members come back as a vector because a JSON object would sort them by key and lose their
// order.
std::vector<CloudMember> GeneralInformationMembers(cAmbCloudDeviceInformation& services, const std::string& thingName, bool shadow,
                                                   bool azure) {
  std::vector<CloudMember> d;
  const auto add = [&](const char* key, AmbJson value) { d.push_back({key, std::move(value)}); };
  // `text` must stay a reference: callers fill the buffer in the same argument list, and it is
  // read only in here, after that call has finished.
  const auto addText = [&](const char* key, SaErrorT err, const SaHpiTextBufferT& text, bool skipEmpty = false) {
    if (err != SA_OK) return;
    std::string value = TextBytes(text);
    if (!skipEmpty || !value.empty()) add(key, std::move(value));
  };
  // The shadow numbers list items from 1 and has null for none.
  const auto list = [&](const std::vector<AmbJson>& items) {
    if (!shadow) return AmbJson(items);
    if (items.empty()) return AmbJson();
    AmbJson object = AmbJson::object();
    // Two items give the keys "1" and "2". Keys sort as text, so "10" is written before "2".
    for (size_t i = 0; i < items.size(); ++i) object[std::to_string(i + 1)] = items[i];
    return object;
  };
  const bool network = !shadow || azure;  // the DNS and IPv6 members
  SaHpiTextBufferT text{};
  addText("MACAddress", services.ambHpiMACAddressGet(0, kInterface, &text), text);
  {
    SaHpiUint8T autoNegotiation = 0, duplex = 0;
    SaHpiInt16T speed = 0;
    if (services.ambHpiInterfaceModeAndSpeedGet(0, kInterface, &autoNegotiation, &duplex, &speed) == SA_OK) {
      add("InterfaceSpeed", static_cast<int32_t>(speed));
    }
  }
  if (services.ambHpiIPv4AddressGet(0, kInterface, &(text = {})) == SA_OK) {
    const std::string address = TextBytes(text);
    const size_t slash = address.find('/');
    add("IPAddress", address.substr(0, slash));
    // An address ending in "/24" is split into the bare address and 255.255.255.0. Without a "/"
    // the whole text is the address, the prefix stays 0 and no netmask is added.
    const int prefix = slash == std::string::npos ? 0 : atoi(address.c_str() + slash + 1);
    if (prefix >= 1 && prefix <= 32) add("Netmask", Netmask(prefix));
  }
  addText("Gateway", services.ambHpiIPv4GatewayGet(0, kInterface, &(text = {})), text, true);
  {
    SaHpiUint8T dhcp = 0;
    if (services.ambHpiIPv4DHCPGet(0, kInterface, &dhcp) == SA_OK) add("UseDHCP", dhcp != 0);
  }
  if (network) {
    if (services.ambHpiIPv4DNSServersGet(0, &(text = {})) == SA_OK) add("DNS", list(CommaList(TextBytes(text))));
    std::vector<AmbJson> addresses, routes;
    // Entries are read from index 1 until the first call that fails; the upper bound ends the loop
    // even if no call ever does.
    for (SaHpiUint32T index = 1; index < 0x10000; ++index) {
      if (services.ambHpiIPv6AddressPrefixGet(0, kInterface, index, &(text = {})) != SA_OK) break;
      addresses.push_back(TextBytes(text));
    }
    // Added even when nothing was read: an empty array in the document, null in the shadow.
    add("IPv6Addresses", list(addresses));
    for (SaHpiUint32T index = 1; index < 0x10000; ++index) {
      SaHpiTextBufferT destination{}, gateway{};
      if (services.ambHpiIPv6RoutesGet(0, kInterface, index, &destination, &gateway) != SA_OK) break;
      // Each inner pair begins with a string, so the library builds an object and not an array of
      // arrays.
      routes.push_back({{"Prefix", TextBytes(destination)}, {"Router", TextBytes(gateway)}});
    }
    if (shadow) eal_log(EAL_ZONE_ERROR, "AddJsonDelta: %d items\n", static_cast<int>(routes.size()));
    // Routes, unlike the addresses above, are null when empty in both forms.
    add("IPv6Routes", routes.empty() ? AmbJson() : list(routes));
    SaHpiUint8T autoConfiguration = 0, dhcp = 0;
    if (services.ambHpiIPv6AutoDHCPGet(0, kInterface, &autoConfiguration, &dhcp) == SA_OK) {
      // DHCP takes precedence when both flags are set.
      add("IPv6AddressSource", dhcp != 0 ? "DHCP" : autoConfiguration != 0 ? "Auto" : "Static");
    }
    if (services.ambHpiIPv6DNSServersGet(0, &(text = {})) == SA_OK) {
      add(shadow ? "DNSv6" : "DNS6", list(CommaList(TextBytes(text))));
    }
    SaHpiUint8T preference = 0;
    if (services.ambHpiDNSPreferenceGet(0, &preference) == SA_OK) add("DNSPreference", preference != 0 ? "IPv6" : "IPv4");
  }
  addText("Name", services.ambHpiGetDeviceName(0, &(text = {})), text);
  add("ThingName", thingName);
  addText("ModelNumber", services.ambHpiGetDeviceModel(0, &(text = {})), text);
  const SaHpiIdrAreaTypeT partArea = shadow ? SAHPI_IDR_AREATYPE_BOARD_INFO : SAHPI_IDR_AREATYPE_PRODUCT_INFO;
  addText("PartNumber", services.GetInventoryField(0, partArea, SAHPI_IDR_FIELDTYPE_PART_NUMBER, &(text = {})), text);
  addText("Manufacturer", services.ambHpiGetManufacturer(0, &(text = {})), text);
  addText("SerialNumber", services.ambHpiGetSerialNumber(0, &(text = {})), text);
  if (services.GetInventoryField(0, SAHPI_IDR_AREATYPE_BOARD_INFO, SAHPI_IDR_FIELDTYPE_MFG_DATETIME, &(text = {})) ==
      SA_OK) {
    const std::string date = TextBytes(text);
    // Keeps the part before the first blank; without a blank `find` gives npos and the whole text
    // stays.
    add("ManufacturingDate", date.substr(0, date.find(' ')));
  }
  addText("Location", services.ambHpiLocationGet(0, &(text = {})), text, true);
  addText("AssetTag", services.ambHpiAssetTagGet(0, &(text = {})), text, true);
  if (services.ambHpiGetFirmwareVersion(0, &(text = {})) == SA_OK) {
    const std::string version = TextBytes(text);
    // Only the first line of the version text is reported.
    add("FirmwareVersion", version.substr(0, version.find('\n')));
  }
  return d;
}
