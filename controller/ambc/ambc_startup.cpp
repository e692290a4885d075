#include "controller/ambc/ambc_startup.h"

#include <fcntl.h>
#include <getopt.h>
#include <libintl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_run.h"
#include "controller/api/hpi_global.h"
#include "controller/cloud/aws_shadow.h"
#include "controller/cloud/mqtt_dispatcher.h"
#include "controller/config/config_archiver.h"
#include "controller/config/config_store.h"
#include "controller/core/hw/board_tools.h"
#include "controller/ambc/ambc_globals.h"
#include "controller/ambc/ambc_wiring.h"
#include "controller/api/api_service.h"
#include "controller/ambc/control_state.h"
#include "controller/core/resource0/groups.h"
#include "controller/core/hw/hw_smbus.h"
#include "controller/core/resource0/managed_sensors.h"
#include "controller/core/resource0/sensor_data_log.h"
#include "controller/core/resource0/sensor_user_types.h"
#include "controller/core/hw/watchdog.h"
#include "controller/events/alarm_table.h"
#include "controller/events/event_dispatcher.h"
#include "controller/events/event_log.h"
#include "controller/events/event_services.h"
#include "controller/events/rule_list.h"
#include "controller/events/server_reachability.h"
#include "controller/io/gpio/gpio_subsystem.h"
#include "controller/io/w1/w1_subsystem.h"
#include "controller/modbus/drivers/modbus_json_driver.h"
#include "controller/modbus/modbus_drivers.h"
#include "controller/modbus/modbus_subsystem.h"
#include "controller/power/inlet_outlet_subsystem.h"
#include "controller/system/service_config.h"
#include "controller/system/system_startup.h"
#include "controller/system/user_role_list.h"
#include "controller/system/wlan_config.h"

namespace {

constexpr const char* kPidFile = "/var/run/AmbrelController.pid";
constexpr const char* kDefaultConfigDirectory = "/var/nvdata/config/";
constexpr const char* kConfigPackage = "/var/nvdata/config/config_update.tgz";
constexpr const char* kUpToDateMarker = "/etc/.up-to-date";
constexpr const char* kSystemRolesFile = "/etc/ambc_roles";
constexpr const char* kSystemUserRolesFile = "/etc/ambc_user_roles_map";
constexpr const char* kDefaultSerialAttributes = "19200:E:8:1";
constexpr const char* kTextDomain = "ambrel_controller";

bool Readable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

std::string InDirectory(const std::string& directory, const char* name) { return directory + "/" + name; }

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A decimal process id, else 0.
pid_t ParsePid(const std::string& text) {
  if (text.empty() || text.size() > 9) return 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
  }
  return static_cast<pid_t>(std::stol(text));
}

// Removes the system's role and user-role files when the configuration
// directory holds the sections they are rebuilt from.
void RemoveSystemUserFiles(const std::string& directory) {
  if (Readable(InDirectory(directory, "roles.cfg"))) unlink(amb::SysPath(kSystemRolesFile).c_str());
  if (Readable(InDirectory(directory, "users.cfg"))) unlink(amb::SysPath(kSystemUserRolesFile).c_str());
}

// Runs "reset_cause -s" and marks the reboot with `marker` in the
// configuration directory (reboot1: start-up, reboot2: requested).
void RecordSoftReset(const char* marker) {
  amb::RunBoardTool({"reset_cause", "-s"});
  amb::TouchFile(amb::SysPath(std::string("/var/nvdata/config/") + marker));
}

int RunApplier(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"kestrun"};
  argv.insert(argv.end(), args.begin(), args.end());
  return amb::RunBoardTool(argv);
}

// Scenario 1: a configuration package waits to be applied.
void ApplyConfigurationPackage(const std::string& directory) {
  const std::string package = amb::SysPath(kConfigPackage);
  const std::string marker = amb::SysPath(kUpToDateMarker);
  eal_log(4, "Applying new AMBC configuration\n");
  if (RunApplier({package}) != 0) {
    eal_log(2, "Failed applying new AMBC configuration\n");
  } else {
    eal_log(4, "main(): new AMBC configuration has been applied\n");
    if (!Readable(marker) && !amb::TouchFile(marker)) {
      eal_log(1, "main(): Failed to create etc_erased_flag_file (%s) at scenario 1\n", marker.c_str());
    }
  }
  unlink(package.c_str());
  RemoveSystemUserFiles(directory);
  eal_log(4, "Reboot requested from configuration update scenario 1\n");
}

