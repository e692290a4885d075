/*
 * Loads the MQTT, TLS and crypto libraries at run time and fills one process-wide table with their
 * functions. LoadCloudLibraries must succeed before the table is used, as its pointers are null
 * until then. The define has to precede the header, whose macros would otherwise rewrite the
 * function names that serve here as table members.
 */
#define AMB_CLOUD_LIBRARIES_LOADER
#include "controller/cloud/cloud_libraries.h"

#include <dlfcn.h>

#include <mutex>

#include "common/eal_log.h"
#include "common/library_symbol.h"

namespace amb {

namespace {

std::mutex g_mutex;
CloudLibraries g_table;
bool g_loaded = false;

}  // namespace

bool LoadCloudLibraries(std::string* error) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_loaded) return true;
  // Paho brings the TLS libraries it was built with; the same ones are
  // then found by their names. Once loaded they stay.
  const char* names[] = {AMB_PAHO_LIBRARY, AMB_SSL_LIBRARY, AMB_CRYPTO_LIBRARY};
  void* handles[3] = {nullptr, nullptr, nullptr};
  std::string why;
  for (int i = 0; i < 3 && why.empty(); ++i) {
    handles[i] = dlopen(names[i], RTLD_NOW | RTLD_LOCAL);
    if (handles[i] == nullptr) {
      const char* text = dlerror();
      why = text != nullptr ? text : names[i];
    }
  }
  // Symbols are bound into a local table, so a failure leaves g_table untouched and the next call
  // starts afresh.
  CloudLibraries table;
  if (why.empty()) {
#define AMB_CLOUD_BIND(library, index, name) BindLibrarySymbol(handles[index], library, #name, table.name, &why);
#define AMB_CLOUD_BIND_MQTT(name) AMB_CLOUD_BIND(AMB_PAHO_LIBRARY, 0, name)
#define AMB_CLOUD_BIND_SSL(name) AMB_CLOUD_BIND(AMB_SSL_LIBRARY, 1, name)
#define AMB_CLOUD_BIND_CRYPTO(name) AMB_CLOUD_BIND(AMB_CRYPTO_LIBRARY, 2, name)
    AMB_CLOUD_MQTT_FUNCTIONS(AMB_CLOUD_BIND_MQTT)
    AMB_CLOUD_SSL_FUNCTIONS(AMB_CLOUD_BIND_SSL)
    AMB_CLOUD_CRYPTO_FUNCTIONS(AMB_CLOUD_BIND_CRYPTO)
#undef AMB_CLOUD_BIND_CRYPTO
#undef AMB_CLOUD_BIND_SSL
#undef AMB_CLOUD_BIND_MQTT
#undef AMB_CLOUD_BIND
  }
  if (!why.empty()) {
    for (void* handle : handles) {
      if (handle != nullptr) dlclose(handle);
    }
    *error = "cloud libraries unavailable: " + why;
    eal_log(EAL_ZONE_ERROR, "CloudLibraries: %s\n", error->c_str());
    return false;
  }
  g_table = table;
  g_loaded = true;
  return true;
}

// Takes no lock: the table is written once, before LoadCloudLibraries first returns true.
const CloudLibraries& LoadedCloudLibraries() { return g_table; }

}  // namespace amb
