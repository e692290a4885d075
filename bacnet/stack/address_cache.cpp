// The address cache.
#include "bacnet/stack/address_cache.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bacnet/stack/bip.h"
#include "bacnet/stack/i_am.h"
#include "bacnet/stack/who_is.h"
#include "common/eal_log.h"

namespace {

// Keeps the addresses of other BACnet devices in one fixed table that every function here works
// on. An entry is free, a pending request, a learned binding or a static binding.
// address_bind_request reserves an entry and sends a Who-Is; the I-Am reaches handler_i_am_bind,
// which completes the entry through address_add_binding, and a later lookup then succeeds. Static
// bindings come from address_add, which also serves the lines of the bindings file. The timer
// frees requests and learned bindings that run out, and the encoders list bound entries in table
// order.
struct Entry {
  bool used = false;
  // A binding; otherwise a bind request waiting for the device's I-Am.
  bool bound = false;
  bool is_static = false;
  uint32_t device_id = 0;
  uint16_t max_apdu = 0;
  BACNET_ADDRESS address;
  // Seconds left (static entries do not age).
  uint32_t ttl = 0;
  uint8_t segmentation = SEGMENTATION_NONE;
};

// Pending requests take slots here too, so unanswered ones reduce the room for bindings until they
// time out.
Entry g_cache[MAX_ADDRESS_CACHE];

// Finds pending requests as well as bindings, so callers that need an address must test bound. New
// entries are made only after this search fails, which keeps one entry per device.
Entry* Find(uint32_t device_id) {
  for (Entry& e : g_cache) {
    if (e.used && e.device_id == device_id) return &e;
  }
  return nullptr;
}

Entry* Free() {
  for (Entry& e : g_cache) {
    if (!e.used) return &e;
  }
  return nullptr;
}

// The binding at a 1-based position among the bindings.
const Entry* Binding(uint32_t position) {
  for (const Entry& e : g_cache) {
    // The position counts down only on bound entries, because && stops earlier for the others.
    // With slots bound, pending, bound, position 2 gives the third slot.
    if (e.used && e.bound && --position == 0) return &e;
  }
  return nullptr;
}

// One BACnetAddressBinding: the device's identifier and its BACnetAddress.
void EncodeBinding(BacnetWriter& w, const Entry& e) {
  encode_application_object_id(w, OBJECT_DEVICE, e.device_id);
  encode_bacnet_address(w, e.address);
}

}  // namespace

bool address_parse_bip(const std::string& text, BACNET_ADDRESS* address) {
  const size_t colon = text.find(':');
  BIP_ADDRESS bip{0, BIP_PORT_DEFAULT};
  unsigned long port = BIP_PORT_DEFAULT;
  if (!bip_parse_ipv4(text.substr(0, colon).c_str(), &bip.ip) || !bip_host_address(bip.ip)) return false;
  // The port is optional and keeps its default without a colon. The upper limit of 65535 lets the
  // cast below keep the whole value.
  if (colon != std::string::npos && !bip_parse_number(text.c_str() + colon + 1, 1, 65535, &port)) return false;
  bip.port = static_cast<uint16_t>(port);
  bip_address_to_mac(bip, address);
  return true;
}

namespace {

// 1-7 octets in hexadecimal.
bool ParseRemote(const std::string& hex, BACNET_ADDRESS* address) {
  if (hex.empty() || hex.size() % 2 != 0 || hex.size() / 2 > MAX_MAC_LEN) return false;
  // Checked before any conversion, because std::stoul throws on text without digits and would
  // accept a sign.
  for (char c : hex) {
    if (!isxdigit(static_cast<unsigned char>(c))) return false;
  }
  for (size_t i = 0; i < hex.size(); i += 2) {
    // Two digits make one octet: "0A1F" gives 10 and 31, with a length of 2.
    address->adr[i / 2] = static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16));
  }
  address->len = static_cast<uint8_t>(hex.size() / 2);
  return true;
}

// One line of the static bindings file.
bool ParseBinding(const std::string& line, uint32_t* device_id, uint16_t* max_apdu, BACNET_ADDRESS* address) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  // The fields are instance, IP address, then optionally the maximum APDU, then network and remote
  // address together. Four fields would be a network without its address.
  if (fields.size() != 2 && fields.size() != 3 && fields.size() != 5) return false;
  unsigned long instance, apdu = MAX_APDU, net;
  if (!bip_parse_number(fields[0].c_str(), 0, BACNET_MAX_INSTANCE, &instance) || !address_parse_bip(fields[1], address)) {
    return false;
  }
  if (fields.size() >= 3 && !bip_parse_number(fields[2].c_str(), 50, MAX_APDU, &apdu)) return false;
  if (fields.size() == 5) {
    if (!bip_parse_number(fields[3].c_str(), 1, BACNET_BROADCAST_NETWORK - 1, &net) ||
        !ParseRemote(fields[4], address)) {
      return false;
    }
    address->net = static_cast<uint16_t>(net);
  }
  *device_id = static_cast<uint32_t>(instance);
  *max_apdu = static_cast<uint16_t>(apdu);
  return true;
}

}  // namespace

void address_init() {
  for (Entry& e : g_cache) e = Entry{};
  // Loaded after the clearing, which would otherwise wipe the static entries. The relative path
  // depends on the working directory; if the file can't be opened, nothing is loaded.
  address_load_static("address_cache");
}

unsigned address_load_static(const char* path) {
  std::ifstream in(path);
  unsigned loaded = 0, number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    uint32_t device_id;
    uint16_t max_apdu;
    BACNET_ADDRESS address;
    if (!ParseBinding(line, &device_id, &max_apdu, &address)) {
      eal_log(EAL_ZONE_ERROR, "BACnet: %s: line %u is no binding, skipped\n", path, number);
    } else if (!address_add(device_id, max_apdu, address)) {
      eal_log(EAL_ZONE_ERROR, "BACnet: %s: line %u: the address cache is full\n", path, number);
    } else {
      ++loaded;
    }
  }
  return loaded;
}

