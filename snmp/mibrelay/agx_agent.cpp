/*
 * Takes the process from its command line through the agent's main loop to an orderly end. AgxMain
 * fills an AgxOptions, refuses to go on beside a live process named in the pid file, and passes
 * the options to AgxRunAgent, which stays in its loop until a termination signal. The signal
 * handler and the loop share g_keep_running and the pipe g_wake: the handler clears the flag and
 * writes a byte, the library sees the pipe readable, and DrainWake empties it. The start-up calls
 * depend on their order: role, fork, library, logs, then handlers.
 */
#include "snmp/mibrelay/agx_agent.h"

#include <fcntl.h>
#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "snmp/agx_handlers.h"
#include "snmp/agx_log.h"
#include "snmp/agx_request.h"
#include "snmp/agx_resmap.h"
#include "snmp/agx_workers.h"

// The master agent's access control and users (the agent library's MIB
// modules declare them in no installed header).
extern "C" void init_vacm_vars(void);
extern "C" void init_usmUser(void);

namespace {

// The agent library's name for this application: its configuration files
// are "pellix.conf".
constexpr const char* kAppName = "pellix";
constexpr const char* kPidFile = "/var/run/mibrelay.pid";
constexpr const char* kVersion = "0.98";

volatile sig_atomic_t g_keep_running = 0;
// A byte written here ends the main loop's wait: a signal that comes between
// the loop's check and its wait must not leave it waiting.
int g_wake[2] = {-1, -1};

void AgxOnTerminate(int) {
  g_keep_running = 0;
  const char byte = 0;
  // write() may be called from a signal handler; the pipe does not block, so a full one cannot
  // hold the handler up.
  if (g_wake[1] >= 0) (void)!write(g_wake[1], &byte, 1);
}

void DrainWake(int fd, void*) {
  char bytes[16];
  // Ends when the empty non-blocking pipe makes read() return -1; a blocking pipe would hang the
  // main loop here.
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

void AgxUsage() {
  puts("\nUsage: \n mibrelay [options] \n\nBasic options:");
  puts(" -a, --agentx_subagent   change this if you want to be a SNMP master agent");
  puts(" -b, --background        change this if you want to run in the background");
  puts(" -c, --calllog           change this if you want to use calllog");
  puts(" -e, --log_to_stderr     change this if you want to use log to stderr");
  puts(" -f, --log_to_file       change this if you want to use log to file");
  puts(" -s, --syslog            change this if you want to use syslog");
  puts(" -h, --help ");
}

bool AgxParseOptions(int argc, char** argv, AgxOptions& options) {
  // The long forms of the switches take a value (ignored); their short
  // forms take none.
  static const option kLong[] = {
      {"agentx_subagent", required_argument, nullptr, 'a'},
      {"background", required_argument, nullptr, 'b'},
      {"calllog", required_argument, nullptr, 'c'},
      {"log_to_stderr", required_argument, nullptr, 'e'},
      {"log_to_file", required_argument, nullptr, 'f'},
      {"syslog", required_argument, nullptr, 's'},
      {"help", no_argument, nullptr, 'h'},
      {nullptr, 0, nullptr, 0},
  };
  // getopt keeps its position between calls; the reset lets another argument list be parsed from
  // its start.
  optind = 1;
  for (;;) {
    const int c = getopt_long(argc, argv, "a:bcef:sh?", kLong, nullptr);
    switch (c) {
      case -1:
        return true;
      case 'a':
        // Text that is no number gives 0, so "-a x" selects the master agent just as "-a 0" does.
        options.agentx = static_cast<int>(std::strtol(optarg, nullptr, 10));
        break;
      case 'b':
        options.background = 1;
        break;
      case 'c':
        options.calllog = 1;
        break;
      case 'e':
        options.stderrlog = 1;
        break;
      case 'f':
        options.logfile = optarg;
        break;
      case 's':
        options.syslog = 1;
        break;
      case 'h':
      // getopt_long also returns '?' for an unknown option or a missing value, so errors and help
      // end alike.
      case '?':
        return false;
      default:
        break;
    }
  }
}

int AgxCheckPidFile() {
  const std::string path = amb::SysPath(kPidFile);
  int pid = 0;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    // Room for seven characters and the terminator: "4194304" fits whole, and for "412 x" the cut
    // at the space leaves 412. A missing or empty file leaves pid 0, which skips the check below.
    char line[8] = "";
    if (std::fgets(line, sizeof line, f) != nullptr) {
      std::string text(line);
      text = text.substr(0, text.find(' '));
      pid = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
    }
    std::fclose(f);
  }
  if (pid > 0 && pid != getpid()) {
    if (FILE* cmdline = std::fopen(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), "r")) {
      char first[20] = "";
      // A process that is gone has no such file, and a zombie's command line is empty; neither
      // counts as live.
      const bool live = std::fgets(first, sizeof first, cmdline) != nullptr;
      std::fclose(cmdline);
      if (live) {
        eal_log(0, "Another snmp agent with pid=%d is running, exiting\n", pid);
        return 1;
      }
    }
  }
  // Not written: the agent runs without it.
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fprintf(f, "%d\n", static_cast<int>(getpid()));
    std::fclose(f);
  }
  return 0;
}

