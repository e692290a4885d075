// bacnet_testdev TABLE.json: a BACnet device for the protocol layer's tests.
// The table names the Device object ("instance", 0-4194303, and
// "vendor_identifier", 0-65535; optional "name", "description" and
// "password" texts), its analog inputs ("analog_inputs": objects with
// "instance", "name" and "present_value") and the devices it asks to bind
// at start ("bind_devices": instances). The static bindings come from
// "address_cache" in the working directory. The data link is set up from
// the BACNET_* variables as the server's is (status 1 when it cannot be
// opened). The device announces itself with an I-Am, serves the stack's
// services (bacnet/tests/testdev/test_objects.h), runs the stack's timers
// once a second, prints "bacnet_testdev: ready" when it listens and ends on
// SIGINT or SIGTERM.
//
// Control: lines written to the FIFO "control" in the working directory
// (made when missing) make the device send notifications:
//   event unconfirmed IP[:PORT]     the example event (test_objects.h)
//   event confirmed IP[:PORT]       the same, confirmed, to an address
//   event device INSTANCE           the same, confirmed, to a device
//   cov device INSTANCE COUNT       a confirmed COV notification of COUNT
//                                   values to a device
// Each prints "bacnet_testdev: sent NAME" ("invoke id N" for a confirmed
// one) or "bacnet_testdev: not sent NAME"; a confirmed COV notification's
// end prints "bacnet_testdev: invoke id N done" or "... failed".
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "bacnet/stack/address_cache.h"
#include "bacnet/stack/bip.h"
#include "bacnet/stack/bvlc.h"
#include "bacnet/stack/communication_control.h"
#include "bacnet/stack/datalink.h"
#include "bacnet/stack/dlenv.h"
#include "bacnet/stack/i_am.h"
#include "bacnet/stack/npdu.h"
#include "bacnet/stack/tsm.h"
#include "bacnet/tests/testdev/test_objects.h"
#include "common/eal_log.h"

namespace {

volatile sig_atomic_t g_stop = 0;
// The address cache ages in steps of a minute, as the server's does.
constexpr unsigned kAddressTimerSeconds = 60;

void OnSignal(int) { g_stop = 1; }

time_t MonotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec;
}

// Reads the table; false (with a message on standard error) when a member
// is missing, of another type or out of range.
bool LoadTable(const char* path, testdev::Config* config, std::vector<uint32_t>* bind) {
  std::ifstream in(path);
  const nlohmann::json table = nlohmann::json::parse(in, nullptr, false);
  const auto bad = [&](const std::string& what) {
    fprintf(stderr, "bacnet_testdev: %s: %s\n", path, what.c_str());
    return false;
  };
  const auto number = [&](const nlohmann::json& object, const char* key, uint64_t max, uint64_t* value) {
    const auto it = object.is_object() ? object.find(key) : object.end();
    if (it == object.end() || !it->is_number_unsigned() || it->get<uint64_t>() > max) {
      return bad(std::string("\"") + key + "\" must be a number from 0 to " + std::to_string(max));
    }
    *value = it->get<uint64_t>();
    return true;
  };
  const auto text = [&](const nlohmann::json& object, const char* key, std::string* value) {
    const auto it = object.find(key);
    if (it == object.end()) return true;
    if (!it->is_string() || it->get<std::string>().size() > testdev::kTextLimit) {
      return bad(std::string("\"") + key + "\" must be a text of at most 64 characters");
    }
    *value = it->get<std::string>();
    return true;
  };
  uint64_t instance, vendor;
  if (!number(table, "instance", BACNET_MAX_INSTANCE, &instance) ||
      !number(table, "vendor_identifier", 0xFFFF, &vendor) || !text(table, "name", &config->name) ||
      !text(table, "description", &config->description) || !text(table, "password", &config->password)) {
    return false;
  }
  config->instance = static_cast<uint32_t>(instance);
  config->vendor = static_cast<uint16_t>(vendor);
  for (const nlohmann::json& entry : table.value("analog_inputs", nlohmann::json::array())) {
    testdev::AnalogInput input;
    uint64_t number_of_input;
    if (!number(entry, "instance", BACNET_MAX_INSTANCE, &number_of_input) || !text(entry, "name", &input.name)) {
      return false;
    }
    input.instance = static_cast<uint32_t>(number_of_input);
    const auto value = entry.find("present_value");
    if (value != entry.end()) {
      if (!value->is_number()) return bad("\"present_value\" must be a number");
      input.present_value = value->get<float>();
    }
    config->analog_inputs.push_back(input);
  }
  for (const nlohmann::json& device : table.value("bind_devices", nlohmann::json::array())) {
    if (!device.is_number_unsigned() || device.get<uint64_t>() > BACNET_MAX_INSTANCE) {
      return bad("\"bind_devices\" must hold device instances");
    }
    bind->push_back(device.get<uint32_t>());
  }
  return true;
}

