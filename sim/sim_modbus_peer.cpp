/*
 * Reads the "modbus" part of a board description into checked structures, and provides the
 * checksum, frame test and fixed exchanges for Modbus ASCII. The peer parser handles the line's
 * own settings first, then the TCP peers and the serial slaves, and hands each register image to
 * the image parser. That one fills the tables through a shared template, where a table that is not
 * given stays empty. The first error ends the parse with false and a text.
 */
#include "sim/sim_modbus_peer.h"

#include <arpa/inet.h>

#include <nlohmann/json.hpp>

#include "sim/sim_board.h"
#include "sim/sim_qhv30.h"

namespace amb::sim {

namespace {

// A register address: a number or a text in decimal or "0x" hex, 0-65535.
bool ItemAddress(const nlohmann::json& v, long long* out) {
  if (v.is_string()) {
    const std::string t = v.get<std::string>();
    if (t.empty() || t.size() > 8) return false;
    size_t used = 0;
    try {
      *out = std::stoll(t, &used, 0);
    } catch (const std::exception&) {
      return false;
    }
    // std::stoll stops at the first character it cannot use, so "12x" would pass as 12 without
    // this test.
    if (used != t.size()) return false;
  } else if (!DescriptionNumber(v, out)) {
    return false;
  }
  return *out >= 0 && *out <= 0xFFFF;
}

// Reads one register table, with `maximum` as the highest value allowed: 0xFFFF for registers, 1
// for bits. An absent table is fine. Values read before an error stay in `table`.
template <typename T>
bool ReadTable(const nlohmann::json& value, const char* key, long long maximum, std::map<uint16_t, T>* table,
               std::string* error) {
  auto it = value.find(key);
  if (it == value.end()) return true;
  auto fail = [&](const std::string& what) {
    if (error) *error = std::string("modbus: \"") + key + "\": " + what;
    return false;
  };
  if (!it->is_object()) return fail("not an object");
  for (auto e = it->begin(); e != it->end(); ++e) {
    long long first = 0;
    if (!ItemAddress(nlohmann::json(e.key()), &first)) return fail("bad register address " + e.key());
    // A single value is treated as a list of one. With "1": [2, 5, 1] register 1 gets 2, register
    // 2 gets 5 and register 3 gets 1. Where runs overlap, the entry visited later wins.
    const nlohmann::json values = e.value().is_array() ? e.value() : nlohmann::json::array({e.value()});
    long long n = first;
    for (const auto& v : values) {
      long long x = 0;
      // The address is checked for each value because a run may start in range and leave it: two
      // values from 65535 on fail at the second.
      if (n > 0xFFFF || !DescriptionNumber(v, &x) || x < 0 || x > maximum) return fail("bad value at " + e.key());
      (*table)[static_cast<uint16_t>(n++)] = static_cast<T>(x);
    }
  }
  return true;
}

}  // namespace

// Writes straight into `image`, so after a failure it may be partly filled. The peer parser passes
// images that it drops in that case.
bool ParseModbusRegisterImage(const nlohmann::json& value, ModbusRegisterImage* image, std::string* error) {
  if (!ReadTable(value, "input", 0xFFFF, &image->input, error) ||
      !ReadTable(value, "holding", 0xFFFF, &image->holding, error) ||
      !ReadTable(value, "coils", 1, &image->coils, error) || !ReadTable(value, "discrete", 1, &image->discrete, error))
    return false;
  if (auto it = value.find("model"); it != value.end()) {
    if (!it->is_string() || it->get<std::string>() != kQhv30Model) {
      if (error) *error = "modbus: \"model\" must be \"QHV30\"";
      return false;
    }
    image->model = it->get<std::string>();
  }
  if (auto it = value.find("exceptions"); it != value.end()) {
    const std::pair<const char*, std::set<uint16_t>*> tables[] = {{"input", &image->inputExceptions},
                                                                   {"holding", &image->holdingExceptions},
                                                                   {"coils", &image->coilExceptions},
                                                                   {"discrete", &image->discreteExceptions}};
    if (!it->is_object()) {
      if (error) *error = "modbus: \"exceptions\" is not an object";
      return false;
    }
    // The four lists share one loop; each key is paired with the set it fills. Repeated addresses
    // collapse in the set.
    for (const auto& [key, set] : tables) {
      auto list = it->find(key);
      if (list == it->end()) continue;
      if (!list->is_array()) {
        if (error) *error = std::string("modbus: \"exceptions\": \"") + key + "\" is not a list";
        return false;
      }
      for (const auto& a : *list) {
        long long n = 0;
        if (!ItemAddress(a, &n)) {
          if (error) *error = std::string("modbus: \"exceptions\": bad register address");
          return false;
        }
        set->insert(static_cast<uint16_t>(n));
      }
    }
  }
  return true;
}

// Builds a local description and moves it to `out` at the end, so a refused value leaves the
// caller's copy as it was.
bool ParseModbusPeerDescription(const nlohmann::json& value, ModbusPeerDescription* out, std::string* error) {
  auto fail = [error](const char* text) {
    if (error) *error = std::string("modbus: ") + text;
    return false;
  };
  if (!value.is_object()) return fail("not an object");
  ModbusPeerDescription d;
  d.present = true;
  d.serial = value.value("serial", d.serial);
  // Six characters means at least one after "/dev/", and ".." is refused because it could lead out
  // of that directory.
  if (d.serial.size() < 6 || d.serial.compare(0, 5, "/dev/") != 0 || d.serial.find("..") != std::string::npos)
    return fail("\"serial\" must name a device under /dev/");
  d.framing = value.value("framing", d.framing);
  if (d.framing != "rtu" && d.framing != "ascii") return fail("\"framing\" must be \"rtu\" or \"ascii\"");
  if (auto it = value.find("slave"); it != value.end()) {
    long long slave = 0;
    if (!DescriptionNumber(*it, &slave) || slave < 1 || slave > 247) return fail("bad \"slave\"");
    d.slave = static_cast<int>(slave);
  }
  if (auto it = value.find("model"); it != value.end()) {
    if (!it->is_string()) return fail("\"model\" is not a text");
    d.model = it->get<std::string>();
  }
  if (!d.model.empty() && d.model != kQhv30Model) return fail("\"model\" must be \"QHV30\"");
  if (auto it = value.find("tcp"); it != value.end()) {
    if (!it->is_array()) return fail("\"tcp\" is not a list");
    for (const auto& a : *it) {
      ModbusTcpPeerDescription peer;
      // A peer given as a plain text has no tables of its own and so answers with the pattern
      // values; an object brings its own image.
      peer.image.legacy = a.is_string();
      // An object without "address" yields a JSON null here, which the text test below then
      // refuses.
      const nlohmann::json address = a.is_object() ? a.value("address", nlohmann::json()) : a;
      // inet_pton is used only as a check for a dotted IPv4 address, so a host name fails.
      in_addr ip{};
      if (!address.is_string() || inet_pton(AF_INET, address.get<std::string>().c_str(), &ip) != 1)
        return fail("bad \"tcp\" address");
      if (a.is_object() && !ParseModbusRegisterImage(a, &peer.image, error)) return false;
      peer.address = address.get<std::string>();
      // Both lists grow together, which keeps the same index for the same peer.
      d.tcp.push_back(peer.address);
      d.tcpPeers.push_back(std::move(peer));
    }
  }
  // The single device of the first form answers on interface 1; with a
  // "slaves" list it is there only when "slave" is given.
  const auto list = value.find("slaves");
  if (list == value.end() || value.contains("slave")) {
    ModbusSlaveDescription legacy;
    // The entry takes its address, framing and model from the top-level keys, so those must be
    // read before this point.
    legacy.interface = 1;
    legacy.address = d.slave;
    legacy.framing = d.framing;
    legacy.image.legacy = true;
    legacy.image.model = d.model;
    d.slaves.push_back(legacy);
  }
  if (list != value.end()) {
    if (!list->is_array()) return fail("\"slaves\" is not a list");
    for (const auto& e : *list) {
      if (!e.is_object()) return fail("a slave is not an object");
      ModbusSlaveDescription slave;
      long long n = 0;
      if (auto it = e.find("interface"); it != e.end()) {
        if (!DescriptionNumber(*it, &n) || n < 0 || n > 3) return fail("bad slave \"interface\" (0-3)");
        slave.interface = static_cast<int>(n);
      }
      // Unlike "interface", which defaults to 0, the address is required. Its absence is tested
      // first so that the iterator is not read past the end.
      if (auto it = e.find("address"); it == e.end() || !DescriptionNumber(*it, &n) || n < 1 || n > 247)
        return fail("bad slave \"address\" (1-247)");
      slave.address = static_cast<int>(n);
      // Without the key a listed slave uses "rtu", even when the top-level framing is "ascii".
      slave.framing = e.value("framing", slave.framing);
      if (slave.framing != "rtu" && slave.framing != "ascii") return fail("\"framing\" must be \"rtu\" or \"ascii\"");
      if (!ParseModbusRegisterImage(e, &slave.image, error)) return false;
      d.slaves.push_back(std::move(slave));
    }
  }
  *out = std::move(d);
  return true;
}

// The two's complement of the byte sum. 11 03 00 01 00 01 add up to 0x16, so the LRC is 0xEA, as
// in the first request of the table below.
unsigned char ModbusAsciiLrc(const std::vector<unsigned char>& bytes) {
  unsigned char sum = 0;
  for (unsigned char b : bytes) sum = static_cast<unsigned char>(sum + b);
  return static_cast<unsigned char>(-sum);
}

bool ModbusAsciiFrameOk(const std::string& frame) {
  // Seven characters are the shortest frame: the colon, one data byte, the LRC and the line end.
  if (frame.size() < 7 || frame.front() != ':' || frame.compare(frame.size() - 2, 2, "\r\n") != 0) return false;
  const std::string hex = frame.substr(1, frame.size() - 3);
  if (hex.size() % 2 != 0) return false;
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const std::string pair = hex.substr(i, 2);
    // Needed before std::stoi, which would accept a blank or a sign in front of a digit.
    // Lower-case digits are accepted too.
    if (pair.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) return false;
    bytes.push_back(static_cast<unsigned char>(std::stoi(pair, nullptr, 16)));
  }
  // The last byte is the received LRC; it has to be removed before the sum over the rest is
  // formed.
  const unsigned char lrc = bytes.back();
  bytes.pop_back();
  return ModbusAsciiLrc(bytes) == lrc;
}

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<ModbusAsciiExchange>& ModbusAsciiFrameTable() {
  static const std::vector<ModbusAsciiExchange> table = {
      {":110300010001EA\r\n", ":1103021234A4\r\n"},  // slave 17, holding register 1
      {":110400010001E9\r\n", ":1104021234A3\r\n"},  // slave 17, input register 1
  };
  return table;
}

// Compares the whole text, so a request with lower-case digits finds no reply here although
// ModbusAsciiFrameOk accepts it.
std::string ModbusAsciiReply(const std::string& request) {
  for (const auto& e : ModbusAsciiFrameTable())
    if (request == e.request) return e.reply;
  return "";
}

}  // namespace amb::sim
