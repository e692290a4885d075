// Event records and prepared event-log files for the events tests.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/SaHpi.h"
#include "common/hpi_text.h"
#include "controller/events/event_log.h"

namespace eventtest {

inline SaHpiTextBufferT TextBuffer(const std::string& text) {
  SaHpiTextBufferT t{};
  t.DataType = SAHPI_TL_TYPE_TEXT;
  t.Language = SAHPI_LANG_ENGLISH;
  t.DataLength = static_cast<SaHpiUint8T>(text.size() < 255 ? text.size() : 255);
  std::memcpy(t.Data, text.data(), t.DataLength);
  return t;
}

// The text of a software event ("" for any other kind).
inline std::string SoftwareEventText(const SaHpiEventT& event) {
  if (event.EventType != SAHPI_ET_HPI_SW) return "";
  const SaHpiTextBufferT& t = event.EventDataUnion.HpiSwEvent.EventData;
  return std::string(reinterpret_cast<const char*>(t.Data), t.DataLength);
}

// A user event whose data is `text`.
inline SaHpiEventT UserEvent(const std::string& text) {
  SaHpiEventT e{};
  e.Source = 0;
  e.EventType = SAHPI_ET_USER;
  e.Severity = SAHPI_INFORMATIONAL;
  e.Timestamp = 1000;
  e.EventDataUnion.UserEvent.UserEventData = TextBuffer(text);
  return e;
}

// A sensor event of resource `r`, sensor `n`.
inline SaHpiEventT SensorEvent(SaHpiResourceIdT r, SaHpiSensorNumT n, SaHpiSeverityT severity, bool assertion,
                               SaHpiEventStateT state, SaHpiEventCategoryT category = SAHPI_EC_THRESHOLD) {
  SaHpiEventT e{};
  e.Source = r;
  e.EventType = SAHPI_ET_SENSOR;
  e.Severity = severity;
  SaHpiSensorEventT& s = e.EventDataUnion.SensorEvent;
  s.SensorNum = n;
  s.SensorType = SAHPI_TEMPERATURE;
  s.EventCategory = category;
  s.Assertion = assertion ? SAHPI_TRUE : SAHPI_FALSE;
  s.EventState = state;
  return e;
}

// Writes records R<first> .. R<last> (user events with that text, timestamps
// first .. last) to `path`.
inline void WriteSelFile(const std::string& path, int first, int last, bool append = false) {
  FILE* f = fopen(path.c_str(), append ? "ab" : "wb");
  if (f == nullptr) return;
  for (int i = first; i <= last; ++i) {
    cAmbEventLogEntry entry(UserEvent("R" + std::to_string(i)), SaHpiRdrT{}, SaHpiRptEntryT{}, i);
    entry.Persist([f](const void* data, size_t n) { return fwrite(data, 1, n, f); });
  }
  fclose(f);
}

// Appends the first `bytes` bytes of a record whose header announces
// `length` compressed bytes.
inline void AppendCutShortRecord(const std::string& path, uint32_t length, size_t bytes) {
  std::vector<unsigned char> record(12 + length, 0x5A);
  const int64_t timestamp = 99;
  std::memcpy(record.data(), &timestamp, 8);
  std::memcpy(record.data() + 8, &length, 4);
  FILE* f = fopen(path.c_str(), "ab");
  if (f == nullptr) return;
  fwrite(record.data(), 1, bytes < record.size() ? bytes : record.size(), f);
  fclose(f);
}

}  // namespace eventtest
