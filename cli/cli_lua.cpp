// lua: the Lua script repository.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_run.h"
#include "client/amb_client.h"
#include "common/amb_platform.h"

namespace ambcli {

namespace {

// The closing slash is needed because file names are appended directly. Code that touches the file
// system passes the path through amb::SysPath first, while messages print it in this form.
const char* const kLuaRepository = "/var/nvdata/lua_src/";

// The length test refuses a bare ".lua", which has an extension but no name.
bool HasLuaExtension(const std::string& name) { return name.size() > 4 && EndsWith(name, ".lua"); }

// The repository path of a script name; "" for a name that could leave it.
std::string ScriptPath(const std::string& name) {
  // The test is on the text alone, so a harmless name such as "a..b" is refused as well.
  if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) return "";
  // The extension may be left out: "hello" and "hello.lua" both give
  // /var/nvdata/lua_src/hello.lua.
  return kLuaRepository + (HasLuaExtension(name) ? name : name + ".lua");
}

bool CreateLuaRepositoryIfAbsent() {
  const std::string dir = amb::SysPath(kLuaRepository);
  // Opening the directory serves only as a test that it exists and can be read, so the handle is
  // closed at once.
  if (DIR* d = opendir(dir.c_str())) {
    closedir(d);
    return true;
  }
  // Only a missing directory is worth creating. Any other error, such as a refused access, would
  // not be cured by mkdir and is reported.
  if (errno != ENOENT) {
    printf(_("CreateLuaRepositoryIfAbsent: opendir, err=%d\n"), errno);
    return false;
  }
  // This creates the last level only; the parent directory has to exist already.
  if (mkdir(dir.c_str(), 0755) != 0) {
    printf(_("CreateLuaRepositoryIfAbsent: mkdir, err=%d\n"), errno);
    return false;
  }
  printf("%s", _("Lua Repository just created\n"));
  return true;
}

// The script path of argv[0], with the missing and wrong-name messages.
bool NamedScript(int argc, char** argv, std::string& path) {
  if (argc == 0) {
    PrintMissing(_("Lua file name"));
    return false;
  }
  // An empty path is the sign of a refused name, and argv[0] is printed because the path holds
  // nothing to show.
  path = ScriptPath(argv[0]);
  if (path.empty()) {
    printf(_("\n\tWrong file name: \"%s\"\n"), argv[0]);
    return false;
  }
  return true;
}

void PrintAbsent(const std::string& path) { printf(_("\n\tFile is absent: \"%s\"\n"), path.c_str()); }

int LuaList(int, char**) {
  if (!CreateLuaRepositoryIfAbsent()) return -1;
  printf("Lua script repository:\n\n");
  DIR* d = opendir(amb::SysPath(kLuaRepository).c_str());
  if (d == nullptr) {
    printf("Error occurred\n");
  } else {
    bool any = false;
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      struct stat st;
      // The order of the tests matters: st is filled only once lstat has succeeded, so the
      // directory test comes last. Since lstat does not follow links, a link with a .lua name is
      // listed even when it points to a directory.
      if (!HasLuaExtension(name) || lstat(amb::SysPath(kLuaRepository + name).c_str(), &st) != 0 ||
          S_ISDIR(st.st_mode)) {
        continue;
      }
      printf("\t%s\n", name.c_str());
      any = true;
    }
    closedir(d);
    if (!any) printf("\t[EMPTY]\n");
  }
  printf("\n");
  return 0;
}

int LuaView(int argc, char** argv) {
  std::string path;
  if (!NamedScript(argc, argv, path)) return -1;
  std::ifstream in(amb::SysPath(path));
  if (!in) {
    printf(_("\n\tFailed to open file: \"%s\"\n"), path.c_str());
    return -1;
  }
  printf("\n");
  // The output passes from stdio to std::cout and back, so each stream is flushed before the other
  // writes; otherwise the blank lines could land in the wrong place around the script.
  fflush(stdout);
  std::cout << in.rdbuf();
  std::cout.flush();
  printf("\n");
  return 0;
}

int LuaDelete(int argc, char** argv) {
  std::string path;
  if (!NamedScript(argc, argv, path)) return -1;
  if (unlink(amb::SysPath(path).c_str()) != 0) {
    if (errno == ENOENT) PrintAbsent(path);
    return -1;
  }
  return 0;
}

