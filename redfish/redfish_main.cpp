#include "redfish/redfish_main.h"

#include <getopt.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "redfish/account_service.h"
#include "redfish/backend_start.h"
#include "redfish/config.h"
#include "redfish/event_service_config.h"
#include "redfish/generic_event_service_provider.h"
#include "redfish/http_validate.h"
#include "redfish/pam_authenticator.h"
#include "redfish/redfish_authentication.h"
#include "redfish/redfish_authorization.h"
#include "redfish/redfish_service.h"
#include "redfish/rupgrade.h"
#include "redfish/session_service.h"
#include "redfish/stop_state.h"
#include "redfish/task_service.h"
#include "redfish/update_service.h"

namespace {

constexpr const char* kUsage =
    "Usage: %s [-v <verbosity>] [-c <config_file>] [-s <schema_file>] [-h <hpi_server>] [-a] [-q]\n";
constexpr const char* kPidFile = "/var/run/redfish.pid";

// Never destroyed: the signal thread may still use it while the program exits.
StopState& g_stop = *new StopState;

// The program file of a process ("" when it cannot be read).
std::string ExePath(const std::string& pid) {
  char path[PATH_MAX];
  const ssize_t n = readlink(("/proc/" + pid + "/exe").c_str(), path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// Stop signals are taken by one thread with sigwait, so that logging and the
// wake-up run outside a signal handler. A signal that is ignored never
// reaches sigwait (a shell starts background programs with SIGINT ignored).
void BlockStopSignals(sigset_t& set) {
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGQUIT, SIGABRT, SIGPIPE}) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  for (int s : {SIGINT, SIGTERM, SIGQUIT, SIGABRT, SIGPIPE}) signal(s, SIG_DFL);
}

void SignalThread(sigset_t set) {
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    if (signal == SIGABRT) {
      eal_log(EAL_ZONE_ERROR, "Terminating due to program abort, possibly library crash...\n");
      g_stop.Request(StopState::kAbort);
    } else if (signal == SIGPIPE) {
      eal_log(EAL_ZONE_WARNING, "Terminating due to connection loss...\n");
      g_stop.Request(StopState::kConnectionLost);
    } else {
      eal_log(EAL_ZONE_WARNING, "Terminating due to stop signal %d...\n", signal);
      g_stop.Request(StopState::kStopSignal);
    }
  }
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  for (std::string_view item : SplitHeaderList(text, ','))
    if (!item.empty()) items.emplace_back(item);
  return items;
}

}  // namespace

bool ParseRedfishOptions(int argc, char** argv, RedfishOptions& options, char& bad) {
  optind = 0;  // a fresh scan for every call
  for (int c; (c = getopt(argc, argv, "h:c:v:s:qa")) != -1;) {
    switch (c) {
      case 'v':
        options.consoleMask = options.syslogMask = static_cast<int>(strtol(optarg, nullptr, 0));
        break;
      case 'q': options.consoleMask = 0; break;
      case 'c': options.configFile = optarg; break;
      case 's': options.schemaFile = optarg; break;
      case 'h': options.remoteIp = optarg; break;
      case 'a':
        options.sessionFlag = !options.sessionFlag;
        ++options.sessionToggles;
        break;
      default: bad = static_cast<char>(c); return false;
    }
  }
  return true;
}

void ApplyOptionOverrides(const RedfishOptions& options, Config& config) {
  if (options.sessionToggles > 0) config.Set("USE_SESSION_MODEL", options.sessionFlag ? "true" : "false");
  if (!options.remoteIp.empty()) config.Set("REMOTE_IP", options.remoteIp);
  if (!options.schemaFile.empty()) config.Set("SCHEMA_FILE", options.schemaFile);
}

bool SessionModeFor(const std::string& value) {
  if (value == "false") return false;
  if (value != "true")
    eal_log(EAL_ZONE_ERROR, "*** Invalid USE_SESSION_MODEL value \"%s\", session mode kept\n", value.c_str());
  return true;
}

int CheckPidFile() {
  const std::string path = amb::SysPath(kPidFile);
  if (FILE* f = fopen(path.c_str(), "r")) {
    char line[8] = {};
    const bool read = fgets(line, sizeof line, f) != nullptr;
    fclose(f);
    line[strcspn(line, " ")] = '\0';
    const long pid = read ? strtol(line, nullptr, 10) : 0;
    // A stored pid counts only while it is still a redfish: after a restart
    // of the board the number may belong to any other process.
    if (pid > 0 && pid != getpid() && ExePath(std::to_string(pid)) == ExePath("self")) {
      eal_log(EAL_ZONE_WARNING, "Another odata server with pid=%d is running, exiting\n", static_cast<int>(pid));
      return 1;
    }
  }
  if (FILE* f = fopen(path.c_str(), "w")) {
    fprintf(f, "%d\n", static_cast<int>(getpid()));
    fclose(f);
  }
  return 0;
}

