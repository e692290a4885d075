// Cloud requests for single sensors and controls (members of the API
// services object): read and set a control, read a sensor, read and set its
// thresholds, and the publishers of their documents, which the control set,
// the sensor subscriptions and the shadow use too.
//
// A request's topic ends in the instrument's address and its operation
// (.../control/R/N/get, .../sensor/R/N/thresholds/set); the keyword level
// needs one level in front of it. The handlers call the API as session 0:
// the topic and the payload, from outside, are the only gate, so each
// request must have exactly its layout and its payload exactly its form.
#include <string>
#include <vector>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "controller/api/controller_hooks.h"
#include "controller/api/hpi_global.h"
#include "controller/cloud/cloud_documents.h"
#include "controller/cloud/mqtt_dispatcher.h"
#include "controller/config/config_sensors.h"

namespace {

// Reads the address of a request whose last levels are `keyword`, R, N and
// then `words` ("control", R, N, "get"). False for a topic of another
// layout, without a level in front of `keyword`, or with R or N not a
// number.
bool RequestAddress(const std::vector<std::string>& levels, const char* keyword,
                    std::initializer_list<const char*> words, uint32_t* resource, uint32_t* number) {
  const size_t shape = 3 + words.size();
  if (levels.size() < shape + 1) return false;
  const size_t at = levels.size() - shape;
  if (levels[at] != keyword) return false;
  size_t word = at + 3;
  for (const char* w : words) {
    if (levels[word++] != w) return false;
  }
  return TopicLevelNumber(levels[at + 1], resource) && TopicLevelNumber(levels[at + 2], number);
}

// The device framework replaces a sensor's whole threshold record: the
// thresholds a set does not name are carried over from the sensor (the
// hystereses, and the thresholds the sensor lets a caller write), so that
// the set changes only the named ones.
void KeepUnnamedThresholds(cAmbHpiGlobal& services, uint32_t resource, uint32_t sensor, SaHpiSensorThresholdsT& set) {
  static const struct {
    SaHpiSensorReadingT SaHpiSensorThresholdsT::*member;
    SaHpiSensorThdMaskT writeBit;  // 0: no bit guards it
  } kMembers[] = {
      {&SaHpiSensorThresholdsT::LowCritical, SAHPI_STM_LOW_CRIT}, {&SaHpiSensorThresholdsT::LowMajor, SAHPI_STM_LOW_MAJOR},
      {&SaHpiSensorThresholdsT::LowMinor, SAHPI_STM_LOW_MINOR},   {&SaHpiSensorThresholdsT::UpCritical, SAHPI_STM_UP_CRIT},
      {&SaHpiSensorThresholdsT::UpMajor, SAHPI_STM_UP_MAJOR},     {&SaHpiSensorThresholdsT::UpMinor, SAHPI_STM_UP_MINOR},
      {&SaHpiSensorThresholdsT::PosThdHysteresis, 0},            {&SaHpiSensorThresholdsT::NegThdHysteresis, 0},
  };
  SaHpiSensorThresholdsT current{};
  SaHpiRdrT rdr{};
  if (services.saHpiSensorThresholdsGet(0, resource, sensor, &current) != SA_OK ||
      services.saHpiRdrGetByInstrumentIdInternal(0, resource, SAHPI_SENSOR_RDR, sensor, &rdr) != SA_OK) {
    return;
  }
  const SaHpiSensorThdMaskT writable = rdr.RdrTypeUnion.SensorRec.ThresholdDefn.WriteThold;
  for (const auto& m : kMembers) {
    SaHpiSensorReadingT& named = set.*m.member;
    const SaHpiSensorReadingT& now = current.*m.member;
    if (!named.IsSupported && now.IsSupported && (m.writeBit == 0 || (writable & m.writeBit) != 0)) named = now;
  }
}

std::string InstrumentPath(const char* family, SaHpiUint32T resource, SaHpiUint32T number, const char* leaf) {
  return eal_string_format("response/%s/%u/%u/%s", family, static_cast<unsigned>(resource),
                           static_cast<unsigned>(number), leaf);
}

}  // namespace

// ---------------------------------------------------------------------------
// Controls
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::MQTTGetControl(const std::string& Topic, const std::string&) {
  const auto levels = LoggedTopicLevels("cAmbHpiGlobal::MQTTGetControl", Topic);
  uint32_t resource = 0, control = 0;
  if (!RequestAddress(levels, "control", {"get"}, &resource, &control)) return SA_ERR_HPI_INVALID_PARAMS;
  return MQTTReadControlValue(resource, control);
}

SaErrorT cAmbHpiGlobal::MQTTSetControl(const std::string& Topic, const std::string& Payload) {
  std::vector<std::string> levels;
  SplitTopicLevels(levels, Topic);
  uint32_t resource = 0, control = 0;
  if (!RequestAddress(levels, "control", {"set"}, &resource, &control)) return SA_ERR_HPI_INVALID_PARAMS;
  SaHpiCtrlModeT mode = SAHPI_CTRL_MODE_MANUAL;
  SaHpiCtrlStateT state{};
  if (!ControlStateFromJson(mode, state, ParsedPayload(Payload))) return SA_ERR_HPI_INVALID_PARAMS;
  return saHpiControlSet(0, resource, control, mode, &state);
}

