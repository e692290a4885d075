// The 1-Wire part of the simulated board: the tree that the kernel's w1
// drivers keep under "/sys/bus/w1/devices/".
//
//   "w1": {"masters": [
//     {"number": 1, "slaves": [
//        {"id": "2d-0001a2b3c4d5", "size": 512,          // module EEPROM
//         "fru": {"product": {...}, "oem_records": [{"id": "0x44", "version": 1, "data": "..."}]}},
//        {"id": "28-000005e2fdc3", "files": {"w1_slave": "... YES\n... t=23125\n"}},
//        {"id": "26-00000a0b0c0d", "files": {"vad": "250\n"}},
//        {"id": "12-000000a1b2c3", "bytes": {"input": "00 00", "state": "01", "output": "01"}},
//        {"id": "19-000000c1d2e3", "i2c_bus": 5}]}]}
//
// Each master becomes "w1_bus_masterN" with "w1_master_slaves" (one slave
// id a line); each slave a directory named by its id with its "files" and,
// with "fru", an "eeprom" image of "size" bytes (default 512) holding the
// FRU image. "bytes" gives binary files as hexadecimal byte pairs (the
// switch chips' "input", "state" and "output"); what the controller writes
// into them reads back byte for byte. A bridge's "i2c_bus" N makes the entry
// "i2c-N" in its directory, the adapter the kernel creates for it (declare N
// under "buses" for its I2C chips). The files may be rewritten while the controller runs (a module
// plugged or pulled, a new reading): WriteW1File replaces one at once.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/sim_fru_image.h"

namespace amb::sim {

struct W1SlaveDescription {
  std::string id;  // "2d-0001a2b3c4d5"
  uint32_t size = 512;
  std::optional<FruImagePlacement> fru;
  std::map<std::string, std::string> files;  // text files, and binary ones from "bytes"
  int i2c_bus = -1;
};

struct W1MasterDescription {
  int number = 1;
  std::vector<W1SlaveDescription> slaves;
};

struct W1Description {
  std::vector<W1MasterDescription> masters;
};

// Reads the description's "w1" key (absent: no 1-Wire tree).
bool ParseW1Description(const nlohmann::json& doc, W1Description* out, std::string* error);
bool BuildW1Tree(const std::string& root, const W1Description& d, std::string* error);

// "<root>/sys/bus/w1/devices/" + relative, replaced in one step (temporary
// file and rename), so that a reader never sees it half written.
bool WriteW1File(const std::string& root, const std::string& relative, const std::string& text);
// The bytes of "<root>/sys/bus/w1/devices/" + relative (empty when missing).
std::string ReadW1File(const std::string& root, const std::string& relative);

}  // namespace amb::sim
