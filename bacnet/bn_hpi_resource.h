// The server's view of a controller resource and of its instruments (the
// sensors and controls it reads from the resource's RDRs), as the
// controller connection builds them, with the little state the BACnet side
// keeps per instrument: the change-of-value decision, the COV increment,
// the notification class and the sensors' event time stamps. The
// instrument key of an instrument is resource id x 2^32 + instrument
// number.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bacnet/stack/datetime.h"
#include "common/AmbHpi.h"
#include "common/SaHpi.h"

class cBnHPIConnector;
class cBnHPI_Resource;
struct BnPolledValue;

// Whether a unit of that base follows the session user's unit system (the
// controller then reports it as the user's).
bool BnUnitsFollowUser(SaHpiSensorUnitsT base);

// Set when a notification class or COV increment was loaded or changed;
// the main loop saves the attribute files and clears it.
bool& BnInstrumentAttributesDirty();

// The BACnet engineering unit of an HPI unit description; false when it
// has no BACnet counterpart. `exponent` is the unit exponent of the
// sensor's extended record (0 for controls).
bool BnHpiUnitsToBacnet(SaHpiSensorUnitsT base, SaHpiSensorUnitsT modifier, SaHpiSensorModUnitUseT use,
                        bool percentage, SaHpiSensorTypeT sensor_type, int exponent, uint32_t* units);

class cBnHPI_Instrument {
 public:
  cBnHPI_Instrument(cBnHPIConnector& connector, cBnHPI_Resource& resource, SaHpiUint32T number, const SaHpiRdrT& rdr);
  virtual ~cBnHPI_Instrument();

  SaHpiUint32T Number() const { return m_number; }
  SaHpiResourceIdT ResourceId() const { return m_resource_id; }
  cBnHPI_Resource& Resource() const { return m_resource; }
  const SaHpiRdrT& Rdr() const { return m_rdr; }
  bool IsSensor() const { return m_rdr.RdrType == SAHPI_SENSOR_RDR; }
  bool IsControl() const { return m_rdr.RdrType == SAHPI_CTRL_RDR; }
  uint64_t Key() const;
  // The names of the instrument's states, in state order.
  const std::vector<std::string>& StateTexts() const { return m_state_texts; }
  void SetStateTexts(std::vector<std::string> texts) { m_state_texts = std::move(texts); }

  // The RDR's id string.
  std::string GetName() const;
  std::string GetDescription();
  // The outcome of writing the description `text` to the controller: reads
  // answer what was written (the controller keeps 255 characters) until
  // the poller reads it again; a failure is logged. Whether it was stored.
  bool DescriptionWritten(bool stored, const std::string& text, SaErrorT error);
  // The session the instrument's reads and writes go through.
  cBnHPIConnector& Connector() const { return m_connector; }
  uint32_t NotificationClass() const { return m_notification_class; }
  void SetNotificationClass(uint32_t value) { m_notification_class = value; }

  virtual bool GetCOVFlag() { return m_cov_flag; }
  virtual void ClearCOVFlag() { m_cov_flag = false; }
  virtual double GetCOVIncrement() { return m_cov_increment; }
  virtual bool SetCOVIncrement(double increment);
  virtual bool ReadValue(SaHpiSensorReadingT* /*reading*/, SaHpiEventStateT* /*event_state*/) { return false; }
  virtual bool GetUnits(uint32_t* /*units*/) { return false; }
  virtual bool GetExtendedRdr(AmbHpiExtendedSensorRdrT* /*record*/) { return false; }
  // Takes what the value poller read (bn_value_poller.h): later reads
  // answer from it while values are polled, and a changed value runs the
  // change-of-value decision as a read would. While values are polled no
  // read asks the controller: what the poller has not read yet is not
  // known (a failed read), and the poller reads it next.
  virtual void ApplyPolled(const BnPolledValue& value);
  // When a client last read the value (or the COV task looked at it): the
  // poller keeps the latest ones fresher.
  std::chrono::steady_clock::time_point WantedAt() const { return m_wanted_at; }

 protected:
  // Reads the RDR again from the controller: the temperature, pressure
  // and length units follow the session user's unit system.
  void RefreshRdrForUnits(SaHpiSensorUnitsT base);

  // The reads of the poller that began before this write ended are older
  // than what it set.
  void NoteWritten();
  bool PolledBeforeWrite(const BnPolledValue& value) const;

