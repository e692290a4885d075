// Who-Is: the request, with or without a device-instance range, and its
// handler, which answers with a broadcast I-Am when the device is in range.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bacnet/stack/bacdcode.h"

// No range: every device answers.
constexpr int32_t WHO_IS_NO_LIMIT = -1;

// The whole APDU of an unconfirmed Who-Is; limits WHO_IS_NO_LIMIT for none.
void whois_encode_apdu(BacnetWriter& w, int32_t low_limit, int32_t high_limit);
// Decodes the service request (after the service choice). Either both
// limits (0 to 4194303) or none: returns false for one alone, a limit out
// of range, a cut or malformed tag, or octets left over.
bool whois_decode_service_request(const uint8_t* request, size_t len, int32_t* low_limit, int32_t* high_limit);

// Broadcasts a Who-Is to every network (limits WHO_IS_NO_LIMIT: every
// device), unless communication or its initiation is disabled. Returns the
// octets sent, or -1.
int Send_WhoIs(int32_t low_limit, int32_t high_limit);

// Answers at most WHO_IS_BURST Who-Is of one host at once and then
// WHO_IS_PER_SECOND a second (a flood from one host gets that many
// broadcast I-Ams, and other hosts are answered as usual); the rates of the
// last WHO_IS_HOSTS hosts are kept. All hosts together get at most
// WHO_IS_ALL_BURST at once and then WHO_IS_ALL_PER_SECOND a second, however
// many addresses a flood comes from.
void handler_who_is(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src);
constexpr unsigned WHO_IS_BURST = 5;
constexpr unsigned WHO_IS_PER_SECOND = 2;
constexpr unsigned WHO_IS_HOSTS = 32;
constexpr unsigned WHO_IS_ALL_BURST = 10;
constexpr unsigned WHO_IS_ALL_PER_SECOND = 10;
// Forgets every host's rate (a new start of the device).
void who_is_reset_rates();
