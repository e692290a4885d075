// Cloud provisioning: the maker's certificate service issues the device's
// certificate for its serial number and MAC address; the reply becomes the
// cloud connection's MQTT.cfg beside the certificate, the private key and
// the root CA in a configuration directory. The dispatcher reads them at the
// controller's next start.
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_string.h"
#include "common/file_replace.h"
#include "controller/api/hpi_global.h"
#include "controller/cloud/aws_config_common.h"
#include "controller/cloud/cloud_http.h"
#include "controller/config/config_store.h"
// Last: the libraries' functions are called through the loaded table.
#include "controller/cloud/cloud_libraries.h"

namespace {

constexpr uint64_t kPrivNetwork = 0x100;  // net
constexpr SaHpiUint32T kCertificateInterface = 2;

// A reply member that names a file under the directory: relative, without
// ".." levels.
bool SafeRelativePath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos) return false;
  for (const auto& level : std::filesystem::path(path)) {
    if (level == "..") return false;
  }
  return true;
}

// A root CA file is a few kilobytes; a larger answer is no certificate.
constexpr long long kMaxRootCaSize = 1 << 20;

// Whether `text` begins with a PEM certificate (a bundle: its first).
bool IsPemCertificate(const std::string& text) {
  BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  X509* certificate = bio != nullptr ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
  const bool ok = certificate != nullptr;
  X509_free(certificate);
  BIO_free(bio);
  ERR_clear_error();
  return ok;
}

// Whether `text` is a PEM private key usable without a pass phrase (the
// connection has none to give).
bool IsPemPrivateKey(const std::string& text) {
  BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  const auto noPassPhrase = [](char*, int, int, void*) { return 0; };
  EVP_PKEY* key = bio != nullptr ? PEM_read_bio_PrivateKey(bio, nullptr, noPassPhrase, nullptr) : nullptr;
  const bool ok = key != nullptr;
  EVP_PKEY_free(key);
  BIO_free(bio);
  ERR_clear_error();
  return ok;
}

// The files of one provisioning. Each is written to a temporary file beside
// its place first; only when all are written do they replace the working
// ones, each working file kept under a second name until all are in place,
// so a failure leaves the working configuration as it was. Temporary files
// not put in place are removed.
class StagedFiles {
 public:
  StagedFiles() = default;
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;
  ~StagedFiles() {
    for (const File& file : files_) {
      if (!file.placed) unlink(file.temp.c_str());
    }
  }

  // Writes `text` (0600) for `path`; false with errno set when it cannot.
  bool Add(const std::string& path, const std::string& text) {
    std::string temp;
    const amb::FileReplaceResult written = amb::WriteTemporaryFile(path, text, 0600, &temp);
    if (!written.ok()) {
      errno = written.error;
      return false;
    }
    files_.push_back({path, temp, std::string(), false});
    if (!written.modeSet) {
      errno = EPERM;
      return false;
    }
    return true;
  }
  // Puts the files in place in the order they were added; on a failure
  // the working files are put back and the path that failed is in
  // `failed`.
  bool Commit(std::string* failed) {
    for (File& file : files_) {
      // The working file keeps a second name until all are in place; a
      // directory in the way is left for the rename to refuse.
      struct stat st {};
      const bool existed = lstat(file.path.c_str(), &st) == 0;
      bool kept = existed || errno == ENOENT;
      if (existed && !S_ISDIR(st.st_mode)) {
        file.backup = file.temp + ".old";
        kept = link(file.path.c_str(), file.backup.c_str()) == 0;
        if (!kept) file.backup.clear();
      }
      if (!kept || rename(file.temp.c_str(), file.path.c_str()) != 0) {
        *failed = file.path;
        Restore();
        return false;
      }
      file.placed = true;
      amb::SyncDirectoryOf(file.path);
    }
    for (const File& file : files_) {
      if (!file.backup.empty()) unlink(file.backup.c_str());
    }
    return true;
  }

