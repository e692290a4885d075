// The controller's event log as the manager's log service:
// ".../LogServices" (LogServiceCollection), in it "Log" (LogService) with
// the entries collection "Entries" and the action "LogService.ClearLog".
// The resources hold no log data: a LogSource answers every question.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "redfish/redfish_action.h"
#include "redfish/resource_collection.h"
#include "redfish/status.h"

class LogEntry;
class LogEntryCollection;
class LogService;

// One event log. Called from several request threads at once.
class LogSource {
 public:
  virtual ~LogSource() = default;
  // Looks at the log again; the counter changes whenever the log did.
  virtual uint64_t Update(bool force) = 0;
  virtual bool IsServiceEnabled() = 0;
  virtual uint64_t GetMaxNumberOfRecords() = 0;
  virtual uint64_t GetNumberOfRecords() = 0;
  // 0 "Unknown", 1 "WrapsWhenFull", 2 "NeverOverWrites".
  virtual int GetOverWritePolicy() = 0;
  // 100 ns units since 1601-01-01 UTC.
  virtual int64_t GetDateTime() = 0;
  virtual int64_t GetDateTimeOffset() = 0;
  // At most `top` entry numbers after the first `skip`, in the log's order.
  virtual std::vector<int64_t> GetEntryIds(uint64_t skip, uint64_t top) = 0;
  // The entry, or empty when there is none of that number.
  virtual std::shared_ptr<LogEntry> GetLogEntry(int64_t number) = 0;
  virtual bool ClearLog() = 0;
};

class LogService_ClearLog : public RedfishAction {
 public:
  explicit LogService_ClearLog(LogService* service) : RedfishAction("LogService.ClearLog"), service_(service) {}
  // Clears the log; 500 "Internal error" when the source could not.
  void Invoke(const Json& body) override;

 private:
  LogService* service_;  // owns the actions object, so outlives this
};

class LogServiceActions : public RedfishActions {
 public:
  explicit LogServiceActions(RedfishEntity* owner) : RedfishActions(owner, "LogService.v1_0_0.Actions") {}
};

class LogService : public RedfishResourceImpl<false, false, true> {
 public:
  LogService();
  // Called right after make_shared: the parent (the manager) and the source.
  void Initialize(const std::shared_ptr<RedfishEntity>& parent, std::shared_ptr<LogSource> source);

  std::string GetOdataType() const override { return "LogService.v1_0_2.LogService"; }
  std::string GetAllowedMethods() const override { return "GET"; }
  std::string GetOdataId() const override;
  // "Entries", "Actions".
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  // Asks the source to look at the log; a change renews the ETag.
  void Update(bool force) override;
  Json Serialize(const HttpContextPtr& context) override;

  const std::shared_ptr<LogSource>& Source() const { return source_; }
  Status status;

 private:
  std::weak_ptr<RedfishEntity> parent_;
  std::shared_ptr<LogSource> source_;
  std::shared_ptr<LogServiceActions> actions_;
  std::shared_ptr<LogEntryCollection> entries_;
  std::atomic<uint64_t> counter_{0};
};

class LogServiceCollection : public ResourceCollection<LogServiceCollection, LogService, false> {
 public:
  explicit LogServiceCollection(const std::shared_ptr<RedfishEntity>& parent) : parent_(parent) {
    Name = "LogService Collection";
  }
  std::string GetOdataType() const override { return "LogServiceCollection.LogServiceCollection"; }
  std::string GetAllowedMethods() const override { return "GET"; }
  std::string GetOdataId() const override { return OdataIdBelow(parent_, "/", "LogServices"); }

 private:
  std::weak_ptr<RedfishEntity> parent_;
};
