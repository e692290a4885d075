// The address cache: which B/IP address (and, behind a router, which
// network and node) reaches which device. A binding comes from a bind
// request answered by the device's I-Am, or from the static bindings file.
// The cache lists its bindings as Device_Address_Binding, whole or by
// position (ReadRange).
//
// Static bindings: the file "address_cache" in the working directory, read
// by address_init; one binding per line, fields separated by blanks, blank
// lines and lines starting with '#' ignored:
//
//   INSTANCE  IP[:PORT]  [MAX_APDU  [NET  ADR]]
//   77        192.0.2.2:47808
//   500       192.0.2.9  480  5  0A
//
// INSTANCE the device instance (0-4194303); IP[:PORT] the device's B/IP
// host address, or that of the router that reaches it (port 47808 when none
// is given); MAX_APDU the largest APDU it takes (50-1476, default 1476); NET
// (1-65534) and ADR (1-7 octets in hexadecimal) its network and its address
// there, for a device behind a router. A line that is none of these is
// logged by its number and skipped. Static bindings never age.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bacnet/stack/read_range.h"

// Entries of the cache (bindings and pending bind requests).
constexpr unsigned MAX_ADDRESS_CACHE = 255;
// A bind request waits this long for the device's I-Am; a binding from an
// I-Am lasts this long after the device's last I-Am.
constexpr uint32_t ADDRESS_BIND_REQUEST_SECONDS = 60;
constexpr uint32_t ADDRESS_BINDING_SECONDS = 24 * 60 * 60;

// "IP[:PORT]" (a host address; port 47808 when none is given) as the
// B/IP address of a node.
bool address_parse_bip(const std::string& text, BACNET_ADDRESS* address);

// Empties the cache and reads the static bindings file.
void address_init();
// Reads one static bindings file (address_init reads "address_cache");
// the bindings read.
unsigned address_load_static(const char* path);
// Adds or replaces a static binding.
bool address_add(uint32_t device_id, uint16_t max_apdu, const BACNET_ADDRESS& address);
void address_remove_device(uint32_t device_id);

// The binding of a device: true with its address and largest APDU when the
// cache holds one; otherwise a bind request is kept for it and, when new,
// a Who-Is for that device goes out (unless initiation is disabled).
bool address_bind_request(uint32_t device_id, uint16_t* max_apdu, BACNET_ADDRESS* address);
// An I-Am: binds a device with a pending bind request, refreshes a binding
// learnt before; I-Ams of devices nobody asked for are not kept. The
// segmentation it announced (static bindings: none) says whether the
// device receives segmented requests.
void address_add_binding(uint32_t device_id, uint16_t max_apdu, const BACNET_ADDRESS& address,
                         uint8_t segmentation = SEGMENTATION_NONE);
bool address_device_receives_segments(uint32_t device_id);
// Lookups among the bindings.
bool address_get_by_device(uint32_t device_id, uint16_t* max_apdu, BACNET_ADDRESS* address);
bool address_get_device_id(const BACNET_ADDRESS& address, uint32_t* device_id);
unsigned address_count();

// Ages the bindings and bind requests by `seconds`; expired ones are
// dropped.
void address_cache_timer(uint16_t seconds);

// Device_Address_Binding: every binding (device identifier, network
// number, MAC or remote address), as many whole ones as fit in `max_len`
// octets; the octets written.
size_t address_list_encode(uint8_t* apdu, size_t max_len);
// The same by position for ReadRange (read-all or by position), within
// MAX_APDU - request->overhead octets.
int rr_address_list_encode(uint8_t* apdu, BACNET_READ_RANGE_DATA* request);

// The I-Am handler that binds (address_add_binding).
void handler_i_am_bind(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src);
