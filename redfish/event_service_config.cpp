/*
 * Keeps the event service's settings and subscriptions as JSON files and replays them at start-up.
 * Load feeds the documents back through the service's Patch and the collection's Post, so stored
 * data passes the checks made there. Saves go through Store, which logs the cause of a failure and
 * throws a generic error. mutex_ guards the counter and the restored Ids from which
 * AddSubscription picks a free number.
 */
#include "redfish/event_service_config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/file_replace.h"
#include "redfish/http_context.h"
#include "redfish/log_redact.h"

namespace {

// The whole file as one JSON document.
Json ReadDocument(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return Json::Parse(text.str());
}

// A stored body as the log may show it.
std::string LogText(const Json& body) { return RedactSecrets(body).Serialize(); }

// File names of subscriptions are their Ids: digits only, so that no Id
// names a path outside the directory.
bool IsFileId(const std::string& id) {
  return !id.empty() && id.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

GenericEventServiceConfig::GenericEventServiceConfig()
    : settingsPath_(amb::SysPath("/var/nvdata/config/event_service.cfg")),
      directory_(amb::SysPath("/var/nvdata/config/subscriptions")) {}

std::string GenericEventServiceConfig::SubscriptionPath(const std::string& id) const {
  // Saving and deleting both get their path here, so an Id such as "../x" is refused before it
  // becomes a path.
  if (!IsFileId(id)) throw Http::InternalGenericError();
  return directory_ + "/" + id;
}

void GenericEventServiceConfig::Store(const std::string& path, const Json& body, int mode) {
  const amb::FileReplaceResult result = amb::ReplaceFileContent(path, body.Serialize(), mode);
  if (result.ok()) return;
  eal_log(EAL_ZONE_ERROR, "Cannot write %s: %s\n", path.c_str(), strerror(result.error));
  throw Http::InternalGenericError();
}

// Settings go first so that "ServiceEnabled" is in force when the subscriptions are posted. An
// exception from the settings ends the whole load, whereas a failing subscription file is logged
// and the next one is read.
void GenericEventServiceConfig::Load(RedfishObject& service) {
  namespace fs = std::filesystem;
  const HttpContextPtr context = std::make_shared<HttpContext>();
  if (fs::exists(fs::symlink_status(settingsPath_))) {
    const Json settings = ReadDocument(settingsPath_);
    eal_log(EAL_ZONE_INFO, "Apply event service configuration:\n%s\n", settings.Serialize().c_str());
    service.Patch(context, settings);
  }
  const fs::file_status status = fs::symlink_status(directory_);
  // symlink_status does not follow links, so a link to a directory counts as no directory: the
  // link itself is removed and a real directory made.
  if (fs::exists(status) && !fs::is_directory(status)) fs::remove(directory_);
  if (!fs::is_directory(fs::symlink_status(directory_))) {
    fs::create_directories(directory_);
    fs::permissions(directory_, fs::perms::owner_all);
    return;
  }
  fs::permissions(directory_, fs::perms::owner_all);
  const std::shared_ptr<RedfishObject> subscriptions = service.Navigate("Subscriptions");
  if (!subscriptions) return;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory_)) {
    std::string failure;
    try {
      const Json document = ReadDocument(entry.path());
      eal_log(EAL_ZONE_INFO, "Restore subscription:\n%s\n", LogText(document).c_str());
      subscriptions->Post(context, document);
      // Taken after Post has returned: the service calls AddSubscription with its own mutex held
      // and this one is locked second, so holding it across Post would invert that order.
      std::lock_guard<std::mutex> lock(mutex_);
      restoredIds_.insert(document.at("Id").as_string());
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (const Http::MessageError& e) {
      failure = e.GetMessage();
    }
    if (!failure.empty()) eal_log(EAL_ZONE_ERROR, "caught exception: %s\n", failure.c_str());
  }
}

void GenericEventServiceConfig::SaveSettings(const Json& body) { Store(settingsPath_, body, 0644); }

void GenericEventServiceConfig::AddSubscription(Json& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string id;
  struct stat st {};
  // lstat also finds a file that failed to restore, so it is not overwritten. restoredIds_ keeps
  // deleted Ids: with 2 restored and then deleted, a fresh counter gives 1, skips 2 and gives 3.
  do
    id = std::to_string(++counter_);
  while (lstat(SubscriptionPath(id).c_str(), &st) == 0 || restoredIds_.count(id) != 0);
  // Must precede UpdateSubscription, which takes the file name from it.
  body["Id"] = id;
  eal_log(EAL_ZONE_INFO, "Add subscription:\n%s\n", LogText(body).c_str());
  UpdateSubscription(body);
}

void GenericEventServiceConfig::UpdateSubscription(const Json& body) {
  Store(SubscriptionPath(body.at("Id").as_string()), body, 0600);
}

void GenericEventServiceConfig::DeleteSubscription(const std::string& id) {
  eal_log(EAL_ZONE_INFO, "Delete subscription: %s\n", id.c_str());
  const std::string path = SubscriptionPath(id);
  // A file already gone counts as deleted, so the caller can finish its removal.
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return;
  eal_log(EAL_ZONE_ERROR, "Cannot remove %s: %s\n", path.c_str(), strerror(errno));
  throw Http::InternalGenericError();
}
