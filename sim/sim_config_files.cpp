/*
 * Reads the "config_files" member into a map of names to JSON values and writes each entry into
 * the configuration directory. Parsing has to come first, because BuildConfigFiles joins the names
 * to the directory as they are and relies on PlainName having refused separators and leading dots.
 */
#include "sim/sim_config_files.h"

#include <filesystem>
#include <fstream>

namespace amb::sim {

namespace {

bool PlainName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.front() == '.') return false;
  for (char c : name) {
    // The cast keeps bytes of UTF-8 names, negative where char is signed, from being taken for
    // control characters.
    if (c == '/' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

}  // namespace

bool ParseConfigFiles(const nlohmann::json& doc, ConfigFilesDescription* out, std::string* error) {
  out->clear();
  auto it = doc.find("config_files");
  if (it == doc.end()) return true;
  if (!it->is_object()) {
    if (error) *error = "\"config_files\" is not an object";
    return false;
  }
  for (auto file = it->begin(); file != it->end(); ++file) {
    if (!PlainName(file.key())) {
      if (error) *error = "config_files: \"" + file.key() + "\" is not a plain file name";
      return false;
    }
    (*out)[file.key()] = file.value();
  }
  return true;
}

bool BuildConfigFiles(const std::string& root, const ConfigFilesDescription& files, std::string* error) {
  const std::filesystem::path dir = std::filesystem::path(root) / "var/nvdata/config";
  for (const auto& [name, content] : files) {
    const std::filesystem::path path = dir / name;
    std::error_code ec;
    // Links are not followed, so even a dangling link counts as present and is left alone.
    if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found) continue;
    std::ofstream out(path, std::ios::binary);
    out << content.dump(2) << "\n";
    if (!out) {
      if (error) *error = path.string() + ": cannot write";
      return false;
    }
  }
  return true;
}

}  // namespace amb::sim
