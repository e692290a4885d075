/*
 * Publishes one control as an Effecter in the chassis collection and withdraws it again. Attach
 * builds effecter_ around the shared source_; Update and SetName then work on that object, and
 * Detach removes it. Chassis and collection are looked up anew at each Attach and Detach rather
 * than stored.
 */
#include "redfish/backend/hpi_effecter_record.h"

#include "common/hpi_text.h"
#include "redfish/chassis.h"

namespace {

std::shared_ptr<EffecterCollection> EffectersOf(const HpiResource& resource) {
  const std::shared_ptr<Chassis> chassis = resource.GetChassis();
  return chassis ? chassis->GetEffecters() : nullptr;
}

}  // namespace

void HpiEffecterRecord::Attach() {
  const std::shared_ptr<Chassis> chassis = resource_.GetChassis();
  const std::shared_ptr<EffecterCollection> effecters = EffectersOf(resource_);
  if (!effecters) return;
  effecter_ = std::make_shared<Effecter>(chassis);
  effecter_->SetId(std::to_string(rdr_.RdrTypeUnion.CtrlRec.Num));
  effecter_->SetName(HpiTextBufferString(rdr_.IdString));
  effecter_->SetSource(source_);
  effecter_->SetModifyFlag(false, false);
  // Added last, so the effecter already has its id, name and source when the collection gets it.
  effecters->AddMember(effecter_);
}

void HpiEffecterRecord::Detach() {
  if (const std::shared_ptr<EffecterCollection> effecters = EffectersOf(resource_); effecters && effecter_)
    effecters->RemoveMember(effecter_);
}

void HpiEffecterRecord::Update(const SaHpiRdrT& rdr) {
  if (source_) source_->SetRdr(rdr);
  // Must run before rdr_ is overwritten, since the old id text is what the new one is compared
  // with.
  if (!SameIdText(rdr_.IdString, rdr.IdString)) SetName(HpiTextBufferString(rdr.IdString));
  rdr_ = rdr;
}

void HpiEffecterRecord::SetName(const std::string& name) {
  if (!effecter_) return;
  effecter_->SetName(name);
  effecter_->SetModifyFlag(false, false);
}
