/*
 * Turns PID loops into controller rule texts and back. A POST body fills a source through
 * InitializeFromJson, BuildExpression writes the settings as one text, and
 * UpdatePeriodicExpression stores it; each later change of a setting goes through Store and
 * repeats the last two steps. At start, RestorePidEffecters walks the stored rules and
 * InitializeFromExpression parses the loops among them. Writer and parser share one fixed format,
 * so a change to one needs the same change in the other. AttachVirtualEffecters has to run before
 * RestorePidEffecters, which fills the collection it creates.
 */
#include "redfish/backend/ambc_pid_effecter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string_view>

#include "client/amb_client.h"
#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "common/reading_value.h"
#include "redfish/backend/hpi_backend.h"
#include "redfish/chassis.h"
#include "redfish/redfish_service.h"
#include "redfish/virtual_effecter_collection.h"

namespace {

// The controller evaluates a loop's rule every 3 seconds.
constexpr SaHpiUint32T kLoopPeriod = 3;

// Fixed notation with six decimals and no exponent. A setting is rounded on its way into the text,
// so 0.1234567 is stored as 0.123457 and comes back as that after a restore.
std::string Decimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

// A whole text as an unsigned decimal number (a chassis' or an
// instrument's Id).
template <class T>
bool ParseId(std::string_view text, T& value) {
  // from_chars stops at the first character that does not fit and reports overflow as an error.
  // Comparing its end with the text's end rejects "12a", which would otherwise pass as 12.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The numbers of a resource below a numbered chassis: the chassis' Id and
// the resource's own; 400 "Bad request" when either is not a number.
template <class R, class N>
void NumbersOf(const std::shared_ptr<RedfishEntity>& parent, const RedfishEntity& entity, R& resource, N& number) {
  // The parent is tested first because its Id is read next. For sensor 12 below chassis 3 the
  // results are resource 3 and number 12.
  if (!parent || !ParseId(parent->GetId(), resource) || !ParseId(entity.GetId(), number)) throw Http::BadRequest();
}

bool NumberOf(const SaHpiSensorReadingT& reading, double& value) {
  return reading.IsSupported && ReadingToDouble(reading, value);
}

// The text `text` read from its front.
class FrontReader {
 public:
  // Only a view is kept, so the text given here must outlive the reader.
  explicit FrontReader(std::string_view text) : rest_(text) {}

  // Takes nothing when the text does not match, which lets the parser probe for an optional part
  // such as "MAX(" and carry on at the same place.
  bool Consume(std::string_view expected) {
    if (!rest_.starts_with(expected)) return false;
    rest_.remove_prefix(expected.size());
    return true;
  }
  template <class T>
  bool Read(T& value) {
    // Reads the longest number at the front and leaves what follows: "3,7)=" gives 3 and leaves
    // ",7)=". Leading blanks are not skipped, so callers have to consume them as part of the
    // expected text.
    const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
    if (error != std::errc()) return false;
    rest_.remove_prefix(static_cast<size_t>(end - rest_.data()));
    return true;
  }
  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

}  // namespace

bool AmbcPidEffecterSource::GetValueAs(long long& value) {
  // Cuts toward zero: 2.9 becomes 2 and -2.9 becomes -2.
  value = static_cast<long long>(std::trunc(setValue_));
  return true;
}

bool AmbcPidEffecterSource::GetValueAs(double& value) {
  value = setValue_;
  return true;
}

// The member is assigned first because the new text is built from the members.
bool AmbcPidEffecterSource::Store(double& member, double value) {
  member = value;
  return UpdatePeriodicExpression();
}

// Each setter sends the whole loop again, so changing three gains one by one means three stores on
// the controller.
bool AmbcPidEffecterSource::SetValueAs(long long value) { return Store(setValue_, static_cast<double>(value)); }
bool AmbcPidEffecterSource::SetValueAs(double value) { return Store(setValue_, value); }
bool AmbcPidEffecterSource::SetKp(double value) { return Store(kp_, value); }
bool AmbcPidEffecterSource::SetKi(double value) { return Store(ki_, value); }
bool AmbcPidEffecterSource::SetKd(double value) { return Store(kd_, value); }

bool AmbcPidEffecterSource::GetKp(double& value) {
  value = kp_;
  return true;
}

bool AmbcPidEffecterSource::GetKi(double& value) {
  value = ki_;
  return true;
}

bool AmbcPidEffecterSource::GetKd(double& value) {
  value = kd_;
  return true;
}

// Computes the error here from a fresh sensor reading instead of asking for the loop's _Error
// variable. The result is reading minus set value: 23 measured with 25 wanted gives -2.
bool AmbcPidEffecterSource::GetError(double& value) {
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  if (backend_.Checked(saHpiSensorReadingGet(backend_.SessionId(), sensorResource_, sensorNumber_, &reading, &state)) !=
          SA_OK ||
      !NumberOf(reading, value))
    return false;
  value -= setValue_;
  return true;
}

// Asks the controller to evaluate the variable that the loop's rule assigns, so the result is the
// output after clamping. A rule that is not stored, or a result that is no number, depends on the
// controller's answer and NumberOf for its outcome.
bool AmbcPidEffecterSource::GetLowLevel(double& value) {
  const SaHpiTextBufferT expression = HpiTextBufferOf("$PID_" + name_ + "_LowLevel");
  SaHpiSensorReadingT reading{};
  SaHpiTextBufferT text{};
  SaHpiUint8T isText = 0;
  return backend_.Checked(ambHpiExpressionEvaluate(backend_.SessionId(), &expression, &reading, &text, &isText)) ==
             SA_OK &&
         NumberOf(reading, value);
}

// Goes through the double overload and cuts toward zero; on failure the caller's value stays
// untouched.
bool AmbcPidEffecterSource::GetLowLevel(long long& value) {
  double number = 0;
  if (!GetLowLevel(number)) return false;
  value = static_cast<long long>(std::trunc(number));
  return true;
}

// Chains the assignments so that one PID result reaches the variable and every output. For loop
// Fan with output 7 and sensor 12 of chassis 3, limits 0 and 100, set value 25 and gains 1 the
// text is: CONTROL(3,7)=$PID_Fan_LowLevel=MAX(0.000000,MIN(100.000000,PID(25.000000,
// SENSOR(3,12),$PID_Fan_Error,$PID_Fan_Int,$PID_Fan_Deriv,1.000000,1.000000,1.000000))).
std::string AmbcPidEffecterSource::BuildExpression() const {
  std::string text;
  for (const auto& [resource, control] : related_)
    text += "CONTROL(" + std::to_string(resource) + "," + std::to_string(control) + ")=";
  const std::string prefix = "$PID_" + name_;
  text += prefix + "_LowLevel=";
  // The upper limit is applied inside the lower one. With limits 0 and 100, a PID result of 130 is
  // cut to 100 and one of -5 is raised to 0. Each wrapper opened here needs its own closing
  // bracket below.
  if (lowerPresent_) text += "MAX(" + Decimal(lower_) + ",";
  if (upperPresent_) text += "MIN(" + Decimal(upper_) + ",";
  text += "PID(" + Decimal(setValue_) + ", SENSOR(" + std::to_string(sensorResource_) + "," +
          std::to_string(sensorNumber_) + ")," + prefix + "_Error," + prefix + "_Int," + prefix + "_Deriv," +
          Decimal(kp_) + "," + Decimal(ki_) + "," + Decimal(kd_) + ")";
  if (upperPresent_) text += ")";
  if (lowerPresent_) text += ")";
  return text;
}

// A text that does not fit a text buffer is not sent cut: a cut loop could
// still parse and would then drive the outputs with other settings.
bool AmbcPidEffecterSource::UpdatePeriodicExpression() {
  const std::string text = BuildExpression();
  eal_log(EAL_ZONE_INFO, "Periodic expression: \"%s\"\n", text.c_str());
  // A text of exactly the maximum length still fits and is sent. The length grows with each output
  // and with the loop's name, which appears four times.
  if (text.size() > SAHPI_MAX_TEXT_BUFFER_LENGTH) {
    eal_log(EAL_ZONE_INFO, "UpdatePeriodicExpression: error=%d\n", static_cast<int>(SA_ERR_HPI_INVALID_PARAMS));
    return false;
  }
  const SaHpiTextBufferT name = HpiTextBufferOf(name_);
  const SaHpiTextBufferT expression = HpiTextBufferOf(text);
  const SaErrorT rv =
      backend_.Checked(ambHpiPeriodicExpressionCreate(backend_.SessionId(), &name, &expression, kLoopPeriod));
  eal_log(EAL_ZONE_INFO, "UpdatePeriodicExpression: error=%d\n", static_cast<int>(rv));
  if (rv != SA_OK) return false;
  stored_ = true;
  return true;
}

// The rule is found by the loop's name alone, so name_ must still be the one under which the loop
// was stored.
bool AmbcPidEffecterSource::Delete() {
  const SaHpiTextBufferT name = HpiTextBufferOf(name_);
  const SaErrorT rv = backend_.Checked(ambHpiEventFilterRemove(backend_.SessionId(), &name));
  eal_log(EAL_ZONE_INFO, "DeletePeriodicExpression: error=%d\n", static_cast<int>(rv));
  if (rv != SA_OK) return false;
  stored_ = false;
  return true;
}

// Expects a new source, since the outputs are appended to related_ without clearing it. The name
// is taken as it is; the factory checks its form beforehand. Nothing is stored on the controller
// here, so a throw leaves no rule behind.
void AmbcPidEffecterSource::InitializeFromJson(const RedfishService& service, VirtualEffecter& effecter,
                                               const Json& body) {
  const Json& numeric = body.at("Numeric");
  // Members missing from the body keep the value they already have, unlike the ones fetched with
  // at(), which are required.
  const std::pair<const char*, double*> optional[] = {
      {"Accuracy", &Accuracy}, {"Precision", &Precision}, {"ValueRangeMin", &ValueRangeMin},
      {"ValueRangeMax", &ValueRangeMax}};
  for (const auto& [key, member] : optional)
    if (const Json* value = numeric.find(key)) *member = value->as_double();
  ValueType = numeric.at("ValueType").as_string();
  ValueUnits = numeric.at("ValueUnits").as_string();
  DefaultValue = numeric.at("Value").as_double();
  // Set before PidExtension is looked at, so a body that gives only Kp still gets 1 for Ki and Kd.
  kp_ = ki_ = kd_ = 1.0;
  name_ = body.at("Name").as_string();
  if (const Json* pid = body.find("PidExtension")) {
    const std::pair<const char*, double*> gains[] = {{"Kp", &kp_}, {"Ki", &ki_}, {"Kd", &kd_}};
    for (const auto& [key, member] : gains)
      if (const Json* value = pid->find(key)) *member = value->as_double();
  }
  setValue_ = DefaultValue;
  SetReportingSensor(service, effecter, body.at("ReportingSensor").as_string());
  AddRelatedEffecters(service, effecter, body.at("RelatedEffecters"));
  stored_ = false;
  // Has to come after AddRelatedEffecters, because the limits are collected from the outputs
  // listed in related_.
  ComputeLimits();
}

void AmbcPidEffecterSource::SetReportingSensor(const RedfishService& service, VirtualEffecter& effecter,
                                               const std::string& uri) {
  // The cast yields an empty pointer both for an unknown URI and for an object of another kind, so
  // one test covers the two.
  const auto sensor = std::dynamic_pointer_cast<Sensor>(service.FindObject(uri));
  if (!sensor) throw Http::BadRequest();
  NumbersOf(sensor->GetParent(), *sensor, sensorResource_, sensorNumber_);
  effecter.SetReportingSensor(sensor);
}

// A loop without an output would be stored but never read back.
void AmbcPidEffecterSource::AddRelatedEffecters(const RedfishService& service, VirtualEffecter& effecter,
                                                const Json& uris) {
  if (uris.elements().empty()) throw Http::BadRequest();
  for (const Json& uri : uris.elements()) {
    const auto output = std::dynamic_pointer_cast<Effecter>(service.FindObject(uri.as_string()));
    if (!output) throw Http::BadRequest();
    SaHpiResourceIdT resource = 0;
    SaHpiCtrlNumT control = 0;
    // Throws before this output is recorded, so related_ holds only outputs with a numeric address
    // that can be written as CONTROL(resource,control).
    NumbersOf(output->GetParent(), *output, resource, control);
    related_.emplace_back(resource, control);
    effecter.AddRelatedEffecter(output);
  }
}

// The clamps are the largest Min and the largest Max of the analog outputs.
void AmbcPidEffecterSource::ComputeLimits() {
  // With outputs ranging 0 to 100 and 20 to 80, the lower limit becomes 20 and the upper one 100.
  lowerPresent_ = upperPresent_ = false;
  for (const auto& [resource, control] : related_) {
    SaHpiRdrT rdr{};
    // Outputs whose record cannot be read or that are not analog give no limits. When that leaves
    // none, both flags stay false and the expression carries no MAX or MIN.
    if (backend_.Checked(saHpiRdrGetByInstrumentId(backend_.SessionId(), resource, SAHPI_CTRL_RDR, control, &rdr)) !=
            SA_OK ||
        rdr.RdrTypeUnion.CtrlRec.Type != SAHPI_CTRL_TYPE_ANALOG)
      continue;
    const SaHpiCtrlRecAnalogT& analog = rdr.RdrTypeUnion.CtrlRec.TypeUnion.Analog;
    // The flag test lets the first analog output replace whatever lower_ held; without it a first
    // Min below that value would be ignored.
    if (!lowerPresent_ || analog.Min > lower_) lower_ = analog.Min;
    if (!upperPresent_ || analog.Max > upper_) upper_ = analog.Max;
    lowerPresent_ = upperPresent_ = true;
  }
}

// Reads the text strictly from front to back in the order BuildExpression writes it. A false
// return can leave source and effecter partly filled, so the caller has to drop them, as
// CreatePidEffecterFromExpression does.
bool AmbcPidEffecterSource::InitializeFromExpression(const RedfishService& service, VirtualEffecter& effecter,
                                                     const std::string& text) {
  static const char* const kLog = "AmbcPidEffecterSource::InitializeFromExpression: ";
  eal_log(EAL_ZONE_INFO, "%sexpr=\"%s\"\n", kLog, text.c_str());
  FrontReader reader(text);
  related_.clear();
  // At least one output assignment is required. After each one comes either another CONTROL or the
  // loop's variable, which starts with a dollar sign, so looking for a "C" is enough to decide.
  do {
    SaHpiResourceIdT resource = 0;
    SaHpiCtrlNumT control = 0;
    if (!reader.Consume("CONTROL(") || !reader.Read(resource) || !reader.Consume(",") || !reader.Read(control) ||
        !reader.Consume(")="))
      return false;
    const std::string uri =
        "/redfish/v1/Chassis/" + std::to_string(resource) + "/Oem/Quenda/Effecters/" + std::to_string(control);
    const std::shared_ptr<RedfishObject> object = service.FindObject(uri);
    eal_log(EAL_ZONE_VERBOSE, "%seffecter_str=\"%s\", effecter_obj=%p\n", kLog, uri.c_str(),
            static_cast<void*>(object.get()));
    // An output that is not found is left out and the parse goes on; the loop fails only when none
    // is found. A later store builds its text from related_, and so names only the outputs found
    // here.
    if (const auto output = std::dynamic_pointer_cast<Effecter>(object)) {
      related_.emplace_back(resource, control);
      effecter.AddRelatedEffecter(output);
      eal_log(EAL_ZONE_INFO, "%sEFFECTER(%d,%d)\n", kLog, static_cast<int>(resource), static_cast<int>(control));
    }
  } while (reader.Rest().starts_with("C"));
  if (related_.empty()) return false;

  const std::string_view rest = reader.Rest();
  // In "$PID_Fan_LowLevel=" the two marks are found at 0 and 8, so the prefix is "$PID_Fan" and
  // the name, behind the five characters of "$PID_", is "Fan".
  const size_t start = rest.find("$PID_");
  const size_t end = rest.find("_LowLevel=");
  if (start == std::string_view::npos || end == std::string_view::npos || end < start) return false;
  const std::string prefix(rest.substr(start, end - start));
  name_ = prefix.substr(5);
  eal_log(EAL_ZONE_VERBOSE, "%sPrefix=%s\n", kLog, prefix.c_str());
  eal_log(EAL_ZONE_INFO, "%sName=%s\n", kLog, name_.c_str());
  // The marks were searched anywhere in the rest; consuming them from the front makes sure that
  // the variable follows the last CONTROL directly.
  if (!reader.Consume(prefix + "_LowLevel=")) return false;
  // The clamps are optional, and the flags record which were there. They decide how many closing
  // brackets are expected below and whether the next store writes the clamps again.
  lowerPresent_ = reader.Consume("MAX(");
  if (lowerPresent_ && (!reader.Read(lower_) || !reader.Consume(","))) return false;
  upperPresent_ = reader.Consume("MIN(");
  if (upperPresent_ && (!reader.Read(upper_) || !reader.Consume(","))) return false;
  // Kept in locals until the sensor object has been found, so the members change only for a sensor
  // that exists.
  SaHpiResourceIdT sensorResource = 0;
  SaHpiSensorNumT sensorNumber = 0;
  // Every literal must match BuildExpression to the character, including the blank before SENSOR.
  // Using the prefix for the three state variables also rejects a text that mixes the variables of
  // different loops.
  if (!reader.Consume("PID(") || !reader.Read(setValue_) || !reader.Consume(", SENSOR(") ||
      !reader.Read(sensorResource) || !reader.Consume(",") || !reader.Read(sensorNumber) || !reader.Consume("),") ||
      !reader.Consume(prefix + "_Error,") || !reader.Consume(prefix + "_Int,") || !reader.Consume(prefix + "_Deriv,") ||
      !reader.Read(kp_) || !reader.Consume(",") || !reader.Read(ki_) || !reader.Consume(",") || !reader.Read(kd_))
    return false;
  eal_log(EAL_ZONE_INFO, "%sSENSOR(%d,%d)\n", kLog, static_cast<int>(sensorResource), static_cast<int>(sensorNumber));
  eal_log(EAL_ZONE_INFO, "%svalue=%f, kp=%f, ki=%f, kd=%f\n", kLog, setValue_, kp_, ki_, kd_);

  const std::string uri =
      "/redfish/v1/Chassis/" + std::to_string(sensorResource) + "/Sensors/" + std::to_string(sensorNumber);
  const auto sensor = std::dynamic_pointer_cast<Sensor>(service.FindObject(uri));
  eal_log(EAL_ZONE_VERBOSE, "%ssensor_str=\"%s\", sensor_obj=%p\n", kLog, uri.c_str(), static_cast<void*>(sensor.get()));
  if (!sensor) return false;
  sensorResource_ = sensorResource;
  sensorNumber_ = sensorNumber;
  effecter.SetReportingSensor(sensor);
  // The expression carries neither units nor type, so both are taken from the sensor; without a
  // sensor source they keep their present values.
  if (const std::shared_ptr<SensorSource>& source = sensor->GetSource()) {
    source->GetReadingUnits(ValueUnits);
    source->GetReadingType(ValueType);
  }
  eal_log(EAL_ZONE_INFO, "%sunits=\"%s\", type=\"%s\"\n", kLog, ValueUnits.c_str(), ValueType.c_str());
  // One bracket closes PID and one more each clamp that was read: three with both limits, one with
  // none.
  if ((lowerPresent_ && !reader.Consume(")")) || (upperPresent_ && !reader.Consume(")")) || !reader.Consume(")"))
    return false;
  eal_log(EAL_ZONE_VERBOSE, "%sRest of the string: \"%s\"\n", kLog, std::string(reader.Rest()).c_str());
  return true;
}

std::shared_ptr<VirtualEffecter> AmbcPidEffecterFactory::CreateVirtualEffecter(
    const std::shared_ptr<RedfishEntity>& parent, const Json& body) {
  // The name goes into the expression's text and names the controller's
  // rule: it may neither carry syntax nor take over another rule.
  static const std::regex kLoopName("[A-Za-z0-9_]{1,32}");
  const std::string& name = body.at("Name").as_string();
  if (!std::regex_match(name, kLoopName)) throw Http::BadRequest();
  const SaHpiTextBufferT ruleName = HpiTextBufferOf(name);
  SaHpiTextBufferT ruleText{};
  SaHpiUint32T period = 0;
  // Only a definite "not present" lets the creation go on. A rule found under the name means it is
  // taken, and another error leaves that open, so it ends as an internal error instead of risking
  // an existing rule.
  const SaErrorT rv = backend_.Checked(ambHpiEventFilterGet(backend_.SessionId(), &ruleName, &ruleText, &period));
  if (rv == SA_OK) throw Http::BadRequest();
  if (rv != SA_ERR_HPI_NOT_PRESENT) throw Http::InternalGenericError();

  auto effecter = std::make_shared<VirtualEffecter>(parent);
  auto source = std::make_shared<AmbcPidEffecterSource>(backend_);
  effecter->SetId(name);
  effecter->SetName(name);
  effecter->SetPidSource(source);
  // Throws for a bad body while the controller still has no rule; the first write is
  // UpdatePeriodicExpression below.
  source->InitializeFromJson(service_, *effecter, body);
  eal_log(EAL_ZONE_INFO, "Periodic expression: \"%s\"\n", source->BuildExpression().c_str());
  if (source->UpdatePeriodicExpression()) return effecter;
  std::puts("UpdatePeriodicExpression failed!");
  std::fflush(stdout);
  return nullptr;
}

std::shared_ptr<VirtualEffecter> AmbcPidEffecterFactory::CreatePidEffecterFromExpression(
    const std::shared_ptr<RedfishEntity>& parent, const std::string& text) {
  auto effecter = std::make_shared<VirtualEffecter>(parent);
  auto source = std::make_shared<AmbcPidEffecterSource>(backend_);
  // The name is known only once the text is parsed, so the Id and name are set afterwards.
  if (!source->InitializeFromExpression(service_, *effecter, text)) return nullptr;
  effecter->SetId(source->GetLoopName());
  effecter->SetName(source->GetLoopName());
  effecter->SetPidSource(source);
  return effecter;
}

void AttachVirtualEffecters(HpiRedfishBackend& backend, Chassis& chassis) {
  const RedfishService* service = backend.Service();
  if (service == nullptr) return;
  // The chassis must already be owned by a shared_ptr for shared_from_this. The factory keeps a
  // reference to the service, which therefore has to outlive the collection.
  chassis.SetVirtualEffecters(std::make_shared<VirtualEffecterCollection>(
      std::static_pointer_cast<RedfishEntity>(chassis.shared_from_this()),
      std::make_shared<AmbcPidEffecterFactory>(backend, *service)));
}

void RestorePidEffecters(HpiRedfishBackend& backend, Chassis& chassis) {
  eal_log(EAL_ZONE_INFO, "RestorePidEffecters: Restore PID Effecters\n");
  // Empty when the chassis has no collection of this type yet, and then nothing is restored.
  const auto collection = std::dynamic_pointer_cast<VirtualEffecterCollection>(chassis.GetVirtualEffecters());
  const RedfishService* service = backend.Service();
  if (!collection || service == nullptr) return;
  // A local factory is enough: the sources it makes refer to the backend and not to the factory.
  AmbcPidEffecterFactory factory(backend, *service);
  const auto parent = std::static_pointer_cast<RedfishEntity>(chassis.shared_from_this());
  for (SaHpiUint32T entry = 0; entry != SAHPI_LAST_ENTRY;) {
    // next starts as the end mark, so the walk ends should a successful call leave it unset. A
    // failed call ends the walk too, and the loops added so far stay.
    SaHpiUint32T next = SAHPI_LAST_ENTRY, period = 0;
    SaHpiTextBufferT nameBuffer{}, textBuffer{};
    if (backend.Checked(ambHpiPeriodicExpressionGetNext(backend.SessionId(), entry, &next, &nameBuffer, &textBuffer,
                                                        &period)) != SA_OK)
      break;
    const std::string name = HpiTextBufferString(nameBuffer);
    const std::string text = HpiTextBufferString(textBuffer);
    eal_log(EAL_ZONE_VERBOSE, "RestorePidEffecters: \"%s\",expr:\"%s\", per=%d\n", name.c_str(), text.c_str(),
            static_cast<int>(period));
    // Skips periodic expressions that are not PID loops before the parser runs. The rule Fan has
    // to mention $PID_Fan_LowLevel.
    if (text.find("$PID_" + name + "_LowLevel") != std::string::npos) {
      // A loop is stored again under its own name: it must be the rule's.
      const std::shared_ptr<VirtualEffecter> effecter = factory.CreatePidEffecterFromExpression(parent, text);
      // The membership test keeps a loop that is already listed, so a repeated run adds no
      // duplicates.
      if (effecter && effecter->GetId() == name && !collection->FindMember(name)) {
        collection->AddMember(effecter);
        eal_log(EAL_ZONE_INFO, "RestorePidEffecters: effecter has been added\n");
      }
    }
    entry = next;
  }
}
