// cfgarchcheck: tells whether a file is an acceptable configuration archive
// (controller/config/config_archive_check.h).
//
//   cfgarchcheck ARCHIVE
//
// Exit status 0 for an accepted archive; -22 (234) for a rejected one and
// for any other number of arguments.
#include "controller/config/config_archive_check.h"

int main(int argc, char** argv) {
  if (argc != 2) return amb::kConfigArchiveRejected;
  return amb::CheckConfigArchive(argv[1]) ? 0 : amb::kConfigArchiveRejected;
}
