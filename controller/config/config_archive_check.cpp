#include "controller/config/config_archive_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <set>
#include <vector>

#include "controller/config/config_archive_tgz.h"
#include "controller/config/config_archiver.h"

namespace amb {

bool CheckConfigArchive(const std::string& path) {
  const std::vector<std::string> list = cAmbConfigArchiver::GetFileListForMask(cAmbConfigArchiver::kFullMask);
  const std::set<std::string> acceptable(list.begin(), list.end());
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool accepted = true;
  const bool read = ForEachTarEntry(
      fd,
      [&](const TarEntry& entry) {
        // Only regular files reach here: a link, directory or device under
        // a section's name would make the restore write through it or fail
        // half-way, so the reader refuses them.
        accepted = acceptable.count(entry.name) != 0;
        return accepted;
      },
      nullptr);
  close(fd);
  return read && accepted;
}

}  // namespace amb
