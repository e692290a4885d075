// upgrade: firmware installation with the board's upgrade tool, reported to
// the controller as firmware-upgrade progress.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_run.h"
#include "client/amb_client.h"
#include "common/amb_platform.h"

namespace ambcli {

namespace {

// Installs firmware by running the rupgrade tool twice, once to install and once with -a to
// activate, and reports the stages to the controller in between. CmdUpgrade sorts the user's words
// into an argument list, mounts the USB drive if a path needs it, and reports the start before the
// first run. A failed install is reported and ends the command; a successful one leads on to
// activation. With -i there are no reports and no activation.
constexpr SaHpiUint32T kFumiNumber = 3;
constexpr SaHpiUint32T kInstallInitiated = 5;
constexpr SaHpiUint32T kInstallFailed = 8;
constexpr SaHpiUint32T kInstallDone = 9;
constexpr SaHpiUint32T kActivateInitiated = 27;

bool Report(SaHpiUint32T status, SaHpiUint8T set, SaHpiUint8T clear) {
  if (Api(ambHpiUpgradeReportProgress(g_SessionId, kFumiNumber, status, set, clear)) != SA_OK) {
    PrintApiError("ambHpiUpgradeReportProgress");
    return false;
  }
  return true;
}

// Runs argv with SIGPIPE ignored, as the upgrade tool expects.
int RunIgnoringSigpipe(const std::vector<std::string>& argv) {
  struct sigaction ignore {}, previous {};
  // An ignored signal stays ignored across exec, which is how a child process can inherit this
  // setting; the previous action is restored once the tool has ended.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  const int rc = RunProgram(argv);
  sigaction(SIGPIPE, &previous, nullptr);
  return rc;
}

}  // namespace

int CmdUpgrade(int argc, char** argv) {
  if (argc == 0) return ListUsbFiles(UsbListKind::kUpgrade);
  // This text is only printed. The tool runs from the argument list, whose absolute paths also
  // carry the platform root.
  std::string text = "rupgrade -k /var/data/public.key ";
  std::vector<std::string> install = {kProgramRupgrade, "-k", amb::SysPath("/var/data/public.key")};
  bool activateE = false, activateC = false, information = false, usbNeeded = false;
  std::vector<std::pair<std::string, std::string>> usbWords;  // path, as typed
  for (int i = 0; i < argc; ++i) {
    std::string word = argv[i];
    // These words are kept for the activation run and left out of the install arguments. A later
    // -e- cancels an earlier -e, and the reverse.
    if (word == "-e" || word == "-e-" || word == "-c") {
      if (word == "-c") {
        activateC = true;
      } else {
        activateE = word == "-e";
      }
      continue;
    }
    if (word == "-i" || word == "-f" || word == "-v") {
      if (word == "-i") information = true;
      install.push_back(word);
    } else if (RefuseOption(word)) {
      return -1;
    } else {
      // A bare name is taken as a file on the USB drive: "fw.bin" gets the mount point in front,
      // while "/tmp/fw.bin" and "host:fw.bin" stay as typed.
      if (!word.empty() && word[0] != '/' && word.find(':') == std::string::npos) word = kUsbMountPoint + word;
      if (StartsWith(word, kUsbMountPoint)) {
        usbNeeded = true;
        usbWords.emplace_back(word, argv[i]);
      }
      install.push_back(!word.empty() && word[0] == '/' ? amb::SysPath(word) : word);
    }
    text += " " + word;
  }
  UsbDrive usb;
  if (usbNeeded) {
    printf("USB Flash drive as a source\n");
    usb.Mount();  // a failed mount is reported and the run goes on
    // The paths are checked before the first report, so a refused one leaves the controller's
    // progress untouched.
    for (const auto& [path, typed] : usbWords) {
      if (!CheckUsbPath(path, typed)) return -1;
    }
  }
  if (!information && !Report(kInstallInitiated, 1, 0)) return -1;
  printf("Running: %s\n", text.c_str());
  const int rc = RunIgnoringSigpipe(install);
  // A failed install is a failed command, with or without -i (other front
  // ends see it through the status-8 report).
  if (information) return rc == 0 ? 0 : -1;
  if (rc != 0) {
    if (!Report(kInstallFailed, 0, 1)) return -1;
    return -1;
  }
  // The activation status is sent only if the controller accepted the one before it, and
  // activation starts only after both.
  if (!Report(kInstallDone, 0, 0) || !Report(kActivateInitiated, 0, 0)) return -1;
  sleep(2);
  std::string activation = "rupgrade";
  std::vector<std::string> activate = {kProgramRupgrade};
  if (activateE) {
    activation += " -e";
    activate.push_back("-e");
  }
  if (activateC) {
    activation += " -c";
    activate.push_back("-c");
  }
  activation += " -a";
  activate.push_back("-a");
  printf("Running: %s\n", activation.c_str());
  RunIgnoringSigpipe(activate);
  return 0;
}

}  // namespace ambcli