// Invoke ids of confirmed COV notifications still under way.
std::vector<uint8_t> g_pending;

void Report(const char* what, const std::string& name) {
  printf("bacnet_testdev: %s %s\n", what, name.c_str());
  fflush(stdout);
}

void SentConfirmed(uint8_t invoke_id, const std::string& name, bool watch) {
  if (invoke_id == 0) return Report("not sent", name);
  Report("sent", name + " invoke id " + std::to_string(invoke_id));
  if (watch) g_pending.push_back(invoke_id);
}

// One control line.
void Control(const std::string& line) {
  std::istringstream in(line);
  std::string what, how, target;
  unsigned long count = 0;
  in >> what >> how >> target;
  BACNET_ADDRESS address;
  unsigned long device = 0;
  const bool to_address = address_parse_bip(target, &address);
  const bool to_device = bip_parse_number(target.c_str(), 0, BACNET_MAX_INSTANCE, &device);
  if (what == "event") {
    BACNET_EVENT_NOTIFICATION_DATA event;
    testdev::ExampleEvent(&event);
    if (how == "unconfirmed" && to_address) {
      return Report(Send_UEvent_Notify(address, event) > 0 ? "sent" : "not sent", line);
    }
    if (how == "confirmed" && to_address) return SentConfirmed(Send_CEvent_Notify_Address(address, event), line, false);
    if (how == "device" && to_device) return SentConfirmed(Send_CEvent_Notify(device, event), line, false);
  } else if (what == "cov" && how == "device" && to_device && in >> count && count <= 100000) {
    BACNET_COV_DATA cov;
    testdev::ExampleCov(&cov, static_cast<unsigned>(count));
    return SentConfirmed(Send_CCOV_Notify_Device(device, cov), line, true);
  }
  Report("unknown command:", line);
}

// The ends of the confirmed COV notifications under way.
void ReportEnds() {
  for (auto it = g_pending.begin(); it != g_pending.end();) {
    const uint8_t id = *it;
    const bool failed = tsm_invoke_id_failed(id);
    if (!failed && !tsm_invoke_id_free(id)) {
      ++it;
      continue;
    }
    Report(failed ? "invoke id" : "invoke id", std::to_string(id) + (failed ? " failed" : " done"));
    tsm_free_invoke_id(id);
    it = g_pending.erase(it);
  }
}

// Reads what the control FIFO holds and runs its complete lines.
void ReadControl(int fd, std::string* partial) {
  char buffer[512];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) partial->append(buffer, static_cast<size_t>(n));
  for (size_t end; (end = partial->find('\n')) != std::string::npos;) {
    const std::string line = partial->substr(0, end);
    partial->erase(0, end + 1);
    if (!line.empty()) Control(line);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: bacnet_testdev TABLE.json\n");
    return 2;
  }
  testdev::Config config;
  std::vector<uint32_t> bind;
  if (!LoadTable(argv[1], &config, &bind)) return 2;
  dbg_prog_name = "bacnet_testdev";
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  address_init();
  testdev::Install(config);
  testdev::InstallHandlers();
  dlenv_init();
  Send_I_Am();
  for (uint32_t device : bind) {
    uint16_t max_apdu;
    BACNET_ADDRESS address;
    address_bind_request(device, &max_apdu, &address);
  }
  if (mkfifo("control", 0600) != 0 && errno != EEXIST) perror("bacnet_testdev: control");
  // Read and write, so that the FIFO never reports the end of its writers.
  const int control = open("control", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  std::string partial;
  printf("bacnet_testdev: ready, device %u on %s\n", config.instance, bip_address_text(bip_my_address()).c_str());
  fflush(stdout);

  uint8_t pdu[MAX_MPDU];
  time_t last = MonotonicSeconds();
  unsigned address_timer = 0;
  while (!g_stop) {
    BACNET_ADDRESS src;
    const uint16_t len = datalink_receive(&src, pdu, sizeof pdu, 100);
    if (len > 0) npdu_handler(&src, pdu, len);
    if (control >= 0) ReadControl(control, &partial);
    ReportEnds();
    const time_t now = MonotonicSeconds();
    if (now != last) {
      const uint16_t elapsed = static_cast<uint16_t>(now - last);
      dcc_timer_seconds(elapsed);
      bvlc_maintenance_timer(elapsed);
      dlenv_maintenance_timer(elapsed);
      Load_Control_State_Machine_Handler();
      tsm_timer_milliseconds(static_cast<uint16_t>(elapsed * 1000));
      address_timer += elapsed;
      if (address_timer >= kAddressTimerSeconds) {
        address_cache_timer(static_cast<uint16_t>(address_timer));
        address_timer = 0;
      }
      last = now;
    }
  }
  if (control >= 0) close(control);
  datalink_cleanup();
  return 0;
}
