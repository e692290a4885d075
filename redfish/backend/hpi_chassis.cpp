/*
 * Fills the chassis properties from its HPI resource, on demand and under the properties lock.
 * Update compares each value with the one shown and marks the chassis modified only if one
 * differs. ForgetResource takes the same lock, so the resource pointer can't be cleared in the
 * middle of a refresh.
 */
#include "redfish/backend/hpi_chassis.h"

#include "client/amb_client.h"
#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "redfish/backend/hpi_backend.h"
#include "redfish/backend/hpi_resource.h"
#include "redfish/http_listener.h"

int64_t HpiChassis::s_update_interval = 5;

void HpiChassis::ForgetResource() {
  std::lock_guard<std::mutex> lock(propertiesMutex_);
  resource_ = nullptr;
}

// The refresh runs under the properties lock: a second reader waits for it
// and then finds the chassis fresh, and bodies never see half of it.
void HpiChassis::Update(bool force) {
  const std::unique_lock<std::mutex> lock = LockOrDefer(propertiesMutex_);
  const auto now = std::chrono::steady_clock::now();
  // With the interval of 5, a refresh at second 100 serves unforced reads until second 105.
  // nextRefresh_ starts at the clock's epoch, so that the first read refreshes.
  if (resource_ == nullptr || (!force && now < nextRefresh_)) return;
  LeaveIoThread();
  HpiResource& resource = *resource_;
  bool changed = AssignChanged(Name, HpiTextBufferString(resource.GetRptEntry().ResourceTag));
  const bool rackMount = resource.GetInventoryText(SAHPI_IDR_FIELDTYPE_CHASSIS_TYPE) == "Rack Mount Chassis";
  // `|=` evaluates its right side even when changed is already true; `||` would skip the remaining
  // assignments.
  changed |= AssignChanged<int16_t>(ChassisType, rackMount ? RackMount : Module);
  changed |= AssignChanged(Manufacturer, resource.GetInventoryText(SAHPI_IDR_FIELDTYPE_MANUFACTURER));
  changed |= AssignChanged(Model, resource.GetInventoryText(SAHPI_IDR_FIELDTYPE_PRODUCT_NAME));
  changed |= AssignChanged(SerialNumber, resource.GetInventoryText(SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER));
  changed |= AssignChanged(PartNumber, resource.GetInventoryText(SAHPI_IDR_FIELDTYPE_PART_NUMBER));
  changed |= AssignChanged(AssetTag, resource.GetInventoryText(SAHPI_IDR_FIELDTYPE_ASSET_TAG));
  HpiRedfishBackend& backend = resource.Backend();
  SaHpiPowerStateT state = SAHPI_POWER_ON;
  if (backend.Checked(saHpiResourcePowerStateGet(backend.SessionId(), resource.ResourceId(), &state)) != SA_OK)
    eal_log(EAL_ZONE_ERROR, "Failed to read resource %d power state\n", static_cast<int>(resource.ResourceId()));
  // A state that is neither on nor off, such as a power cycle, shows as PoweringOn.
  const int32_t power = state == SAHPI_POWER_ON ? On : state == SAHPI_POWER_OFF ? Off : PoweringOn;
  changed |= AssignChanged(PowerState, power);
  if (changed) SetModifyFlag(false, false);
  status_.Set(*this, resource.GetStatus());
  // Moved on after a failed power read too, so unforced reads don't ask again before the interval
  // is over.
  nextRefresh_ = now + std::chrono::seconds(s_update_interval);
}