int RedfishMain(int argc, char** argv) {
  const char* slash = strrchr(argv[0], '/');
  dbg_prog_name = slash ? slash + 1 : argv[0];
  // The HTTP library's pool of 40 workers would otherwise give each worker
  // an allocator arena of its own, each keeping the memory its requests
  // freed: a few arenas serve the pool and keep the service's memory flat.
  // The listener's I/O threads answer most reads, each while the others
  // do: room for one more arena each, so that they seldom wait for one
  // another's allocator lock.
  mallopt(M_ARENA_MAX, 4 + static_cast<int>(HttpListener::kMaxIoThreads));
  // 1. Single instance.
  if (CheckPidFile() != 0) return 1;
  // 2. Logging.
  dbg_print_mask_console = 7;
  dbg_print_mask = 7;
  // 3. Core dumps, signals.
  const rlimit core{RLIM_INFINITY, RLIM_INFINITY};
  setrlimit(RLIMIT_CORE, &core);
  signal(SIGHUP, SIG_IGN);
  sigset_t stopSignals;
  BlockStopSignals(stopSignals);
  std::thread(SignalThread, stopSignals).detach();
  // 4. Options.
  RedfishOptions options;
  char bad = 0;
  if (!ParseRedfishOptions(argc, argv, options, bad)) {
    eal_log(EAL_ZONE_ERROR, "Unknown option: '%c'\n", bad);
    eal_log(EAL_ZONE_INFO, kUsage, dbg_prog_name);
    return 2;
  }
  dbg_print_mask_console = options.consoleMask;
  dbg_print_mask = options.syslogMask;
  // 5. Configuration: a path given on the command line is taken as it is;
  // the default and the files the configuration names are system paths.
  const std::string configFile = options.configFile.empty() ? amb::SysPath("/etc/redfish.conf") : options.configFile;
  Config* loaded = Config::Load(configFile);
  Config& config = *Config::singleton_ptr;
  if (loaded != nullptr)
    eal_log(EAL_ZONE_INFO, "*** Using configure file \"%s\"\n", configFile.c_str());
  else
    eal_log(EAL_ZONE_WARNING, "*** Cannot open configure file \"%s\"\n", configFile.c_str());
  // 6. Option overrides.
  ApplyOptionOverrides(options, config);
  // 7. The request service.
  const std::string address = "http://127.0.0.1:" + config.Get("REDFISH_PORT", "4789") + "/redfish";
  const std::string schemaFile = !options.schemaFile.empty()
                                     ? options.schemaFile
                                     : amb::SysPath(config.Get("SCHEMA_FILE", "/etc/redfish_schema.xml"));
  auto service = std::make_unique<RedfishService>(address, schemaFile);
  service->SetCorsAllowedOrigins(SplitList(config.Lookup("CORS_ALLOWED_ORIGINS")));
  // 8. Session mode.
  if (!SessionModeFor(config.Get("USE_SESSION_MODEL", "true"))) {
    eal_log(EAL_ZONE_INFO,
            "*** Sessionless mode activated. Session tokens will not be used to determine privileges\n");
  } else {
    service->SetSessionMode(true);
    service->SetAuthentication(std::make_shared<RedfishAuthentication>());
    // A registry that cannot be read whole would open or close methods at
    // random: the service does not start without it.
    std::shared_ptr<RedfishAuthorization> authorization =
        RedfishAuthorization::Load(amb::SysPath(config.Get("PRIVILEGE_REGISTRY_FILE", "/etc/redfish_privileges.json")));
    if (!authorization) return 1;
    service->SetAuthorization(std::move(authorization));
    service->SetUserAuthenticator(std::make_shared<PamAuthenticator>());
    eal_log(EAL_ZONE_INFO,
            "*** Session mode activated (default). Session tokens will be used to determine privileges\n");
  }
  // 9. Top-level services.
  service->AddService(AccountService::Instance());
  service->AddService(SessionService::Instance());
  service->AddService(TaskService::Instance());
  const std::shared_ptr<UpdateService> updates = UpdateService::Instance();
  service->AddService(updates);
  // 10. The event service with its stored settings and subscriptions and
  // their delivery, which posts from the listener's start on.
  const std::shared_ptr<EventService> events = EventService::Instance();
  events->SetConfig(std::make_shared<GenericEventServiceConfig>());
  auto provider = std::make_shared<GenericEventServiceProvider>(service.get());
  events->SetProvider(provider);
  service->AddService(events);
  // 11. The upgrade manager.
  updates->SetManager(std::make_shared<RupgradeManager>());
  // 12. The backend, once the controller serves; a stop requested
  // meanwhile ends the program as any stop does.
  if (!StartBackend(*service, config, g_stop)) {
    if (!g_stop.Requested()) return 1;
    eal_log(EAL_ZONE_INFO, "Stopping RedFish service\n");
    StopBackend();
    return 0;
  }
  // 13. The listener.
  if (!service->Start()) {
    StopBackend();
    return 1;
  }
  // 14. Delivery of the events that wait.
  provider->Start();
  // 15.
  eal_log(EAL_ZONE_INFO, "Started RedFish service\n");
  eal_log(EAL_ZONE_INFO, "*** Listening for requests at: %s\n", service->GetListenerUri().c_str());
  // 16. Wait for a stop.
  if (!g_stop.Requested()) g_stop.Wait();
  // Shutdown.
  eal_log(EAL_ZONE_INFO, "Stopping RedFish service\n");
  service->Stop();
  updates->GetManager()->Cancel();
  StopBackend();
  service.reset();
  return 0;
}
