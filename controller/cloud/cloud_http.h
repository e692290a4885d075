// HTTP(S) transfers of the cloud connector (libcurl, loaded at the first
// transfer): the jobs' image and archive downloads and uploads, and the
// certificate service's requests.
//
// Every transfer is limited to the schemes its caller names and to 1800 s.
// Under a platform root other than "/" the trusted certificates are the
// root's "/etc/ssl/certs/ca-certificates.crt".
#pragma once

#include <string>
#include <vector>

#include "common/SaHpi.h"

namespace amb {

// Schemes a transfer may use (libcurl's list form).
inline constexpr const char* kHttpOrHttps = "http,https";
inline constexpr const char* kHttpsOnly = "https";

// The outcome of one transfer: 0, -1001 (`error` holds libcurl's text,
// "HTTP Error <code>", or "HTTPS transfers unavailable: " and why the
// library cannot be loaded), -1002 (no handle), -1004 (the target file
// cannot be created) or -1011 (the source file cannot be read).
struct HttpResult {
  SaErrorT code = SA_OK;
  long status = 0;  // the HTTP status (0 when none was read)
  std::string error;
  bool ok() const { return code == SA_OK; }
};

// GET `url` into a new file `path` (an old entry of that name is removed
// first, the file is created 0600 without following links). What was
// received stays in the file in every case. With `max_bytes` (0 and above)
// a transfer that brings more stops there and fails (-1001, "larger than
// <max_bytes> bytes"), the file holding at most `max_bytes`.
HttpResult HttpDownloadToFile(const std::string& url, const std::string& path, const char* schemes,
                              long long max_bytes = -1);
// PUT the file `path` to `url`.
HttpResult HttpUploadFile(const std::string& url, const std::string& path, const char* schemes);
// POST `body` with `headers` (HTTPS only); the reply body in `reply`. HTTP
// statuses of 300 and above are not errors here: see `status`.
HttpResult HttpPost(const std::string& url, const std::string& body, const std::vector<std::string>& headers,
                    std::string* reply);

}  // namespace amb