int AgxRunAgent(const AgxOptions& options, const char* build) {
  std::printf("AgentX, v. %s build %s\n", kVersion, build);
  // Flushed before the possible fork, so the child does not inherit the line still buffered.
  std::fflush(stdout);
  if (options.agentx != 0) netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
  // Forks before AgxInit, since a thread started earlier would not exist in the child.
  if (options.background != 0 && netsnmp_daemonize(1, options.syslog == 0) != 0) std::exit(1);
  init_agent(kAppName);
  if (options.agentx == 0) {
    init_vacm_vars();
    init_usmUser();
  }
  init_snmp(kAppName);
  // Drops the log outputs set up so far; the options alone choose those enabled below.
  snmp_disable_log();
  if (options.syslog != 0) {
    snmp_enable_syslog();
    // Without a system logger the records must not go to the console (a
    // serial line: each would hold a request for milliseconds).
    openlog("mibrelay", LOG_PID, LOG_DAEMON);
  }
  if (!options.logfile.empty()) snmp_enable_filelog(options.logfile.c_str(), 1);
  if (options.stderrlog != 0) snmp_enable_stderrlog();
  if (options.calllog != 0) snmp_enable_calllog();
  // Request tracing only when debugging is on; bounded error lines.
  AgxFilterLogs();
  AgxInit();
  if (options.agentx == 0) init_master_agent();
  // Set before the handlers are installed; set after them, it could overwrite the 0 of an early
  // signal.
  g_keep_running = 1;
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) == 0) register_readfd(g_wake[0], DrainWake, nullptr);
  signal(SIGHUP, SIG_IGN);
  for (int s : {SIGINT, SIGTERM, SIGQUIT, SIGABRT}) signal(s, AgxOnTerminate);
  snmp_log(LOG_INFO, "example-demon is up and running.\n");
  while (g_keep_running != 0) {
    agent_check_and_process(1);
    AgxRequestPassEnd();
  }
  snmp_log(LOG_INFO, "Exiting for some reason\n");
  AgxStopEventThread();
  // The 15 seconds count from here, after the event thread's stop. Logging and the library stay up
  // until the queued jobs have had their time.
  AgxStopWorkers(std::chrono::steady_clock::now() + kAgxStopTime);
  snmp_disable_log();
  snmp_shutdown(kAppName);
  return 0;
}

int AgxMain(int argc, char** argv, const char* build) {
  // Static because dbg_prog_name keeps a pointer into it. A name without a slash stays whole, as
  // npos + 1 wraps to 0.
  static std::string name;
  if (argc > 0 && argv[0] != nullptr) {
    name = argv[0];
    name = name.substr(name.rfind('/') + 1);
    dbg_prog_name = name.c_str();
  }
  AgxOptions options;
  if (!AgxParseOptions(argc, argv, options)) {
    AgxUsage();
    std::exit(1);
  }
  // Checked after the options, so that a call for help leaves the pid file untouched.
  if (AgxCheckPidFile() != 0) std::exit(1);
  return AgxRunAgent(options, build);
}
