// What the cloud connection asks of the API services, in small interfaces
// that the services object implements: the program's wiring hands it to the
// MQTT dispatcher, the sensor table, the device shadow and the job service
// when it creates them, so that those include this header and not the whole
// class. The signatures are those of the services object's methods; calls
// with a session id are made as session 0, the controller's own caller.
#pragma once

#include <string>

#include "common/AmbHpi.h"
#include "common/SaHpi.h"

class cAmbAwsJob;

// The dispatcher's: the request handlers its routing chooses, the
// publications of its instrument-population thread and the connection's
// user events.
class cAmbCloudRequestServices {
 public:
  // Request handlers: `Topic` as the handler sees it (on Azure the mapped
  // subtopic or the direct method), `Payload` unparsed.
  virtual SaErrorT MQTTGetControl(const std::string& Topic, const std::string& Payload) = 0;
  virtual SaErrorT MQTTSetControl(const std::string& Topic, const std::string& Payload) = 0;
  virtual SaErrorT MQTTGetSensorReading(const std::string& Topic) = 0;
  virtual SaErrorT MQTTGetSensorThresholds(const std::string& Topic, const std::string& Payload) = 0;
  virtual SaErrorT MQTTSetSensorThresholds(const std::string& Topic, const std::string& Payload) = 0;
  virtual SaErrorT MQTTUnsubscribe(const std::string& Topic, const std::string& Payload) = 0;
  virtual SaErrorT MQTTSubscribe(const std::string& Topic, const std::string& Payload) = 0;
  virtual SaErrorT MQTTPublishSensorSubscriptionList() = 0;
  virtual SaErrorT MQTTListSensors(const std::string& Topic, const std::string& Payload) = 0;
  virtual SaErrorT MQTTBulkReadSensors(const std::string& Topic, const std::string& Payload) = 0;
  virtual SaErrorT MQTTListControls(const std::string& Topic, const std::string& Payload) = 0;
  virtual SaErrorT MQTTBulkReadControls(const std::string& Topic, const std::string& Payload) = 0;
  virtual SaErrorT MQTTListResources(const std::string& Topic, const std::string& Payload) = 0;
  virtual SaErrorT MQTTPublishGeneralInformation() = 0;
  virtual SaErrorT MQTTPublishIPDUInformation() = 0;
  virtual SaErrorT MQTTPublishJobInformation() = 0;
  // The shadow's "/accepted" replies.
  virtual SaErrorT MQTTProcessShadowUpdateAccepted(const std::string& Topic, const std::string& Payload) = 0;
  // The instrument population's publications.
  virtual SaErrorT MQTTPublishResourceList(bool WithLists, bool WithValues) = 0;
  virtual SaErrorT MQTTPublishSensorList(SaHpiUint32T ResourceId, bool WithValues) = 0;
  virtual SaErrorT MQTTPublishControlList(SaHpiUint32T ResourceId, bool WithValues) = 0;
  // The job service that takes the jobs replies and the firmware-upgrade
  // methods (null: none).
  virtual cAmbAwsJob* GetAwsJob() const = 0;
  // The connection's user events (119 connected, 120 disconnected).
  virtual SaErrorT ambHpiGenerateUserEvent(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2,
                                           const SaHpiTextBufferT* In3) = 0;

 protected:
  ~cAmbCloudRequestServices() = default;
};

// The sensor table's publisher thread: a due reading goes out as the sensor
// reading document.
class cAmbCloudSensorPublisher {
 public:
  virtual SaErrorT MQTTPublishSensorReading(SaHpiUint32T ResourceId, SaHpiUint32T SensorNum,
                                            const SaHpiSensorReadingT& Reading, SaHpiEventStateT EventState,
                                            SaErrorT ReadResult) = 0;

 protected:
  ~cAmbCloudSensorPublisher() = default;
};

