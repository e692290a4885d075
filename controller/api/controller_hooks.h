// What the API services ask of the program that runs them: whether a stop
// was requested, the ending requests (stop, restart, reboot), the log line of
// a caught termination signal, and the notice that the clock was set.
//
// The program installs its hooks once at start-up, before the API server
// starts; a hook that is not installed does nothing (StopRequested answers
// false, an ending request fails).
#pragma once

struct AmbControllerHooks {
  bool (*StopRequested)() = nullptr;
  void (*LogPendingSignal)() = nullptr;
  // Asks the controller process to end (SIGTERM): 0 on success.
  int (*SignalController)() = nullptr;
  // Set the flag that turns the next ending into a restart or a reboot.
  void (*MarkRestart)() = nullptr;
  void (*MarkReboot)() = nullptr;
  void (*ClockChanged)() = nullptr;
};

void AmbSetControllerHooks(const AmbControllerHooks& hooks);

bool AmbHookStopRequested();
void AmbHookLogPendingSignal();
int AmbHookSignalController();
void AmbHookMarkRestart();
void AmbHookMarkReboot();
void AmbHookClockChanged();
