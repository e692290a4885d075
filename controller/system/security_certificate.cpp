// The web server's HTTPS-only mode and its certificate. Plain HTTP is sent
// to HTTPS by the block of the second $SERVER["socket"] line of
// "/etc/lighttpd.conf"; the mode is switched by commenting that block out
// and back in. The certificate file "/etc/cert/host.pem" (the certificate
// and its unencrypted RSA key, private to root) is replaced from a caller's
// PEM file once openssl accepted exactly the bytes that are installed (the
// certificate, the key and that they belong together), and kept in the
// "ssl_certificate" section.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_run.h"
#include "common/eal_string.h"
#include "controller/config/config_store.h"
#include "controller/system/security_config.h"
#include "controller/system/service_config.h"
#include "controller/system/service_lines.h"
#include "controller/system/system_files.h"

namespace {

constexpr const char* kLighttpdConf = "/etc/lighttpd.conf";
constexpr const char* kSocketKey = "$SERVER[\"socket\"]";
constexpr const char* kHostKey = "$HTTP[\"host\"]";
constexpr const char* kRedirectKey = "url.redirect";
constexpr const char* kCertificate = "/etc/cert/host.pem";
constexpr const char* kCertificateNew = "/etc/cert/host.pem.new";
constexpr const char* kOpenssl = "/usr/bin/openssl";
constexpr size_t kMaxCertificate = 16384;
constexpr unsigned kOpensslTimeLimitS = 30;
// Holds the key: readable by root alone.
constexpr int kCertificateMode = 0600;

// Where a line of lighttpd.conf stands relative to the redirect block: the
// block of the second $SERVER["socket"] line, to the brace that closes it.
struct BlockTracker {
  unsigned sockets = 0;
  unsigned depth = 0;
  bool inBlock = false;  // of the line just looked at, after its "{"

