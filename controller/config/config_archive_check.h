// Whether a file is an acceptable configuration archive: a tar archive,
// gzip-compressed or plain, whose every entry, read as GNU tar extracts it,
// is a regular file named after one of the section files the archiver
// selects for its option groups, each under its bare name, within the
// reader's size and count bounds (config_archive_tgz.h).
#pragma once

#include <string>

namespace amb {

// The result of a rejected archive (and of a wrong command line) as the
// checker and the applier report it.
constexpr int kConfigArchiveRejected = -22;

// True when the file at `path` is such an archive (an archive without
// entries is). The archive is read in process, no program sees its name.
bool CheckConfigArchive(const std::string& path);

}  // namespace amb
