// The entries of a log service: ".../Entries" lists the entry numbers the
// log source gives, page by page; ".../Entries/<n>" is entry n, built anew
// from the log for each request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "redfish/http_error.h"
#include "redfish/redfish_object.h"

class LogService;
class LogSource;

class LogEntry : public RedfishResource {
 public:
  static const char* const s_severities[4];
  static const char* const s_entry_types[3];
  static const char* const s_sensor_types[44];
  static const char* const s_entry_codes[64];

  class Links : public RedfishComplex {
   public:
    std::string GetOdataType() const override { return "LogEntry.v1_0_0.Links"; }
    Json Serialize(const HttpContextPtr& context) override;
    std::string OriginOfCondition;
  };

  LogEntry();
  std::string GetOdataType() const override { return "LogEntry.v1_1_0.LogEntry"; }
  // The entries collection's "@odata.id", "/" and the Id; empty without one.
  std::string GetOdataId() const override;
  Json Serialize(const HttpContextPtr& context) override;
  void SetModifyFlag(bool, bool) override {}
  bool GetModifyFlag() const override { return false; }
  // "Created" in double quotes: the entry changes only with its time.
  std::string GetETag() override;

  void SetParent(const std::shared_ptr<RedfishEntity>& parent) { parent_ = parent; }
  // The message's texts, severity and arguments.
  void SetMessage(const Http::Message& message);

  int16_t Severity = Http::Message::OK;
  int64_t Created = 0;  // 100 ns units since 1601-01-01 UTC
  int16_t EntryType = 0;
  std::string OemRecordFormat;
  uint64_t EntryCode = 0;  // bit k: s_entry_codes[k]
  int16_t SensorType = 0;
  int64_t SensorNumber = -1;
  std::string Message;
  std::string MessageId;
  std::vector<std::string> MessageArgs;
  std::string EventId;
  int64_t EventTimestamp = 0;
  Links links;

 private:
  std::weak_ptr<RedfishEntity> parent_;
};

class LogEntryCollection : public RedfishResource {
 public:
  LogEntryCollection(const std::shared_ptr<LogService>& parent, std::shared_ptr<LogSource> source);
  std::string GetOdataType() const override { return "LogEntryCollection.LogEntryCollection"; }
  std::string GetOdataId() const override;
  bool IsCollection() const override { return true; }
  // The page of entry numbers as references, and the count of all entries.
  Json Get(const HttpContextPtr& context, const HttpQueryOptions* window = nullptr) override;
  // "Members", or an entry number: the entry (none when the segment does
  // not begin with a number within the signed 32-bit range, or the log has
  // no such entry).
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  void Update(bool force) override;
  void SetModifyFlag(bool, bool) override {}
  bool GetModifyFlag() const override { return false; }
  // The log service's ETag.
  std::string GetETag() override;

 private:
  std::weak_ptr<LogService> parent_;
  std::shared_ptr<LogSource> source_;
};

// The leading decimal number of an entry segment ("7abc" is 7; blanks and
// a sign may lead); false when there is none or it is outside the signed
// 32-bit range.
bool ParseEntryNumber(const std::string& segment, int64_t& number);
