// The request log: one line per answered request at the info level (the
// default), everything else of a request at the trace level, so that a
// client's requests cannot fill the device's log partition.
#pragma once

#include <chrono>

#include "redfish/http_message.h"

// Logs "<method> <path> <status> <milliseconds> ms <client>" for `request`,
// answered with `status`, that arrived at `arrival`. Texts from the client
// are shown printable.
void LogAnswer(const HttpRequest& request, int status, std::chrono::steady_clock::time_point arrival);
