#include "controller/cloud/cloud_http.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/library_symbol.h"

namespace amb {

namespace {

constexpr long kTransferSeconds = 1800;
constexpr long kConnectSeconds = 30;
constexpr long kStallSeconds = 60;

// libcurl and the TLS, Kerberos, LDAP and IDN libraries it needs take about
// 3 MB of the controller's memory, yet a transfer runs only for a cloud job
// or a certificate provisioning: the library is loaded by its run-time name
// at the first transfer. A board without it fails that transfer with a text
// that says so, and tries again at the next one.
struct CurlLibrary {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_setopt) setopt = nullptr;
  decltype(&::curl_easy_perform) perform = nullptr;
  decltype(&::curl_easy_getinfo) getinfo = nullptr;
  decltype(&::curl_easy_strerror) strerror = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

template <typename F>
bool Bind(void* handle, const char* name, F& out, std::string* missing) {
  return BindLibrarySymbol(handle, AMB_CURL_LIBRARY, name, out, missing);
}

// The loaded library, or null with the reason in `error`.
const CurlLibrary* Curl(std::string* error) {
  static std::mutex mutex;
  static CurlLibrary lib;
  static bool loaded = false;
  std::lock_guard<std::mutex> lock(mutex);
  if (loaded) return &lib;
  void* handle = dlopen(AMB_CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    *error = std::string("HTTPS transfers unavailable: ") + (why != nullptr ? why : AMB_CURL_LIBRARY);
    eal_log(EAL_ZONE_ERROR, "HttpTransfer: %s\n", error->c_str());
    return nullptr;
  }
  CurlLibrary l;
  std::string missing;
  if (!Bind(handle, "curl_global_init", l.global_init, &missing) ||
      !Bind(handle, "curl_easy_init", l.easy_init, &missing) ||
      !Bind(handle, "curl_easy_cleanup", l.easy_cleanup, &missing) ||
      !Bind(handle, "curl_easy_setopt", l.setopt, &missing) ||
      !Bind(handle, "curl_easy_perform", l.perform, &missing) ||
      !Bind(handle, "curl_easy_getinfo", l.getinfo, &missing) ||
      !Bind(handle, "curl_easy_strerror", l.strerror, &missing) ||
      !Bind(handle, "curl_slist_append", l.slist_append, &missing) ||
      !Bind(handle, "curl_slist_free_all", l.slist_free_all, &missing)) {
    dlclose(handle);
    *error = "HTTPS transfers unavailable: " + missing;
    eal_log(EAL_ZONE_ERROR, "HttpTransfer: %s\n", error->c_str());
    return nullptr;
  }
  // Once per process, before any handle; never undone (the library stays).
  l.global_init(CURL_GLOBAL_DEFAULT);
  lib = l;
  loaded = true;
  return &lib;
}

// An easy handle of the loaded library; `lib` is null when the library
// cannot be loaded and the handle null when it has none to give.
class Handle {
 public:
  Handle() : lib_(Curl(&error_)), curl_(lib_ != nullptr ? lib_->easy_init() : nullptr) {}
  ~Handle() {
    if (curl_ != nullptr) lib_->easy_cleanup(curl_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  // The outcome of a transfer that cannot start: the library is missing
  // (with its reason) or gave no handle.
  HttpResult Unavailable() const {
    if (lib_ == nullptr) return {SA_ERR_HPI_ERROR, 0, error_};
    return {SA_ERR_HPI_UNSUPPORTED_API, 0, ""};
  }
  bool ok() const { return curl_ != nullptr; }
  const CurlLibrary& lib() const { return *lib_; }
  CURL* get() const { return curl_; }
  template <typename T>
  void Set(CURLoption option, T value) const {
    lib_->setopt(curl_, option, value);
  }

 private:
  std::string error_;
  const CurlLibrary* lib_;
  CURL* curl_;
};

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The options every transfer shares.
void CommonOptions(const Handle& curl, const std::string& url, const char* schemes) {
  curl.Set(CURLOPT_URL, url.c_str());
  curl.Set(CURLOPT_PROTOCOLS_STR, schemes);
  curl.Set(CURLOPT_REDIR_PROTOCOLS_STR, schemes);
  curl.Set(CURLOPT_TIMEOUT, kTransferSeconds);
  // A peer that stops sending ends the transfer long before the total limit.
  curl.Set(CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl.Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl.Set(CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl.Set(CURLOPT_NOSIGNAL, 1L);
  const std::string& root = PlatformRoot();
  if (!root.empty() && root != "/") {
    const std::string bundle = SysPath("/etc/ssl/certs/ca-certificates.crt");
    curl.Set(CURLOPT_CAINFO, bundle.c_str());
    curl.Set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
}

// Performs the transfer and fills the result; HTTP statuses of 300 and
// above fail when `statusFails`.
HttpResult Perform(const Handle& curl, const std::string& url, bool statusFails) {
  HttpResult result;
  const CURLcode rc = curl.lib().perform(curl.get());
  if (url.compare(0, 4, "http") == 0) curl.lib().getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.status);
  if (rc != CURLE_OK) {
    result.code = SA_ERR_HPI_ERROR;
    result.error = curl.lib().strerror(rc);
  } else if (statusFails && result.status >= 300) {
    result.code = SA_ERR_HPI_ERROR;
    result.error = "HTTP Error " + std::to_string(result.status);
  }
  return result;
}

size_t CollectReply(char* data, size_t size, size_t count, void* reply) {
  static_cast<std::string*>(reply)->append(data, size * count);
  return size * count;
}

// The file a download writes to and how many more bytes it may take.
struct DownloadTarget {
  FILE* file;
  long long left;  // below 0: no limit
  bool tooLarge = false;
};

size_t WriteDownload(char* data, size_t size, size_t count, void* target) {
  auto* to = static_cast<DownloadTarget*>(target);
  const size_t bytes = size * count;
  if (to->left >= 0) {
    if (static_cast<unsigned long long>(to->left) < bytes) {
      to->tooLarge = true;
      return 0;  // ends the transfer with a write error
    }
    to->left -= static_cast<long long>(bytes);
  }
  return fwrite(data, 1, bytes, to->file);
}

}  // namespace

HttpResult HttpDownloadToFile(const std::string& url, const std::string& path, const char* schemes,
                              long long max_bytes) {
  const Handle curl;
  if (!curl.ok()) return curl.Unavailable();
  unlink(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  File file(fd < 0 ? nullptr : fdopen(fd, "wb"));
  if (!file) {
    if (fd >= 0) close(fd);
    return {SA_ERR_HPI_INTERNAL_ERROR, 0, ""};
  }
  CommonOptions(curl, url, schemes);
  DownloadTarget target{file.get(), max_bytes};
  curl.Set(CURLOPT_WRITEFUNCTION, static_cast<curl_write_callback>(WriteDownload));
  curl.Set(CURLOPT_WRITEDATA, static_cast<void*>(&target));
  HttpResult result = Perform(curl, url, true);
  if (target.tooLarge) result.error = "larger than " + std::to_string(max_bytes) + " bytes";
  // The last buffered bytes reach the file only at the close: a full
  // disk there leaves the file short.
  if (fclose(file.release()) != 0 && result.ok()) {
    result.code = SA_ERR_HPI_INTERNAL_ERROR;
    result.error = "cannot write " + path;
  }
  return result;
}

HttpResult HttpUploadFile(const std::string& url, const std::string& path, const char* schemes) {
  const Handle curl;
  if (!curl.ok()) return curl.Unavailable();
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  File file(fd < 0 ? nullptr : fdopen(fd, "rb"));
  struct stat st {};
  if (!file || fstat(fileno(file.get()), &st) != 0) {
    if (!file && fd >= 0) close(fd);
    return {SA_ERR_HPI_NOT_PRESENT, 0, ""};
  }
  CommonOptions(curl, url, schemes);
  curl.Set(CURLOPT_UPLOAD, 1L);
  curl.Set(CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
  curl.Set(CURLOPT_READDATA, file.get());
  curl.Set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
  return Perform(curl, url, true);
}

HttpResult HttpPost(const std::string& url, const std::string& body, const std::vector<std::string>& headers,
                    std::string* reply) {
  const Handle curl;
  if (!curl.ok()) return curl.Unavailable();
  struct curl_slist* list = nullptr;
  for (const std::string& header : headers) list = curl.lib().slist_append(list, header.c_str());
  CommonOptions(curl, url, kHttpsOnly);
  curl.Set(CURLOPT_HTTPHEADER, list);
  curl.Set(CURLOPT_POSTFIELDS, body.c_str());
  curl.Set(CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl.Set(CURLOPT_WRITEFUNCTION, static_cast<curl_write_callback>(CollectReply));
  curl.Set(CURLOPT_WRITEDATA, reply);
  HttpResult result = Perform(curl, url, false);
  curl.lib().slist_free_all(list);
  return result;
}

}  // namespace amb