// The reboot that makes an applied configuration update take effect.
// Returns when the reboot did not happen.
void StartupReboot(const std::string& directory) {
  eal_log(4, "snmpd termination called\n");
  amb::RunBoardTool({"svc", "-d", "/service/snmpd"});
  RemoveSystemUserFiles(directory);
  eal_log(4, "calling reboot to apply new AMBC configuration\n");
  sync();
  const std::string cause = amb::ReadResetCause();
  bool known = false;
  for (const char* word : {"POR", "WDT", "SOFT", "RESET"}) {
    if (cause.find(word) != std::string::npos) known = true;
  }
  if (!known && cause.find("UPG") != std::string::npos) {
    amb::RunBoardTool({"reset_cause", "-u"});
  } else {
    RecordSoftReset("reboot1");
  }
  amb::BoardReboot();
}

// The serial-number check with update scenarios 2 and 3: true when the
// start-up reboot is due.
bool SerialNumberCheck(bool serialSectionAbsent, bool rebootPending) {
  cAmbSensorList& sensors = AmbSensorList();
  const std::string marker = amb::SysPath(kUpToDateMarker);
  std::string inventorySerial;
  bool serialRead = false;

  SaHpiEntryIdT nextArea = 0;
  SaHpiIdrAreaHeaderT header{};
  SaErrorT rtn = sensors.saHpiIdrAreaHeaderGet(0, SAHPI_IDR_AREATYPE_PRODUCT_INFO, SAHPI_FIRST_ENTRY, &nextArea,
                                               &header);
  if (rtn != SA_OK) {
    eal_log(1, "main(): saHpiIdrAreaHeaderGet, rtn=%d, failed to load Serial Number from FRU Information\n",
            static_cast<int>(rtn));
  } else {
    eal_log(8, "main(): saHpiIdrAreaHeaderGet, rtn=%d, aid_next=%d, aid=%d\n", static_cast<int>(rtn),
            static_cast<int>(nextArea), static_cast<int>(header.AreaId));
    SaHpiEntryIdT nextField = 0;
    SaHpiIdrFieldT field{};
    rtn = sensors.saHpiIdrFieldGet(0, header.AreaId, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER, SAHPI_FIRST_ENTRY,
                                   &nextField, &field);
    const size_t length = strnlen(reinterpret_cast<const char*>(field.Field.Data),
                                  std::min<size_t>(field.Field.DataLength, sizeof field.Field.Data));
    const std::string text(reinterpret_cast<const char*>(field.Field.Data), length);
    // An empty serial (a product area that ends before its serial field)
    // is as unreadable as a failed read.
    if (rtn != SA_OK || text.empty()) {
      eal_log(1, "main(): saHpiIdrFieldGet, rtn=%d, field_str=%s\n", static_cast<int>(rtn), text.c_str());
    } else {
      inventorySerial = text;
      serialRead = true;
      eal_log(4, "main(): saHpiIdrFieldGet, rtn=%d, serial_number=\"%s\"\n", static_cast<int>(rtn), text.c_str());
    }
  }

  const std::string configSerial = g_AmbConfig.SerialNumber.SerialNumber;
  eal_log(4, "main(): cfg_product_serial_number = \"%s\"\n", configSerial.c_str());

  // An unreadable inventory (a bus error, a blank EEPROM) says nothing about
  // the unit: the stored serial number stays, and no hot-swap update runs.
  if (serialRead && inventorySerial != configSerial) {
    g_AmbConfig.SerialNumber.SerialNumber = inventorySerial;
    g_AmbConfig.SaveSerialNumber();
    eal_log(2, "main(): S/N has been changed FRU:\"%s\",Config:\"%s\"\n", inventorySerial.c_str(),
            configSerial.c_str());
    if (!configSerial.empty()) {
      // Scenario 2: the controller board was moved into another unit.
      eal_log(4, "main(): configuration update due hotswap initiated\n");
      if (RunApplier({"-f", "-e"}) != 0) {
        eal_log(2, "Failed applying new AMBC configuration from EEPROM\n");
      } else if (!Readable(marker) && !amb::TouchFile(marker)) {
        eal_log(1, "main(): Failed to create etc_erased_flag_file (%s) at scenario 2\n", marker.c_str());
      }
      eal_log(4, "Reboot requested from configuration update scenario 2\n");
      if (Readable(marker)) return true;
      rebootPending = true;
      goto scenario3;
    }
  }
  if (Readable(marker)) return rebootPending;

scenario3:
  // Scenario 3: the system files under /etc were reset.
  if (!amb::TouchFile(marker)) eal_log(1, "main(): Failed to create etc_erased_flag_file (%s)\n", marker.c_str());
  if (serialSectionAbsent) {
    eal_log(4, "main(): factory reset or the first system load occured\n");
  } else {
    eal_log(4, "main(): configuration update initiated due to /etc erasing\n");
    if (RunApplier({"-a"}) != 0) {
      eal_log(2, "main(): Failed to actualize system configuration files\n");
    } else {
      eal_log(4, "Reboot requested from configuration update scenario 3\n");
      rebootPending = true;
    }
  }
  return rebootPending;
}