  cBnHPIConnector& m_connector;
  cBnHPI_Resource& m_resource;
  SaHpiResourceIdT m_resource_id;
  SaHpiUint32T m_number;
  SaHpiRdrT m_rdr;
  std::vector<std::string> m_state_texts;
  uint32_t m_notification_class = 0;
  bool m_cov_flag = false;
  bool m_value_seen = false;
  double m_cov_increment = 1.0;
  // The polled value, description and extended record, each once read.
  bool m_polled_value = false;
  bool m_polled_description = false;
  std::string m_description;
  bool m_polled_extended = false;
  AmbHpiExtendedSensorRdrT m_extended{};
  std::chrono::steady_clock::time_point m_written_at{};
  std::chrono::steady_clock::time_point m_wanted_at{};
};

class cBnHPI_Sensor : public cBnHPI_Instrument {
 public:
  // Event time stamps, in this order.
  enum { kToOffnormal = 0, kToFault = 1, kToNormal = 2 };

  cBnHPI_Sensor(cBnHPIConnector& connector, cBnHPI_Resource& resource, SaHpiUint32T number, const SaHpiRdrT& rdr);
  ~cBnHPI_Sensor() override;

  bool GetCOVFlag() override;
  // Reads the sensor and runs the change-of-value decision on what was
  // read; a failed read changes nothing.
  bool ReadValue(SaHpiSensorReadingT* reading, SaHpiEventStateT* event_state) override;
  bool GetUnits(uint32_t* units) override;
  bool GetExtendedRdr(AmbHpiExtendedSensorRdrT* record) override;
  // The change-of-value decision on a reading and event state the
  // controller gave (either may be absent).
  void DecideCOV(const SaHpiSensorReadingT* reading, const SaHpiEventStateT* event_state);
  void ApplyPolled(const BnPolledValue& value) override;
  // The most severe severity the controller gives the set states.
  bool GetStateSeverity(SaHpiEventStateT states, SaHpiSeverityT* severity);

  BACNET_DATE_TIME event_time_stamps[3];

 private:
  void Record(const SaHpiSensorReadingT* reading, const SaHpiEventStateT* event_state);

  SaHpiSensorReadingT m_last_reading{};
  SaHpiEventStateT m_last_event_state = 0;
  // The polled reading and event state, and the severity of the states
  // set then.
  SaHpiSensorReadingT m_reading{};
  SaHpiEventStateT m_event_state = 0;
  bool m_polled_severity = false;
  SaHpiSeverityT m_severity = 0;
};

class cBnHPI_Control : public cBnHPI_Instrument {
 public:
  using cBnHPI_Instrument::cBnHPI_Instrument;
  ~cBnHPI_Control() override;

  bool GetCOVFlag() override;
  bool GetUnits(uint32_t* units) override;
  // Reads the control and runs the change-of-value decision on the state
  // read; a failed read changes nothing.
  bool ReadState(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state);
  // The control was set: reads answer the state set until the poller reads
  // the control again (its change-of-value decision then sees the change).
  void Commanded(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state);
  void DecideCOV(const SaHpiCtrlStateT& state);
  void ApplyPolled(const BnPolledValue& value) override;

 private:
  SaHpiCtrlStateT m_last_state{};
  // The polled (or last written) mode and state.
  SaHpiCtrlModeT m_mode = 0;
  SaHpiCtrlStateT m_state{};
};

class cBnHPI_Resource {
 public:
  cBnHPI_Resource(SaHpiResourceIdT id, const SaHpiRptEntryT& rpt) : m_id(id), m_rpt(rpt) {}
  ~cBnHPI_Resource();

  SaHpiResourceIdT Id() const { return m_id; }
  const SaHpiRptEntryT& Rpt() const { return m_rpt; }
  // The resource tag.
  std::string GetTag() const;
  // False (the first kept) when the number is already there.
  bool AddSensor(std::shared_ptr<cBnHPI_Sensor> sensor);
  bool AddControl(std::shared_ptr<cBnHPI_Control> control);
  const std::map<SaHpiUint32T, std::shared_ptr<cBnHPI_Sensor>>& Sensors() const { return m_sensors; }
  const std::map<SaHpiUint32T, std::shared_ptr<cBnHPI_Control>>& Controls() const { return m_controls; }
  // Drops the instruments (they refer back to the resource).
  void Clear() {
    m_sensors.clear();
    m_controls.clear();
  }

 private:
  SaHpiResourceIdT m_id;
  SaHpiRptEntryT m_rpt;
  std::map<SaHpiUint32T, std::shared_ptr<cBnHPI_Sensor>> m_sensors;
  std::map<SaHpiUint32T, std::shared_ptr<cBnHPI_Control>> m_controls;
};