SaErrorT cAmbHpiGlobal::MQTTReadControlValue(SaHpiUint32T ResourceId, SaHpiUint32T CtrlNum) {
  SaHpiCtrlModeT mode = 0;
  SaHpiCtrlStateT state{};
  const SaErrorT err = saHpiControlGet(0, ResourceId, CtrlNum, &mode, &state);
  if (err != SA_OK) return err;
  return MQTTPublishControlValue(ResourceId, CtrlNum, mode, state);
}

SaErrorT cAmbHpiGlobal::MQTTPublishControlValue(SaHpiUint32T ResourceId, SaHpiUint32T CtrlNum, SaHpiCtrlModeT Mode,
                                                const SaHpiCtrlStateT& State) {
  AmbJson document = AmbJson::object();
  ControlStateToJson(Mode, State, document);
  return PublishCloudDocument(GetMQTTDispatcher(), "MQTTPublishControlValue", "control value",
                         InstrumentPath("control", ResourceId, CtrlNum, "value"), document);
}

// ---------------------------------------------------------------------------
// Sensors
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::MQTTGetSensorReading(const std::string& Topic) {
  std::vector<std::string> levels;
  SplitTopicLevels(levels, Topic);
  uint32_t resource = 0, sensor = 0;
  if (!RequestAddress(levels, "sensor", {"get"}, &resource, &sensor)) return SA_ERR_HPI_INVALID_PARAMS;
  return MQTTReadSensorReading(resource, sensor);
}

SaErrorT cAmbHpiGlobal::MQTTReadSensorReading(SaHpiUint32T ResourceId, SaHpiUint32T SensorNum) {
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT eventState = 0;
  const SaErrorT err = saHpiSensorReadingGet(0, ResourceId, SensorNum, &reading, &eventState);
  if (err == SA_ERR_HPI_NOT_PRESENT) return err;
  return MQTTPublishSensorReading(ResourceId, SensorNum, reading, eventState, err);
}

SaErrorT cAmbHpiGlobal::MQTTPublishSensorReading(SaHpiUint32T ResourceId, SaHpiUint32T SensorNum,
                                                 const SaHpiSensorReadingT& Reading, SaHpiEventStateT EventState,
                                                 SaErrorT ReadResult) {
  cAmbMQTTDispatcher* dispatcher = GetMQTTDispatcher();
  if (dispatcher != nullptr && AmbHookStopRequested()) return SA_ERR_HPI_INVALID_STATE;
  AmbJson document = AmbJson::object();
  if (ReadResult != SA_OK) {
    document["ErrorCode"] = ReadResult;
  } else {
    SensorReadingStateToJson(Reading, EventState, document);
  }
  return PublishCloudDocument(dispatcher, "MQTTPublishSensorReading", "sensor reading",
                         InstrumentPath("sensor", ResourceId, SensorNum, "reading"), document);
}

SaErrorT cAmbHpiGlobal::MQTTGetSensorThresholds(const std::string& Topic, const std::string&) {
  const auto levels = LoggedTopicLevels("cAmbHpiGlobal::MQTTGetSensorThresholds", Topic);
  uint32_t resource = 0, sensor = 0;
  if (!RequestAddress(levels, "sensor", {"thresholds", "get"}, &resource, &sensor)) return SA_ERR_HPI_INVALID_PARAMS;
  SaHpiSensorThresholdsT thresholds{};
  const SaErrorT err = saHpiSensorThresholdsGet(0, resource, sensor, &thresholds);
  if (err != SA_OK) return err;
  return MQTTPublishSensorThresholds(resource, sensor, thresholds);
}

SaErrorT cAmbHpiGlobal::MQTTSetSensorThresholds(const std::string& Topic, const std::string& Payload) {
  std::vector<std::string> levels;
  SplitTopicLevels(levels, Topic);
  uint32_t resource = 0, sensor = 0;
  if (!RequestAddress(levels, "sensor", {"thresholds", "set"}, &resource, &sensor)) return SA_ERR_HPI_INVALID_PARAMS;
  SaHpiSensorThresholdsT named{};
  if (!SensorThresholdsFromJson(named, ParsedPayload(Payload))) return SA_ERR_HPI_INVALID_PARAMS;
  SaHpiSensorThresholdsT thresholds = named;
  KeepUnnamedThresholds(*this, resource, sensor, thresholds);
  const SaErrorT err = saHpiSensorThresholdsSet(0, resource, sensor, &thresholds);
  if (err != SA_OK) return err;
  // What was set, as the request gave it; its publication does not change
  // the request's result.
  MQTTPublishSensorThresholds(resource, sensor, named);
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::MQTTPublishSensorThresholds(SaHpiUint32T ResourceId, SaHpiUint32T SensorNum,
                                                    const SaHpiSensorThresholdsT& Thresholds) {
  AmbJson document;  // null when no threshold has a value
  SensorThresholdsToJson(Thresholds, document);
  return PublishCloudDocument(GetMQTTDispatcher(), "MQTTPublishSensorThresholds", "thresholds",
                         InstrumentPath("sensor", ResourceId, SensorNum, "thresholds/value"), document);
}
