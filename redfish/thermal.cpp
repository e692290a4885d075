/*
 * Keeps a chassis' temperature and fan lists and writes them into one JSON body. Adding and
 * removing go through the numbering helpers first and then SetModifyFlag, so the change is marked
 * once the list is in its new state.
 */
#include "redfish/thermal.h"

Thermal::Thermal(std::weak_ptr<RedfishEntity> chassis) : chassis_(std::move(chassis)) {
  Id = "Thermal";
  Name = "Thermal";
}

std::string Thermal::GetOdataId() const {
  // Locked once and held: the chassis can't go away between the test and the use of its id.
  const std::shared_ptr<RedfishEntity> chassis = chassis_.lock();
  return chassis ? chassis->GetOdataId() + "/" + Id : std::string();
}

Json Thermal::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  body["Fans"] = NumberedJson(fans_, context);
  body["Status"] = status_.Get(context);
  body["Temperatures"] = NumberedJson(temperatures_, context);
  return body;
}

void Thermal::AddTemperature(std::shared_ptr<Temperature> temperature) {
  AppendNumbered(temperatures_, std::move(temperature));
  SetModifyFlag(false, false);
}

void Thermal::AddFan(std::shared_ptr<Fan> fan) {
  AppendNumbered(fans_, std::move(fan));
  SetModifyFlag(false, false);
}

void Thermal::RemoveTemperature(const std::shared_ptr<Temperature>& temperature) {
  RemoveNumbered(temperatures_, temperature);
  SetModifyFlag(false, false);
}

void Thermal::RemoveFan(const std::shared_ptr<Fan>& fan) {
  RemoveNumbered(fans_, fan);
  SetModifyFlag(false, false);
}
