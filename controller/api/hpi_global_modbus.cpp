// Modbus bus calls: the serial attributes of the RS-485 interfaces and the
// addresses of the Modbus-TCP interfaces, kept in "modbus_device_map".
#include <mutex>

#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "controller/api/hpi_global.h"
#include "controller/config/config_store.h"

namespace {

constexpr uint64_t kPrivModbus = 0x80;  // qhv
constexpr const char* kModbusInterfaceName = "Modbus";

}  // namespace

SaErrorT cAmbHpiGlobal::ambModbusSerialAttributesSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1,
                                                     const SaHpiTextBufferT* In2) {
  eal_log(4, "cAmbHpiGlobal::ambModbusSerialAttributesSet called\n");
  if (!HasPrivilege(SessionId, kPrivModbus)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  cAmbLowInterface* modbus = nullptr;
  SaHpiSessionIdT lowSession = 0;
  if (!FindLowInterfaceByName(kModbusInterfaceName, &modbus, &lowSession) || modbus == nullptr) {
    return SA_ERR_HPI_NOT_PRESENT;
  }
  const SaErrorT err = modbus->SetSerialAttributes(lowSession, In1, In2);
  if (err != SA_OK) return err;
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  std::vector<std::string>& interfaces = g_AmbConfig.ModbusDeviceMap.Interfaces;
  if (interfaces.size() < In1) interfaces.resize(In1);
  interfaces[In1 - 1] = HpiTextBufferString(*In2);
  // The running interface has the new attributes either way; the answer
  // tells whether they will also be there after a restart.
  return g_AmbConfig.SaveModbusDeviceMap() ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}

SaErrorT cAmbHpiGlobal::ambModbusSerialAttributesGet(SaHpiSessionIdT, SaHpiUint32T In1, SaHpiTextBufferT* Out1) {
  cAmbLowInterface* modbus = nullptr;
  SaHpiSessionIdT lowSession = 0;
  if (!FindLowInterfaceByName(kModbusInterfaceName, &modbus, &lowSession) || modbus == nullptr) {
    return SA_ERR_HPI_NOT_PRESENT;
  }
  return modbus->GetSerialAttributes(lowSession, In1, Out1);
}