// Serial attributes of interface `n` (1 to 3) from the stored list; a list
// shorter than that gives the default.
std::string StoredSerialAttributes(size_t n) {
  const std::vector<std::string>& list = g_AmbConfig.ModbusDeviceMap.Interfaces;
  return n <= list.size() ? list[n - 1] : std::string(kDefaultSerialAttributes);
}

void RegisterModbusDrivers(cAmbModbusSubsystem& modbus) {
  AmbRegisterModbusDrivers(modbus);
  // Devices described by JSON files in the configuration directory.
  modbus.SetJsonDriver(std::make_shared<cAmbModbusJsonDriver>(&modbus));
}

void AddPredefinedSensorTypes(cAmbSensorUserTypeList& types) {
  types.AddPredefinedSensorType(320, gettext("Normally Closed"), {SAHPI_OK, SAHPI_CRITICAL});
  types.AddPredefinedSensorType(321, gettext("Normally Open"), {SAHPI_CRITICAL, SAHPI_OK});
  types.AddPredefinedSensorType(322, gettext("QHV Errors 1"), std::vector<SaHpiSeverityT>(15, SAHPI_MAJOR));
  types.AddPredefinedSensorType(323, gettext("QHV Errors 2"), std::vector<SaHpiSeverityT>(11, SAHPI_MAJOR));
}

// The reboot reason of the previous run, read on the first start after a reboot.
void ReportRebootReason(cAmbHpiGlobal& services) {
  eal_log(4, "main: reading the reboot reason sensor\n");
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  const SaErrorT err = services.saHpiSensorReadingGet(0, cAmbGpioSubsystem::kRebootReasonResource,
                                                      cAmbGpioSubsystem::kRebootReasonSensor, &reading, &state);
  if (err != SA_OK) {
    eal_log(4, "main: reading the reboot reason sensor failed, err=%d\n", static_cast<int>(err));
    return;
  }
  eal_log(4, "main: Reboot reason = %x\n", static_cast<unsigned>(state));
  if ((state & cAmbGpioSubsystem::kRebootAfterUpgrade) != 0) {
    // Firmware upgrade finished: FUMI 4, activate done (31); clears the
    // upgrade-in-progress flag.
    services.ambHpiUpgradeReportProgress(0, 4, 31, 0, 1);
  } else if ((state & cAmbGpioSubsystem::kRebootAfterCrash) != 0) {
    SaHpiTextBufferT text{};
    text.DataType = SAHPI_TL_TYPE_TEXT;
    text.Language = SAHPI_LANG_ENGLISH;
    const char* message = "Analyze core dump in /var/nvdata/crash/";
    text.DataLength = static_cast<SaHpiUint8T>(strlen(message));
    memcpy(text.Data, message, text.DataLength);
    services.ambHpiGenerateUserEvent(0, 122, SAHPI_CRITICAL, &text);
  }
}

// Closes every descriptor but the standard ones and executes the program
// again with its original arguments (same process id). Returns on failure.
void Restart(const std::vector<std::string>& arguments) {
  fflush(nullptr);
  for (int fd = 3; fd < 255; ++fd) close(fd);
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  fprintf(stderr, "Restarting %s\n", argv[0]);
  execvp(argv[0], argv.data());
  fprintf(stderr, "Error: restart failed, %s\n", strerror(errno));
}

}  // namespace

