/*
 * Copies the regular files of a source tree into the board's etc directory, then creates further
 * directories the board needs. Targets already present are kept, so a rebuild preserves changes.
 * An error while walking, copying or setting permissions ends the loop, skips the remaining steps
 * and becomes the message.
 */
#include "sim/sim_etc_files.h"

#include <filesystem>

namespace amb::sim {

namespace {

namespace fs = std::filesystem;

// Files that hold password fields or pass phrases.
bool Private(const fs::path& relative) {
  // Compares the whole relative path: "shadow" matches, "backup/shadow" does not.
  return relative == "shadow" || relative == "gshadow" || relative == "snmp/random.conf" ||
         relative == "snmp/persistentdir/snmpd.conf";
}

}  // namespace

bool BuildBoardEtc(const std::string& root, const std::string& source, std::string* error) {
  std::error_code ec;
  const fs::path etc = fs::path(root) / "etc";
  for (auto it = fs::recursive_directory_iterator(source, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;  // directories come with their files; links are followed
    const fs::path relative = it->path().lexically_relative(source);  // links stay where they are
    const fs::path target = etc / relative;
    // Tested without following links, so an existing link is kept even when it points nowhere.
    if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) continue;
    fs::create_directories(target.parent_path(), ec);
    if (!fs::copy_file(it->path(), target, ec)) break;
    const bool executable = (fs::status(it->path(), ec).permissions() & fs::perms::owner_exec) != fs::perms::none;
    // Private files get 0600, executables 0755 and the rest 0644, set outright so that neither the
    // umask nor the source's other mode bits matter.
    fs::permissions(target,
                    Private(relative) ? fs::perms::owner_read | fs::perms::owner_write
                    : executable      ? fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec
                                      : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                       fs::perms::others_read,
                    ec);
    if (ec) break;
  }
  if (!ec) fs::create_directories(fs::path(root) / "service/snmpd", ec);
  if (!ec) fs::create_directories(fs::path(root) / "var/run", ec);
  // The web server's certificate folder (host.pem, installed through the API).
  if (!ec) fs::create_directories(etc / "cert", ec);
  if (ec) {
    if (error) *error = source + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace amb::sim