// What the general information of the device is read from (identity,
// inventory and the network settings of an interface).
class cAmbCloudDeviceInformation {
 public:
  virtual SaErrorT ambHpiMACAddressGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiTextBufferT* Out1) = 0;
  virtual SaErrorT ambHpiInterfaceModeAndSpeedGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint8T* Out1,
                                                  SaHpiUint8T* Out2, SaHpiInt16T* Out3) = 0;
  virtual SaErrorT ambHpiIPv4AddressGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiTextBufferT* Out1) = 0;
  virtual SaErrorT ambHpiIPv4GatewayGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiTextBufferT* Out1) = 0;
  virtual SaErrorT ambHpiIPv4DHCPGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint8T* Out1) = 0;
  virtual SaErrorT ambHpiIPv4DNSServersGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1) = 0;
  virtual SaErrorT ambHpiIPv6AddressPrefixGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2,
                                              SaHpiTextBufferT* Out1) = 0;
  virtual SaErrorT ambHpiIPv6RoutesGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2,
                                       SaHpiTextBufferT* Out1, SaHpiTextBufferT* Out2) = 0;
  virtual SaErrorT ambHpiIPv6AutoDHCPGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint8T* Out1,
                                         SaHpiUint8T* Out2) = 0;
  virtual SaErrorT ambHpiIPv6DNSServersGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1) = 0;
  virtual SaErrorT ambHpiDNSPreferenceGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1) = 0;
  virtual SaErrorT ambHpiGetDeviceName(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1) = 0;
  virtual SaErrorT ambHpiGetDeviceModel(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1) = 0;
  virtual SaErrorT ambHpiGetManufacturer(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1) = 0;
  virtual SaErrorT ambHpiGetSerialNumber(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1) = 0;
  virtual SaErrorT ambHpiGetFirmwareVersion(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1) = 0;
  virtual SaErrorT ambHpiLocationGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1) = 0;
  virtual SaErrorT ambHpiAssetTagGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1) = 0;
  // The first field of a type in the first area of a type of the
  // controller's own inventory.
  virtual SaErrorT GetInventoryField(SaHpiSessionIdT SessionId, SaHpiIdrAreaTypeT AreaType,
                                     SaHpiIdrFieldTypeT FieldType, SaHpiTextBufferT* Text) = 0;

 protected:
  ~cAmbCloudDeviceInformation() = default;
};

// The device shadow's: the general information, the power unit's layout
// and instruments, and the metering readings it sends on every pass.
class cAmbCloudShadowServices : public cAmbCloudDeviceInformation {
 public:
  virtual SaErrorT saHpiSensorReadingGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2,
                                         SaHpiSensorReadingT* Out1, SaHpiUint16T* Out2) = 0;
  virtual SaErrorT saHpiControlGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2,
                                   SaHpiUint32T* Out1, SaHpiCtrlStateT* InOut2) = 0;
  virtual SaErrorT ambHpiIpduCountsGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Out1, SaHpiUint32T* Out2,
                                       SaHpiUint32T* Out3, SaHpiUint32T* Out4, SaHpiUint32T* Out5,
                                       SaHpiUint32T* Out6) = 0;
  virtual SaErrorT ambHpiFindOutletInstruments(SaHpiSessionIdT SessionId, SaHpiUint32T In1,
                                               AmbHpiIpduInstrumentsT* Out1) = 0;
  virtual SaErrorT ambHpiFindBranchInstruments(SaHpiSessionIdT SessionId, SaHpiUint32T In1,
                                               AmbHpiIpduInstrumentsT* Out1, AmbHpiIpduInstrumentsT* Out2) = 0;
  virtual SaErrorT ambHpiFindPlugInstruments(SaHpiSessionIdT SessionId, AmbHpiIpduInstrumentsT* Out1,
                                             AmbHpiIpduInstrumentsT* Out2) = 0;
  virtual SaErrorT ambHpiFindPhaseInstruments(SaHpiSessionIdT SessionId, SaHpiUint32T In1,
                                              AmbHpiIpduInstrumentsT* Out1, AmbHpiIpduInstrumentsT* Out2,
                                              AmbHpiIpduInstrumentsT* Out3) = 0;
  virtual SaErrorT ambHpiFindBranchForOutlet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T* Out1) = 0;
  virtual SaErrorT ambHpiFindPlugPhaseForBranch(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T* Out1,
                                                SaHpiUint32T* Out2) = 0;
  virtual SaErrorT ambHpiOutletUserNameGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiTextBufferT* Out1) = 0;
  // Publishes a sensor's reading document (-1011: no such sensor).
  virtual SaErrorT MQTTReadSensorReading(SaHpiUint32T ResourceId, SaHpiUint32T SensorNum) = 0;

 protected:
  ~cAmbCloudShadowServices() = default;
};

// The job service's: the controller board's sensors (was the device
// restarted into a new image), the firmware upgrade's events and progress,
// and the forced configuration write of a configuration upload.
class cAmbCloudJobServices {
 public:
  virtual SaErrorT saHpiSensorTypeGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2,
                                      SaHpiUint32T* Out1, SaHpiUint8T* Out2) = 0;
  virtual SaErrorT saHpiSensorReadingGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2,
                                         SaHpiSensorReadingT* Out1, SaHpiUint16T* Out2) = 0;
  virtual SaErrorT PostFumiEvent(SaHpiSessionIdT SessionId, SaHpiSeverityT Severity,
                                 SaHpiUint32T UpgradeStatus) = 0;
  virtual SaErrorT ambHpiUpgradeReportProgress(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2,
                                               SaHpiUint8T In3, SaHpiUint8T In4) = 0;
  virtual SaErrorT ambHpiForcedConfigWriteStart(SaHpiSessionIdT SessionId, SaHpiInt32T In1, SaHpiInt32T* Out1) = 0;
  virtual SaErrorT ambHpiForcedConfigWriteCompleted(SaHpiSessionIdT SessionId, SaHpiInt32T In1,
                                                    SaHpiUint8T* Out1) = 0;

 protected:
  ~cAmbCloudJobServices() = default;
};
