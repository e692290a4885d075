// Modbus JSON descriptions: the document, the resource, sensor types,
// expressions and value fields, the sensor-group check and the inventory.
#include "controller/modbus/json/modbus_json_parser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include <boost/format.hpp>

#include "common/eal_log.h"
#include "common/entity_path.h"
#include "controller/modbus/json/modbus_json_items.h"

namespace ambjson {

// A member whose JSON value is null counts as present: the result then points at that null value
// and is not a null pointer. The pointer refers into `object`, so it must not outlive the
// document.
const json* Member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Throws on a non-string name, so code that is already handling an exception has to test the type
// itself, as the handler in ParseList does.
std::string NameOf(const json& item) {
  const json* name = Member(item, "Name");
  return name == nullptr ? std::string() : name->get<std::string>();
}

std::string Written(const json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// The exceptions raised here end up in the handlers of ParseList, which drop one item, or of
// ParseDocument, which end the parse.
void Fail(const std::string& message) { throw std::runtime_error(message); }

int32_t Enumerated(const json& object, const char* key, const cAmbModbusJsonNameTable& table, int32_t defaultValue,
                   const char* error) {
  const json* value = Member(object, key);
  if (value == nullptr) return defaultValue;
  int32_t out = 0;
  // A value that is present but fails the table is an error and does not fall back to the default,
  // so a misspelt name cannot pass as an omitted one.
  if (!AmbJsonLookup(*value, table, &out)) Fail(error);
  return out;
}

int32_t RequiredEnumerated(const json& object, const char* key, const cAmbModbusJsonNameTable& table,
                           const char* error) {
  const json* value = Member(object, key);
  int32_t out = 0;
  // The null test has to come first, because the look-up dereferences `value`.
  if (value == nullptr || !AmbJsonLookup(*value, table, &out)) Fail(error);
  return out;
}

namespace {

// Register ids span four tables of 65536 registers.
constexpr int64_t kLastRegisterId = 0x3FFFF;
constexpr const char* kOutOfRange = "Modbus register value out of range";

// The library stores integers as either signed or unsigned, so both kinds are tested; a float such
// as 5.0 is neither and gives false.
bool IsNonNegativeInteger(const json& value) {
  return value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0);
}

}  // namespace

// Two spellings lead to the same id. The plain integer is taken whole, while the object form joins
// a table value in the upper bits with a 16-bit address: a table value of 0x20000 and address 16
// give 0x20010. Both are held to the same upper bound.
int32_t RegisterId(const json& value, const char* typeError, const char* kindError) {
  if (IsNonNegativeInteger(value)) {
    // Compared in the type the value is stored in: an unsigned number above INT64_MAX read as
    // signed would turn negative and slip under the limit.
    if (value.is_number_unsigned() ? value.get<uint64_t>() > kLastRegisterId : value.get<int64_t>() > kLastRegisterId) {
      Fail(kOutOfRange);
    }
    return static_cast<int32_t>(value.get<int64_t>());
  }
  if (!value.is_object()) Fail(kindError);
  // An object without "Type" means table value 0, so its id equals the bare address.
  const int32_t table = Enumerated(value, "Type", AmbJsonRegisterTable(), 0, typeError);
  const json& address = value.at("Value");
  if (!address.is_number()) (void)address.get<int32_t>();  // the library's type error
  const double a = address.get<double>();
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
  // Once this holds, the conversion below is defined and merely cuts a fraction: 12.9 becomes 12.
  if (!(a >= 0 && a <= 0xFFFF)) Fail(kOutOfRange);
  // The cast through uint32_t matters for a negative table value. Sign-extended, -1 would stay -1
  // after the OR and pass the upper check; as 0xFFFFFFFF it is refused.
  const int64_t id = static_cast<int64_t>(static_cast<uint32_t>(table)) | static_cast<int64_t>(a);
  if (id > kLastRegisterId) Fail(kOutOfRange);
  return static_cast<int32_t>(id);
}

// The three branches bring unsigned, floating and other values to one int64_t, and the final
// comparison applies the real limits. Callers that pass kLow32 and kHigh32 then cast to 32 bits,
// so -1 and 4294967295 give them the same bit pattern.
int64_t IntegerIn(const json& value, int64_t low, int64_t high, const char* error) {
  int64_t n = 0;
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    // Values above INT64_MAX would become negative in the cast and could then fall inside the
    // range.
    if (u > static_cast<uint64_t>(INT64_MAX)) Fail(error);
    n = static_cast<int64_t>(u);
  } else if (value.is_number_float()) {
    // Compared before the conversion, which is undefined beyond the range.
    const double d = value.get<double>();
    // The bounds are widened by one because the fraction is cut afterwards: with a high of
    // 4294967295, 4294967295.9 is accepted and becomes 4294967295, and with a low of 0, -0.5
    // becomes 0. NaN fails the test.
    if (!(d > static_cast<double>(low) - 1.0 && d < static_cast<double>(high) + 1.0)) Fail(error);
    n = static_cast<int64_t>(d);
  } else {
    n = value.get<int64_t>();  // the library's type error for what is no number
  }
  if (n < low || n > high) Fail(error);
  return n;
}

