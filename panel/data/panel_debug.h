// Diagnostics of the front panel: Qt debug messages that begin with the
// source file's name and line ("hpi_session.cpp:52: "), and the
// process-wide switch of the debug hooks.
#pragma once

#include <QDebug>

// A debug message stream: the source position, then what the caller adds,
// without blanks between the parts (a QString is written in double quotes).
#define PANEL_DEBUG() qDebug().nospace() << __FILE_NAME__ << ':' << __LINE__ << ": "

// Hooks that let a developer change what the panel shows on a running
// device (the sensor override file). Off unless the program is started with
// "-d": a file left on a device must not hide its readings and alarms.
void setDebugHooks(bool on);
bool debugHooks();
