// The server's Trend Log objects: each reads one property of an object of
// this device periodically (or on trigger) and keeps the last 1000 readings
// in a ring that clients read with ReadRange. The logs' settings live in
// "bacnet_trendlog.cfg", the records of log N in "bacnet_trendlogN", both
// in the configuration directory under the platform root.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "bacnet/stack/bacstr.h"
#include "bacnet/stack/datetime.h"
#include "bacnet/stack/object_table.h"
#include "bacnet/stack/read_range.h"

// Records a log holds; at most this many octets per encoded record.
constexpr uint32_t TL_MAX_ENTRIES = 1000;
constexpr unsigned TL_MAX_ENC = 23;

// Record types.
enum TL_RECORD_TYPE : uint8_t {
  TL_TYPE_STATUS = 0,
  TL_TYPE_BOOL = 1,
  TL_TYPE_REAL = 2,
  TL_TYPE_ENUM = 3,
  TL_TYPE_UNSIGN = 4,
  TL_TYPE_SIGN = 5,
  TL_TYPE_BITS = 6,
  TL_TYPE_NULL = 7,
  TL_TYPE_ERROR = 8,
  TL_TYPE_DELTA = 9,
};

// Bits of a status record's datum.
enum TL_LOG_STATUS : uint8_t {
  LOG_STATUS_LOG_DISABLED = 0x01,
  LOG_STATUS_BUFFER_PURGED = 0x02,
  LOG_STATUS_LOG_INTERRUPTED = 0x04,
};

// Logging_Type.
enum TL_LOGGING_TYPE : int32_t {
  LOGGING_TYPE_POLLED = 0,
  LOGGING_TYPE_COV = 1,
  LOGGING_TYPE_TRIGGERED = 2,
};

// One record, 16 octets on file (little-endian): timestamp (signed
// seconds since 1970 UTC), type, status (bit 7: status flags captured,
// bits 0-3 the flags), two unused octets, then the datum by type. Unused
// octets are zero.
struct TL_DATA_REC {
  int32_t timestamp = 0;
  uint8_t type = TL_TYPE_STATUS;
  uint8_t status = 0;
  uint8_t datum[8] = {};

  static constexpr size_t kSize = 16;
  void Pack(uint8_t (&out)[kSize]) const;
  static TL_DATA_REC Unpack(const uint8_t (&in)[kSize]);
};

// One Trend Log object.
class TrendLog {
 public:
  explicit TrendLog(uint32_t instance);

  uint32_t mInstance;
  BACNET_CHARACTER_STRING mName;
  BACNET_CHARACTER_STRING mDescription;
  bool mEnable = false;
  BACNET_DATE_TIME mStartTime;
  int64_t mStartSeconds = 0;  // 0 when Start_Time holds a wildcard
  BACNET_DATE_TIME mStopTime;
  int64_t mStopSeconds = 0;  // 4294967295 when Stop_Time holds a wildcard
  uint8_t mTimeFlags = 0;    // bit 0: Start_Time, bit 1: Stop_Time holds a wildcard
  // The logged property: object, property, array index and device.
  uint16_t mObjectType = 0;
  uint32_t mObjectInstance;
  uint32_t mPropertyId = 85;
  uint32_t mArrayIndex = 0xFFFFFFFFu;
  uint16_t mDeviceType = 8;
  uint32_t mDeviceInstance;
  uint32_t mLogInterval = 900;  // seconds
  bool mStopWhenFull = false;
  uint32_t mRecordCount = 0;
  uint32_t mTotalRecordCount = 0;
  int32_t mLoggingType = LOGGING_TYPE_POLLED;
  bool mAlignIntervals = true;
  uint32_t mIntervalOffset = 0;  // seconds
  bool mTrigger = false;
  int32_t mIndex = 0;  // ring slot of the next record
  int64_t mLastDataTime = 0;
  std::vector<TL_DATA_REC> mRecords;

  // The whole list from/to the JSON file at `path`. Load empties the list
  // first and answers false when no log was loaded (the list is then
  // empty); Save answers whether the file was replaced.
  static bool LoadFromJsonFile(const std::string& path);
  static bool SaveToJsonFile(const std::string& path);
  // The record file of this log: `prefix` followed by the instance.
  // SaveLogToFile replaces it with every stored record; UpdateRecordInFile
  // rewrites one slot in place; LoadLogFromFile reads it (at most 1000
  // records).
  bool SaveLogToFile(const std::string& prefix) const;
  bool UpdateRecordInFile(const std::string& prefix, int slot) const;
  bool LoadLogFromFile(const std::string& prefix);
};

// The trend-log row of the object table. Init runs once (later calls do
// nothing): it loads "bacnet_trendlog.cfg" and the record files, or makes
// as many default logs (instances 0, 1, ...) as the trend-log maximum.
void Trend_Log_Init();
unsigned Trend_Log_Count();
uint32_t Trend_Log_Index_To_Instance(unsigned index);
bool Trend_Log_Valid_Instance(uint32_t instance);
bool Trend_Log_Object_Name(uint32_t instance, BACNET_CHARACTER_STRING* name);
int Trend_Log_Read_Property(BACNET_READ_PROPERTY_DATA* rp);
bool Trend_Log_Write_Property(BACNET_WRITE_PROPERTY_DATA* wp);
void Trend_Log_Property_Lists(const int** required, const int** optional, const int** proprietary);
// Log_Buffer is read by position, by sequence number and by time.
bool TrendLogGetRRInfo(BACNET_READ_RANGE_DATA* request, RR_PROP_INFO* info);
// The Log_Buffer encoder the range information names.
int rr_trend_log_encode(uint8_t* apdu, BACNET_READ_RANGE_DATA* request);

// Called once a second by the main loop: takes the readings that are due.
// The argument is not used; the clock is.
void trend_log_timer(uint16_t seconds);

// Whether a log takes readings at `now` (seconds since 1970): enabled and
// within Start_Time and Stop_Time.
bool TL_Is_Enabled(const TrendLog& log, int64_t now);
// Adds a record to a log's ring (files written) and a status record (now,
// log-interrupted always, the other bits as asked).
void TL_Insert_Record(TrendLog& log, const TL_DATA_REC& record);
void TL_Insert_Status_Rec(TrendLog& log, bool log_disabled, bool buffer_purged);
// Takes one reading of a log's property now and adds it.
void TL_fetch_property(TrendLog& log);

// BACnet date-time to seconds since 1970 (local time; hundredths ignored)
// and back.
int64_t TL_BAC_Time_To_Local(const BACNET_DATE_TIME& date_time);
void TL_Local_Time_To_BAC(BACNET_DATE_TIME* date_time, int64_t seconds);
bool TL_Date_Time_Has_Wildcard(const BACNET_DATE_TIME& date_time);

// The configuration file and the record files' prefix, through the
// platform root.
std::string TrendLogConfigPath();
std::string TrendLogRecordPrefix();

// The clock the logs read (seconds since 1970); nullptr restores time().
using trend_log_clock_function = time_t (*)(void* context);
void Trend_Log_Set_Clock(trend_log_clock_function clock, void* context);
// Forgets every log so that the next Init loads again (the process's
// logs live until it ends; tests start over with this).
void Trend_Log_Reset();
