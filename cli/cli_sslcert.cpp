// sslcert: the web server's certificate and the certificate and request
// files of the user's home directory: shown, listed, made with openssl,
// copied (scp for "scp://" names), deleted and installed.
//
// Every tool runs by argv with the user's names as single arguments, so no
// name reaches a shell; a remote name is an operand of scp after "--", and
// one that would read as an option is refused before anything runs. Files
// that hold a private key are private to the user.
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli/cli_commands.h"
#include "cli/cli_run.h"
#include "client/amb_client.h"
#include "common/amb_platform.h"
#include "common/file_replace.h"

namespace ambcli {

namespace {

constexpr const char* kActiveCertificate = "/etc/cert/host.pem";
constexpr const char* kRemotePrefix = "scp://";
constexpr const char* kCertificate = ".pem";
constexpr const char* kRequest = ".csr";
constexpr const char* kKey = ".key";
// Where "install" and "copy" put a file fetched from another host.
constexpr const char* kFetched = "/temp.pem";

std::string Home() {
  const char* home = getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  const passwd* pw = getpwuid(getuid());
  return pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "";
}

// A name from "/" on as it stands, any other below the home directory.
std::string Resolve(const std::string& name) { return !name.empty() && name[0] == '/' ? name : Home() + "/" + name; }

std::string Extension(const std::string& path) { return path.size() < 4 ? "" : path.substr(path.size() - 4); }
bool IsCertificateOrRequest(const std::string& path) {
  const std::string e = Extension(path);
  return e == kCertificate || e == kRequest;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool IsRemote(const std::string& word) { return StartsWith(word, kRemotePrefix); }
// The text after "scp://"; false (refusal printed) for one scp would take
// for an option.
bool RemoteText(const std::string& word, std::string& remote) {
  remote = word.substr(std::strlen(kRemotePrefix));
  return !RefuseOption(remote);
}

void PrintNotFound(const std::string& path) { printf(_("Certificate or CSR file %s not found\n"), path.c_str()); }

// openssl's text form of a certificate or request; its exit status.
int Display(const std::string& path, bool request) {
  return RunProgram({kProgramOpenssl, request ? "req" : "x509", "-in", path, "-text", "-noout"});
}

// The file that "install" and "copy" read: fetched from another host first
// for a remote name ("" with the message printed when that fails).
std::string SourceFile(const std::string& word, const std::string& remote) {
  if (!IsRemote(word)) return Resolve(word);
  const std::string fetched = Home() + kFetched;
  if (CopyFile(true, remote, fetched) != 0) {
    printf("%s", _("SCP operation failed!\n"));
    return "";
  }
  return fetched;
}

int Active(int, char**) {
  const std::string path = amb::SysPath(kActiveCertificate);
  if (!Exists(path)) {
    printf("%s", _("Active certificate is not installed\n"));
    return -1;
  }
  return Display(path, false);
}

// Depth first, in the directory's own order; links are not followed.
void ListFiles(const std::string& home, const std::string& relative) {
  const std::string dir = relative.empty() ? home : home + "/" + relative;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    printf("Failed to open directory: %s\n", dir.c_str());
    return;
  }
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string inside = relative.empty() ? name : relative + "/" + name;
    const std::string full = home + "/" + inside;
    bool directory = e->d_type == DT_DIR;
    struct stat st;
    if (e->d_type == DT_UNKNOWN && lstat(full.c_str(), &st) == 0) directory = S_ISDIR(st.st_mode);
    if (directory) {
      ListFiles(home, inside);
    } else if (full.size() > 4 && IsCertificateOrRequest(full)) {
      printf("\t%s\n", inside.c_str());
    }
  }
  closedir(d);
}

int List(int, char**) {
  ListFiles(Home(), "");
  return 0;
}

int Show(int argc, char** argv) {
  if (argc < 1) {
    PrintMissing(_("certificate name"));
    return -1;
  }
  const std::string path = Resolve(argv[0]);
  if (IsCertificateOrRequest(path)) {
    if (!Exists(path)) {
      PrintNotFound(path);
      return -1;
    }
    Display(path, Extension(path) == kRequest);
    return 0;
  }
  bool found = false;
  for (const char* extension : {kCertificate, kRequest}) {
    if (!Exists(path + extension)) continue;
    found = true;
    Display(path + extension, std::strcmp(extension, kRequest) == 0);
  }
  if (!found) {
    PrintNotFound(path);
    return -1;
  }
  return 0;
}

// Removes `file` and the key file beside it; true when `file` was removed.
bool RemoveWithKey(const std::string& file) {
  unlink((file + kKey).c_str());
  return unlink(file.c_str()) == 0;
}

int Delete(int argc, char** argv) {
  if (argc < 1) {
    PrintMissing(_("certificate name"));
    return -1;
  }
  const std::string path = Resolve(argv[0]);
  bool removed = false;
  if (IsCertificateOrRequest(path)) {
    removed = RemoveWithKey(path);
  } else {
    for (const char* extension : {kCertificate, kRequest}) removed = RemoveWithKey(path + extension) || removed;
  }
  if (!removed) {
    PrintNotFound(path);
    return -1;
  }
  return 0;
}

// The words after the name, as one subject; a pair of double quotes around
// it (the shell's quoting) is taken off.
std::string Subject(int argc, char** argv) {
  std::string subject;
  for (int i = 0; i < argc; ++i) subject += (i > 0 ? " " : "") + std::string(argv[i]);
  if (subject.size() >= 2 && subject.front() == '"' && subject.back() == '"') {
    subject = subject.substr(1, subject.size() - 2);
  }
  return subject;
}

// `file` holding the key followed by the certificate or request, private
// to the user; 0, or 1 with the reason printed.
int JoinKeyAndResult(const std::string& key, const std::string& result, const std::string& file) {
  std::string text;
  for (const std::string& part : {key, result}) {
    std::ifstream in(part, std::ios::binary);
    std::ostringstream content;
    if (!(in && content << in.rdbuf())) {
      printf("%s: %s\n", part.c_str(), std::strerror(errno != 0 ? errno : EIO));
      return 1;
    }
    text += content.str();
  }
  const amb::FileReplaceResult written = amb::ReplaceFileContent(file, text, 0600);
  if (!written.ok()) {
    printf("%s: %s\n", file.c_str(), std::strerror(written.error));
    return 1;
  }
  return 0;
}

int Generate(int argc, char** argv) {
  if (argc < 1) {
    PrintMissing(_("certificate type"));
    return -1;
  }
  const bool request = SameWord(argv[0], "csr");
  if (!request && !SameWord(argv[0], "cert") && !SameWord(argv[0], "certificate")) {
    PrintBadArgument(_("expected 'csr' or 'cert':"), argv[0]);
    return -1;
  }
  if (argc < 2) {
    PrintMissing(_("certificate name"));
    return -1;
  }
  std::string name = argv[1], remote;
  if (IsRemote(name)) {
    if (!RemoteText(name, remote)) return -1;
    name = "temp";
  }
  const std::string file = Resolve(name) + (request ? kRequest : kCertificate);
  const std::string key = file + kKey, result = file + (request ? kRequest : kCertificate);
  std::vector<std::string> create = {kProgramOpenssl, "req"};
  if (request) {
    create.insert(create.end(), {"-new", "-sha256", "-nodes"});
  } else {
    create.insert(create.end(), {"-x509", "-newkey", "rsa:4096", "-nodes", "-days", "3652"});
  }
  create.insert(create.end(), {"-keyout", key, "-out", result});
  const std::string subject = Subject(argc - 2, argv + 2);
  if (!subject.empty()) create.insert(create.end(), {"-subj", subject});
  // The key is written unencrypted: no one but the user may read it.
  const mode_t mask = umask(077);
  const int created = RunProgram(create);
  umask(mask);
  if (created != 0) return created;
  if (const int joined = JoinKeyAndResult(key, result, file); joined != 0) return joined;
  unlink(result.c_str());
  unlink(key.c_str());
  if (remote.empty()) return 0;
  const int sent = CopyFile(true, file, remote);
  if (sent == 0) unlink(file.c_str());
  return sent;
}

int Install(int argc, char** argv) {
  if (argc < 1) {
    PrintMissing(_("certificate name"));
    return -1;
  }
  std::string remote;
  if (IsRemote(argv[0]) && !RemoteText(argv[0], remote)) return -1;
  std::string path = SourceFile(argv[0], remote);
  if (path.empty()) return -1;
  if (Extension(path) != kCertificate) path += kCertificate;
  const SaHpiTextBufferT buffer = MakeTextBuffer(path);
  if (ApiFailed(ambHpiInstallSSLCertificate(g_SessionId, &buffer), "ambHpiInstallSSLCertificate")) return -1;
  PrintSuccess();
  return 0;
}

int Copy(int argc, char** argv) {
  if (argc < 1) {
    PrintMissing(_("source name"));
    return -1;
  }
  // Both names are checked before anything runs.
  std::string from, to;
  if (IsRemote(argv[0]) && !RemoteText(argv[0], from)) return -1;
  if (argc > 1 && IsRemote(argv[1]) && !RemoteText(argv[1], to)) return -1;
  std::string source = SourceFile(argv[0], from);
  if (source.empty()) return -1;
  if (!IsCertificateOrRequest(source)) source += kCertificate;
  if (argc < 2) {
    PrintMissing(_("destination name"));
    return -1;
  }
  if (IsRemote(argv[1])) {
    if (CopyFile(true, source, to) != 0) {
      printf("%s", _("SCP operation failed!\n"));
      return -1;
    }
    return 0;
  }
  std::string destination = Resolve(argv[1]);
  if (!IsCertificateOrRequest(destination)) destination += kCertificate;
  const int copied = CopyFile(false, source, destination);
  if (copied == 0) PrintSuccess();
  return copied;
}

const std::vector<CommandEntry> kSslcertCommands = {
    {"active", Active}, {"list", List},       {"show", Show}, {"generate", Generate},     {"delete", Delete},
    {"install", Install}, {"copy", Copy}, {"not_found", CmdNotFound},
};

}  // namespace

int CmdSslcert(int argc, char** argv) {
  if (argc == 0) return Active(argc, argv);
  return DispatchCommand(argv[0], kSslcertCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
