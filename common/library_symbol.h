#pragma once

// Functions of a library loaded by its run-time name (dlopen) when a
// feature first needs it.

#include <dlfcn.h>

#include <string>

namespace amb {

// Sets `out` to the function `name` of the loaded library `handle` (opened
// as `library`): false when it has none, with "<name> missing in <library>"
// in `missing` unless that already holds an earlier reason.
template <typename F>
bool BindLibrarySymbol(void* handle, const char* library, const char* name, F& out, std::string* missing) {
  out = reinterpret_cast<F>(dlsym(handle, name));
  if (out == nullptr && missing->empty()) *missing = std::string(name) + " missing in " + library;
  return out != nullptr;
}

}  // namespace amb
