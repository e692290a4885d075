/*
 * Keeps the switch in an atomic, so threads need no lock.
 */
#include "panel/data/panel_debug.h"

#include <atomic>

namespace {
std::atomic<bool> g_debugHooks{false};
}  // namespace

void setDebugHooks(bool on) { g_debugHooks = on; }

bool debugHooks() { return g_debugHooks; }
