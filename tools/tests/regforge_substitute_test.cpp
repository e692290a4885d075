// regforge's substitute for the controller's API services object: it exists
// from static initialisation on, every API method answers -1002 without
// touching its outputs, and the look-ups find nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "controller/api/hpi_global.h"

namespace {

// Sentinel-filled storage for one output; Untouched tells whether a call
// wrote into it.
template <class T>
struct Out {
  // Each byte of the storage gets the pattern 0xA5, padding included, so the later comparison can
  // run over the whole object whatever fields T has. T must be a type that tolerates raw byte
  // writes, like the plain C structures and numbers used below.
  Out() { std::memset(&value, 0xA5, sizeof value); }
  // A second object is filled the same way and compared byte by byte. Writing zeros shows up as a
  // change; only a call that stored exactly the pattern bytes would go unnoticed.
  bool Untouched() const {
    T fresh;
    std::memset(&fresh, 0xA5, sizeof fresh);
    return std::memcmp(&fresh, &value, sizeof value) == 0;
  }
  T value;
};

TEST(RegforgeSubstitute, ExistsFromStaticInitialisationWithTheWatcherThread) {
  // Counted before anything here touches the object: its construction at
  // static initialisation started the clock-jump watcher.
  size_t threads = 0;
  // Linux lists one entry per thread of the process in this directory, so counting entries counts
  // threads.
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++threads;
  // The main thread accounts for one; the second must have been running before the test body
  // began. The lower bound leaves room for further threads.
  EXPECT_GE(threads, 2u);
  EXPECT_EQ(&cAmbHpiGlobal::Instance(), &cAmbHpiGlobal::Instance());
}

TEST(RegforgeSubstitute, ApiMethodsAnswerUnsupportedAndLeaveTheirOutputsAlone) {
  cAmbHpiGlobal& api = cAmbHpiGlobal::Instance();
  Out<SaHpiRptEntryT> rpt;
  Out<SaHpiRdrT> rdr;
  Out<SaHpiSensorReadingT> reading;
  Out<SaHpiEventStateT> state;
  Out<SaHpiUint32T> mode, type;
  Out<SaHpiCtrlStateT> control;
  Out<SaHpiFloat64T> real;
  Out<SaHpiDomainInfoT> domain;
  Out<SaHpiTextBufferT> text;
  Out<AmbHpiSessionInfoT> session;
  Out<SaHpiAlarmT> alarm;
  Out<SaHpiEventT> event;
  Out<SaHpiSessionIdT> sessionId;
  const SaHpiCtrlStateT on{};
  const AmbPeerCredentials peer{};
  // The lambdas refer to the outputs above, and some outputs serve two calls: `rpt`, `rdr`, `mode`
  // and `type`. Nothing runs until the loop below goes through the table.
  const std::pair<const char*, std::function<SaErrorT()>> calls[] = {
      {"saHpiSessionOpen", [&] { return api.saHpiSessionOpen(1, nullptr, peer, nullptr, &sessionId.value); }},
      {"saHpiDomainInfoGet", [&] { return api.saHpiDomainInfoGet(0, &domain.value); }},
      {"saHpiRptEntryGetByResourceId", [&] { return api.saHpiRptEntryGetByResourceId(0, 1000, &rpt.value); }},
      {"saHpiRdrGetByInstrumentId", [&] { return api.saHpiRdrGetByInstrumentId(0, 1000, 2, 1, &rdr.value); }},
      {"saHpiSensorReadingGet", [&] { return api.saHpiSensorReadingGet(0, 1000, 1, &reading.value, &state.value); }},
      {"saHpiControlTypeGet", [&] { return api.saHpiControlTypeGet(0, 1000, 1, &type.value); }},
      {"saHpiControlGet", [&] { return api.saHpiControlGet(0, 1000, 1, &mode.value, &control.value); }},
      {"saHpiControlSet", [&] { return api.saHpiControlSet(0, 1000, 1, 1, &on); }},
      {"ambHpiControlAnalogFloatGet", [&] { return api.ambHpiControlAnalogFloatGet(0, 1000, 1, &mode.value, &real.value); }},
      {"ambHpiControlAnalogFloatSet", [&] { return api.ambHpiControlAnalogFloatSet(0, 1000, 1, 1, 2.5); }},
      {"saHpiAlarmGetNext", [&] { return api.saHpiAlarmGetNext(0, 0, 0, &alarm.value); }},
      {"saHpiEventGet", [&] { return api.saHpiEventGet(0, 0, &event.value, &rdr.value, &rpt.value, &type.value); }},
      {"ambHpiGetDeviceName", [&] { return api.ambHpiGetDeviceName(0, &text.value); }},
      {"ambHpiSessionInfoGet", [&] { return api.ambHpiSessionInfoGet(1, &session.value); }},
      {"ambHpiRestart", [&] { return api.ambHpiRestart(0); }},
      {"SaveDebugLevel", [&] { return api.SaveDebugLevel(7); }},
  };
  for (const auto& [name, call] : calls) EXPECT_EQ(call(), SA_ERR_HPI_UNSUPPORTED_API) << name;
  // One check after the loop covers the whole table, since a changed byte stays changed unless a
  // later call puts the pattern back. A failure here does not tell which output was written.
  EXPECT_TRUE(rpt.Untouched() && rdr.Untouched() && reading.Untouched() && state.Untouched() && mode.Untouched() &&
              type.Untouched() && control.Untouched() && real.Untouched() && domain.Untouched() &&
              text.Untouched() && session.Untouched() && alarm.Untouched() && event.Untouched() &&
              sessionId.Untouched());
}

TEST(RegforgeSubstitute, LookUpsFindNothing) {
  cAmbHpiGlobal& api = cAmbHpiGlobal::Instance();
  // The start values are checked again at the end: a look-up that finds nothing must leave them,
  // not store 0 through its pointer.
  SaHpiResourceIdT id = 77;
  SaHpiInstrumentIdT number = 88;
  EXPECT_FALSE(api.FindResourceByTag(&id, "Dev/8:1"));
  EXPECT_FALSE(api.FindInstrumentByName(1000, SAHPI_SENSOR_RDR, "T", &number));
  EXPECT_EQ(api.FindGroupByName("all"), nullptr);
  EXPECT_EQ(id, 77u);
  EXPECT_EQ(number, 88u);
  EXPECT_EQ(api.GetSensorUserTypeListPtr(), nullptr);
}

}  // namespace
