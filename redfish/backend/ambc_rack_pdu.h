// The rack PDU of the power tree: the controller's own resource (id 0) as a
// PowerDistribution, "/redfish/v1/PowerEquipment/RackPDUs/IPDU". Its texts
// and status come from the top resource and the controller, refreshed at
// most once per s_update_interval when read (or at once when forced). The
// lookups find the tree's circuits by their numbers.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "redfish/circuit.h"
#include "redfish/outlet.h"
#include "redfish/power_distribution.h"

class AmbcTopResource;
class HpiRedfishBackend;
class HpiResource;

class AmbcRackPDU : public PowerDistribution {
 public:
  AmbcRackPDU(std::weak_ptr<RedfishEntity> parent, AmbcTopResource& resource)
      : PowerDistribution(std::move(parent)), resource_(&resource) {}

  void Update(bool force) override;
  // The top resource is going away: the unit keeps what it shows and no
  // longer refreshes. Waits for a refresh that is running.
  void ForgetResource();

  // Seconds between two refreshes.
  static int64_t s_update_interval;

 private:
  AmbcTopResource* resource_;  // guarded by propertiesMutex_
  std::chrono::steady_clock::time_point nextRefresh_{};
};

// The unit's circuits, shaped by the controller's unit counts, appended to
// the PDU's "Mains" and "Branches": a mains circuit per plug (Ids "A", "B",
// ...; a 16 A, 240 V plug when the unit has one phase, else a 32 A, 400 V
// three-phase plug) and a branch circuit with its breaker per branch (Ids
// "1", "2", ...), each with an AmbcCircuitSource over `backend`.
void AddCircuits(PowerDistribution& pdu, uint32_t plugs, uint32_t phases, uint32_t branches,
                 HpiRedfishBackend& backend);
// The unit's outlets, appended to the PDU's "Outlets" (made here): Ids
// "1", "2", ..., each a 16 A, 240 V outlet linked to the branch circuit that
// the controller names for it, with an AmbcOutletSource over `backend`.
void AddOutlets(PowerDistribution& pdu, uint32_t outlets, HpiRedfishBackend& backend);
// The outlet `number` (Id the number in decimal); empty when there is none.
std::shared_ptr<Outlet> FindOutlet(const PowerDistribution& pdu, int64_t number);
// The mains circuit of plug `number` (Id "A" for 1), the branch circuit of
// branch `number` (Id the number in decimal); empty when there is none.
std::shared_ptr<Circuit> FindMainsCircuit(const PowerDistribution& pdu, int64_t number);
std::shared_ptr<Circuit> FindBranchCircuit(const PowerDistribution& pdu, int64_t number);
// The Id of the mains circuit of plug `number` (1 to 26), else "".
std::string MainsCircuitId(int64_t number);
// Whether `resource` is an outlet or inlet module, whose sensors and
// controls belong to the power tree.
bool IsPowerModule(const HpiResource& resource);
