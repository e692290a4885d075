// Writes whose outcome comes later, and the order of the device's writes
// meanwhile. An object's write that hands its work on (a slow call another
// thread makes) answers wp_defer: the write is then neither done nor
// refused, and once the work is done the thread that runs the handlers
// gives its outcome to wp_complete, which answers the request (a
// WritePropertyMultiple goes on with its next write). While a write waits
// for its outcome, the writes that come meanwhile (write requests, and the
// device's own through wp_write_local) wait their turn in the order they
// came, so that every write sees what the writes before it did; every
// other service is served meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "bacnet/stack/apdu.h"
#include "bacnet/stack/write_property.h"

// Write requests waiting their turn, in all and of one host (an IP address,
// any port); one more gets Abort out-of-resources.
constexpr unsigned WP_WAITING = 64;
constexpr unsigned WP_WAITING_PER_HOST = WP_WAITING / 4;

// For an object's write that hands its work on: marks the write deferred
// and answers false (the write's own answer is then not looked at).
bool wp_defer(BACNET_WRITE_PROPERTY_DATA* data);
// Whether a deferred write's outcome is still to come.
bool wp_outcome_pending();
// The outcome of the deferred write (the error is that of a failure): its
// request is answered or goes on, then the writes that waited run in turn.
void wp_complete(bool ok, BACNET_ERROR_CLASS error_class, BACNET_ERROR_CODE error_code);

// The device's own write (a schedule writing through): `write` runs it now,
// or in its turn when a write's outcome is pending; `done` is given the
// outcome (with the write's error) when it is known, maybe later. False
// when the write was refused at once.
using wp_local_write = std::function<bool(BACNET_WRITE_PROPERTY_DATA*)>;
using wp_local_done = std::function<void(const BACNET_WRITE_PROPERTY_DATA& data, bool ok)>;
bool wp_write_local(const BACNET_WRITE_PROPERTY_DATA& data, wp_local_write write, wp_local_done done);

// Forgets the pending write and those waiting, without answering them (a
// new start of the device).
void wp_order_reset();

// For the write services' handlers. A request's writes are run by its
// service's runner from the `resume`-th on (0: all; past the last: the
// request is answered as done), and a refused write is answered by its
// service's refusal.
using wp_request_runner = void (*)(const uint8_t* request, uint16_t request_len, BACNET_ADDRESS* src,
                                   const BACNET_CONFIRMED_SERVICE_DATA* data, unsigned resume);
using wp_request_refusal = void (*)(BACNET_ADDRESS* src, const BACNET_CONFIRMED_SERVICE_DATA* data,
                                    const BACNET_WRITE_PROPERTY_DATA& failed);
// True when the (well-formed) request is taken care of without running it
// now: a repeat of a request still waiting or pending is dropped; while a
// write's outcome is pending the request waits its turn, or gets Abort
// out-of-resources beyond the bounds.
bool wp_request_waits(const uint8_t* request, uint16_t request_len, BACNET_ADDRESS* src,
                      const BACNET_CONFIRMED_SERVICE_DATA* data, wp_request_runner run, wp_request_refusal refuse);
// The runner's write `write`, the request's `index`-th (from 0), was
// deferred: the request goes on from the next one once it succeeded.
void wp_request_deferred(const uint8_t* request, uint16_t request_len, const BACNET_ADDRESS& src,
                         const BACNET_CONFIRMED_SERVICE_DATA& data, wp_request_runner run, wp_request_refusal refuse,
                         const BACNET_WRITE_PROPERTY_DATA& write, unsigned index);
