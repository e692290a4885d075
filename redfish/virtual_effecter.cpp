/*
 * Presents a PID control loop as a Redfish effecter. PidExtension holds no loop state of its own:
 * it reaches through its owning effecter to pidSource_, which SetPidSource also hands to the base
 * Effecter, so both work on one object. Serialize and Patch add the loop's part to what the base
 * class does, and pass over that part while no source is set.
 */
#include "redfish/virtual_effecter.h"

#include "redfish/chassis.h"
#include "redfish/virtual_effecter_collection.h"

namespace {

// A setting the loop refuses is the client's error, named by its property;
// a loop that cannot be deleted is the service's failure.
void Require(bool done) {
  if (!done) throw Http::InternalGenericError();
}

void RequireSet(bool done, const std::string& property) {
  if (!done) throw Http::PropertyNotWritable(property);
}

}  // namespace

Json VirtualEffecter::PidExtension::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  // The source must be set by now; the outer Serialize and Patch test it before coming here.
  PidEffecterSource& source = *effecter_.pidSource_;
  double value = 0;
  if (source.GetKp(value)) body["Kp"] = value;
  if (source.GetKi(value)) body["Ki"] = value;
  if (source.GetKd(value)) body["Kd"] = value;
  if (source.GetError(value)) body["Error"] = value;
  return body;
}

Json VirtualEffecter::PidExtension::Patch(const HttpContextPtr&, const Json& body) {
  PidEffecterSource& source = *effecter_.pidSource_;
  using Setter = bool (PidEffecterSource::*)(double);
  static const std::pair<const char*, Setter> kSettings[] = {{"Value", &PidEffecterSource::SetValueAs},
                                                             {"Kp", &PidEffecterSource::SetKp},
                                                             {"Ki", &PidEffecterSource::SetKi},
                                                             {"Kd", &PidEffecterSource::SetKd}};
  // Table order decides, not body order: {"Kd": 1, "Kp": 2} sets Kp first, and if that is refused
  // Kd is not tried.
  for (const auto& [name, set] : kSettings)
    if (const Json* value = PatchObject(body, "PidExtension").find(name)) {
      const std::string property = std::string("PidExtension/") + name;
      RequireSet((source.*set)(PatchNumber(*value, property)), property);
    }
  return Json();
}

void VirtualEffecter::SetPidSource(std::shared_ptr<PidEffecterSource> source) {
  pidSource_ = std::move(source);
  // The parameter is empty after the move, so the member is passed on.
  SetSource(pidSource_);
}

std::string VirtualEffecter::GetOdataId() const {
  const std::shared_ptr<RedfishEntity> chassis = GetParent();
  return chassis ? chassis->GetOdataId() + "/Oem/Quenda/VirtualEffecters/" + Id : std::string();
}

Json VirtualEffecter::Serialize(const HttpContextPtr& context) {
  Json body = Effecter::Serialize(context);
  if (pidSource_) body["PidExtension"] = pidExtension_.Get(context);
  if (const std::shared_ptr<Sensor> sensor = reportingSensor_.lock()) body["ReportingSensor"] = GetOdataReference(sensor);
  if (!related_.empty()) body["RelatedEffecters"] = GetOdataReferencesWeak(related_);
  return body;
}

Json VirtualEffecter::Patch(const HttpContextPtr& context, const Json& body) {
  if (!body.is_object()) throw Http::BadRequest();
  if (const Json* pid = body.find("PidExtension"); pid && pidSource_) pidExtension_.Patch(context, *pid);
  // One of these keys is enough to hand over the whole body, and the return keeps a body with two
  // of them from being applied twice.
  for (const char* key : {"Mode", "Numeric", "Discrete"})
    if (body.has_field(key)) return Effecter::Patch(context, body);
  return Get(context);
}

Json VirtualEffecter::Delete(const HttpContextPtr&, const Json&) {
  // A refusal throws here, before the removal below, so the effecter stays in its collection.
  if (pidSource_) Require(pidSource_->Delete());
  const auto chassis = std::dynamic_pointer_cast<Chassis>(GetParent());
  if (const auto collection =
          std::dynamic_pointer_cast<VirtualEffecterCollection>(chassis ? chassis->GetVirtualEffecters() : nullptr))
    collection->RemoveMemberById(Id);
  return Json();
}
