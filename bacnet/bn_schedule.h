// The server's Schedule objects: a weekly schedule, an exception schedule
// of special events and a default, evaluated once a second; a change of
// the selected entry is written through to the local object properties the
// schedule references, at its Priority_For_Writing. The schedules are kept
// in "bacnet_schedule.cfg" and their number is fixed when they are loaded.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bacnet/bn_calendar.h"
#include "bacnet/stack/bacapp.h"
#include "bacnet/stack/bactimevalue.h"
#include "bacnet/stack/datetime.h"
#include "bacnet/stack/devobjpropref.h"
#include "bacnet/stack/object_table.h"

// One BACnetSpecialEvent. A new one refers to calendar 4194303 (no
// calendar has it), has no time-values and priority 16.
struct SpecialEvent {
  enum Period : int32_t { kCalendarEntry = 0, kCalendarReference = 1 };

  int32_t period = kCalendarReference;
  CalendarEntry entry;                          // kCalendarEntry
  uint32_t calendar_instance = BACNET_MAX_INSTANCE;  // kCalendarReference
  std::vector<BACNET_TIME_VALUE> time_values;
  uint8_t priority = 16;  // the lower number wins

  // Whether the event's period holds `date`: its calendar entry, or the
  // date list of the calendar it refers to.
  bool Applies(const BACNET_DATE& date) const;
};

class cBnBacNetSchedule {
 public:
  enum Source : int32_t { kDefault = 0, kException = 1, kWeekly = 2 };
  // The selected entry: for kException the event's position and the
  // entry's, for kWeekly the weekday (0 Monday) and the entry's.
  struct Selection {
    int32_t source = kDefault;
    int32_t list = 0;
    int32_t entry = 0;
  };

  static constexpr unsigned kMaxReferences = 256;
  static constexpr unsigned kMaxSpecialEvents = 64;

  // Every field zero or empty: dates of year 1900, month and day 0 (zero
  // octets on the wire, never holding a day), a Null default, priority 0.
  cBnBacNetSchedule() = default;
  cBnBacNetSchedule(const cBnBacNetSchedule& other);
  cBnBacNetSchedule(cBnBacNetSchedule&& other) noexcept;
  cBnBacNetSchedule& operator=(const cBnBacNetSchedule& other);
  cBnBacNetSchedule& operator=(cBnBacNetSchedule&& other) noexcept;
  virtual ~cBnBacNetSchedule() = default;

  virtual void Clear() {}
  virtual const char* GetTypeName() const { return "Schedule"; }
  virtual uint32_t GetObjectType() const { return OBJECT_SCHEDULE; }

  // Evaluates the schedule at `now` (a real local date with its weekday
  // and time) and writes through when the selected entry changed. Outside
  // the effective period nothing changes.
  void Update(const BACNET_DATE_TIME& now);
  // Writes the present value to every referenced property; the number of
  // successful writes.
  int UpdatePresentValue();
  // The selected entry's value, or the default when the selection is the
  // default or names no existing entry.
  const BACNET_APPLICATION_DATA_VALUE& PresentValue() const;
  const Selection& CurrentSelection() const { return selection_; }
  // The default until the next evaluation, which writes through whatever
  // it selects, the default too: the targets may hold a value of the entry
  // that is gone.
  void SelectDefault() { selection_ = Selection{kDefault, -1, -1}; }

  // The schedule as a JSON object of the file, and back (throws the JSON
  // library's exceptions; `position` names a schedule without "Name").
  void Save(nlohmann::json& out) const;
  void Load(const nlohmann::json& in, unsigned position);

  BACNET_DATE start_date{BACNET_DATE_YEAR_EPOCH, 0, 0, 0};
  BACNET_DATE end_date{BACNET_DATE_YEAR_EPOCH, 0, 0, 0};
  std::vector<BACNET_TIME_VALUE> weekly[7];  // Monday first
  std::vector<SpecialEvent> exceptions;
  BACNET_APPLICATION_DATA_VALUE schedule_default;
  std::vector<BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE> references;
  std::string name;  // empty: "Schedule_<instance>"
  std::string description;
  uint8_t write_priority = 0;
  bool out_of_service = false;  // reported and saved only

  // The object-table row. Init remembers the table (the write-through and
  // the reference check look objects up in it) and loads the file; without
  // a loadable schedule there are the maximum count of default schedules.
  // An instance is its index.
  static void Service_Init(const BACNET_OBJECT_FUNCTIONS* table);
  static unsigned Service_Count();
  static bool Service_Valid_Instance(uint32_t instance);
  static bool Service_Object_Name(uint32_t instance, BACNET_CHARACTER_STRING* name);
  static int Service_Read_Property(BACNET_READ_PROPERTY_DATA* rp);
  // Every successful write saves all schedules to the file.
  static bool Service_Write_Property(BACNET_WRITE_PROPERTY_DATA* wp);
  static void Service_Property_Lists(const int** required, const int** optional, const int** proprietary);

  // The once-a-second evaluation of every schedule, at the local time or at
  // `now`.
  static void UpdateAll();
  static void UpdateAll(const BACNET_DATE_TIME& now);
  // Whether a written reference names an object of this device and one of
  // its properties.
  static bool VerifyPropertyReference(const BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE& ref);
  // The schedule of an instance; nullptr when there is none.
  static cBnBacNetSchedule* Find(uint32_t instance);

  // The schedule file, through the platform root.
  static std::string FilePath();
  // Replaces the file with every schedule (temporary file, fsync, rename);
  // false, logged, when it cannot be written.
  static bool SaveToJsonFile(const std::string& path);
  // Rebuilds the list from the file up to the maximum count and fills it up
  // with all-zero schedules; true when at least one schedule was loaded. A
  // missing or unparsable file is logged and leaves the list as it is; a
  // bad schedule is logged and skipped.
  static bool LoadFromJsonFile(const std::string& path);

 private:
  Selection selection_;
};
