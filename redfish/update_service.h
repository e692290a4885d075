// The update service, "/redfish/v1/UpdateService": a client replaces the
// device's firmware by a multipart/form-data POST to its
// "multipart-update" segment and lets a staged image proceed with the
// action "UpdateService.StartUpdate". How an image is installed is the
// business of the update manager the service holds.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "redfish/form_data.h"
#include "redfish/redfish_action.h"
#include "redfish/redfish_object.h"

class Task;
class UpdateService;

enum OperationApplyTime : int {
  Immediate = 0,
  OnReset = 1,
  AtMaintenanceWindowStart = 2,
  InMaintenanceWindowOnReset = 3,
  OnStartUpdateRequest = 4,
};

struct UpdateParameters {
  std::vector<std::string> Targets;
  OperationApplyTime ApplyTime = OnStartUpdateRequest;
  bool ForceUpdate = false;
};

// Fills `out` from the JSON of an upload's "UpdateParameters" part: absent
// members keep their defaults, others are ignored. An unknown apply time
// throws Http::BadRequest "Bad request"; a member of the wrong kind throws
// JsonError.
void ParseUpdateParameters(const Json& value, UpdateParameters& out);

// One accepted update: it receives the image and reports through its task.
class UpgradeActivation {
 public:
  // Stores the image of the "UpdateFile" part; returns when it is stored,
  // throws (an Http error) when it is not.
  virtual void Transfer(const utility::FormDataMessagePtr& part) = 0;
  // Lets an update that waits for StartUpdate proceed.
  virtual void Activate() = 0;
  virtual void Cancel() = 0;
  virtual std::shared_ptr<Task> GetTask() = 0;

 protected:
  ~UpgradeActivation() = default;
};

class UpgradeManager {
 public:
  // Accepts a new update or throws an Http error.
  virtual std::shared_ptr<UpgradeActivation> Start(const HttpContextPtr& context,
                                                   const UpdateParameters& parameters) = 0;
  virtual void Activate() = 0;
  // Cancels the running update, if any.
  virtual void Cancel() = 0;
  // The target names the manager accepts.
  virtual std::vector<std::string> GetTargets(const HttpContextPtr& context) = 0;

 protected:
  ~UpgradeManager() = default;
};

class UpdateService_StartUpdate : public RedfishAction {
 public:
  explicit UpdateService_StartUpdate(UpdateService* service)
      : RedfishAction("UpdateService.StartUpdate"), service_(service) {}
  // Takes no parameters: the body is not read.
  void Invoke(const Json& body) override;

 private:
  UpdateService* service_;
};

class UpdateServiceActions : public RedfishActions {
 public:
  explicit UpdateServiceActions(RedfishEntity* owner) : RedfishActions(owner, "UpdateService.v1_11_1.Actions") {}
};

class UpdateService : public RedfishResourceImpl<false, false, true> {
 public:
  UpdateService();
  static std::shared_ptr<UpdateService> Instance();

  std::string GetOdataType() const override { return "UpdateService.v1_11_1.UpdateService"; }
  std::string GetOdataId() const override { return "/redfish/v1/UpdateService"; }
  // "Actions".
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  // "multipart-update": the upload's controller.
  std::shared_ptr<ResourceController> Route(const HttpContextPtr& context, const std::string& segment) override;
  Json Serialize(const HttpContextPtr& context) override;

  // Set once at start, before requests are served.
  void SetManager(std::shared_ptr<UpgradeManager> manager) { manager_ = std::move(manager); }
  const std::shared_ptr<UpgradeManager>& GetManager() const { return manager_; }

 private:
  std::shared_ptr<UpdateServiceActions> actions_;
  std::shared_ptr<UpgradeManager> manager_;
};