// The source is either a remote URL or a path on the USB drive. All checks of the typed word come
// before the mount, so a wrong word never touches the drive.
int LuaAdd(int argc, char** argv) {
  if (argc == 0) {
    printf("%s", _("ambcli - source URL is expected\n"));
    return -1;
  }
  if (!CreateLuaRepositoryIfAbsent()) return -1;
  // Kept as typed because url may get the mount point in front, and the path check further down
  // needs both forms.
  const std::string typed = argv[0];
  std::string url = typed;
  if (RefuseOption(url)) return -1;
  // This has to look at the word as typed, before the mount point is put in front of it.
  if (!url.empty() && url[0] == '/') {
    printf(_("Local paths aren't allowed: %s\n"), url.c_str());
    return -1;
  }
  if (url.size() < 4 || !EndsWith(url, ".lua")) {
    printf("%s", _("Wrong file extension, .lua is expected\n"));
    return -1;
  }
  const bool remote = IsRemoteTarget(url);
  if (!remote) url = kUsbMountPoint + url;
  // Declared outside the condition so that the object lives until the copy at the end has
  // finished.
  UsbDrive usb;
  if (StartsWith(url, kUsbMountPoint)) {
    printf("%s", _("USB Flash drive is the source\n"));
    if (!usb.Mount()) return -1;
  }
  const size_t slash = url.rfind('/');
  if (slash == std::string::npos) {
    printf(_("Wrong path: %s\n"), url.c_str());
    return -1;
  }
  // The part after the last slash is the file name: for "dir/a.lua" it is "a.lua", and the text
  // after its last dot is "lua".
  const std::string file = url.substr(slash + 1);
  const size_t dot = file.rfind('.');
  const std::string extension = dot == std::string::npos ? "" : file.substr(dot + 1);
  if (extension != "lua") {
    printf(_("Wrong extension: %s\n"), extension.c_str());
    return -1;
  }
  if (!remote && !CheckUsbPath(url, typed)) return -1;
  // The target is the repository directory, not a file in it. A remote URL is passed unchanged,
  // while a local path is mapped by amb::SysPath.
  return CopyFile(remote, remote ? url : amb::SysPath(url), amb::SysPath(kLuaRepository));
}

// The script is looked up before the URL word, so an absent script is reported first even when the
// URL is missing too.
int LuaUpload(int argc, char** argv) {
  std::string path;
  if (!NamedScript(argc, argv, path)) return -1;
  struct stat st;
  if (stat(amb::SysPath(path).c_str(), &st) != 0) {
    PrintAbsent(path);
    return -1;
  }
  if (argc < 2) {
    PrintMissing(_("URL"));
    return -1;
  }
  const std::string typed = argv[1];
  std::string url = typed;
  if (RefuseOption(url)) return -1;
  if (!url.empty() && url[0] == '/') {
    printf(_("Local paths aren't allowed: %s\n"), url.c_str());
    return -1;
  }
  const bool remote = IsRemoteTarget(url);
  if (!url.empty() && !remote) url = kUsbMountPoint + url;
  UsbDrive usb;
  if (StartsWith(url, kUsbMountPoint)) {
    printf("%s", _("USB Flash drive is the source\n"));
    if (!usb.Mount()) return -1;
    // The check runs on a mounted drive and ahead of the copy, so a refused path ends the command
    // with nothing written.
    if (!CheckUsbPath(url, typed)) return -1;
  }
  return CopyFile(remote, amb::SysPath(path), remote ? url : amb::SysPath(url));
}

// Only the script's name is sent, not its text, with the extension added when it was left out.
int LuaVerify(int argc, char** argv) {
  if (argc == 0) {
    PrintMissing(_("Lua file name"));
    return -1;
  }
  std::string name = argv[0];
  if (!HasLuaExtension(name)) name += ".lua";
  const SaHpiTextBufferT script = MakeTextBuffer(name);
  SaHpiTextBufferT message{};
  SaHpiUint8T valid = 0;
  if (Api(ambHpiLuaVerifyScript(g_SessionId, &script, &message, &valid)) != SA_OK) {
    PrintApiError("ambHpiLuaVerifyScript");
    return -1;
  }
  // A script found invalid is still a completed check, so the command answers 0; -1 is for a
  // missing name or a failed call.
  if (valid != 0) {
    printf(_("Lua script: \"%s\" is valid\n"), name.c_str());
  } else {
    printf(_("Lua script: \"%s\" isn't valid!\n\n"), name.c_str());
    printf(_("Error: %s\n\n"), TextOf(message).c_str());
  }
  return 0;
}

// Each handler receives the words after its own subcommand, so argv[0] in a handler is the script
// name or the source URL.
const std::vector<CommandEntry> kLuaCommands = {
    {"list", LuaList},     {"add", LuaAdd},       {"delete", LuaDelete}, {"view", LuaView},
    {"upload", LuaUpload}, {"verify", LuaVerify}, {"not_found", CmdNotFound},
};

}  // namespace

int CmdLua(int argc, char** argv) {
  if (argc == 0) return LuaList(0, argv);
  return DispatchCommand(argv[0], kLuaCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