// Replaces whatever the device had, even a learned binding or a pending request, so a known device
// can be updated when the cache is full.
bool address_add(uint32_t device_id, uint16_t max_apdu, const BACNET_ADDRESS& address) {
  if (device_id > BACNET_MAX_INSTANCE) return false;
  Entry* e = Find(device_id);
  if (e == nullptr) e = Free();
  if (e == nullptr) return false;
  *e = Entry{true, true, true, device_id, max_apdu, address, 0, SEGMENTATION_NONE};
  return true;
}

void address_remove_device(uint32_t device_id) {
  if (Entry* e = Find(device_id)) *e = Entry{};
}

// True only when the binding is known. The first call for a device returns false, and the caller
// has to ask again later; while the request is pending, no further Who-Is is sent.
bool address_bind_request(uint32_t device_id, uint16_t* max_apdu, BACNET_ADDRESS* address) {
  if (device_id > BACNET_MAX_INSTANCE) return false;
  if (Entry* e = Find(device_id)) {
    if (!e->bound) return false;
    *max_apdu = e->max_apdu;
    *address = e->address;
    return true;
  }
  Entry* e = Free();
  // Without a slot no Who-Is goes out, since address_add_binding drops answers from devices that
  // have no entry.
  if (e == nullptr) return false;
  *e = Entry{};
  e->used = true;
  e->device_id = device_id;
  e->ttl = ADDRESS_BIND_REQUEST_SECONDS;
  Send_WhoIs(static_cast<int32_t>(device_id), static_cast<int32_t>(device_id));
  return false;
}

void address_add_binding(uint32_t device_id, uint16_t max_apdu, const BACNET_ADDRESS& address,
                         uint8_t segmentation) {
  Entry* e = Find(device_id);
  // An I-Am neither creates an entry nor changes a static one. For a learned binding it renews the
  // lifetime; lookups don't.
  if (e == nullptr || e->is_static) return;
  e->bound = true;
  e->max_apdu = max_apdu;
  e->address = address;
  e->ttl = ADDRESS_BINDING_SECONDS;
  e->segmentation = segmentation;
}

bool address_device_receives_segments(uint32_t device_id) {
  const Entry* e = Find(device_id);
  // Static bindings are stored with SEGMENTATION_NONE, so they give false here.
  return e && e->bound && (e->segmentation == SEGMENTATION_BOTH || e->segmentation == SEGMENTATION_RECEIVE);
}

bool address_get_by_device(uint32_t device_id, uint16_t* max_apdu, BACNET_ADDRESS* address) {
  const Entry* e = Find(device_id);
  if (e == nullptr || !e->bound) return false;
  *max_apdu = e->max_apdu;
  *address = e->address;
  return true;
}

bool address_get_device_id(const BACNET_ADDRESS& address, uint32_t* device_id) {
  for (const Entry& e : g_cache) {
    if (e.used && e.bound && bacnet_address_same(e.address, address)) {
      *device_id = e.device_id;
      return true;
    }
  }
  return false;
}

unsigned address_count() {
  unsigned count = 0;
  for (const Entry& e : g_cache) count += e.used && e.bound;
  return count;
}

void address_cache_timer(uint16_t seconds) {
  for (Entry& e : g_cache) {
    if (!e.used || e.is_static) continue;
    // Compared before subtracting because ttl is unsigned: 5 minus 10 would wrap to a huge
    // lifetime instead of expiring.
    if (e.ttl <= seconds) {
      e = Entry{};
    } else {
      e.ttl -= seconds;
    }
  }
}

size_t address_list_encode(uint8_t* apdu, size_t max_len) {
  BacnetWriter w(apdu, max_len);
  for (const Entry& e : g_cache) {
    if (!e.used || !e.bound) continue;
    // Encoding goes through a copy of the writer, and w moves on only if the whole binding fitted,
    // so the result never ends in a partial one.
    BacnetWriter one = w;
    EncodeBinding(one, e);
    if (!one.ok()) break;
    w = one;
  }
  return w.length();
}

int rr_address_list_encode(uint8_t* apdu, BACNET_READ_RANGE_DATA* request) {
  const uint32_t total = address_count();
  uint32_t first, last;
  if (!rr_position_range(*request, total, &first, &last)) {
    bitstring_init(&request->result_flags);
    request->item_count = 0;
    return 0;
  }
  BacnetWriter w(apdu, rr_item_room(*request));
  uint32_t position = first;
  for (; position <= last; ++position) {
    BacnetWriter one = w;
    EncodeBinding(one, *Binding(position));
    if (!one.ok()) break;
    w = one;
  }
  // The position is one past the last binding written: starting at 3 with two that fit, it stops
  // at 5, giving a count of 2 and a last position of 4.
  request->item_count = position - first;
  rr_set_position_flags(request, first, position - 1, last, total);
  return static_cast<int>(w.length());
}

void handler_i_am_bind(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src) {
  BACNET_I_AM_DATA iam;
  if (!iam_decode_service_request(service_request, service_len, &iam)) return;
  // Limited before the narrowing cast, which would otherwise turn 65600 into 64. The segmentation
  // below is capped likewise, so larger values count as none.
  const uint16_t max_apdu = static_cast<uint16_t>(std::min<uint32_t>(iam.max_apdu, MAX_APDU));
  address_add_binding(iam.device_id, max_apdu, *src, static_cast<uint8_t>(std::min<uint32_t>(iam.segmentation, SEGMENTATION_NONE)));
}