void AmbcApplySerialOption(const std::string& value, AmbcOptions& options) {
  if (value.size() >= 2 && value[0] >= '1' && value[0] <= '3' && value[1] == ':') {
    const int index = value[0] - '1';
    options.SerialAttributes[index] = value.substr(2);
    options.SerialGiven[index] = true;
  } else {
    options.SerialAttributes[0] = value;
    options.SerialGiven[0] = true;
  }
}

bool AmbcParseOptions(int argc, char** argv, AmbcOptions& options, char& badOption) {
  opterr = 0;
  optind = 1;
  int c;
  while ((c = getopt(argc, argv, "bqwc:v:l:s:a:")) != -1) {
    switch (c) {
      case 'b':
        break;
      case 'q':
        options.Quiet = true;
        break;
      case 'w':
        options.Watchdog = true;
        break;
      case 'c':
        options.ConfigDirectory = optarg;
        break;
      case 'v':
        options.MaskGiven = true;
        options.Mask = static_cast<int>(strtol(optarg, nullptr, 0));
        break;
      case 'l':
        options.ModbusDevice = optarg;
        break;
      case 's':
        AmbcApplySerialOption(optarg, options);
        break;
      case 'a':
        (void)strtol(optarg, nullptr, 0);
        break;
      default:
        badOption = static_cast<char>(optopt != 0 ? optopt : c);
        return false;
    }
  }
  return true;
}

bool AmbcSingleInstanceCheck(const char* argv0, bool& firstStartAfterReboot) {
  FILE* f = fopen(amb::SysPath(kPidFile).c_str(), "r");
  if (f == nullptr) {
    firstStartAfterReboot = true;
    return true;
  }
  firstStartAfterReboot = false;
  char line[8] = "";
  const bool got = fgets(line, sizeof line, f) != nullptr;
  fclose(f);
  if (!got) return true;
  std::string number(line);
  const size_t newline = number.find('\n');
  number = number.substr(0, newline != std::string::npos ? newline : number.find(' '));
  const pid_t pid = ParsePid(number);
  // A text that is no process id names no controller.
  if (pid <= 0 || pid == getpid()) return true;
  FILE* cmdline = fopen(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), "r");
  if (cmdline == nullptr) return true;
  char first[64] = "";
  const size_t n = fread(first, 1, sizeof first - 1, cmdline);
  fclose(cmdline);
  if (n == 0) return true;
  first[n] = '\0';
  if (BaseNameOf(first) == BaseNameOf(argv0 != nullptr ? argv0 : "")) {
    eal_log(0, "Another Ambrel Controller with pid=%s is running, exiting\n", number.c_str());
    return false;
  }
  return true;
}

void CreateFilesFromList(const std::string& directory) {
  for (const std::string& name : cAmbConfigArchiver::GetFileListForMask(cAmbConfigArchiver::kFullMask)) {
    const std::string path = directory + "/" + name;
    eal_log(8, "CreateFilesFromList: file %s should be created if it is absent\n", path.c_str());
    // Section files may hold passwords and keys: only the owner reads them.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
  }
}

