/*
 * Parses the 1-Wire part of a board description and lays it out as the tree of master and slave
 * directories. Text and binary attributes end up in one map of file contents, so building treats
 * them alike. The tree files go through a writer that replaces them by rename, which a test can
 * also call on a running board. An EEPROM image is prepared here and then passed on to have its
 * FRU data placed.
 */
#include "sim/sim_w1.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "sim/sim_board.h"

namespace amb::sim {
namespace fs = std::filesystem;

namespace {

constexpr const char* kDevices = "sys/bus/w1/devices";

// A slave id as the kernel names it: two hex digits, '-', twelve hex digits.
bool SlaveId(const std::string& id) {
  // The length test comes first, so that id[2] exists: 2 + 1 + 12 makes 15 characters. Hex digits
  // of either case are accepted.
  if (id.size() != 15 || id[2] != '-') return false;
  for (size_t i = 0; i < id.size(); ++i) {
    if (i != 2 && !isxdigit(static_cast<unsigned char>(id[i]))) return false;
  }
  return true;
}

// The name is appended to the slave's directory, so it must be a single component that cannot lead
// out of it.
bool FileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Needs a non-null error; ParseW1Description supplies a local string when its own caller gave
// none. On failure *s may be partly filled.
bool ParseSlave(const nlohmann::json& j, W1SlaveDescription* s, std::string* error) {
  if (!j.is_object() || !j.contains("id") || !j["id"].is_string() || !SlaveId(j["id"].get<std::string>())) {
    *error = "a slave needs an \"id\" such as \"2d-0001a2b3c4d5\"";
    return false;
  }
  s->id = j["id"].get<std::string>();
  if (auto it = j.find("size"); it != j.end()) {
    long long v = 0;
    if (!DescriptionNumber(*it, &v) || v < 1 || v > 65536) {
      *error = s->id + ": bad \"size\"";
      return false;
    }
    s->size = static_cast<uint32_t>(v);
  }
  // The placement is stored only after it parsed, so an unset fru means that the slave gets no
  // image.
  if (auto it = j.find("fru"); it != j.end()) {
    FruImagePlacement p;
    if (!ParseFruImageDescription(*it, &p, error)) return false;
    p.system_file = false;
    s->fru = p;
  }
  if (auto it = j.find("files"); it != j.end()) {
    if (!it->is_object()) {
      *error = s->id + ": \"files\" is not an object";
      return false;
    }
    for (const auto& [name, text] : it->items()) {
      if (!FileName(name) || !text.is_string()) {
        *error = s->id + ": bad file \"" + name + "\"";
        return false;
      }
      s->files[name] = text.get<std::string>();
    }
  }
  // Read after "files" and stored in the same map, so a name given under both keys ends up with
  // the bytes. "00 00" becomes a string of two zero bytes, not an empty one.
  if (auto it = j.find("bytes"); it != j.end()) {
    if (!it->is_object()) {
      *error = s->id + ": \"bytes\" is not an object";
      return false;
    }
    for (const auto& [name, hex] : it->items()) {
      std::vector<uint8_t> bytes;
      if (!FileName(name) || !hex.is_string() || !ParseHexBytes(hex.get<std::string>(), &bytes)) {
        *error = s->id + ": bad byte file \"" + name + "\"";
        return false;
      }
      s->files[name] = std::string(bytes.begin(), bytes.end());
    }
  }
  if (auto it = j.find("i2c_bus"); it != j.end()) {
    long long bus = 0;
    if (!DescriptionNumber(*it, &bus) || bus < 0 || bus > 255) {
      *error = s->id + ": \"i2c_bus\" is not a bus number from 0 to 255";
      return false;
    }
    s->i2c_bus = static_cast<int>(bus);
  }
  return true;
}

}  // namespace

bool ParseW1Description(const nlohmann::json& doc, W1Description* out, std::string* error) {
  std::string local;
  std::string* err = error != nullptr ? error : &local;
  *out = W1Description{};
  auto it = doc.find("w1");
  if (it == doc.end()) return true;
  if (!it->is_object() || !it->contains("masters") || !(*it)["masters"].is_array()) {
    *err = "\"w1\" needs a \"masters\" list";
    return false;
  }
  // Masters are appended one by one, so after a failure *out holds those that came before the bad
  // one.
  for (const auto& m : (*it)["masters"]) {
    W1MasterDescription master;
    long long n = 0;
    if (!m.is_object() || !m.contains("number") || !DescriptionNumber(m["number"], &n) || n < 0 || n > 999) {
      *err = "\"w1\": a master needs a \"number\" from 0 to 999";
      return false;
    }
    master.number = static_cast<int>(n);
    if (auto s = m.find("slaves"); s != m.end()) {
      if (!s->is_array()) {
        *err = "\"w1\": \"slaves\" is not a list";
        return false;
      }
      for (const auto& j : *s) {
        W1SlaveDescription slave;
        if (!ParseSlave(j, &slave, err)) {
          *err = "\"w1\": " + *err;
          return false;
        }
        master.slaves.push_back(std::move(slave));
      }
    }
    out->masters.push_back(std::move(master));
  }
  return true;
}

// The text is written as given, with no newline added, since the same path carries binary files.
bool WriteW1File(const std::string& root, const std::string& relative, const std::string& text) {
  const fs::path path = fs::path(root) / kDevices / relative;
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  // The temporary file lies in the same directory, so the rename stays within one file system and
  // can replace the target in one step.
  const fs::path tmp = path.string() + ".tmp";
  {
    // The inner block closes the stream before the rename; otherwise buffered bytes could still be
    // missing from the file under its final name.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return false;
  }
  fs::rename(tmp, path, ec);
  return !ec;
}

// A missing file and an empty one give the same empty string.
std::string ReadW1File(const std::string& root, const std::string& relative) {
  std::ifstream in(fs::path(root) / kDevices / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each master's slave list is written after the files of its slaves. A master without slaves still
// gets its list file, empty.
bool BuildW1Tree(const std::string& root, const W1Description& d, std::string* error) {
  for (const W1MasterDescription& m : d.masters) {
    std::string list;
    for (const W1SlaveDescription& s : m.slaves) {
      list += s.id + "\n";
      for (const auto& [name, text] : s.files) {
        if (!WriteW1File(root, s.id + "/" + name, text)) {
          if (error) *error = s.id + "/" + name + ": cannot write";
          return false;
        }
      }
      if (s.i2c_bus >= 0) {
        std::error_code ec;
        const fs::path adapter = fs::path(root) / kDevices / s.id / ("i2c-" + std::to_string(s.i2c_bus));
        // create_directories also returns false when the directory already exists, as on a
        // rebuild, so only a set error code counts as failure.
        if (!fs::create_directories(adapter, ec) && ec) {
          if (error) *error = adapter.string() + ": cannot make";
          return false;
        }
      }
      if (!s.fru) continue;
      const fs::path image = fs::path(root) / kDevices / s.id / "eeprom";
      std::error_code ec;
      // A new image starts as size bytes of 0xFF, like an erased EEPROM. One that exists already,
      // from an earlier build or from the slave's own files, is kept as the base for the FRU data.
      if (!fs::exists(image, ec) && !WriteW1File(root, s.id + "/eeprom", std::string(s.size, '\xFF'))) {
        if (error) *error = image.string() + ": cannot write";
        return false;
      }
      if (!LayFruImage(root, image.string(), *s.fru, error)) return false;
    }
    if (!WriteW1File(root, "w1_bus_master" + std::to_string(m.number) + "/w1_master_slaves", list)) {
      if (error) *error = "w1_bus_master" + std::to_string(m.number) + ": cannot write";
      return false;
    }
  }
  return true;
}

}  // namespace amb::sim