 private:
  // Undoes a Commit that stopped: each file placed gives way to the
  // working file it replaced (or to none, when there was none). A working
  // file that cannot be put back keeps its second name, which is logged.
  void Restore() {
    for (auto file = files_.rbegin(); file != files_.rend(); ++file) {
      if (!file->placed) {
        // A second name of a working file that was never replaced.
        if (!file->backup.empty()) unlink(file->backup.c_str());
        continue;
      }
      const bool back = file->backup.empty() ? unlink(file->path.c_str()) == 0
                                             : rename(file->backup.c_str(), file->path.c_str()) == 0;
      if (!back && !file->backup.empty()) {
        eal_log(EAL_ZONE_ERROR, "Cannot put back %s: it is kept as %s\n", eal_printable(file->path).c_str(),
                eal_printable(file->backup).c_str());
      }
      amb::SyncDirectoryOf(file->path);
    }
  }
  struct File {
    std::string path;
    std::string temp;
    std::string backup;  // the working file's second name while the files are put in place
    bool placed;
  };
  std::vector<File> files_;
};

// Downloads the root CA, at most kMaxRootCaSize bytes, into a temporary
// file under the platform's /tmp, reads it and removes the file: `text`
// holds what came.
amb::HttpResult DownloadRootCa(const std::string& url, std::string* text) {
  std::string temp = amb::SysPath("/tmp") + "/root-CA~XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return {SA_ERR_HPI_INTERNAL_ERROR, 0, ""};
  close(fd);
  const amb::HttpResult result = amb::HttpDownloadToFile(url, temp, amb::kHttpsOnly, kMaxRootCaSize);
  if (result.ok()) {
    std::ifstream in(temp, std::ios::binary);
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  unlink(temp.c_str());
  return result;
}

// The request body: one line, the two values as JSON strings.
std::string RequestBody(const std::string& serial, const std::string& mac) {
  const auto quoted = [](const std::string& text) {
    return AmbJson(text).dump(-1, ' ', false, AmbJson::error_handler_t::replace);
  };
  return "{\"serialNumber\":" + quoted(serial) + ",\"macAddress\":" + quoted(mac) +
         ",\"function\":\"getCertificate\"}";
}

// What the reply must carry; any other form is unusable.
struct Reply {
  AmbJson stored;
  std::string id;
  std::string certificate;
  std::string key;
  bool hasRoot = false;
  std::string root;
  std::string rootPath;
};

// Throws for a reply that is not JSON, lacks a member, or names a file
// outside the directory.
Reply ParseReply(const std::string& text, bool greengrass, const std::string& core) {
  Reply reply;
  reply.stored = AmbJson::parse(text);
  AmbJson& j = reply.stored;
  reply.id = j.at("certificateId").get<std::string>();
  reply.certificate = j.at("device_certificate_relative_path").get<std::string>();
  reply.key = j.at("device_private_key_relative_path").get<std::string>();
  if (reply.id.find('/') != std::string::npos || reply.id.find("..") != std::string::npos ||
      !SafeRelativePath(reply.id)) {
    throw std::invalid_argument("unusable certificateId");
  }
  j["device_certificate_relative_path"] = "certs/" + reply.id + ".pem";
  j["device_private_key_relative_path"] = "certs/" + reply.id + ".key";
  if (j.contains("rootCertificate")) {
    reply.root = j.at("rootCertificate").get<std::string>();
    j.erase("rootCertificate");
    reply.hasRoot = !reply.root.empty();
    if (reply.hasRoot) {
      reply.rootPath = j.at("root_ca_relative_path").get<std::string>();
      // Without a place of its own the root CA goes where a download would.
      if (reply.rootPath.empty()) j["root_ca_relative_path"] = reply.rootPath = "certs/root-CA.crt";
      if (!SafeRelativePath(reply.rootPath)) throw std::invalid_argument("unusable root_ca_relative_path");
    }
  }
  j.erase("certificateId");
  j.erase("certificateArn");
  if (greengrass) {
    j["greengrass"] = true;
    j["endpoint"] = core.empty() ? "localhost" : core;
  }
  return reply;
}

// The text of an exception for the log: a parser's own text may quote the
// reply (key bytes), so only its kind and number are shown.
std::string ExceptionText(const std::exception& e) {
  if (const auto* json = dynamic_cast<const AmbJson::exception*>(&e)) {
    return "json exception " + std::to_string(json->id);
  }
  return e.what();
}

}  // namespace

bool cAmbHpiGlobal::CloudConfigDirectory(const std::string& Typed, std::string* Path) {
  if (Typed.empty() || Typed.front() != '/' || Typed.find('\0') != std::string::npos) return false;
  std::error_code error;
  const auto resolve = [&error](const std::string& path) {
    return std::filesystem::weakly_canonical(path, error).lexically_normal().string();
  };
  std::string resolved = resolve(amb::SysPath(Typed));
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  std::string own = g_AmbConfig.Directory().empty() ? amb::DefaultConfigDir() : g_AmbConfig.Directory();
  for (std::string allowed : {resolve(own), resolve(amb::SysPath("/etc/config"))}) {
    while (allowed.size() > 1 && allowed.back() == '/') allowed.pop_back();
    if (!error && resolved == allowed) {
      *Path = resolved;
      return true;
    }
  }
  return false;
}

