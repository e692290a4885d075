/*
 * Turns requests on one device output into calls on its EffecterSource and the answers back into
 * JSON. A GET builds the common body and adds the numeric or the discrete part, whichever the
 * source says fits the output. A PATCH either switches to automatic mode or hands the matching
 * part of the body to that part's own Patch, then answers with a fresh read. Both parts reach the
 * source through the owning Effecter and do not check it, so a source must be set before they run.
 */
#include "redfish/effecter.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace {

const char* ModeName(int mode) { return mode != 0 ? "Manual" : "Automatic"; }

// The name of state `value`, or its number when the list has no name for it.
Json StateJson(const std::vector<std::string>& states, long long value) {
  // The sign test comes first because the cast would turn -1 into a huge index. With states
  // {"Off", "On"}, 1 gives "On", while 2 and -1 give the texts "2" and "-1".
  if (value >= 0 && static_cast<unsigned long long>(value) < states.size()) return states[static_cast<size_t>(value)];
  return std::to_string(value);
}

// The state number of an output without state names: the whole text is a
// decimal number of the controller's 32-bit state.
bool ParseStateNumber(const std::string& text, long long& value) {
  int32_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  // from_chars stops at the first character it cannot use, so "12a" fails the stop test,
  // "2147483648" fails as out of range, and a leading space or plus sign is refused.
  if (text.empty() || error != std::errc() || stop != end) return false;
  value = number;
  return true;
}

}  // namespace

Effecter::Effecter(std::weak_ptr<RedfishEntity> chassis) : chassis_(std::move(chassis)) { Name = "Effecter"; }

std::string Effecter::GetOdataId() const {
  const std::shared_ptr<RedfishEntity> chassis = chassis_.lock();
  return chassis ? chassis->GetOdataId() + "/Oem/Quenda/Effecters/" + Id : std::string();
}

// A source that cannot tell whether the output takes a number shows neither
// value part.
Json Effecter::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  if (source_) {
    int numeric = 0;
    const bool known = source_->IsNumeric(numeric);
    if (known) body["EffecterType"] = numeric == 1 ? "Numeric" : "Discrete";
    int mode = 0;
    if (source_->GetMode(mode)) body["Mode"] = ModeName(mode);
    if (source_->GetDefaultMode(mode)) body["DefaultMode"] = ModeName(mode);
    if (known && numeric == 1)
      body["Numeric"] = numeric_.Get(context);
    else if (known)
      body["Discrete"] = discrete_.Get(context);
  }
  body["Status"] = status_.Get(context);
  return body;
}

// A setting the effecter's source refuses is the client's error: 400 with
// the message that names the property.
Json Effecter::Patch(const HttpContextPtr& context, const Json& body) {
  if (!body.is_object()) throw Http::BadRequest();
  if (!source_) throw Http::InternalGenericError();
  int numeric = 0;
  // A failure is not raised yet: automatic mode does not depend on the output's kind, so it can be
  // set even when the kind is unknown.
  const bool known = source_->IsNumeric(numeric);
  if (const Json* mode = body.find("Mode")) {
    const std::string& text = PatchText(*mode, "Mode");
    if (text == "Automatic") {
      // Setting a value implies manual mode, so a value part beside "Automatic" contradicts it and
      // is refused before the source is called.
      if (body.has_field("Numeric") || body.has_field("Discrete")) throw Http::BadRequest();
      if (!source_->SetAutomaticMode()) throw Http::PropertyNotWritable("Mode");
      return Get(context);
    }
    if (text != "Manual") throw Http::BadRequest();
  }
  // Reached with "Mode" absent or "Manual". "Manual" makes no call of its own; the value set below
  // brings manual mode with it.
  if (!known) throw Http::InternalGenericError();
  if (numeric == 1)
    numeric_.Patch(context, PatchObject(body.at("Numeric"), "Numeric"));
  else
    discrete_.Patch(context, PatchObject(body.at("Discrete"), "Discrete"));
  return Get(context);
}

Json Effecter::Numeric::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  EffecterSource& source = *effecter_.source_;
  double value = 0;
  // The double argument selects the floating-point overloads. One variable serves several getters
  // because a getter writes it only when it answers true.
  if (source.GetValueAs(value)) body["Value"] = value;
  if (source.GetDefaultValueAs(value)) body["DefaultValue"] = value;
  if (source.GetValueRangeMin(value)) body["ValueRangeMin"] = value;
  if (source.GetValueRangeMax(value)) body["ValueRangeMax"] = value;
  std::string text;
  if (source.GetValueUnits(text)) body["ValueUnits"] = text;
  if (source.GetValueType(text)) body["ValueType"] = text;
  if (source.GetAccuracy(value)) body["Accuracy"] = value;
  return body;
}

Json Effecter::Numeric::Patch(const HttpContextPtr&, const Json& body) {
  const double value = PatchNumber(body.at("Value"), "Numeric/Value");
  if (!effecter_.source_->SetValueAs(value)) throw Http::BadRequest();
  return Json();
}

Json Effecter::Discrete::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  EffecterSource& source = *effecter_.source_;
  std::vector<std::string> states;
  // An unreadable list counts as empty here, so states appear as numbers and "States" is left out.
  if (!source.GetStates(states)) states.clear();
  long long value = 0;
  if (source.GetValueAs(value)) body["State"] = StateJson(states, value);
  if (source.GetDefaultValueAs(value)) body["DefaultState"] = StateJson(states, value);
  if (!states.empty()) body["States"] = StringsToJsonArray(states);
  return body;
}

Json Effecter::Discrete::Patch(const HttpContextPtr&, const Json& body) {
  const std::string& name = PatchText(body.at("State"), "Discrete/State");
  EffecterSource& source = *effecter_.source_;
  std::vector<std::string> states;
  // Here an unreadable list is an error, while a list read as empty means the output goes by
  // number.
  if (!source.GetStates(states)) throw Http::InternalGenericError();
  long long value = 0;
  if (states.empty()) {
    if (!ParseStateNumber(name, value)) throw Http::BadRequest();
  } else {
    const auto it = std::find(states.begin(), states.end(), name);
    if (it == states.end()) throw Http::BadRequest();
    // The position is the state value: with {"Off", "On", "Auto"}, "On" sets 1. The match is
    // exact, and of two equal names the first wins.
    value = it - states.begin();
  }
  if (!source.SetValueAs(value)) throw Http::PropertyNotWritable("Discrete/State");
  return Json();
}
