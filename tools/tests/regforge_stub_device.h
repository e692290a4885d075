// A compiled Modbus device as the driver source that regforge writes
// expects it: the source is pasted into its constructor. The tests compile
// this file on its own (g++ -std=c++20 -fsyntax-only -x c++) with
// REGFORGE_DRIVER_SOURCE naming the file that holds a generated source, so
// that the source stops compiling when a signal, inventory or expression
// interface it calls changes.
#include <cstdint>
#include <memory>
#include <string>

#include "common/SaHpi.h"
#include "common/eal_string.h"
#include "common/entity_path.h"
#include "controller/api/hpi_global.h"
#include "controller/core/resource0/sensor_user_types.h"
#include "controller/events/hpdl_expression.h"
#include "controller/modbus/json/modbus_json_expression.h"
#include "controller/modbus/modbus_control.h"
#include "controller/modbus/modbus_device.h"
#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/modbus_synthetic_fru.h"

class cRegforgeStubDevice : public cAmbModbusDevice {
 public:
  cRegforgeStubDevice(cAmbModbusSubsystem* subsystem, int iface, int address)
      : cAmbModbusDevice(subsystem, static_cast<uint32_t>(iface), static_cast<uint8_t>(address), false) {
#include REGFORGE_DRIVER_SOURCE
  }

  void SetInventory(const std::shared_ptr<cHpiIdr>& inventory) { Inventory = inventory; }

  SaHpiRptEntryT& m_rpt_entry = RptEntry;
  SaHpiResourceIdT& m_resource_id = ResourceId;
};
