/*
 * Fills an inventory from memory: the constructor and Init both just set m_parsed, so Init cannot
 * fail, and AddTextField turns a string into a field of the caller's area.
 */
#include "controller/modbus/modbus_synthetic_fru.h"

#include "controller/core/device/local_signal.h"

cAmbSyntheticFruInfo::cAmbSyntheticFruInfo(SaHpiResourceIdT resourceId)
    : cHpiIdrFruInfo(AmbDummyIdrProvider(), resourceId, false) {
  m_parsed = true;
}

SaErrorT cAmbSyntheticFruInfo::Init() {
  m_parsed = true;
  return SA_OK;
}

void cAmbSyntheticFruInfo::AddTextField(cHpiIdrArea& area, SaHpiIdrFieldTypeT type, const std::string& text) {
  SaHpiTextBufferT buffer{};
  AmbSetTextBuffer(buffer, text);
  area.AddField(std::make_shared<cHpiIdrField>(type, true, buffer));
}