int64_t IntegerMember(const json& object, const char* key, int64_t defaultValue, int64_t low, int64_t high,
                      const char* error) {
  const json* value = Member(object, key);
  return value == nullptr ? defaultValue : IntegerIn(*value, low, high, error);
}

SaHpiEntityPathT EntityPathOf(const json& item) {
  SaHpiEntityPathT path{};
  // The root goes in first because HPI paths run from the entity itself out to the root; the
  // elements are then put in front of it one by one. Without "EntityPath" the path is the root
  // alone.
  path.Entry[0].EntityType = SAHPI_ENT_ROOT;
  const json* elements = Member(item, "EntityPath");
  if (elements == nullptr) return path;
  for (const json& element : *elements) {
    const int32_t type = RequiredEnumerated(element, "Type", AmbJsonEntityTypeTable(),
                                            "entity type not defined or defined incorrectly");
    const int64_t instance = IntegerIn(element.at("Instance"), kLow32, kHigh32, "Instance value out of range");
    PrependEntityPathElement(&path, static_cast<SaHpiEntityTypeT>(type),
                             static_cast<SaHpiEntityLocationT>(static_cast<uint32_t>(instance)));
  }
  return path;
}

uint64_t FloatToUnsigned(double value) {
  // The negated test sends NaN, negative values and fractions below 1 to 0 in one step.
  if (!(value >= 1.0)) return 0;
  // The constant is 2^64, the first double that no longer fits. UINT64_MAX itself has no exact
  // double, so comparing with it would only hide this rounding.
  if (value >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(value);
}

}  // namespace ambjson

using namespace ambjson;

