// A member of a Power's "PowerSupplies" array, at the Power's "@odata.id" +
// "#/PowerSupplies/" + MemberId: one power input of the unit with its type
// texts and ratings, related to the chassis it feeds (each of which lists
// the supply in its Links "PoweredBy"). The backend makes one per power
// module; nothing changes a supply through the REST interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "redfish/redfish_object.h"
#include "redfish/status.h"

class PowerSupply : public RedfishReferenceableObject {
 public:
  enum PowerSupplyTypeValue : int16_t { TypeUnknown = 0, AC, DC, ACorDC };
  enum LineInputVoltageTypeValue : int16_t {
    VoltageUnknown = 0, ACLowLine, ACMidLine, ACHighLine, DCNeg48V, DC380V, AC120V, AC240V, AC277V,
    ACandDCWideRange, ACWideRange, DC240V
  };

  explicit PowerSupply(std::weak_ptr<RedfishEntity> power);

  std::string GetOdataType() const override { return "Power.v1_2_0.PowerSupply"; }
  std::string GetArrayName() const override { return "PowerSupplies"; }
  // Every property, always; a related entity that is gone is written as
  // null.
  Json Serialize(const HttpContextPtr& context) override;

  void AddRelatedItem(const std::shared_ptr<RedfishEntity>& entity);
  // Removes the entry of that object; nothing when it is not related.
  void RemoveRelatedItem(const RedfishEntity* entity);
  // Takes this supply out of the "PoweredBy" links of every related chassis
  // that still exists; run when the chassis that owns the Power leaves the
  // collection.
  void Unlink();

  int16_t PowerSupplyType = TypeUnknown;
  int16_t LineInputVoltageType = VoltageUnknown;
  double LineInputVoltage = 0, PowerCapacityWatts = 0, LastPowerOutputWatts = 0;
  std::string Manufacturer, Model, FirmwareVersion, SerialNumber, PartNumber, SparePartNumber;

 private:
  Status status_;
  std::vector<std::weak_ptr<RedfishEntity>> relatedItems_;
};
