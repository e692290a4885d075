// The device shadow's desired state: a cloud application switches outlets
// by writing {"state":{"desired":{"Ipdu":{"Outlet 3":{"State":"Off"}}}}}.
// The message comes from outside: only outlets the power unit has are
// switched, only through their relay control, and only to "On" or "Off".
#include "common/eal_log.h"
#include "common/eal_string.h"
#include "controller/api/hpi_global.h"
#include "controller/cloud/cloud_documents.h"

namespace {

// The payload could not be read as a desired state.
struct BadDesiredState {};

// The object member `key` of `parent`; a missing or null member is empty.
AmbJson Member(const AmbJson& parent, const char* key) {
  if (!parent.is_object()) throw BadDesiredState{};
  auto it = parent.find(key);
  if (it == parent.end() || it->is_null()) return AmbJson::object();
  if (!it->is_object()) throw BadDesiredState{};
  return *it;
}

// The outlet number of "Outlet 3" or "Outlet_3": read from the eighth
// character on.
SaHpiUint32T OutletNumber(const std::string& name) {
  uint32_t number = 0;
  if (name.size() < 8 || !TopicLevelNumber(name.substr(7), &number)) throw BadDesiredState{};
  return number;
}

}  // namespace

SaErrorT cAmbHpiGlobal::MQTTProcessShadowUpdateAccepted(const std::string&, const std::string& Payload) {
  eal_log(EAL_ZONE_VERBOSE, "MQTTProcessShadowUpdateAccepted called, payload=%s\n", eal_printable(Payload).c_str());
  SaErrorT result = SA_OK;
  try {
    const AmbJson message = ParsedPayload(Payload);
    if (message.is_discarded()) throw BadDesiredState{};
    const AmbJson ipdu = Member(Member(message, "state"), "desired").value("Ipdu", AmbJson::object());
    if (!ipdu.is_object()) return SA_OK;  // no outlet members
    for (const auto& [name, outlet] : ipdu.items()) {
      eal_log(EAL_ZONE_INFO, "Next key=%s\n", eal_printable(name).c_str());
      if (name.rfind("Outlet", 0) != 0) continue;
      if (!outlet.is_object()) throw BadDesiredState{};
      const SaHpiUint32T number = OutletNumber(name);
      const int n = static_cast<int>(number);
      AmbHpiIpduInstrumentsT record{};
      SaErrorT err = ambHpiFindOutletInstruments(0, number, &record);
      if (err != SA_OK) {
        eal_log(EAL_ZONE_ERROR,
                "cAmbHpiGlobal::MQTTProcessShadowUpdateAccepted: failed to find instruments for outlet %d, error=%d\n", n,
                static_cast<int>(err));
        result = err;
        continue;
      }
      if (record.ResourceId == 0xFFFFFFFF || record.FirstControlNum == 0xFFFFFFFF) {
        eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::MQTTProcessShadowUpdateAccepted: outlet %d does not support state change\n",
                n);
        result = SA_ERR_HPI_UNSUPPORTED_PARAMS;
        continue;
      }
      std::string text;
      if (auto state = outlet.find("State"); state != outlet.end()) {
        if (!state->is_string()) throw BadDesiredState{};
        text = state->get<std::string>();
      }
      if (text != "On" && text != "Off") {
        eal_log(EAL_ZONE_ERROR, "New state incorrect or empty (%s) for outlet %d\n", eal_printable(text).c_str(), n);
        continue;
      }
      SaHpiCtrlStateT state{};
      state.Type = SAHPI_CTRL_TYPE_DIGITAL;
      state.StateUnion.Digital = text == "On" ? SAHPI_CTRL_STATE_ON : SAHPI_CTRL_STATE_OFF;
      err = saHpiControlSet(0, record.ResourceId, record.FirstControlNum, SAHPI_CTRL_MODE_MANUAL, &state);
      eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::MQTTProcessShadowUpdateAccepted: setting outlet %d (%d:%d) state to %d, err=%d\n",
              n, static_cast<int>(record.ResourceId), static_cast<int>(record.FirstControlNum),
              static_cast<int>(state.StateUnion.Digital), static_cast<int>(err));
      if (err != SA_OK) result = err;
    }
  } catch (const BadDesiredState&) {
    eal_log(EAL_ZONE_INFO, "MQTTProcessShadowUpdateAccepted: exception caught\n");
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  return result;
}