int AmbcMain(int argc, char** argv) {
  // Resident memory stays near what is in use. The C library would give
  // each of the controller's threads (pollers, API workers, up to eight per
  // core) a heap of its own, each keeping the pages of its busiest moment:
  // the threads share two. Blocks of 64 KB and more (the configuration
  // archiver's compression state, whole files read) are mapped apart and go
  // back to the system when freed, instead of leaving resident holes.
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  AmbConstructGlobals();
  // The handlers go in before anything leaves state behind (pid file,
  // armed watchdog, half-written sections): a stop asked for during
  // start-up only sets the stop flag, and the service loop then ends the
  // program in order.
  AmbControlRecordPid();
  AmbControlInstallSignalHandlers();
  // getopt may reorder argv: a restart executes the original arguments.
  const std::vector<std::string> arguments(argv, argv + argc);

  // 1-2
  eal_log(4, "Starting Ambrel Controller\n");
  struct rlimit core = {RLIM_INFINITY, RLIM_INFINITY};
  setrlimit(RLIMIT_CORE, &core);
  const bool firstStartAfterPowerOn = GetFirstStartFlag();
  if (firstStartAfterPowerOn) eal_log(4, "First start after power-on\n");

  // 3-5: one controller at a time.
  bool firstStartAfterReboot = false;
  if (!AmbcSingleInstanceCheck(argc > 0 ? argv[0] : nullptr, firstStartAfterReboot)) return 1;
  if (FILE* f = fopen(amb::SysPath(kPidFile).c_str(), "w")) {
    fprintf(f, "%d\n", static_cast<int>(getpid()));
    fclose(f);
  }
  if (firstStartAfterReboot) eal_log(4, "First start after reboot\n");
  if (FILE* f = fopen(amb::SysPath("/proc/" + std::to_string(getpid()) + "/oom_score_adj").c_str(), "w")) {
    fputs("-500\n", f);
    fclose(f);
  }

  // 6-7
  setlocale(LC_ALL, "");
  bindtextdomain(kTextDomain, amb::SysPath("/usr/share/locale").c_str());
  textdomain(kTextDomain);
  AmbcOptions options;
  char bad = '?';
  if (!AmbcParseOptions(argc, argv, options, bad)) {
    printf(gettext("Unknown option: '%c'\n"), bad);
    fflush(stdout);
    return 1;
  }
  if (options.Quiet) dbg_print_mask_console = 0;
  if (options.MaskGiven) {
    dbg_print_mask = options.Mask;
    dbg_print_mask_console = options.Mask;
  }
  if (options.Watchdog) AmbWatchdog().Init(5);

  // 8-12: configuration directory, pending package, load.
  const std::string directory =
      options.ConfigDirectory.empty() ? amb::SysPath(kDefaultConfigDirectory) : options.ConfigDirectory;
  MakeDirectoryPath(directory);
  amb::CfgRemoveTemporaryFiles(directory);
  cAmbServiceConfig::RemoveRewriteLeftovers();
  const bool serialSectionAbsent = !Readable(InDirectory(directory, "serial_number.cfg"));
  CreateFilesFromList(directory);
  bool rebootPending = false;
  if (Readable(amb::SysPath(kConfigPackage))) {
    ApplyConfigurationPackage(directory);
    rebootPending = true;
  }
  g_AmbConfig.Load(directory);
  eal_log(4, "AMBC configuration successfully loaded from %s\n", directory.c_str());

  // 13-16
  if (!options.MaskGiven) {
    dbg_print_mask = g_AmbConfig.Global.DebugLevel;
    if (!options.Quiet) dbg_print_mask_console = g_AmbConfig.Global.DebugLevel;
  }
  if (g_AmbConfig.HostName.HostName.empty()) {
    char host[254] = "";
    if (gethostname(host, sizeof host - 1) == 0) {
      g_AmbConfig.HostName.HostName = host;
      g_AmbConfig.SaveHostName();
      eal_log(4, "main: current hostname (%s) has been saved to configuration\n", host);
    }
  }
  {
    const size_t colon = options.ModbusDevice.rfind(':');
    const std::string device = options.ModbusDevice.substr(0, colon);
    if (access(amb::SysPath(device).c_str(), F_OK) != 0) {
      eal_log(1, gettext("Cannot open modbus interface device: %s\n"), device.c_str());
    }
  }
  if (options.SerialAttributes[0].rfind("async:", 0) == 0) options.SerialAttributes[0].erase(0, 6);

  // 17-21: operating system, alarms, event log, local events.
  for (const cAmbNetworkConfig& interfaceConfig : g_AmbConfig.Network) {
    if (cAmbNetConfig::UpdateFromConfig(interfaceConfig)) {
      eal_log(4, "Network parameters for %s has been updated from the configuration\n", interfaceConfig.Name.c_str());
    } else {
      eal_log(1, "Failed to update network parameters for %s from the configuration\n", interfaceConfig.Name.c_str());
    }
  }
  cAmbSecurityRuntimeConfig::UpdateFromConfig(g_AmbConfig.Security);
  // The stored (latched) alarms are read back so that they survive a restart.
  LoadConfItemFromFile(g_AmbConfig.AlarmTable, g_AmbConfig.Directory(), "alarm_table");
  AmbAlarmTable().Init(g_AmbConfig.AlarmTable);
  AmbEventLog().UpdateCapacityFromConfig();
  if (!AmbEventLog().RestoreFromPersistent()) eal_log(2, "Failed to restore the event log from persistent storage\n");
  cAmbEventServiceLocal& localEvents = AmbEventServiceLocal();
  localEvents.Start();

  // 22-25: Modbus.
  for (size_t n = 1; n <= 3; ++n) {
    if (!options.SerialGiven[n - 1]) options.SerialAttributes[n - 1] = StoredSerialAttributes(n);
  }
  cAmbModbusSubsystem& modbus = AmbModbusSubsystem();
  cAmbW1Subsystem& w1 = AmbW1Subsystem();
  cAmbGpioSubsystem& gpio = AmbGpioSubsystem();
  cAmbInletOutletSubsystem& inletOutlet = AmbInletOutletSubsystem();
  cAmbSensorList& sensors = AmbSensorList();
  cAmbEventDispatcher& dispatcher = AmbEventDispatcher();
  cAmbEventServiceLowLevel modbusEvents(dispatcher, modbus, sensors);
  cAmbEventServiceLowLevel w1Events(dispatcher, w1, sensors);
  cAmbEventServiceLowLevel gpioEvents(dispatcher, gpio, sensors);
  cAmbEventServiceLowLevel inletOutletEvents(dispatcher, inletOutlet, sensors);
  RegisterModbusDrivers(modbus);
  modbus.Init(options.ModbusDevice, options.SerialAttributes[0].c_str(),
              options.SerialAttributes[1].empty() ? nullptr : options.SerialAttributes[1].c_str(),
              options.SerialAttributes[2].empty() ? nullptr : options.SerialAttributes[2].c_str(),
              g_AmbConfig.ModbusDeviceMap, true);
  modbusEvents.Start();

  // 26-29: 1-Wire bus master, inventory, PDU, serial number and updates.
  const int registered = RegisterI2CDeviceDriver(3, 0x1B, "ds2482");
  if (registered != 0) eal_log(2, "AMBC: failed to register the DS2482 driver, res=%d\n", registered);
  sensors.BuildInventory(amb::SysPath("/var/nvdata/system_fru_info").c_str());
  const bool pduPresent = inletOutlet.LoadIpduConfiguration();
  if (SerialNumberCheck(serialSectionAbsent, rebootPending)) StartupReboot(directory);

  // 30-34: the other device subsystems.
  w1.m_PollDelay.store(static_cast<uint32_t>(g_AmbConfig.Global.W1PollDelay));
  w1.Init(g_AmbConfig.W1ResourceMap);
  w1Events.Start();
  gpio.Init();
  gpioEvents.Start();
  if (pduPresent) inletOutlet.Init(firstStartAfterPowerOn);
  ClearFirstStartFlag();
  amb::RunBoardTool({"reset_cause", "-a"});
  if (pduPresent) inletOutletEvents.Start();

  // 35: the API services object learns of the local event service, the
  // device subsystems (called under session 1), resource 0's registry and
  // the lists.
  cAmbHpiGlobal& services = AmbHpiGlobal();
  AmbAttachEventServices(services, AmbLocalEventLink());
  services.RegisterLowInterface(&w1, 1);
  services.RegisterLowInterface(&modbus, 1);
  services.RegisterLowInterface(&gpio, 1);
  if (pduPresent) services.RegisterLowInterface(&inletOutlet, 1);
  AmbAttachSensorList(services, sensors, AmbSensorListLink());
  AmbAttachLists(services);

  // 36-38: reachability, wireless LAN, reboot reason, cloud.
  eal_log(4, "main: before reachability init\n");
  AmbServerReachabilityTable().Init(localEvents);
  eal_log(4, "main: before StartMonitor\n");
  AmbWlanConfig().StartMonitor(&localEvents);
  eal_log(4, "main: after StartMonitor\n");
  if (firstStartAfterReboot) ReportRebootReason(services);
  {
    SaHpiTextBufferT serial{};
    std::string serialText;
    if (services.ambHpiGetSerialNumber(0, &serial) == SA_OK) {
      serialText.assign(reinterpret_cast<const char*>(serial.Data),
                        strnlen(reinterpret_cast<const char*>(serial.Data), serial.DataLength));
    }
    cAmbMQTTDispatcher& mqtt = AmbMQTTDispatcher();
    // The job is known before the connection can start the population
    // thread, which checks an Azure upgrade left by the last restart.
    services.SetAwsJob(&AmbAwsJob());
    if (mqtt.Init(directory, serialText, g_AmbConfig.Global.IotUseWebSockets)) {
      AmbAttachCloudServices(services, mqtt, AmbMQTTSensorTable(), AmbAwsShadow());
      AmbAwsShadow().SetInterval(300);
      AmbAwsShadow().Start();
      AmbAwsJob().Start();
    } else {
      services.SetAwsJob(nullptr);
      eal_log(1, "Failed to initialize the MQTT dispatcher!\n");
    }
  }

  // 39-44: rules, sensor types, reboot reason event, lists, users.
  AmbRuleList().PopulateFromConfig();
  AmbSensorUserTypeList().LoadFromConfig();
  AddPredefinedSensorTypes(AmbSensorUserTypeList());
  {
    uint16_t state = 0;
    gpio.PollRebootReasonSensor(&state);
    eal_log(4, "main: after PollRebootReasonSensor, state=%x\n", static_cast<unsigned>(state));
  }
  eal_log(4, "Starting main, modbus addr=%p\n", static_cast<void*>(&modbus));
  {
    char line[128];
    snprintf(line, sizeof line, "Test main, modbus initialized=%2$d, W1 initialized=%1$d",
             w1.m_Initialized != 0 ? 1 : 0, modbus.Initialized() != 0 ? 1 : 0);
    eal_log(4, "%s\n", line);
  }
  sleep(1);
  if (!sensors.Load()) eal_log(2, "Failed to load sensor list from the persistent file\n");
  AmbGroupList().LoadFromConfig();
  cAmbUserRoleListFile& users = AmbUserRoleList();
  if (!users.LoadFromFiles()) eal_log(2, "Failed to load user/role list from the persistent files\n");
  users.DumpUsers();
  users.DumpRoles();
  users.DumpUserRoleMap();

  // 45-48: signals (installed at the start), sensor data log, periodic threads.
  const cAmbSensorDataLogConfig& logConfig = g_AmbConfig.SensorDataLog;
  cAmbSensorLog sensorLog(sensors, logConfig.Size, logConfig.Interval);
  sensors.SetLogCapacity(static_cast<uint32_t>(sensorLog.GetCapacity()));
  if (logConfig.DefaultEnableAllSensors) sensorLog.CreateSensorBuffers();
  sensorLog.Start();
  services.SetSensorLog(&sensorLog);
  if (!sensors.Save()) eal_log(2, "Failed to save sensor list into the persistent file\n");
  AmbRuleList().Start();
  if (pduPresent) g_AmbConfigArchiver.Start();

  // 49: serve until the stop flag.
  cAmbApiService& api = cAmbApiService::GetInstance();
  api.SetServices(&services);
  eal_log(4, gettext("Starting API service thread\n"));
  api.ServiceThreadProc();
  eal_log(4, gettext("Completed API service thread\n"));

  // Shutdown. The log lives on this stack: the API services forget it
  // before it goes.
  sensorLog.Stop();
  services.SetSensorLog(nullptr);
  if (pduPresent) g_AmbConfigArchiver.Stop();
  modbusEvents.Stop();
  w1Events.Stop();
  gpioEvents.Stop();
  if (pduPresent) inletOutletEvents.Stop();
  AmbWlanConfig().StopMonitor();
  eal_log(4, "Before GPIO\n");
  gpio.Terminate();
  eal_log(4, "Before InletOutlet\n");
  if (pduPresent) inletOutlet.Terminate();
  eal_log(4, "Before W1\n");
  w1.Terminate();
  eal_log(4, "Before Modbus\n");
  modbus.Terminate();
  eal_log(4, "After Modbus\n");
  localEvents.Stop();
  AmbAlarmTable().Stop();
  eal_log(4, "After alarm table\n");
  AmbAwsShadow().Stop();
  AmbAwsJob().Stop();
  services.SetAwsJob(nullptr);
  AmbDetachCloudServices(services);
  AmbMQTTDispatcher().Terminate();
  AmbRuleList().Stop();
  if (options.Watchdog) AmbWatchdog().Terminate();

  // Endings.
  if (g_AmbRebootFlag.load()) {
    sync();
    RecordSoftReset("reboot2");
    amb::BoardReboot();
  } else if (g_AmbRestartFlag.load()) {
    Restart(arguments);
  }
  fflush(nullptr);
  return 0;
}