SaErrorT cAmbHpiGlobal::PopulateCloudConfigurationFilesInternal(const std::string& ServiceUrl,
                                                                 const std::string& RootCaUrl,
                                                                 const std::string& Directory,
                                                                 const std::string& Serial, const std::string& Mac,
                                                                 bool Greengrass, const std::string& Core,
                                                                 std::string* Error) {
  std::string text;
  const amb::HttpResult post =
      amb::HttpPost(ServiceUrl, RequestBody(Serial, Mac), {"Content-Type: application/json", "Accept: application/json"},
                    &text);
  eal_log(EAL_ZONE_INFO, "PopulateCloudConfigurationFilesInternal: res=%d, http code=%d\n",
          static_cast<int>(post.code), static_cast<int>(post.status));
  if (!post.ok()) {
    *Error = "Failed to obtain a certificate from the cloud: " + post.error;
    return SA_ERR_HPI_ERROR;
  }
  if (post.status == 404) return SA_ERR_HPI_NOT_PRESENT;
  if (post.status >= 300) {
    *Error = StringFormat("HTTP Error %ld", post.status);
    return SA_ERR_HPI_ERROR;
  }
  Reply reply;
  std::string stored;
  try {
    reply = ParseReply(text, Greengrass, Core);
    stored = reply.stored.dump(4) + "\n";
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception reading json data from 'result': %s\n", ExceptionText(e).c_str());
    return SA_ERR_HPI_NOT_PRESENT;
  }

  const auto failedToOpen = [Error](const std::string& name) {
    *Error = StringFormat("Failed to open file %s", name.c_str());
    eal_log(EAL_ZONE_ERROR, "%s\n", Error->c_str());
    return SA_ERR_HPI_INTERNAL_ERROR;
  };
  const auto refused = [Error](const std::string& text) {
    *Error = text;
    eal_log(EAL_ZONE_ERROR, "%s\n", Error->c_str());
    return SA_ERR_HPI_ERROR;
  };
  const std::string certificate = "certs/" + reply.id + ".pem";
  const std::string key = "certs/" + reply.id + ".key";
  // Every file is checked before any working one is replaced.
  const std::string unusable = awsiotsdk::ConfigCommon::UnusableRequiredKey(reply.stored);
  if (!unusable.empty()) return refused("The certificate service's reply holds no usable " + unusable);
  std::string unavailable;
  if (!::amb::LoadCloudLibraries(&unavailable)) return refused(unavailable);
  if (!IsPemCertificate(reply.certificate)) {
    return refused("The certificate service's reply holds no PEM certificate for " + certificate);
  }
  if (!IsPemPrivateKey(reply.key)) return refused("The certificate service's reply holds no PEM private key for " + key);
  if (reply.hasRoot && !IsPemCertificate(reply.root)) {
    return refused("The certificate service's reply holds no PEM root certificate for " + reply.rootPath);
  }
  mkdir((Directory + "/certs").c_str(), 0755);
  std::string root = reply.root;
  std::string rootPath = reply.rootPath;
  if (!reply.hasRoot) {
    rootPath = "certs/root-CA.crt";
    const amb::HttpResult download = DownloadRootCa(RootCaUrl, &root);
    if (download.code == SA_ERR_HPI_INTERNAL_ERROR) return failedToOpen(Directory + "/" + rootPath);
    if (!download.ok()) {
      *Error = download.status >= 300 ? download.error : "Failed to obtain root certificate: " + download.error;
      return SA_ERR_HPI_ERROR;
    }
    if (!IsPemCertificate(root)) return refused("Failed to obtain root certificate: not a PEM certificate");
  }

  // The configuration file goes last: it names the others.
  StagedFiles files;
  if (!files.Add(Directory + "/" + certificate, reply.certificate)) return failedToOpen(certificate);
  if (!files.Add(Directory + "/" + key, reply.key)) return failedToOpen(key);
  if (!files.Add(Directory + "/" + rootPath, root)) return failedToOpen(rootPath);
  if (!files.Add(Directory + "/MQTT.cfg", stored)) {
    *Error = StringFormat("Exception writing data to MQTT.cfg: %s", strerror(errno));
    eal_log(EAL_ZONE_ERROR, "%s\n", Error->c_str());
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  std::string failed;
  if (!files.Commit(&failed)) return failedToOpen(failed);
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::PopulateCloudConfigs(const char* Name, CloudProvider Provider, SaHpiSessionIdT SessionId,
                                              const SaHpiTextBufferT* DirectoryText,
                                              const SaHpiTextBufferT* SerialText, const SaHpiTextBufferT* MacText,
                                              const SaHpiTextBufferT* CoreText, SaHpiUint8T* Success,
                                              SaHpiTextBufferT* ErrorText) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (Success == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::string typed = DirectoryText != nullptr ? TextOf(*DirectoryText) : std::string();
  if (typed.empty()) typed = "/etc/config";
  std::string directory;
  if (!CloudConfigDirectory(typed, &directory)) return SA_ERR_HPI_INVALID_PARAMS;
  std::string serial = SerialText != nullptr ? TextOf(*SerialText) : std::string();
  if (serial.empty()) {
    SaHpiTextBufferT own{};
    if (ambHpiGetSerialNumber(0, &own) == SA_OK) serial = TextOf(own);
  }
  std::string mac = MacText != nullptr ? TextOf(*MacText) : std::string();
  if (mac.empty()) {
    SaHpiTextBufferT own{};
    if (ambHpiMACAddressGet(0, kCertificateInterface, &own) == SA_OK) mac = TextOf(own);
  }
  if (serial.empty() || mac.empty()) return SA_ERR_HPI_INVALID_PARAMS;
  const std::string core = CoreText != nullptr ? TextOf(*CoreText) : std::string();

  const cAmbGlobalConfig& global = g_AmbConfig.Global;
  const bool azure = Provider == CloudProvider::kAzure;
  const std::string service = azure ? global.CloudCertificateServiceAzure + "/api/certificates"
                                    : global.CloudCertificateServiceAws + "/beta/ambcGetCertificate";
  const std::string rootCa = azure ? std::string() : global.CloudRootCaRepository + "/repository/AmazonRootCA1.pem";
  std::string error;
  const SaErrorT err = PopulateCloudConfigurationFilesInternal(
      service, rootCa, directory, serial, mac, Provider == CloudProvider::kGreengrass, core, &error);
  eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::%s: err=%d, curl_error=%s\n", Name, static_cast<int>(err),
          eal_printable(error).c_str());
  if (ErrorText != nullptr) SetText(ErrorText, error.substr(0, 255));
  if (err == SA_OK) {
    *Success = 1;
    if (Provider == CloudProvider::kGreengrass) {
      std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
      g_AmbConfig.Global.IotUseWebSockets = false;
    }
    return SA_OK;
  }
  if (!error.empty()) {
    *Success = 0;
    return SA_OK;
  }
  return err;
}

SaErrorT cAmbHpiGlobal::ambHpiPopulateAwsConfigs(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                 const SaHpiTextBufferT* In2, const SaHpiTextBufferT* In3,
                                                 SaHpiUint8T* Out1, SaHpiTextBufferT* Out2) {
  return PopulateCloudConfigs("ambHpiPopulateAwsConfigs", CloudProvider::kAws, SessionId, In1, In2, In3, nullptr,
                              Out1, Out2);
}

SaErrorT cAmbHpiGlobal::ambHpiPopulateAzureConfigs(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                   const SaHpiTextBufferT* In2, const SaHpiTextBufferT* In3,
                                                   SaHpiUint8T* Out1, SaHpiTextBufferT* Out2) {
  return PopulateCloudConfigs("ambHpiPopulateAzureConfigs", CloudProvider::kAzure, SessionId, In1, In2, In3, nullptr,
                              Out1, Out2);
}

SaErrorT cAmbHpiGlobal::ambHpiPopulateGreengrassConfigs(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                        const SaHpiTextBufferT* In2, const SaHpiTextBufferT* In3,
                                                        const SaHpiTextBufferT* In4, SaHpiUint8T* Out1,
                                                        SaHpiTextBufferT* Out2) {
  return PopulateCloudConfigs("ambHpiPopulateGreengrassConfigs", CloudProvider::kGreengrass, SessionId, In1, In2, In3,
                              In4, Out1, Out2);
}
