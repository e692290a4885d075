// The record of a control RDR: it publishes an Effecter resource (Id the
// control number) in the effecter collection of its resource's chassis, with
// the record's effecter source behind it, and keeps the source's RDR and the
// effecter's name in step with the RDR.
#pragma once

#include <memory>
#include <string>

#include "redfish/backend/hpi_effecter.h"
#include "redfish/backend/hpi_resource.h"
#include "redfish/effecter.h"

class HpiEffecterRecord : public HpiResourceRecord {
 public:
  HpiEffecterRecord(HpiResource& resource, const SaHpiRdrT& rdr, std::shared_ptr<HpiEffecter> source)
      : HpiResourceRecord(resource, rdr), source_(std::move(source)) {}

  // Nothing without a chassis or its effecter collection.
  void Attach() override;
  void Detach() override;
  // The source takes the new RDR; a new id text renames the effecter.
  void Update(const SaHpiRdrT& rdr) override;
  virtual void SetName(const std::string& name);

  const std::shared_ptr<Effecter>& GetEffecter() const { return effecter_; }
  const std::shared_ptr<HpiEffecter>& GetSource() const { return source_; }

 protected:
  std::shared_ptr<HpiEffecter> source_;
  std::shared_ptr<Effecter> effecter_;
};
