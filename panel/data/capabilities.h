// The two words that decide what the front panel offers.
//
// The capability word says what the hardware model measures and switches:
// read once at start-up from the iPDU configuration record (the maker's
// OEM record 0x40, version 1, bytes 6-7 of its data) in the controller's
// system IDR, and never changed afterwards. Main-menu entries and the
// metering and outlet screens test it with hasCapabilities.
//
// The panel-function flags (the controller's global "FENNICKFlags") allow
// or refuse four operator actions. They are read from the controller each
// time one of the actions is chosen, so a change there counts at the next
// tap; a failed read refuses.
#pragma once

#include <QtGlobal>

#include "common/SaHpi.h"

// Capability bits.
inline constexpr quint16 CAP_VOLTAGE = 0x0001;        // voltage rows of the metering detail page
inline constexpr quint16 CAP_POWER = 0x0002;          // power and energy rows
inline constexpr quint16 CAP_CURRENT = 0x0004;        // current rows
inline constexpr quint16 CAP_STRIP_COLUMNS = 0x0008;  // metering strips side by side
inline constexpr quint16 CAP_OUTLETS = 0x0010;        // switchable outlets: the OUTLETS entry
inline constexpr quint16 CAP_METERING = 0x0020;       // metering: the METERING entry
// In a query mask: any of the mask's capability bits suffices.
inline constexpr quint32 CAP_ANY = 0x10000;

// Panel-function bits.
inline constexpr quint32 PANEL_OUTLET_SWITCHING = 0x1;
inline constexpr quint32 PANEL_ALARM_ACKNOWLEDGE = 0x2;
inline constexpr quint32 PANEL_FIRMWARE_UPGRADE = 0x4;
inline constexpr quint32 PANEL_CONFIG_LOAD = 0x8;

// Reads the capability word from the system IDR on the calling thread's
// session: 0 when the IDR could be read (whether or not the record was
// found; the word stays 0 without one), -1 when it could not.
int loadCapabilities();
// Without CAP_ANY: every capability bit of `mask` is set (a mask of 0
// passes); with it: at least one is.
bool hasCapabilities(quint32 mask);
quint16 getCapabilities();

// The panel-function flags from the controller, on the calling thread's
// session; the API error when they could not be read.
SaErrorT getPanelFunctionFlags(SaHpiUint32T& flags);
// Whether the action of `function` (a PANEL_ bit) is allowed now: the flags
// could be read and the bit is set.
bool panelFunctionAllowed(quint32 function);
