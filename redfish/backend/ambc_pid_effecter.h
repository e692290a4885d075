// PID virtual effecters: control loops that a client defines over Redfish
// and the controller runs. A loop is one periodic expression of the
// controller (period 3) named after the loop; it assigns the clamped output
// of the controller's PID function to the loop's variable "$PID_<name>_
// LowLevel" and to every control it drives. AmbcPidEffecterSource builds
// that text from its settings, stores it on every change and reads it back
// at start; AmbcPidEffecterFactory makes loops for the collection's POST.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/SaHpi.h"
#include "redfish/virtual_effecter.h"

class Chassis;
class HpiRedfishBackend;
class RedfishService;

class AmbcPidEffecterSource : public PidEffecterSource {
 public:
  explicit AmbcPidEffecterSource(HpiRedfishBackend& backend) : backend_(backend) {}

  bool GetValueAs(long long& value) override;
  bool GetValueAs(double& value) override;
  bool SetValueAs(long long value) override;
  bool SetValueAs(double value) override;
  bool GetKp(double& value) override;
  bool GetKi(double& value) override;
  bool GetKd(double& value) override;
  bool SetKp(double value) override;
  bool SetKi(double value) override;
  bool SetKd(double value) override;
  bool GetError(double& value) override;
  bool GetLowLevel(double& value) override;
  bool GetLowLevel(long long& value) override;
  // Removes the loop's rule from the controller, however the loop came.
  bool Delete() override;

  // The settings of a POST body: "Name", "Numeric" (its "Value" is the set
  // value), "PidExtension" (gains, 1 each by default), "ReportingSensor"
  // and "RelatedEffecters" (at least one), whose URIs are resolved through
  // `service` and linked into `effecter`. Throws 400 for a URI that names
  // no sensor or effecter of a numbered chassis, JsonError for a missing
  // member. The output clamps come from the related analog controls.
  void InitializeFromJson(const RedfishService& service, VirtualEffecter& effecter, const Json& body);
  // The settings read back from a stored text; false when it does not
  // follow the loop's form, names no sensor or none of its effecters.
  bool InitializeFromExpression(const RedfishService& service, VirtualEffecter& effecter, const std::string& text);
  // The controller's expression text of the loop.
  std::string BuildExpression() const;
  // Stores the text under the loop's name; true when the controller took it.
  bool UpdatePeriodicExpression();
  const std::string& GetLoopName() const { return name_; }

 private:
  void SetReportingSensor(const RedfishService& service, VirtualEffecter& effecter, const std::string& uri);
  void AddRelatedEffecters(const RedfishService& service, VirtualEffecter& effecter, const Json& uris);
  void ComputeLimits();
  // Changes a setting and stores the loop again.
  bool Store(double& member, double value);

  HpiRedfishBackend& backend_;
  std::string name_;
  std::vector<std::pair<SaHpiResourceIdT, SaHpiCtrlNumT>> related_;
  SaHpiResourceIdT sensorResource_ = 0;
  SaHpiSensorNumT sensorNumber_ = 0;
  double setValue_ = 0, kp_ = 1, ki_ = 1, kd_ = 1;
  double lower_ = 0, upper_ = 0;
  bool lowerPresent_ = false, upperPresent_ = false;
  bool stored_ = false;
};

class AmbcPidEffecterFactory : public VirtualEffecterFactory {
 public:
  AmbcPidEffecterFactory(HpiRedfishBackend& backend, const RedfishService& service)
      : backend_(backend), service_(service) {}

  // The body's "Name" must be 1 to 32 letters, digits or '_' that no rule
  // of the controller has (it names the rule and the loop's variables):
  // 400 "Bad request" otherwise. Empty when the controller refuses the loop.
  std::shared_ptr<VirtualEffecter> CreateVirtualEffecter(const std::shared_ptr<RedfishEntity>& parent,
                                                         const Json& body) override;
  // The loop of a stored expression, or empty when it is not one.
  std::shared_ptr<VirtualEffecter> CreatePidEffecterFromExpression(const std::shared_ptr<RedfishEntity>& parent,
                                                                   const std::string& text);

 private:
  HpiRedfishBackend& backend_;
  const RedfishService& service_;
};

// Gives `chassis` its "Virtual Effecter Collection" with a PID factory
// (nothing without the backend's service).
void AttachVirtualEffecters(HpiRedfishBackend& backend, Chassis& chassis);
// Adds to the chassis' collection a loop for every periodic expression of
// the controller that is one; run once the effecters and sensors that the
// loops name exist.
void RestorePidEffecters(HpiRedfishBackend& backend, Chassis& chassis);
