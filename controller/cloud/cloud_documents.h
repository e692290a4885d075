// What every cloud request and document shares: topics cut into levels,
// numbers read from a level, and the text of a published JSON document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/SaHpi.h"
#include "controller/config/config_json.h"

class cAmbCloudDeviceInformation;
class cAmbMQTTDispatcher;

// Cuts `topic` at every "/" into `levels` (emptied first): a leading "/" is
// skipped, a trailing one adds no empty last level, an empty piece between
// two "/" is kept. "a//b/" gives a, "", b; "/x/y" gives x, y; "" nothing.
void SplitTopicLevels(std::vector<std::string>& levels, const std::string& topic);

// The number a topic level begins with, as strtol reads it (leading blanks,
// an optional sign, decimal digits up to the first other character: "7x" is
// 7), handed on as its unsigned 32-bit counterpart (-1 is 0xFFFFFFFF).
// False for a level that does not begin with a number or a number outside
// the signed 32-bit range.
bool TopicLevelNumber(const std::string& level, uint32_t* number);

// `document` as the cloud receives it: four blanks of indentation a level
// (`indent`; -1: compact, on one line), one member a line, members in
// ascending byte order of their keys; a floating value that is whole ends in
// ".0" (25.0), any other has at most 15 significant digits. Bytes of a text
// that are not UTF-8 are written as U+FFFD.
std::string CloudDocumentText(const AmbJson& document, int indent = 4);

// The payload of a request as JSON; discarded (neither object nor array nor
// value) when it is not JSON.
AmbJson ParsedPayload(const std::string& payload);

// The levels of `topic`, logged as "<caller>: size=%d" and one line each
// (as printable text).
std::vector<std::string> LoggedTopicLevels(const char* caller, const std::string& topic);

// The resource id of a request whose last levels are `keyword`, R and
// `word` (sensor/R/list), with at least one level in front of `keyword`.
bool ResourceRequestAddress(const std::vector<std::string>& levels, const char* keyword, const char* word,
                            uint32_t* resource);

// Publishes `document` on the device's topic `path` (QoS 0): 0, -1002
// without a cloud connection ("cAmbHpiGlobal::<publisher>: no MQTT
// dispatcher!"), -1004 when it was not sent ("cAmbHpiGlobal::<publisher>:
// failed to publish <failure>").
SaErrorT PublishCloudDocument(cAmbMQTTDispatcher* dispatcher, const char* publisher, const char* failure,
                              const std::string& path, const AmbJson& document);

// The unit texts of a sensor or a control: `base` and `modifier` unit codes,
// `use` (1: divided by the modifier, 2: multiplied by it), the percentage
// flag, and the power of ten of the base unit (3, 6, -3, -6 add a prefix;
// kilopascals are named by the pressure itself). A code outside the unit
// table is written "?" and "Unit <code>".
struct CloudUnitTexts {
  std::string Short;
  std::string Long;
};
CloudUnitTexts CloudUnits(uint32_t base, uint32_t modifier, uint32_t use, bool percentage, int exponent);

// The general information of the device (identity, inventory and network
// settings of eth0, read with session 0), member after member in the
// documented order; a member whose call fails is left out. The document's
// form has every member, "DNS6", the product area's part number and arrays
// for the lists. The device shadow's form (`shadow`) takes the part number
// from the board area, writes lists and routes as objects numbered from 1
// (null when empty) and has the DNS and IPv6 members only on Azure (`azure`).
struct CloudMember {
  std::string Key;
  AmbJson Value;
};
std::vector<CloudMember> GeneralInformationMembers(cAmbCloudDeviceInformation& services, const std::string& thingName,
                                                   bool shadow, bool azure);