namespace {

// Saturating conversion: NaN gives 0 and values outside the range give the nearest limit, because
// a plain cast of them is undefined. The lower test is strict since -2^63 is exactly representable
// and fits, while +2^63 does not.
int64_t FloatToSigned(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775808.0) return INT64_MAX;
  if (value < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(value);
}

// A reading that is unsupported or of another type than float or unsigned is taken from its signed
// integer field.
double ReadingToDouble(const cAmbHpiSensorReadingT& r) {
  if (r.IsSupported() && r.Type == SAHPI_SENSOR_READING_TYPE_FLOAT64) return r.Value.SensorFloat64;
  if (r.IsSupported() && r.Type == SAHPI_SENSOR_READING_TYPE_UINT64) return static_cast<double>(r.Value.SensorUint64);
  return static_cast<double>(r.Value.SensorInt64);
}

bool IsFloat(const cAmbHpiSensorReadingT& r) { return r.IsSupported() && r.Type == SAHPI_SENSOR_READING_TYPE_FLOAT64; }

// Low 32 bits of a value as the integer form of a value field reads it.
uint32_t ReadingToUnsigned32(const cAmbHpiSensorReadingT& r) {
  // Floats saturate at 64 bits before the low half is kept, so -1.0 gives 0 and 4294967297.0 gives
  // 1. An integer reading keeps its bits, so -1 gives 0xFFFFFFFF.
  if (IsFloat(r)) return static_cast<uint32_t>(FloatToUnsigned(r.Value.SensorFloat64));
  return static_cast<uint32_t>(r.Value.SensorUint64);
}

// Keys accepted at the top level of a description. A key missing from this list still parses but
// draws a warning, so extend it together with the code that reads a new key.
const char* const kResourceKeys[] = {"ResourceName", "ResourceFirmwareVersion", "ResourceEntityType",
                                     "ResourceSeverity", "ResourceProbe", "Comment", "SensorTypes", "Sensors",
                                     "Controls", "VersionHistory", "Inventory"};

template <size_t N>
bool Known(const char* const (&keys)[N], const std::string& key) {
  for (const char* k : keys) {
    if (key == k) return true;
  }
  return false;
}

// Unknown keys produce warnings and do not affect the result. The name is read leniently here,
// with "" for a missing or non-string one, and InitializeResource raises the error for it later.
void CheckResourceKeys(const json& document, AmbJsonMessages& warnings) {
  const json* nameValue = Member(document, "ResourceName");
  const std::string name = nameValue != nullptr && nameValue->is_string() ? nameValue->get<std::string>() : "";
  for (auto it = document.begin(); it != document.end(); ++it) {
    if (!Known(kResourceKeys, it.key())) {
      warnings.push_back("Resource \"" + name + "\": unknown (possibly wrong) key: \"" + it.key() + "\"");
    }
  }
  if (const json* version = Member(document, "ResourceFirmwareVersion")) {
    for (auto it = version->begin(); it != version->end(); ++it) {
      if (it.key() != "Major" && it.key() != "Minor") {
        warnings.push_back("Resource \"" + name + "\": unknown (possibly wrong) key: \"ResourceFirmwareVersion." +
                           it.key() + "\"");
      }
    }
  }
}

// The error list is unnamed because this check finds only warnings; the parameter is there to fit
// the call in ParseList. It can still reject an item by throwing, for example when "Name" is no
// string.
bool CheckSensorTypeKeys(const json& type, AmbJsonMessages&, AmbJsonMessages& warnings) {
  const std::string name = NameOf(type);
  for (auto it = type.begin(); it != type.end(); ++it) {
    if (it.key() != "Name" && it.key() != "Id" && it.key() != "States") {
      warnings.push_back("Sensor Type \"" + name + "\": unknown (possibly wrong) key: \"" + it.key() + "\"");
    }
  }
  if (const json* states = Member(type, "States")) {
    int n = 0;
    for (const json& state : *states) {
      for (auto it = state.begin(); it != state.end(); ++it) {
        if (it.key() != "Name" && it.key() != "Severity") {
          warnings.push_back("Sensor \"" + name + "\": unknown (possibly wrong) key: \"States[" + std::to_string(n) +
                             "]." + it.key() + "\"");
        }
      }
      ++n;
    }
  }
  return true;
}

cAmbModbusJsonSensorType BuildSensorType(const json& type) {
  cAmbModbusJsonSensorType t;
  t.Name = type.at("Name").get<std::string>();
  // Both readings of 32 bits are accepted and stored as signed, so an Id of 4294967295 is kept as
  // -1.
  t.Id = static_cast<int32_t>(
      static_cast<uint32_t>(IntegerIn(type.at("Id"), kLow32, kHigh32, "sensor type Id out of range")));
  if (const json* states = Member(type, "States")) {
    for (const json& state : *states) {
      cAmbModbusJsonSensorType::State s;
      s.Name = state.value("Name", std::string());
      // Kept in a named string because Enumerated takes a bare pointer, which has to stay valid
      // during the call.
      const std::string error = "State \"" + s.Name + "\": Severity defined incorrectly";
      s.Severity = Enumerated(state, "Severity", AmbJsonSeverityTable(), 3, error.c_str());
      t.States.push_back(std::move(s));
    }
  }
  return t;
}

// Conversions of a format text, for the width and precision check and for
// the form in which each expression's value is passed.
constexpr unsigned kMaxFormatField = 255;
constexpr const char* kConversionLetters = "bpxoaefgdiuscXAEFGSC";

// Returns the position after the digits and stores their value if `number` is not null. With no
// digits the position is unchanged and the value is 0.
size_t SkipDigits(const std::string& text, size_t pos, unsigned* number) {
  unsigned n = 0;
  for (; pos < text.size() && isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
    // Stops growing once past 100000 so that a long digit run cannot wrap round to a small number:
    // 4294967297 ends as 429496, which is still over the width limit, instead of 1.
    n = n > 100000 ? n : n * 10 + static_cast<unsigned>(text[pos] - '0');
  }
  if (number != nullptr) *number = n;
  return pos;
}

// Reads the conversion whose '%' is at `pos`: its letter (0 when there is
// none) and whether a width or precision exceeds the limit.
char ReadConversion(const std::string& text, size_t pos, bool* tooLarge) {
  size_t p = pos + 1;
  // The bar opens boost's "%|...|" form, whose contents follow the same layout.
  if (p < text.size() && text[p] == '|') ++p;
  // A positional argument ("%2$d", "%1%") is no width.
  const size_t digitsEnd = SkipDigits(text, p, nullptr);
  if (digitsEnd > p && digitsEnd < text.size() && (text[digitsEnd] == '$' || text[digitsEnd] == '%')) {
    // "%1%" names no conversion letter, so it yields 0, which FeedFormat treats like 'd'.
    if (text[digitsEnd] == '%') return 0;
    p = digitsEnd + 1;
  }
  while (p < text.size() && strchr("-+ #0'_=", text[p]) != nullptr) ++p;
  unsigned width = 0, precision = 0;
  // For "%08.3f" the '0' has already gone as a flag, so the width is 8, the precision 3 and the
  // letter 'f'.
  p = SkipDigits(text, p, &width);
  if (p < text.size() && text[p] == '.') p = SkipDigits(text, p + 1, &precision);
  // The flag is set here but not cleared, so the caller has to start it at false.
  if (width > kMaxFormatField || precision > kMaxFormatField) *tooLarge = true;
  while (p < text.size() && strchr("hlLqjzt", text[p]) != nullptr) ++p;
  return p < text.size() && strchr(kConversionLetters, text[p]) != nullptr ? text[p] : 0;
}

// Position of the next '%' that starts a conversion, from `pos` on.
size_t NextConversion(const std::string& text, size_t pos) {
  while ((pos = text.find('%', pos)) != std::string::npos) {
    // "%%" prints a percent sign and takes no argument; both characters are skipped so that the
    // second is not mistaken for the start of a conversion.
    if (pos + 1 < text.size() && text[pos + 1] == '%') {
      pos += 2;
      continue;
    }
    return pos;
  }
  return std::string::npos;
}

// Runs before the text reaches boost::format, because a width such as 999999999 would make the
// formatter pad its output to that many characters.
void CheckFormatFields(const std::string& text) {
  for (size_t pos = NextConversion(text, 0); pos != std::string::npos; pos = NextConversion(text, pos + 1)) {
    bool tooLarge = false;
    ReadConversion(text, pos, &tooLarge);
    if (tooLarge) Fail("format width or precision too large");
  }
}

// boost::format prints by the type of the argument it is given, not by the letter alone: an
// integer handed to "%c" would print as digits. The value is therefore converted to the type the
// letter implies. An integer reading of 4294967295 prints as -1 under 'd' and as 4294967295 under
// 'u'.
void FeedFormat(boost::format& format, char letter, const cAmbHpiSensorReadingT& value) {
  switch (letter) {
    case 'c':
    case 'C':
      // Floats go through FloatToSigned first, because casting NaN or a huge value straight to an
      // integer is undefined.
      format % static_cast<char>(IsFloat(value) ? FloatToSigned(value.Value.SensorFloat64) : value.Value.SensorInt64);
      return;
    case 'e': case 'f': case 'g': case 'E': case 'F': case 'G':
      format % ReadingToDouble(value);
      return;
    case 'd':
    case 'i':
    case 0:
      format % static_cast<int32_t>(IsFloat(value) ? FloatToSigned(value.Value.SensorFloat64) : value.Value.SensorInt64);
      return;
    default:
      format % ReadingToUnsigned32(value);
  }
}

const char* const kInventorySections[] = {"BoardInformation", "ProductInformation"};

// `Sections` is a bit mask of the sections a key may appear in: 1 for the board, 2 for the
// product, 0xFF for both.
struct InventoryKey {
  const char* Key;
  unsigned Sections;
};
const InventoryKey kInventoryKeys[] = {{"ManufacturingDateTime", 1}, {"Manufacturer", 0xFF}, {"BoardName", 1},
                                       {"ProductName", 2},           {"ProductVersion", 2}, {"PartNumber", 0xFF},
                                       {"SerialNumber", 0xFF}};

// Tells two cases apart: a key unknown to the table is a warning, but a known key in the wrong
// section is an error. "BoardName" has mask 1, so under "ProductInformation" (bit 2) the AND is 0
// and the check fails.
bool CheckInventorySectionKeys(const json& section, const std::string& name, unsigned bit, AmbJsonMessages& errors,
                               AmbJsonMessages& warnings) {
  bool ok = true;
  for (auto it = section.begin(); it != section.end(); ++it) {
    const InventoryKey* known = nullptr;
    for (const InventoryKey& k : kInventoryKeys) {
      if (it.key() == k.Key) known = &k;
    }
    if (known == nullptr) {
      warnings.push_back("Unknown(possibly wrong) key in the inventory \"" + name + "\" section: \"" + it.key() + "\"");
    } else if ((known->Sections & bit) == 0) {
      errors.push_back("Inventory: key \"" + it.key() + "\" invalid for section \"" + name + "\"");
      ok = false;
    }
  }
  return ok;
}

bool CheckInventoryKeys(const json& inventory, AmbJsonMessages& errors, AmbJsonMessages& warnings) {
  bool ok = true;
  for (auto it = inventory.begin(); it != inventory.end(); ++it) {
    if (it.key() == kInventorySections[0]) {
      // The call stands before `&& ok` so that a failure found earlier does not short-circuit it
      // and hide this section's messages. The bits passed here must match the masks in
      // kInventoryKeys.
      ok = CheckInventorySectionKeys(it.value(), it.key(), 1, errors, warnings) && ok;
    } else if (it.key() == kInventorySections[1]) {
      ok = CheckInventorySectionKeys(it.value(), it.key(), 2, errors, warnings) && ok;
    } else {
      warnings.push_back("Unknown (possibly wrong) key in the inventory section: \"" + it.key() + "\"");
    }
  }
  return ok;
}

// The registers a sensor reads in one update.
void SensorRegisters(const cAmbModbusJsonSensor& s, std::vector<int32_t>* ids) {
  // An expression sensor has no register of its own; its ids are those its expression refers to.
  if (s.Register == -1) {
    *ids = s.Expression.Registers();
  } else if (s.Kind == 3) {
    // For this kind EndBit holds the last register id, inclusive: 100 to 103 gives four ids. The
    // 64-bit counter is needed because EndBit is unsigned and may exceed INT32_MAX.
    for (int64_t id = s.Register; id <= static_cast<int64_t>(s.EndBit); ++id) ids->push_back(static_cast<int32_t>(id));
  } else if (s.Kind == 4 || s.Kind == 5) {
    *ids = {s.Register, s.Register + 1};
  } else {
    *ids = {s.Register};
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Expressions and value fields

cAmbHpiSensorReadingT cAmbModbusJsonParser::EvaluateExpression(const std::string& text) {
  // The text passes through build, resolve and evaluate, and a failing stage throws its own
  // message. The expression is a local object, so the text is built afresh on each call.
  cAmbModbusJsonExpression expression(text);
  {
    cHpdlExpressionBuilder builder(&expression, text, false);
    int errorCount = 0, warningCount = 0;
    std::string buildErrors, buildWarnings;
    if (!builder.Build(&errorCount, &warningCount, &buildErrors, &buildWarnings)) {
      Fail("Incorrect expression \"" + text + "\": " + buildErrors);
    }
  }
  eal_log(EAL_ZONE_VERBOSE, "Build complete\n");
  std::string unresolved;
  if (!expression.Resolve(unresolved)) {
    Fail("In expression \"" + text + "\": cannot resolve symbols: " + unresolved);
  }
  eal_log(EAL_ZONE_VERBOSE, "Resolve complete\n");
  cAmbHpiSensorReadingT value;
  // Passing the parser itself makes it the register source, so this step may read the device.
  if (!expression.Evaluate(value, *this)) Fail("Cannot evaluate expression \"" + text + "\"");
  eal_log(EAL_ZONE_INFO, "Evaluate complete, result=%lf, %lld, %llu\n", ReadingToDouble(value),
          static_cast<long long>(value.Value.SensorInt64), static_cast<unsigned long long>(value.Value.SensorUint64));
  return value;
}

bool cAmbModbusJsonParser::CheckCondition(const json& item) {
  const json* condition = Member(item, "Condition");
  const std::string text = condition == nullptr ? std::string() : condition->get<std::string>();
  if (text.empty()) return true;
  const cAmbHpiSensorReadingT value = EvaluateExpression(text);
  // A floating result is cut to an integer first, so it has to be at least 1 to hold: 0.5 and -2.0
  // count as false. For integer readings a non-zero value is enough, and -1 holds.
  if (IsFloat(value)) return FloatToUnsigned(value.Value.SensorFloat64) != 0;
  return value.Value.SensorUint64 != 0;
}

void ParseField(cAmbModbusJsonParser& parser, double& dest, const json& object, const char* key) {
  const json& value = object.at(key);
  if (!value.is_string()) {
    // A value that is neither string nor number, such as true or null, throws the library's type
    // error here.
    dest = value.get<double>();
    return;
  }
  const cAmbHpiSensorReadingT r = parser.EvaluateExpression(value.get<std::string>());
  dest = ReadingToDouble(r);
  eal_log(EAL_ZONE_INFO, "ParseField: result=%lld, dest=%d\n", static_cast<long long>(r.Value.SensorInt64),
          static_cast<int>(FloatToSigned(dest)));
}

void ParseField(cAmbModbusJsonParser& parser, double& dest, const json& object, const char* key, double defaultValue) {
  // The default covers an absent key only. A key that is present with the value null goes on to
  // the conversion below and throws.
  if (Member(object, key) == nullptr) {
    dest = defaultValue;
    return;
  }
  const json& value = object.at(key);
  if (!value.is_string()) {
    dest = value.get<double>();
    return;
  }
  dest = ReadingToDouble(parser.EvaluateExpression(value.get<std::string>()));
}

void ParseField(cAmbModbusJsonParser& parser, uint32_t& dest, const json& object, const char* key) {
  const json& value = object.at(key);
  if (!value.is_string()) {
    // A JSON number is range-checked, while an expression result below is reduced to its low 32
    // bits without an error.
    dest = static_cast<uint32_t>(IntegerIn(value, kLow32, kHigh32, (std::string(key) + " value out of range").c_str()));
    return;
  }
  const cAmbHpiSensorReadingT r = parser.EvaluateExpression(value.get<std::string>());
  dest = ReadingToUnsigned32(r);
  eal_log(EAL_ZONE_INFO, "ParseField: result=%lld, dest=%d\n", static_cast<long long>(r.Value.SensorInt64),
          static_cast<int>(dest));
}

// ---------------------------------------------------------------------------
// The document

bool cAmbModbusJsonParser::ParseFile(const std::string& fileName, AmbJsonMessages& errors, AmbJsonMessages& warnings) {
  std::ifstream in(fileName);
  if (!in.is_open()) {
    errors.push_back("Cannot open file " + fileName);
    return false;
  }
  return ParseStream(fileName, in, errors, warnings);
}

// The text is parsed into a local document first, so malformed JSON returns before the file name
// or the model is touched.
bool cAmbModbusJsonParser::ParseStream(const std::string& fileName, std::istream& in, AmbJsonMessages& errors,
                                       AmbJsonMessages& warnings) {
  json document;
  try {
    document = json::parse(in);
  } catch (const std::exception& e) {
    errors.push_back(e.what());
    return false;
  }
  // Set before ParseDocument because BuildInventory copies it into the inventory.
  m_FileName = fileName;
  return ParseDocument(document, errors, warnings);
}

// Leaves m_FileName alone: ParseStream has already stored the new name by the time this runs, and
// clearing it would lose the inventory's file id.
void cAmbModbusJsonParser::ResetModel() {
  m_Resource = cAmbModbusJsonResource();
  m_SensorTypes.clear();
  m_Sensors.clear();
  m_Controls.clear();
  m_Inventory = cAmbModbusJsonInventory();
}

// Takes the items of one array through check, condition and build, and appends them in document
// order. A failure in one item is recorded and the loop goes on, so a single parse reports the
// problems of several items. An absent list counts as success.
template <typename Record, typename Check, typename Build>
bool cAmbModbusJsonParser::ParseList(const json& document, const char* key, const char* prefix,
                                     std::vector<Record>& list, Check check, Build build, AmbJsonMessages& errors,
                                     AmbJsonMessages& warnings) {
  const json* items = Member(document, key);
  if (items == nullptr) return true;
  bool result = true;
  for (const json& item : *items) {
    try {
      if (!check(item, errors, warnings)) {
        result = false;
        continue;
      }
      // A false condition drops the item without a message or a failure. As the key check comes
      // first, mistakes in the keys of such an item are still reported.
      if (!CheckCondition(item)) continue;
      list.push_back(build(item));
    } catch (const std::exception& e) {
      const json* name = Member(item, "Name");
      // The name's type is tested before it is read: a second exception thrown inside this handler
      // would leave the loop and lose the remaining items.
      if (item.is_object() && (name == nullptr || name->is_string())) {
        errors.push_back(std::string(prefix) + " \"" + (name ? name->get<std::string>() : "") + "\": " + e.what());
      } else {
        errors.push_back(e.what());
      }
      result = false;
    }
  }
  return result;
}

void cAmbModbusJsonParser::InitializeResource(const json& document) {
  m_Resource.Name = document.at("ResourceName").get<std::string>();
  m_Resource.FirmwareMajor = m_Resource.FirmwareMinor = 0;
  if (const json* version = Member(document, "ResourceFirmwareVersion")) {
    uint32_t v = 0;
    // Tested beforehand because the integer ParseField throws on a missing key, whereas either
    // part of the version may be left out and stays 0. Both parts may be expressions read from the
    // device.
    if (Member(*version, "Major") != nullptr) {
      ParseField(*this, v, *version, "Major");
      m_Resource.FirmwareMajor = static_cast<int32_t>(v);
    }
    if (Member(*version, "Minor") != nullptr) {
      ParseField(*this, v, *version, "Minor");
      m_Resource.FirmwareMinor = static_cast<int32_t>(v);
    }
  }
  const std::string prefix = "Resource \"" + m_Resource.Name + "\": ";
  m_Resource.EntityType = Enumerated(document, "ResourceEntityType", AmbJsonEntityTypeTable(), 2,
                                     (prefix + "Entity type defined incorrectly").c_str());
  m_Resource.Severity =
      Enumerated(document, "ResourceSeverity", AmbJsonSeverityTable(), 3, (prefix + "Severity defined incorrectly").c_str());
  m_Resource.ProbeRegister = 0;
  if (const json* probe = Member(document, "ResourceProbe")) {
    // -1 has to be caught before RegisterId, which refuses negative numbers. The comparison as a
    // double also accepts -1.0.
    if (probe->is_number() && probe->get<double>() == -1.0) {
      m_Resource.ProbeRegister = -1;
    } else {
      m_Resource.ProbeRegister =
          RegisterId(*probe, "Modbus register type defined incorrectly", "Modbus register value has invalid type");
    }
  }
  eal_log(EAL_ZONE_INFO, "cAmbModbusJsonResource::Initialize: major=%d, minor=%d, probe_reg=%d (%x)\n",
          m_Resource.FirmwareMajor, m_Resource.FirmwareMinor, m_Resource.ProbeRegister,
          static_cast<unsigned>(m_Resource.ProbeRegister));
}

// The first match wins when two types share a name. `*id` is left unchanged when there is none.
bool cAmbModbusJsonParser::FindSensorType(const std::string& name, int32_t* id) const {
  for (const cAmbModbusJsonSensorType& t : m_SensorTypes) {
    if (t.Name == name) {
      *id = t.Id;
      return true;
    }
  }
  return false;
}

bool cAmbModbusJsonParser::CheckGroupBlocks(AmbJsonMessages& errors) {
  // Group -> register ids; the sensors of one group are read in one request.
  std::map<int32_t, std::vector<int32_t>> groups;
  for (const cAmbModbusJsonSensor& s : m_Sensors) {
    // Group 0 means the sensor belongs to no group and is not limited here.
    if (s.Group == 0) continue;
    std::vector<int32_t> ids;
    SensorRegisters(s, &ids);
    auto& all = groups[s.Group];
    all.insert(all.end(), ids.begin(), ids.end());
  }
  bool ok = true;
  for (const auto& [group, ids] : groups) {
    if (ids.empty()) continue;
    std::set<int32_t> tables;
    // The start values are the opposite ends of the address range, so the first id replaces both.
    int32_t low = 0xFFFF, high = 0;
    for (int32_t id : ids) {
      // An id carries its table in the bits above 16 and the address in the low 16: 0x20010 is
      // table 2, address 0x10.
      tables.insert(id >> 16);
      low = std::min(low, id & 0xFFFF);
      high = std::max(high, id & 0xFFFF);
    }
    const int32_t table = *tables.begin();
    // The limits are Modbus's per-request maximum for bits (2000) and for registers (125). If the
    // ids lie in several tables the choice is irrelevant, since the group fails anyway.
    const int32_t limit = table >= 2 ? 2000 : 125;
    // What counts is the span, not the number of ids, because one request covers the gap as well:
    // addresses 10 and 134 span 125 and fit, while 10 and 135 span 126 and fail in a 125-wide
    // table.
    if (tables.size() > 1 || high - low + 1 > limit) {
      errors.push_back("Sensor group " + std::to_string(group) + ": register block too large or in two tables");
      ok = false;
    }
  }
  return ok;
}

// Fills `text` from a plain string or from an object with "Format" and "Expressions". For
// "v%d.%02x" with expressions giving 3 and 26, the first is paired with 'd' and the second with
// 'x', and the result is "v3.1a". An absent key leaves `text` as it was.
void cAmbModbusJsonParser::ReadTextField(const json& section, const char* key, std::string& text) {
  const json* value = Member(section, key);
  if (value == nullptr) return;
  if (value->is_string()) {
    text = value->get<std::string>();
    return;
  }
  const std::string formatText = value->at("Format").get<std::string>();
  CheckFormatFields(formatText);
  boost::format format(formatText);
  // Makes a mismatch between conversions and expressions throw: a surplus value fails when it is
  // fed, a missing one when the text is produced.
  format.exceptions(boost::io::all_error_bits);
  size_t pos = 0;
  bool noMore = false;
  if (const json* expressions = Member(*value, "Expressions")) {
    for (const json& element : *expressions) {
      const cAmbHpiSensorReadingT v = EvaluateExpression(element.get<std::string>());
      char letter = 0;
      if (!noMore) {
        const size_t at = NextConversion(formatText, pos);
        if (at == std::string::npos) {
          noMore = true;
        } else {
          bool ignored = false;
          letter = ReadConversion(formatText, at, &ignored);
          pos = at + 1;
        }
      }
      // Expressions beyond the last conversion are still fed, so that boost::format raises its
      // too-many-arguments error instead of the surplus being ignored.
      FeedFormat(format, noMore ? 'd' : letter, v);
    }
  }
  text = format.str();
}

void cAmbModbusJsonParser::BuildInventory(const json& inventory) {
  m_Inventory = cAmbModbusJsonInventory();
  m_Inventory.FileName = m_FileName;
  cAmbModbusJsonInventory& i = m_Inventory;
  if (const json* board = Member(inventory, "BoardInformation")) {
    ReadTextField(*board, "ManufacturingDateTime", i.BoardManufacturingDateTime);
    ReadTextField(*board, "Manufacturer", i.BoardManufacturer);
    ReadTextField(*board, "BoardName", i.BoardName);
    ReadTextField(*board, "PartNumber", i.BoardPartNumber);
    ReadTextField(*board, "SerialNumber", i.BoardSerialNumber);
  }
  if (const json* product = Member(inventory, "ProductInformation")) {
    ReadTextField(*product, "Manufacturer", i.ProductManufacturer);
    ReadTextField(*product, "ProductName", i.ProductName);
    ReadTextField(*product, "ProductVersion", i.ProductVersion);
    ReadTextField(*product, "PartNumber", i.ProductPartNumber);
    ReadTextField(*product, "SerialNumber", i.ProductSerialNumber);
  }
}

// The order matters: FindSensorType searches the list filled by the first ParseList, so sensor
// types come before sensors, and the group check needs the finished sensor list. Item errors do
// not stop later sections, but an exception outside the lists, such as a bad resource or inventory
// text, ends the parse. After a failure the model holds what was built so far.
bool cAmbModbusJsonParser::ParseDocument(const json& document, AmbJsonMessages& errors, AmbJsonMessages& warnings) {
  ResetModel();
  bool result = true;
  try {
    CheckResourceKeys(document, warnings);
    InitializeResource(document);
    // ParseList stands to the left of `&& result` here and below, so an earlier failure does not
    // keep later lists from being parsed and reported.
    result = ParseList(document, "SensorTypes", "Sensor type", m_SensorTypes, CheckSensorTypeKeys, BuildSensorType,
                       errors, warnings) && result;
    result = ParseList(document, "Sensors", "Sensor", m_Sensors, CheckSensorKeys,
                       [this](const json& item) { return BuildSensor(item, *this); }, errors, warnings) && result;
    result = CheckGroupBlocks(errors) && result;
    result = ParseList(document, "Controls", "Control", m_Controls, CheckControlKeys,
                       [this](const json& item) { return BuildControl(item, *this); }, errors, warnings) && result;
    if (const json* inventory = Member(document, "Inventory")) {
      // The texts are built only if the keys pass, so after a key error the inventory stays empty
      // and its expressions are not evaluated.
      if (!CheckInventoryKeys(*inventory, errors, warnings)) {
        result = false;
      } else {
        BuildInventory(*inventory);
      }
    }
  } catch (const std::exception& e) {
    errors.push_back(e.what());
    return false;
  }
  return result;
}
