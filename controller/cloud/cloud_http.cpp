#include "controller/cloud/cloud_http.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "common/amb_platform.h"

namespace amb {

namespace {

constexpr long kTransferSeconds = 1800;
constexpr long kConnectSeconds = 30;
constexpr long kStallSeconds = 60;

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using Curl = std::unique_ptr<CURL, CurlDeleter>;

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

Curl NewHandle() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return Curl(curl_easy_init());
}

// The options every transfer shares.
void CommonOptions(CURL* curl, const std::string& url, const char* schemes) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, schemes);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, schemes);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTransferSeconds);
  // A peer that stops sending ends the transfer long before the total limit.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  const std::string& root = PlatformRoot();
  if (!root.empty() && root != "/") {
    const std::string bundle = SysPath("/etc/ssl/certs/ca-certificates.crt");
    curl_easy_setopt(curl, CURLOPT_CAINFO, bundle.c_str());
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  }
}

// Performs the transfer and fills the result; HTTP statuses of 300 and
// above fail when `statusFails`.
HttpResult Perform(CURL* curl, const std::string& url, bool statusFails) {
  HttpResult result;
  const CURLcode rc = curl_easy_perform(curl);
  if (url.compare(0, 4, "http") == 0) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  if (rc != CURLE_OK) {
    result.code = SA_ERR_HPI_ERROR;
    result.error = curl_easy_strerror(rc);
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
  Curl curl = NewHandle();
  if (!curl) return {SA_ERR_HPI_UNSUPPORTED_API, 0, ""};
  unlink(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  File file(fd < 0 ? nullptr : fdopen(fd, "wb"));
  if (!file) {
    if (fd >= 0) close(fd);
    return {SA_ERR_HPI_INTERNAL_ERROR, 0, ""};
  }
  CommonOptions(curl.get(), url, schemes);
  DownloadTarget target{file.get(), max_bytes};
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, WriteDownload);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &target);
  HttpResult result = Perform(curl.get(), url, true);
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
  Curl curl = NewHandle();
  if (!curl) return {SA_ERR_HPI_UNSUPPORTED_API, 0, ""};
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  File file(fd < 0 ? nullptr : fdopen(fd, "rb"));
  struct stat st {};
  if (!file || fstat(fileno(file.get()), &st) != 0) {
    if (!file && fd >= 0) close(fd);
    return {SA_ERR_HPI_NOT_PRESENT, 0, ""};
  }
  CommonOptions(curl.get(), url, schemes);
  curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, nullptr);
  curl_easy_setopt(curl.get(), CURLOPT_READDATA, file.get());
  curl_easy_setopt(curl.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
  return Perform(curl.get(), url, true);
}

HttpResult HttpPost(const std::string& url, const std::string& body, const std::vector<std::string>& headers,
                    std::string* reply) {
  Curl curl = NewHandle();
  if (!curl) return {SA_ERR_HPI_UNSUPPORTED_API, 0, ""};
  struct curl_slist* list = nullptr;
  for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
  CommonOptions(curl.get(), url, kHttpsOnly);
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, CollectReply);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, reply);
  HttpResult result = Perform(curl.get(), url, false);
  curl_slist_free_all(list);
  return result;
}

}  // namespace amb
