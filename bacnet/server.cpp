// Start-up and main loop of the BACnet server.
#include "bacnet/server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bacnet/authorize.h"
#include "bacnet/bn_controller_worker.h"
#include "bacnet/bn_events.h"
#include "bacnet/bn_hpi_ambc.h"
#include "bacnet/bn_hpi_connector.h"
#include "bacnet/bn_schedule.h"
#include "bacnet/bn_service_eventlog.h"
#include "bacnet/bn_value_poller.h"
#include "bacnet/device.h"
#include "bacnet/handlers.h"
#include "bacnet/notification_class.h"
#include "bacnet/property_text.h"
#include "bacnet/server_objects.h"
#include "bacnet/trendlog.h"
#include "bacnet/stack/address_cache.h"
#include "bacnet/stack/apdu.h"
#include "bacnet/stack/bvlc.h"
#include "bacnet/stack/communication_control.h"
#include "bacnet/stack/datalink.h"
#include "bacnet/stack/device_iface.h"
#include "bacnet/stack/dlenv.h"
#include "bacnet/stack/i_am.h"
#include "bacnet/stack/npdu.h"
#include "bacnet/stack/read_property_multiple.h"
#include "bacnet/stack/read_range.h"
#include "bacnet/stack/tsm.h"
#include "bacnet/stack/who_has.h"
#include "bacnet/stack/who_is.h"
#include "bacnet/stack/write_order.h"
#include "bacnet/stack/write_property_multiple.h"
#include "client/amb_client.h"
#include "common/eal_log.h"

