/*
 * Writes what the sensor-backed array members have in common: a context text, a status and, when a
 * source is set, the readings. Serialize builds the body and hands it to the class's PutReadings,
 * for which PutSensorReadings and PutThresholds are the shared helpers. A value the source does
 * not give is left out of the body instead of being written as zero.
 */
#include "redfish/reading_member.h"

#include <iterator>

namespace {

const char* const kPhysicalContextNames[] = {
    "Accelerator", "ACInput", "ACMaintenanceBypassInput", "ACOutput", "ACStaticBypassInput", "ACUtilityInput", "ASIC",
    "Back", "Backplane", "Chassis", "ComputeBay", "CoolingSubsystem", "CPU", "CPUSubsystem", "DCBus", "Exhaust",
    "ExpansionBay", "Fan", "FPGA", "Front", "GPU", "GPUSubsystem", "Intake", "LiquidInlet", "LiquidOutlet", "Lower",
    "Memory", "MemorySubsystem", "Motor", "NetworkBay", "NetworkingDevice", "PowerSupply", "PowerSupplyBay", "Room",
    "StorageBay", "StorageDevice", "SystemBoard", "Transformer", "Upper", "VoltageRegulator"};
// PhysicalContextValue indexes this table, with VoltageRegulator = 39 as the last entry. The
// assertion catches a name added or dropped, but not two swapped.
static_assert(std::size(kPhysicalContextNames) == 40);

// In the order of SensorThresholdSet's indexes.
const char* const kThresholdMemberNames[] = {"UpperThresholdNonCritical", "UpperThresholdCritical",
                                             "UpperThresholdFatal",       "LowerThresholdNonCritical",
                                             "LowerThresholdCritical",    "LowerThresholdFatal"};
static_assert(std::size(kThresholdMemberNames) == SensorThresholds::kCount);

}  // namespace

Json PhysicalContextJson(int16_t value) { return EnumToJson(kPhysicalContextNames, value); }

ReadingMember::ReadingMember(std::weak_ptr<RedfishEntity> owner, int16_t physicalContext, std::string name)
    : RedfishReferenceableObject(std::move(owner)), physicalContext_(physicalContext) {
  Name = std::move(name);
}

Json ReadingMember::Serialize(const HttpContextPtr& context) {
  Json body = RedfishReferenceableObject::Serialize(context);
  body["PhysicalContext"] = PhysicalContextJson(physicalContext_);
  body["Status"] = status_.Get(context);
  if (source_) PutReadings(body, *source_);
  return body;
}

template <typename T>
void ReadingMember::PutThresholds(Json& body, const SensorThresholdSet<T>& thresholds) {
  // The index ties bit, name and value together: with only the bit of index 1 set, just
  // "UpperThresholdCritical" is written, from value[1].
  for (int i = 0; i < SensorThresholds::kCount; ++i)
    if (thresholds.mask & kThresholdMaskBits[i]) body[kThresholdMemberNames[i]] = thresholds.value[i];
}
// The template's body is visible in this source file only, so other files link against these two
// instantiations; a further threshold type needs its own line.
template void ReadingMember::PutThresholds(Json&, const SensorThresholds&);
template void ReadingMember::PutThresholds(Json&, const SensorIntegerThresholds&);

void ReadingMember::PutSensorReadings(Json& body, SensorSource& source, const char* reading, const char* rangeMin,
                                      const char* rangeMax) {
  uint64_t number = 0;
  if (source.GetSensorNumber(number)) body["SensorNumber"] = number;
  // Shared by the reading and both range limits; it is written only after its getter returned
  // true, so no earlier value slips in under another key.
  double value = 0;
  if (source.GetReading(value)) body[reading] = value;
  SensorThresholds thresholds;
  if (source.GetThresholds(thresholds)) PutThresholds(body, thresholds);
  if (source.GetReadingRangeMin(value)) body[rangeMin] = value;
  if (source.GetReadingRangeMax(value)) body[rangeMax] = value;
}
