/*
 * Forwards requests of the API services through one process-wide table of function pointers,
 * checking each for null first.
 */
#include "controller/api/controller_hooks.h"

namespace {
// Written once before any API thread starts; read-only afterwards.
AmbControllerHooks g_hooks;
}  // namespace

// Replaces the whole table: a member left null drops the hook set earlier.
void AmbSetControllerHooks(const AmbControllerHooks& hooks) { g_hooks = hooks; }

bool AmbHookStopRequested() { return g_hooks.StopRequested != nullptr && g_hooks.StopRequested(); }
void AmbHookLogPendingSignal() {
  if (g_hooks.LogPendingSignal != nullptr) g_hooks.LogPendingSignal();
}
// -1 keeps a missing hook from passing for the 0 of success.
int AmbHookSignalController() { return g_hooks.SignalController != nullptr ? g_hooks.SignalController() : -1; }
void AmbHookMarkRestart() {
  if (g_hooks.MarkRestart != nullptr) g_hooks.MarkRestart();
}
void AmbHookMarkReboot() {
  if (g_hooks.MarkReboot != nullptr) g_hooks.MarkReboot();
}
void AmbHookClockChanged() {
  if (g_hooks.ClockChanged != nullptr) g_hooks.ClockChanged();
}
