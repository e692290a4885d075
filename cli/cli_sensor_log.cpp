// sensor log: the sensor data log's switch and period, its listing for one
// managed sensor, and the export of that listing to the USB flash drive or
// a remote host.
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/cli_run.h"
#include "cli/cli_sensor.h"
#include "client/amb_client.h"
#include "common/amb_platform.h"

namespace ambcli {

namespace {

// Controls the controller's sensor data log and prints or exports the records of one managed
// sensor. SensorLog picks a handler from kLogCommands by its first word. PrintSensorLog writes to
// whichever stream it is given: standard output for show, a temporary file for export. LogExport
// must close that file before copying it, and must mount the USB drive first when the target lies
// there. ExportFile then removes the temporary file and its directory on every return path.
int LogSwitch(SaHpiUint8T enable) {
  if (Api(ambHpiSensorLogEnableSet(g_SessionId, enable)) != SA_OK) {
    PrintApiError("ambHpiSensorLogEnableSet");
    return -1;
  }
  PrintSuccess();
  return 0;
}

int LogEnable(int, char**) { return LogSwitch(1); }
int LogDisable(int, char**) { return LogSwitch(0); }

int LogStatus(int, char**) {
  SaHpiUint8T enabled = 0;
  if (Api(ambHpiSensorLogEnableGet(g_SessionId, &enabled)) != SA_OK) {
    PrintApiError("ambHpiSensorLogEnableGet");
    return -1;
  }
  printf(_("Sensor log %s\n"), KeywordDisplayByValue(kEnableKeywords, enabled));
  return 0;
}

// Without a word the period is read and shown; with one it is set.
int LogPeriod(int argc, char** argv) {
  if (argc == 0) {
    SaHpiUint32T period = 0;
    if (Api(ambHpiSensorLogAccumPeriodGet(g_SessionId, &period)) != SA_OK) {
      PrintApiError("ambHpiSensorLogAccumPeriodGet");
      return -1;
    }
    printf(_("Sensor log accumulation period: %d seconds\n"), static_cast<int>(period));
    return 0;
  }
  int32_t period = 0;
  // Zero and negative values are refused before the cast to unsigned, which would turn -1 into
  // 4294967295 seconds.
  if (!ParseInt32(argv[0], period) || period <= 0) {
    PrintBadArgument(_("positive integer number expected:"), argv[0]);
    return -1;
  }
  if (Api(ambHpiSensorLogAccumPeriodSet(g_SessionId, static_cast<SaHpiUint32T>(period))) != SA_OK) {
    PrintApiError("ambHpiSensorLogAccumPeriodSet");
    return -1;
  }
  PrintSuccess();
  return 0;
}

// The listing of one managed sensor's records into `out`; messages about
// arguments and API failures go to standard output.
int PrintSensorLog(FILE* out, int argc, char** argv) {
  int32_t number = 0;
  if (argc == 0) {
    PrintMissing(_("managed sensor number"));
    return -1;
  }
  if (!ParseInt32(argv[0], number)) {
    PrintBadArgument(_("managed sensor number expected:"), argv[0]);
    return -1;
  }
  // Stored before the first query, so the sensor stays selected even if the listing fails.
  g_SelectedSensor = static_cast<uint32_t>(number);
  SaHpiUint32T size = 0;
  if (Api(ambHpiSensorLogSizeGet(g_SessionId, &size)) != SA_OK) {
    PrintApiError("ambHpiSensorLogSizeGet");
    return -1;
  }
  SaHpiUint32T firstIndex = 0, lastIndex = 0;
  if (Api(ambHpiSensorLogFirstLastGet(g_SessionId, &firstIndex, &lastIndex)) != SA_OK) {
    // An empty log counts as success. The message goes to `out`, so an export still delivers a
    // file, holding just this line.
    if (g_LastResult == SA_ERR_HPI_NOT_PRESENT) {
      fputs(_("The log is empty\n"), out);
      return 0;
    }
    PrintApiError("ambHpiSensorLogFirstLastGet");
    return -1;
  }
  const int32_t first = static_cast<int32_t>(firstIndex);
  const int32_t last = static_cast<int32_t>(lastIndex);
  bool rows = false;
  if (first >= 0) {
    // The log is walked as a chain: the timestamp query also returns the next index. It therefore
    // runs for indexes where this sensor has no record too. The walk ends when the index is
    // negative as a signed number, for example 0xFFFFFFFF, which becomes -1.
    for (int32_t index = first; index >= 0;) {
      SaHpiInt64T stamp = 0;
      SaHpiUint32T next = 0;
      if (Api(ambHpiSensorLogTimestampGet(g_SessionId, static_cast<SaHpiUint32T>(index), &stamp, &next)) != SA_OK) {
        PrintApiError("ambHpiSensorLogTimestampGet");
        return -1;
      }
      // HPI time counts nanoseconds, so 1700000000123456789 becomes 1700000000 seconds and the
      // fraction is dropped.
      const time_t seconds = static_cast<time_t>(stamp / 1000000000LL);
      char when[50] = "";
      struct tm local;
      // If the conversion to local time fails, `when` stays empty and the column is printed blank.
      if (localtime_r(&seconds, &local) != nullptr) strftime(when, sizeof when, "%c", &local);
      AmbHpiSensorLogEntryT entry{};
      if (Api(ambHpiSensorLogEntryGet(g_SessionId, static_cast<SaHpiUint32T>(index), static_cast<SaHpiUint32T>(number),
                                      &entry)) != SA_OK) {
        // Not present means that this sensor has no record at this index, so the walk goes on.
        // Other errors end the listing.
        if (g_LastResult != SA_ERR_HPI_NOT_PRESENT) {
          PrintApiError("ambHpiSensorLogEntryGet");
          return -1;
        }
      } else {
        // The heading waits for the first record found, so a sensor without records gets the "not
        // present" line below and no empty table.
        if (!rows) {
          fputs(_("\n ID | Timestamp                | Read  |  ES   |   Average  |     Min    |     Max    |    Disp    "
                  "| Acc ES\n"),
                out);
          fputs(_("    |                          | count | count |            |            |            |            "
                  "|\n"),
                out);
          fputs(_("----|--------------------------|-------|-------|------------|------------|------------|------------"
                  "|-------\n"),
                out);
          rows = true;
        }
        // With no readings in the period there is nothing to average, so the four value columns
        // show N/A while the event state columns are still printed.
        if (entry.ReadCount != 0) {
          fprintf(out, _(" %02d | %24s |   %2d  |   %2d  | %10.6f | %10.6f | %10.6f | %10.6F | 0x%04X\n"), index, when,
                  static_cast<int>(entry.ReadCount), static_cast<int>(entry.EventStateCount), entry.Average, entry.Min,
                  entry.Max, entry.Dispersion, static_cast<unsigned>(entry.AccumulatedEventState));
        } else {
          fprintf(out,
                  _(" %02d | %24s |   %2d  |   %2d  |    N/A     |    N/A     |    N/A     |    N/A     | 0x%04X\n"),
                  index, when, static_cast<int>(entry.ReadCount), static_cast<int>(entry.EventStateCount),
                  static_cast<unsigned>(entry.AccumulatedEventState));
        }
      }
      index = static_cast<int32_t>(next);
    }
  }
  if (!rows) fprintf(out, _("\nSensor %d is not present in the log\n\n"), number);
  fprintf(out, _("\nLog size: %d entries\n"), static_cast<int>(size) - 1);
  fprintf(out, _("First entry: %1$d; last entry: %2$d\n\n"), first, last);
  return 0;
}

int LogShow(int argc, char** argv) { return PrintSensorLog(stdout, argc, argv); }

// A private directory under /tmp holding the listing under its dated name;
// both go when the export ends, whichever way it ends.
class ExportFile {
 public:
  // The file has to go first, because rmdir fails on a directory that is not empty. Empty names
  // mark steps that Open did not reach.
  ~ExportFile() {
    if (!file_.empty()) unlink(file_.c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }
  FILE* Open() {
    std::string pattern = amb::SysPath("/tmp/sensor_log.XXXXXX");
    // mkdtemp replaces the X characters in place, hence the writable buffer. dir_ is set only
    // after success, so the destructor does not try to remove a directory that was not created.
    if (mkdtemp(pattern.data()) == nullptr) return nullptr;
    dir_ = pattern;
    const time_t now = time(nullptr);
    struct tm local;
    char name[64];
    // The name looks like sensor_log_20240131120500.txt, 29 characters, which fits the buffer;
    // strftime returns 0 when a result does not fit.
    if (localtime_r(&now, &local) == nullptr ||
        strftime(name, sizeof name, "sensor_log_%Y%m%d%H%M%S.txt", &local) == 0) {
      return nullptr;
    }
    file_ = dir_ + "/" + name;
    // "x" makes the open fail if the file already exists, and "e" closes it in child processes on
    // exec. The caller owns the stream and must close it.
    return fopen(file_.c_str(), "wxe");
  }
  const std::string& path() const { return file_; }

 private:
  std::string dir_;
  std::string file_;
};

int LogExport(int argc, char** argv) {
  if (argc == 0) {
    PrintMissing(_("managed sensor number"));
    return -1;
  }
  if (argc == 1) {
    PrintMissing(_("destination URL"));
    return -1;
  }
  const std::string typed = argv[1];
  if (!typed.empty() && typed[0] == '/') {
    printf(_("Local paths aren't allowed: %s\n"), typed.c_str());
    return -1;
  }
  // A copy target never reaches cp or scp as an option.
  if (RefuseOption(typed)) return -1;
  const bool remote = IsRemoteTarget(typed);
  // A local name is taken relative to the USB mount point, which is why a leading slash was
  // refused above. A remote target is kept as typed.
  const std::string destination = !remote && !typed.empty() ? kUsbMountPoint + typed : typed;

  ExportFile file;
  FILE* out = file.Open();
  if (out == nullptr) return -1;
  const int listed = PrintSensorLog(out, argc, argv);
  // Buffered data may reach the disk only at fclose, so a write error can first show up here.
  // Checking it keeps a truncated listing from being copied.
  if (fclose(out) != 0 && listed == 0) return -1;
  if (listed != 0) return listed;

  // Declared outside the if so that the object lives until CopyFile has returned.
  UsbDrive usb;
  if (StartsWith(destination, kUsbMountPoint)) {
    fputs(_("USB Flash drive is the destination\n"), stdout);
    if (!usb.Mount()) return -1;
    if (!CheckUsbPath(destination, typed)) return -1;
  }
  return CopyFile(remote, file.path(), remote ? destination : amb::SysPath(destination));
}

// An unknown word falls back to LogShow, where the attr command's table has an error handler.
const std::vector<CommandEntry> kLogCommands = {
    {"enable", LogEnable}, {"disable", LogDisable}, {"status", LogStatus}, {"period", LogPeriod},
    {"show", LogShow},     {"export", LogExport},   {"not_found", LogShow},
};

}  // namespace

int SensorLog(int argc, char** argv) {
  if (argc == 0) {
    PrintBadArgument(_("missing parameters for the command"), "sensor log");
    return -1;
  }
  return DispatchCommand(argv[0], kLogCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
