/*
 * Leaves live values to the product class's combined getters, dropping the mode, and takes
 * defaults from the stored RDR without asking the controller.
 */
#include "redfish/backend/hpi_effecter.h"

HpiEffecter::HpiEffecter(SaHpiSessionIdT session, SaHpiResourceIdT resource, const SaHpiRdrT& rdr)
    : session_(session), resource_(resource), rdr_(rdr) {}

bool HpiEffecter::GetValueAs(long long& value) {
  int mode = 0;
  return GetModeAndState(mode, value);
}

bool HpiEffecter::GetValueAs(double& value) {
  int mode = 0;
  return GetModeAndValue(mode, value);
}

bool HpiEffecter::GetDefaultValueAs(long long& value) {
  const SaHpiCtrlRecUnionT& u = Record().TypeUnion;
  switch (Record().Type) {
    // The signed cast turns a default with all 32 bits set into -1; the discrete case gives
    // 4294967295 for the same bits.
    case SAHPI_CTRL_TYPE_DIGITAL: value = static_cast<SaHpiInt32T>(u.Digital.Default); return true;
    case SAHPI_CTRL_TYPE_DISCRETE: value = u.Discrete.Default; return true;
    case SAHPI_CTRL_TYPE_ANALOG: value = u.Analog.Default; return true;
    default: return false;
  }
}
