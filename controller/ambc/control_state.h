// Process-wide control state of the controller: the stop, reboot and restart
// flags, the controller's process id, and the signal handler that turns a
// termination signal into the stop flag.
//
// An ending is asked for by setting the reboot or restart flag first and then
// sending SIGTERM to the controller process (AmbControlSignalController); the
// handler sets the stop flag, the API service sees it within one wait period
// and returns, and the start-up reads the flags after the shutdown.
#pragma once

#include <sys/types.h>

#include <atomic>

extern std::atomic<bool> g_AmbStopFlag;
extern std::atomic<bool> g_AmbRebootFlag;
extern std::atomic<bool> g_AmbRestartFlag;
extern std::atomic<pid_t> g_AmbControllerPid;

// Records the controller's own process id (the start-up, before the handlers).
void AmbControlRecordPid();
// Installs the handler for SIGINT, SIGTERM, SIGQUIT, SIGSEGV, SIGABRT, SIGILL,
// SIGFPE and SIGBUS; ignores SIGPIPE and SIGHUP.
void AmbControlInstallSignalHandlers();
// Sends SIGTERM to the recorded controller process: the result of kill().
int AmbControlSignalController();

inline bool AmbControlStopRequested() { return g_AmbStopFlag.load(std::memory_order_relaxed); }

// The handler itself; exposed for tests.
void AmbControlSignalHandler(int sig);

// A signal handler must not take the logger's lock: the handler records the
// termination signal and this writes its log line ("Caught %s signal, exiting
// normally") from normal context. Logs once per recorded signal; false when
// there was nothing to log.
bool AmbControlLogPendingSignal();