  void Look(const std::string& line) {
    const bool socket = line.find(kSocketKey) != std::string::npos;
    if (socket) {
      if (sockets++ == 1) depth = 1;
    } else if (depth > 0 && line.find('{') != std::string::npos) {
      ++depth;
    }
    inBlock = depth >= 1;
  }
  // After the line was handled: its "}" closes a level (on a
  // $SERVER["socket"] line only in the rewriting pass).
  void Close(const std::string& line, bool socketLineToo) {
    const bool socket = line.find(kSocketKey) != std::string::npos;
    if (depth >= 1 && line.find('}') != std::string::npos && (socketLineToo || !socket)) --depth;
  }
};

// The redirect stands before any "#" on its line.
bool ActiveRedirect(const std::string& line) {
  const size_t hash = line.find('#');
  return hash == std::string::npos || line.find("url") < hash;
}

// The certificate file under the platform root, and its replacement.
std::string CertificatePath() { return amb::SysPath(kCertificate); }
std::string NewCertificatePath() { return amb::SysPath(kCertificateNew); }

// Runs one openssl check on `file` by argv: true when it exited with 0.
bool OpensslAccepts(std::vector<std::string> argv, const std::string& file) {
  argv.insert(argv.begin(), kOpenssl);
  argv.push_back(file);
  amb::RunOptions options;
  options.time_limit_s = kOpensslTimeLimitS;
  return amb::RunCommand(argv, options) == 0;
}

// The public key of the file's certificate and that of its key, as openssl
// prints them, are the same: with another certificate's key the web server
// would not start.
bool KeyMatchesCertificate(const std::string& file) {
  amb::RunOptions options;
  options.time_limit_s = kOpensslTimeLimitS;
  std::string ofCertificate, ofKey;
  if (amb::RunCommand({kOpenssl, "x509", "-pubkey", "-noout", "-in", file}, options, &ofCertificate) != 0 ||
      amb::RunCommand({kOpenssl, "rsa", "-pubout", "-passin", "pass:", "-in", file}, options, &ofKey) != 0) {
    return false;
  }
  if (!ofCertificate.empty() && ofCertificate == ofKey) return true;
  eal_log(EAL_ZONE_ERROR, "cAmbSecurityRuntimeConfig::InstallSSLCertificate: the key is not the certificate's\n");
  return false;
}

// The caller's PEM file: a regular file (no link, no device, no pipe) of
// the user `readerUid` (0: any), 1 to 16384 bytes, read once. -1009
// (logged) otherwise.
int ReadSourceFile(const std::string& source, uint32_t readerUid, std::string& bytes) {
  const std::string shown = eal_printable(source);
  const int fd = open(amb::SysPath(source).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < 1 || static_cast<size_t>(st.st_size) > kMaxCertificate) {
    eal_log(EAL_ZONE_ERROR,
            "cAmbSecurityRuntimeConfig::InstallSSLCertificate: failed to stat source file %s or size too large: %zd\n",
            shown.c_str(), fd < 0 ? static_cast<ssize_t>(-1) : static_cast<ssize_t>(st.st_size));
    if (fd >= 0) close(fd);
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  if (!S_ISREG(st.st_mode) || (readerUid != 0 && st.st_uid != readerUid)) {
    eal_log(EAL_ZONE_ERROR, "cAmbSecurityRuntimeConfig::InstallSSLCertificate: failed to open source file %s\n",
            shown.c_str());
    close(fd);
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  amb::ReadDescriptor(fd, bytes, kMaxCertificate);
  close(fd);
  if (bytes.empty()) {
    eal_log(EAL_ZONE_ERROR, "cAmbSecurityRuntimeConfig::InstallSSLCertificate: failed to fread source file %s, result=%zd\n",
            shown.c_str(), static_cast<ssize_t>(0));
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  return SA_OK;
}

// The bytes pass both openssl checks and hold the certificate's own key:
// written once to a private temporary
// file, which both checks read, so what was checked is what gets installed.
bool CertificateAccepted(const std::string& bytes) {
  std::string temp = amb::SysPath("/tmp/sslcert.XXXXXX");
  const int fd = mkostemp(temp.data(), O_CLOEXEC);  // 0600
  if (fd < 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbSecurityRuntimeConfig::InstallSSLCertificate: cannot create a temporary file, errno=%d\n",
            errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  const bool accepted = done == bytes.size() && OpensslAccepts({"x509", "-text", "-noout", "-in"}, temp) &&
                        OpensslAccepts({"rsa", "-noout", "-check", "-passin", "pass:", "-in"}, temp) &&
                        KeyMatchesCertificate(temp);
  unlink(temp.c_str());
  return accepted;
}

// Writes the certificate through "host.pem.new" (0600) and renames it into
// place. `who` names the log lines.
enum class Written { kDone, kNewFile, kRename };
Written WriteCertificate(const std::string& bytes, const char* who, const std::string& source) {
  const amb::FileReplaceResult written =
      amb::ReplaceFileContent(CertificatePath(), bytes, kCertificateMode, NewCertificatePath());
  switch (written.step) {
    case amb::FileReplaceStep::kDone:
      return Written::kDone;
    case amb::FileReplaceStep::kOpen:
      eal_log(EAL_ZONE_ERROR, "cAmbSecurityRuntimeConfig::%s: failed to open destination file %s\n", who,
              NewCertificatePath().c_str());
      return Written::kNewFile;
    case amb::FileReplaceStep::kWrite:
      if (source.empty()) {
        eal_log(EAL_ZONE_ERROR, "cAmbSecurityRuntimeConfig::%s: failed to fwrite file %s, len=%zd, written=%zd\n", who,
                NewCertificatePath().c_str(), static_cast<ssize_t>(bytes.size()), static_cast<ssize_t>(0));
      } else {
        eal_log(EAL_ZONE_ERROR, "cAmbSecurityRuntimeConfig::%s: failed to fwrite source file %s, read=%zd, written=%zd\n",
                who, source.c_str(), static_cast<ssize_t>(bytes.size()), static_cast<ssize_t>(0));
      }
      return Written::kNewFile;
    case amb::FileReplaceStep::kRename:
      eal_log(EAL_ZONE_WARNING, "cAmbSecurityRuntimeConfig::%s: rename returned %d\n", who, written.error);
      return Written::kRename;
  }
  return Written::kNewFile;
}

}  // namespace

bool cAmbSecurityRuntimeConfig::GetEnforceHttps(bool& enforced) {
  enforced = false;
  BlockTracker block;
  cAmbServiceConfig::ParseConfigFileLines(
      kLighttpdConf, {kSocketKey, kHostKey, kRedirectKey, "}"}, [&](const std::string& line) {
        const bool socket = line.find(kSocketKey) != std::string::npos;
        if (!socket && line.find(kRedirectKey) != std::string::npos && block.depth >= 1) {
          enforced = ActiveRedirect(line);
          return false;
        }
        block.Look(line);
        block.Close(line, false);
        return false;
      });
  return true;
}

bool cAmbSecurityRuntimeConfig::SetEnforceHttps(bool enforce, bool restart) {
  bool enforced = false;
  GetEnforceHttps(enforced);
  if (enforced == enforce) return true;
  BlockTracker block;
  bool alreadySo = false;
  const cAmbServiceConfig::EditResult result = cAmbServiceConfig::EditConfigFileLines(
      kLighttpdConf, {kSocketKey, kHostKey, kRedirectKey, "}"}, [&](std::string& line) {
        block.Look(line);
        bool changed = false;
        if (block.inBlock) {
          const size_t first = amb::servicelines::SkipBlanks(line);
          const bool commented = first != std::string::npos && line[first] == '#';
          if (enforce && commented) {
            line.erase(first, 1);
            changed = true;
          } else if (!enforce && !commented && first != std::string::npos) {
            line.insert(first, "#");
            changed = true;
          } else {
            alreadySo = true;
          }
        }
        block.Close(line, true);
        return changed;
      });
  if (result == cAmbServiceConfig::EditResult::kChanged) {
    if (restart) cAmbServiceConfig::ControlService("lighttpd", true, true);
    return true;
  }
  return result == cAmbServiceConfig::EditResult::kNoLineChanged && alreadySo;
}

int cAmbSecurityRuntimeConfig::InstallSSLCertificate(const std::string& source, bool save, bool restart,
                                                     uint32_t readerUid) {
  const std::string shown = eal_printable(source);
  eal_log(EAL_ZONE_INFO, "cAmbSecurityRuntimeConfig::InstallSSLCertificate: called with source file %s\n",
          shown.c_str());
  std::string bytes;
  if (const int read = ReadSourceFile(source, readerUid, bytes); read != SA_OK) return read;
  auto lock = amb::LockSystemFile(CertificatePath());
  // The certificate in place, to go back to when the new one cannot be
  // saved.
  std::string previous;
  const bool hadPrevious = amb::ReadWholeFile(CertificatePath(), previous) == 0;
  if (!CertificateAccepted(bytes)) {
    eal_log(EAL_ZONE_ERROR, "cAmbSecurityRuntimeConfig::InstallSSLCertificate: failed to validate certificate from %s\n",
            shown.c_str());
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  switch (WriteCertificate(bytes, "InstallSSLCertificate", shown)) {
    case Written::kDone: break;
    case Written::kNewFile: return SA_ERR_HPI_INVALID_STATE;
    case Written::kRename: return SA_ERR_HPI_INTERNAL_ERROR;
  }
  if (save) {
    const std::string text = bytes.substr(0, bytes.find('\0'));
    const bool saved = amb::CfgChangeSaved(&cAmbConfig::SSLCertificate, &cAmbConfig::SaveSSLCertificate,
                                           [&](cAmbSSLCertificateConfig& s) {
                                             s.SSLCertificatePath = kCertificate;
                                             s.SSLCertificateContent = text;
                                           });
    if (!saved) {
      eal_log(EAL_ZONE_ERROR, "cAmbSecurityRuntimeConfig::InstallSSLCertificate: not saved, the certificate in place stays\n");
      if (hadPrevious) {
        WriteCertificate(previous, "InstallSSLCertificate", shown);
      } else {
        unlink(CertificatePath().c_str());
      }
      return SA_ERR_HPI_INTERNAL_ERROR;
    }
  }
  if (restart) cAmbServiceConfig::ControlService("lighttpd", true, true);
  return SA_OK;
}

bool cAmbSecurityRuntimeConfig::UpdateSSLCertificateFromConfig() {
  cAmbSSLCertificateConfig stored;
  {
    std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
    stored = g_AmbConfig.SSLCertificate;
  }
  if (stored.SSLCertificatePath.empty()) return true;
  auto lock = amb::LockSystemFile(CertificatePath());
  // The section may come from an archive: whatever path it names, the
  // certificate is the one file of the web server.
  if (stored.SSLCertificateContent.empty()) {
    if (unlink(CertificatePath().c_str()) != 0 && errno != ENOENT) {
      eal_log(EAL_ZONE_ERROR, "cAmbSecurityRuntimeConfig::UpdateSSLCertificateFromConfig: cannot remove %s, errno=%d\n",
              CertificatePath().c_str(), errno);
      return false;
    }
    return true;
  }
  return WriteCertificate(stored.SSLCertificateContent, "UpdateSSLCertificateFromConfig", std::string()) ==
         Written::kDone;
}