namespace {

volatile sig_atomic_t g_terminate = 0;
// The registry of resources and object services, built again at every
// start.
cBnHPI_AMBC* g_registry = nullptr;
volatile sig_atomic_t g_signal = 0;
MaxObjectCounts g_max_counts;
// Keeps the values reads answer from current (started at every start).
cBnValuePoller* g_poller = nullptr;

// The pause while BACnet is disabled in the controller.
constexpr std::chrono::seconds kDisabledPause{5};
// The pauses between tries to reach the controller: from the first,
// doubled up to the last, so that the server is back soon after the
// controller serves again.
constexpr std::chrono::milliseconds kRetryFirst{250};
constexpr std::chrono::milliseconds kRetryLast{2000};
constexpr unsigned kReceiveTimeoutMs = 1;
// The address cache ages in steps of a minute.
constexpr unsigned kAddressTimerSeconds = 59;

int64_t MonotonicMilliseconds();

// Written by the signal handler so that a wait begun just after the
// flag was looked at still ends at once.
int g_wake_pipe[2] = {-1, -1};

void OnSignal(int signal) {
  g_signal = signal;
  g_terminate = 1;
  if (g_wake_pipe[1] >= 0) {
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = write(g_wake_pipe[1], "x", 1);
    errno = saved;
  }
}

// Waits `pause`, or less when a termination signal comes (before or
// during the wait).
void SleepUnlessTerminated(std::chrono::milliseconds pause) {
  if (g_wake_pipe[0] < 0) {
    usleep(static_cast<useconds_t>(pause.count()) * 1000);
    return;
  }
  const int64_t until = MonotonicMilliseconds() + pause.count();
  for (;;) {
    if (g_terminate) return;
    const int64_t left = until - MonotonicMilliseconds();
    if (left <= 0) return;
    pollfd wake{g_wake_pipe[0], POLLIN, 0};
    if (poll(&wake, 1, static_cast<int>(left)) > 0) return;
  }
}

// True once a termination signal came; its line is logged here, outside
// the handler.
bool TerminationRequested() {
  static bool logged = false;
  if (!g_terminate) return false;
  if (!logged) {
    eal_log(EAL_ZONE_INFO, "Signal %d intercepted\n", static_cast<int>(g_signal));
    logged = true;
  }
  return true;
}

// Ends the poller's and the worker's threads and sessions (before the
// process ends, or the server starts over): writes and reads still waiting
// for the controller are dropped unanswered.
void StopPolling() {
  BnValuesPolled() = false;
  if (g_poller) g_poller->Stop();
  BnControllerWorker().Stop();
  wp_order_reset();
  rr_later_reset();
}

[[noreturn]] void ExitTerminated(cBnHPIConnector* connector) {
  StopPolling();
  eal_log(EAL_ZONE_INFO, "ostrek: termination requested: exiting\n");
  if (connector && connector->IsConnected()) connector->Disconnect();
  exit(255);
}

int64_t MonotonicMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

time_t WallSeconds() { return time(nullptr); }

void InstallSignalHandlers() {
  if (g_wake_pipe[0] < 0 && pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_wake_pipe[0] = g_wake_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// The pauses between tries to reach the controller, growing while it
// cannot be reached; a failure's cause is logged when it differs from the
// one logged before.
struct ControllerRetry {
  std::chrono::milliseconds pause = kRetryFirst;
  SaErrorT logged = SA_OK;

  void Failed(const char* line, SaErrorT error) {
    if (error != logged) eal_log(EAL_ZONE_INFO, line, error);
    logged = error;
    SleepUnlessTerminated(pause);
    pause = std::min(pause * 2, kRetryLast);
  }
};

// Start-up step 3: a session with the controller, tried again until it
// opens.
void ConnectController(cBnHPIConnector* connector, ControllerRetry* retry) {
  while (!connector->Connect()) {
    if (TerminationRequested()) ExitTerminated(nullptr);
    retry->Failed("ostrek: AMBC connection failed, err=%d\n", connector->LastError());
  }
}

// Start-up step 4: waits until BACnet is enabled; the configured instance.
// False when the parameters could not be read (a controller that is
// starting, or gone again): the session is closed, to be opened anew.
bool WaitUntilEnabled(cBnHPIConnector* connector, ControllerRetry* retry, uint32_t* configured) {
  for (;;) {
    bool enabled = false;
    SaHpiUint32T instance = 0;
    if (!connector->GetBACnetParameters(&enabled, &instance)) {
      const SaErrorT error = connector->LastError();
      connector->Disconnect();
      retry->Failed("Failed to get parameters, err=%d, connecting again\n", error);
      if (TerminationRequested()) ExitTerminated(nullptr);
      return false;
    }
    eal_log(EAL_ZONE_VERBOSE, "BACnet is %s, device_id=%d\n", enabled ? "Enabled" : "Disabled",
            static_cast<int>(instance));
    if (enabled) {
      Device_Set_Object_Instance_Number(instance);
      *configured = instance;
      return true;
    }
    eal_log(EAL_ZONE_VERBOSE, "BACnet is disabled, waiting until it gets enabled\n");
    SleepUnlessTerminated(kDisabledPause);
    if (TerminationRequested()) ExitTerminated(connector);
  }
}

// Start-up step 7.
void ReadMaxObjectCounts(cBnHPIConnector* connector) {
  SaHpiUint32T counts[4] = {};
  if (!connector->IsConnected() ||
      ambHpiBACnetMaxCountsGet(connector->SessionId(), &counts[0], &counts[1], &counts[2], &counts[3]) != SA_OK) {
    eal_log(EAL_ZONE_ERROR, "BACnet: cannot get max object counts from AMBC, using defaults!\n");
    return;
  }
  uint32_t* const targets[] = {&g_max_counts.calendars, &g_max_counts.schedules, &g_max_counts.notification_classes,
                               &g_max_counts.trend_logs};
  for (int i = 0; i < 4; ++i) {
    if (counts[i] != 0) *targets[i] = counts[i];
  }
}

void InstallServiceHandlers() {
  apdu_set_unconfirmed_handler(SERVICE_UNCONFIRMED_WHO_IS, handler_who_is);
  apdu_set_unconfirmed_handler(SERVICE_UNCONFIRMED_WHO_HAS, handler_who_has);
  apdu_set_unconfirmed_handler(SERVICE_UNCONFIRMED_I_AM, handler_i_am_bind);
  apdu_set_unrecognized_service_handler_handler(handler_unrecognized_service);
  apdu_set_confirmed_handler(SERVICE_CONFIRMED_READ_PROPERTY, handler_read_property);
  apdu_set_confirmed_handler(SERVICE_CONFIRMED_READ_PROP_MULTIPLE, handler_read_property_multiple);
  apdu_set_confirmed_handler(SERVICE_CONFIRMED_WRITE_PROPERTY, handler_write_property);
  apdu_set_confirmed_handler(SERVICE_CONFIRMED_WRITE_PROP_MULTIPLE, handler_write_property_multiple);
  apdu_set_confirmed_handler(SERVICE_CONFIRMED_READ_RANGE, handler_read_range);
  apdu_set_confirmed_handler(SERVICE_CONFIRMED_REINITIALIZE_DEVICE, handler_reinitialize_device);
  apdu_set_unconfirmed_handler(SERVICE_UNCONFIRMED_UTC_TIME_SYNCHRONIZATION, handler_timesync_utc);
  apdu_set_unconfirmed_handler(SERVICE_UNCONFIRMED_TIME_SYNCHRONIZATION, handler_timesync);
  apdu_set_confirmed_handler(SERVICE_CONFIRMED_SUBSCRIBE_COV, handler_cov_subscribe);
  apdu_set_unconfirmed_handler(SERVICE_UNCONFIRMED_COV_NOTIFICATION, handler_ucov_notification);
  apdu_set_confirmed_handler(SERVICE_CONFIRMED_DEVICE_COMMUNICATION_CONTROL, handler_device_communication_control);
  apdu_set_unconfirmed_handler(SERVICE_UNCONFIRMED_PRIVATE_TRANSFER, handler_unconfirmed_private_transfer);
  apdu_set_confirmed_handler(SERVICE_CONFIRMED_ACKNOWLEDGE_ALARM, handler_alarm_ack);
  apdu_set_confirmed_handler(SERVICE_CONFIRMED_GET_ALARM_SUMMARY, handler_get_alarm_summary);
}

// The clock is the controller's NTP client's while that runs; a failed
// question counts as running.
bool ClockFreeOfNtp(const char* /*handler*/, void* context) {
  auto* connector = static_cast<cBnHPIConnector*>(context);
  SaHpiUint8T enabled = 1;
  if (!connector->IsConnected() || ambHpiNTPEnableGet(connector->SessionId(), &enabled) != SA_OK) return false;
  return enabled == 0;
}

// Start-up step 12: the object services in the order in which the registry
// offers them every instrument and searches them.
void RegisterServices() {
  const BnServiceObjects& services = BnServices();
  services.structured_view->SetRegistry(g_registry);
  BnEventLogService()->SetRegistry(g_registry);
  for (const std::shared_ptr<cBnBacNetService>& service :
       {std::shared_ptr<cBnBacNetService>(services.structured_view), services.analog_input, services.binary_input,
        services.multi_state_input, services.binary_output, services.multi_state_output, services.analog_output,
        std::shared_ptr<cBnBacNetService>(BnEventLogService())}) {
    g_registry->AddService(service);
  }
}

// Start-up step 14: a sensor in alarm keeps the time of its latest alarm as
// its TO_OFFNORMAL time stamp, which AcknowledgeAlarm requests are checked
// against.
void RestoreAlarmTimes() {
  std::vector<BnAlarmListEntry> alarms;
  GetAlarmList(*g_registry, &alarms);
  for (const BnAlarmListEntry& alarm : alarms) {
    const auto sensor = std::dynamic_pointer_cast<cBnHPI_Sensor>(
        g_registry->FindInstrument(alarm.resource_id, SAHPI_SENSOR_RDR, alarm.sensor_number));
    BACNET_DATE_TIME when;
    if (!sensor || !HpiTimeToBacnetDateTime(&when, alarm.time_stamp)) continue;
    eal_log(EAL_ZONE_INFO, "Setting event TO_OFFNORMAL time for [%d/%d] as %d-%02d-%04d %02d:%02d:%02d\n",
            static_cast<int>(alarm.resource_id), static_cast<int>(alarm.sensor_number), when.date.day,
            when.date.month, when.date.year, when.time.hour, when.time.min, when.time.sec);
    sensor->event_time_stamps[cBnHPI_Sensor::kToOffnormal] = when;
  }
}

// The poller reads every instrument and resource the registry holds now.
void PollRegistry() {
  std::vector<BnPollTarget> targets;
  std::vector<SaHpiResourceIdT> resources;
  for (const auto& [id, resource] : g_registry->Resources()) {
    resources.push_back(id);
    for (const auto& [number, sensor] : resource->Sensors()) {
      const SaHpiSensorUnitsT base = sensor->Rdr().RdrTypeUnion.SensorRec.DataFormat.BaseUnits;
      targets.push_back({id, SAHPI_SENSOR_RDR, number, BnUnitsFollowUser(base)});
    }
    for (const auto& [number, control] : resource->Controls()) {
      const SaHpiSensorUnitsT base = (control->Rdr().RdrTypeUnion.CtrlRec.OutputType >> 8) & 0xFF;
      targets.push_back({id, SAHPI_CTRL_RDR, number, BnUnitsFollowUser(base)});
    }
  }
  g_poller->SetTargets(std::move(targets), std::move(resources));
}

// The instruments clients read or watched in the last 10 s, the latest
// kWantedMax of them: the poller keeps them fresher (a walk over every
// object does not make it read everything five times a second).
void PollWanted() {
  constexpr size_t kWantedMax = 32;
  const auto since = std::chrono::steady_clock::now() - std::chrono::seconds(10);
  std::vector<std::pair<std::chrono::steady_clock::time_point, BnPollTarget>> wanted;
  const auto note = [&](const cBnHPI_Instrument& instrument, SaHpiRdrTypeT type) {
    if (instrument.WantedAt() >= since) {
      wanted.push_back({instrument.WantedAt(), {instrument.ResourceId(), type, instrument.Number(), false}});
    }
  };
  for (const auto& [id, resource] : g_registry->Resources()) {
    for (const auto& [number, sensor] : resource->Sensors()) note(*sensor, SAHPI_SENSOR_RDR);
    for (const auto& [number, control] : resource->Controls()) note(*control, SAHPI_CTRL_RDR);
  }
  const size_t kept = std::min(wanted.size(), kWantedMax);
  std::partial_sort(wanted.begin(), wanted.begin() + static_cast<std::ptrdiff_t>(kept), wanted.end(),
                    [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<BnPollTarget> targets;
  for (size_t i = 0; i < kept; ++i) targets.push_back(wanted[i].second);
  g_poller->SetWanted(std::move(targets));
}

// Hands what the poller read to the instruments, the views and the Device.
void ApplyPolledValues() {
  static BnPolledBatch batch;
  g_poller->Take(&batch);
  if (batch.empty()) return;
  for (const BnPolledValue& value : batch.values) {
    const BnPollTarget& t = value.target;
    if (const auto instrument = g_registry->FindInstrument(t.resource, t.type, t.number)) instrument->ApplyPolled(value);
  }
  for (const auto& [id, text] : batch.resource_descriptions) g_registry->KeepDescription(id, text);
  for (const auto& [property, text] : batch.device_texts) {
    KeepDevicePropertyText(property, text, batch.device_texts_read_at);
  }
  if (batch.has_event_log) BnEventLogService()->KeepInfo(batch.event_log, batch.event_log_total);
}

// Reads answer only what the poller read: the server waits for its first
// pass before it serves, but no longer than kFirstValuesWait (a board of
// slow field-bus devices then serves early, its values coming in as read).
void WaitForFirstValues(cBnHPIConnector* connector) {
  constexpr auto kFirstValuesWait = std::chrono::seconds(3);
  const auto until = std::chrono::steady_clock::now() + kFirstValuesWait;
  while (!g_poller->WaitFirstPass(std::chrono::milliseconds(100))) {
    if (TerminationRequested()) ExitTerminated(connector);
    if (std::chrono::steady_clock::now() >= until) break;
  }
  ApplyPolledValues();
}

// Start-up steps 1 to 16; the configured device instance.
uint32_t StartUp(cBnHPIConnector* connector) {
  InstallSignalHandlers();
  g_registry->Clear();
  ControllerRetry retry;
  uint32_t configured = 0;
  do {
    ConnectController(connector, &retry);
  } while (!WaitUntilEnabled(connector, &retry, &configured));
  eal_log(EAL_ZONE_INFO, "BACnet KTR Server Version %s\n", kOstrelVersion);
  eal_log(EAL_ZONE_INFO, "BACnet Stack Version %s\n", kBacnetStackVersion);
  eal_log(EAL_ZONE_INFO, "BACnet Device ID: %u\n", Device_Object_Instance_Number());
  eal_log(EAL_ZONE_INFO, "Max APDU: %d\n", static_cast<int>(MAX_APDU));
  Device_Set_Property_Text_Callbacks(GetDevicePropertyText, SetDevicePropertyText, connector);
  Device_Set_Reinitialize_Callback(DoRebootRestart, connector);
  Device_Set_Vendor_Identifier(kOstrelVendorIdentifier);
  ReadMaxObjectCounts(connector);
  handler_dcc_set_password_callback(DCCPasswordCheck, connector);
  if (!connector->Subscribe()) eal_log(EAL_ZONE_ERROR, "Subscribe for events failed!\n");
  handler_get_alarm_summary_set_callback(g_registry, GetAlarmSummaryEntry);
  handler_alarm_ack_set_callback(g_registry, AlarmAckCallback);
  RegisterServices();
  g_registry->LoadInstrumentMapsFromJson();
  connector->UpdateResources(
      [](const std::shared_ptr<cBnHPI_Resource>& resource) { g_registry->AddResource(resource); });
  RestoreAlarmTimes();
  ForgetDevicePropertyTexts();
  PollRegistry();
  g_poller->Start();
  BnValuesPolled() = true;
  BnControllerWorker().Start();
  WaitForFirstValues(connector);
  handler_cov_init();
  handler_timesync_set_guard(ClockFreeOfNtp, connector);
  address_init();
  Device_Init(ServerObjectTable());
  InstallServiceHandlers();
  dlenv_init();
  static bool cleanup_registered = false;
  if (!cleanup_registered) cleanup_registered = atexit(datalink_cleanup) == 0;
  Send_I_Am();
  eal_log(EAL_ZONE_INFO, "Entering event loop\n");
  return configured;
}

// Takes the queued controller events; each becomes a BACnet event
// notification to the recipients of its notification class.
void PollControllerEvents(cBnHPIConnector* connector) {
  cBnHPIEventBuffer buffer;
  while (connector->GetNextEvent(&buffer)) {
    eal_log(EAL_ZONE_INFO, "Event received\n");
    if (buffer.event.EventType == SAHPI_ET_RESOURCE) {
      g_registry->HandleResourceEvents(buffer.event);
      PollRegistry();
    }
    BACNET_EVENT_NOTIFICATION_DATA notification;
    std::string text;
    if (BuildEventNotification(*g_registry, &notification, &text, buffer)) {
      eal_log(EAL_ZONE_INFO, "Reporting a BACnet event, text: %s\n", text.c_str());
      if (!text.empty()) {
        notification.hasMessageText = characterstring_init_ansi(&notification.messageText, text);
      }
      Notification_Class_common_reporting_function(&notification);
    }
    buffer = cBnHPIEventBuffer{};
  }
}

// Main-loop step 4: false when the server must start over.
bool OncePerSecond(cBnHPIConnector* connector, uint32_t configured, uint32_t elapsed) {
  dcc_timer_seconds(elapsed);
  bvlc_maintenance_timer(static_cast<uint16_t>(elapsed));
  dlenv_maintenance_timer(static_cast<uint16_t>(elapsed));
  Load_Control_State_Machine_Handler();
  handler_cov_timer_seconds(elapsed);
  tsm_timer_milliseconds(static_cast<uint16_t>(elapsed * 1000));
  trend_log_timer(static_cast<uint16_t>(elapsed));
  ReinitializeRequests& requests = PendingReinitialize();
  if (requests.reboot) {
    eal_log(EAL_ZONE_INFO, "Reboot requested from BACnet\n");
    requests.reboot = false;
    connector->Reboot();
  } else if (requests.restart) {
    eal_log(EAL_ZONE_INFO, "Restart requested from BACnet\n");
    requests.restart = false;
    connector->Restart();
  }
  PollControllerEvents(connector);
  if (connector->LastError() == SA_ERR_HPI_NO_RESPONSE) {
    eal_log(EAL_ZONE_ERROR, "Connection lost to the AMBC server, restarting!\n");
    connector->Disconnect();
    return false;
  }
  bool enabled = false;
  SaHpiUint32T instance = 0;
  if (connector->GetBACnetParameters(&enabled, &instance) && (!enabled || instance != configured)) {
    eal_log(EAL_ZONE_ERROR,
            "ostrek: BACnet parameters changed (enabled=%d, old device id=%d, new device id=%d, restarting!\n",
            enabled ? 1 : 0, static_cast<int>(configured), static_cast<int>(instance));
    connector->Disconnect();
    return false;
  }
  cBnBacNetSchedule::UpdateAll();
  if (BnInstrumentAttributesDirty()) {
    g_registry->SaveAllPersistentAttrs();
    BnInstrumentAttributesDirty() = false;
  }
  return true;
}

// The main loop until a restart (returns) or a termination (exits).
void MainLoop(cBnHPIConnector* connector, uint32_t configured) {
  time_t last_second = WallSeconds();
  // Elapsed time is counted on the monotonic clock: a clock set by time
  // synchronisation neither stalls nor floods the timers.
  int64_t accounted_ms = MonotonicMilliseconds();
  uint32_t address_timer = 0;
  int64_t wanted_due = 0;
  uint8_t pdu[MAX_MPDU];
  for (;;) {
    if (TerminationRequested()) {
      eal_log(EAL_ZONE_INFO, "ostrek: exiting the main loop\n");
      StopPolling();
      connector->Unsubscribe();
      connector->Disconnect();
      exit(0);
    }
    const time_t now = WallSeconds();
    BACNET_ADDRESS src;
    const uint16_t pdu_len = datalink_receive(&src, pdu, sizeof pdu, kReceiveTimeoutMs);
    if (pdu_len > 0) {
      eal_log(EAL_ZONE_VERBOSE, "Ostrel: loop, pdu_len=%d\n", static_cast<int>(pdu_len));
      npdu_handler(&src, pdu, pdu_len);
    }
    uint32_t elapsed = 0;
    if (now != last_second) {
      elapsed = static_cast<uint32_t>((MonotonicMilliseconds() - accounted_ms) / 1000);
      accounted_ms += static_cast<int64_t>(elapsed) * 1000;
      if (!OncePerSecond(connector, configured, elapsed)) return;
      last_second = now;
    }
    BnControllerWorker().Deliver();
    ApplyPolledValues();
    // A new subscription or a client starting to read an object is told to
    // the poller within a fifth of a second.
    if (MonotonicMilliseconds() >= wanted_due) {
      PollWanted();
      wanted_due = MonotonicMilliseconds() + 200;
    }
    handler_cov_task();
    address_timer += elapsed;
    if (address_timer > kAddressTimerSeconds) {
      address_cache_timer(static_cast<uint16_t>(address_timer));
      address_timer = 0;
    }
  }
}

}  // namespace

const MaxObjectCounts& ServerMaxObjectCounts() { return g_max_counts; }

int RunServer() {
  cBnHPIConnector connector;
  cBnHPI_AMBC registry(connector);
  cBnValuePoller poller;
  g_registry = &registry;
  g_poller = &poller;
  for (;;) {
    const uint32_t configured = StartUp(&connector);
    MainLoop(&connector, configured);
    // Nothing listens while the server starts over (BACnet may now be off),
    // and nothing is polled.
    datalink_cleanup();
    StopPolling();
  }
}
