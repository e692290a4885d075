// Writing one value to a sysfs attribute file.
#pragma once

#include <string>

namespace amb {

// Opens `path` for writing with truncation and writes `text`. sysfs reports
// a value it rejects on the write or on the close, so both are checked.
// Returns 0, or the errno value of the step that failed; *opened tells
// whether the file could be opened at all.
int WriteSysfs(const std::string& path, const std::string& text, bool* opened = nullptr);

}  // namespace amb
