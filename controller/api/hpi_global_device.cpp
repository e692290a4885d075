// Device information, time, firmware and maintenance calls: the device's
// identity and texts, controller-wide values kept for the clients, the
// configuration counter and the forced configuration archive, date, time and
// time zone, and the state and removal of the cloud configuration.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_run.h"
#include "controller/api/hpi_global.h"
#include "controller/cloud/mqtt_connection_state.h"
#include "controller/config/config_archiver.h"
#include "controller/config/config_store.h"
#include "controller/core/hw/board_tools.h"
#include "controller/api/controller_hooks.h"
#include "controller/core/hw/system_clock.h"
#include "controller/core/hw/watchdog.h"

namespace {

constexpr uint64_t kPrivDateTime = 0x8;             // dt
constexpr uint64_t kPrivNetwork = 0x100;            // net
constexpr uint64_t kPrivChangeUser = 0x1000;        // ch_user
constexpr uint64_t kPrivExportConfig = 0x20000000;  // exp_conf

constexpr const char* kFirmwareVersion = "1.0.17";
constexpr const char* kPartNumberFile = "/valtrop_part_number";

// The owner that a requested configuration archive gets once it is done:
// the user and group of the session that asked for it. The archive holds
// password hashes and keys, so only that user may read it.
struct ArchiveOwner {
  uid_t uid;
  gid_t gid;
};
// Guards g_archiveOwners. It is held only for the map operations; the file work in RestrictArchive
// runs after it is released.
std::mutex g_archiveOwnersMutex;
// The map is ordered by reservation number, so begin() is the lowest number, which
// RememberArchiveOwner takes for the oldest request.
std::map<int32_t, ArchiveOwner> g_archiveOwners;  // by reservation
// When a ninth owner is remembered, the entry with the lowest reservation is dropped.
// RestrictArchive then finds nothing for that archive and leaves its owner and mode alone.
constexpr size_t kArchiveOwnersKept = 8;

void RememberArchiveOwner(int32_t reservation, ArchiveOwner owner) {
  std::lock_guard<std::mutex> lock(g_archiveOwnersMutex);
  g_archiveOwners[reservation] = owner;
  // Requests whose archive was never asked for again: forget the oldest.
  while (g_archiveOwners.size() > kArchiveOwnersKept) g_archiveOwners.erase(g_archiveOwners.begin());
}

// Hands the finished archive of `reservation` to its requester, mode 0600.
// Only a regular file that this process created is changed.
void RestrictArchive(int32_t reservation) {
  ArchiveOwner owner{};
  {
    std::lock_guard<std::mutex> lock(g_archiveOwnersMutex);
    // The entry is taken out under the lock, so the handover is tried once per request. A repeated
    // or simultaneous call for the same reservation finds nothing and returns.
    auto it = g_archiveOwners.find(reservation);
    if (it == g_archiveOwners.end()) return;
    owner = it->second;
    g_archiveOwners.erase(it);
  }
  const std::string path = cAmbConfigArchiver::ArchivePathOf(reservation);
  // The file is opened once, and the checks and changes below use the descriptor, so they concern
  // the same file even if the path is replaced meanwhile. O_NOFOLLOW refuses a symbolic link as
  // the last part of the path, and O_NONBLOCK keeps the open from waiting on a pipe.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;  // no archive was produced
  struct stat st {};
  // The file must be a regular one owned by this process's effective user. In the next branch the
  // mode is changed before the owner, because after fchown the process no longer owns the file,
  // and the requester gets it with mode 0600 already set.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::RestrictArchive: %s is not the controller's archive\n", path.c_str());
  } else if (fchmod(fd, 0600) != 0 || fchown(fd, owner.uid, owner.gid) != 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::RestrictArchive: cannot hand %s to uid %d, errno=%d\n", path.c_str(),
            static_cast<int>(owner.uid), errno);
  }
  close(fd);
}

// A text from outside for a log line: control characters become '?'.
std::string Printable(std::string text) {
  for (char& c : text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as below 0x20, turning UTF-8 letters into question marks.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

// The lines of a program's output; a last line without line end counts.
std::vector<std::string> SplitLines(const std::string& output) {
  // Empty lines are kept, so an index into the result matches the line's place in the output,
  // which ambHpiGetFirmwareImageVersion relies on. "a\r\n\nb" gives "a", "" and "b".
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    // A last line without a line end runs to the end of the text; start then moves past the size
    // and the loop ends.
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace

// ---------------------------------------------------------------------------
// Device identity
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiGetDeviceName(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1) {
  // The device name is the host name; the two calls share one value. Reading it makes no privilege
  // check here, while setting it needs the network privilege.
  return ambHpiHostNameGet(SessionId, Out1);
}

SaErrorT cAmbHpiGlobal::ambHpiSetDeviceName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return ambHpiHostNameSet(SessionId, In1);
}

// This and the next four calls each fetch one field of the product info area and differ only in
// the field type. The model is answered from the part number field.
SaErrorT cAmbHpiGlobal::ambHpiGetDeviceModel(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1) {
  return GetInventoryField(SessionId, SAHPI_IDR_AREATYPE_PRODUCT_INFO, SAHPI_IDR_FIELDTYPE_PART_NUMBER, Out1);
}

SaErrorT cAmbHpiGlobal::ambHpiGetHardwareVersion(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1) {
  return GetInventoryField(SessionId, SAHPI_IDR_AREATYPE_PRODUCT_INFO, SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION, Out1);
}

SaErrorT cAmbHpiGlobal::ambHpiGetSerialNumber(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1) {
  return GetInventoryField(SessionId, SAHPI_IDR_AREATYPE_PRODUCT_INFO, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER, Out1);
}

SaErrorT cAmbHpiGlobal::ambHpiGetManufacturer(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1) {
  return GetInventoryField(SessionId, SAHPI_IDR_AREATYPE_PRODUCT_INFO, SAHPI_IDR_FIELDTYPE_MANUFACTURER, Out1);
}

SaErrorT cAmbHpiGlobal::ambHpiGetProductName(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1) {
  return GetInventoryField(SessionId, SAHPI_IDR_AREATYPE_PRODUCT_INFO, SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, Out1);
}

// Builds the answer from the version, the first line of the part number file, the word IoT, and
// the build date and time on lines of their own. A part number of P1 gives "1.0.17 P1 IoT" as the
// first line.
SaErrorT cAmbHpiGlobal::ambHpiGetFirmwareVersion(SaHpiSessionIdT, SaHpiTextBufferT* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::string text = kFirmwareVersion;
  const std::string file = amb::SysPath(kPartNumberFile);
  std::ifstream in(file);
  std::string line;
  // An empty file fails at getline and is treated like a missing one: the text simply has no part
  // number and the call still succeeds.
  if (in && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text += " " + line;
  } else {
    eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiGetFirmwareVersion: Cannot read file %s\n", file.c_str());
  }
  text += " IoT";
  // The date and time are those of the compilation of this source file, so they change only when
  // it is compiled again.
  text += "\n" __DATE__ "\n" __TIME__;
  SetText(Out1, text);  // cut to 255 bytes
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiGetFirmwareImageVersion(SaHpiSessionIdT, SaHpiTextBufferT* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::string output;
  // Only a tool that did not start is an error at this point. Its exit status is not looked at
  // otherwise; too little output is caught by the line count below.
  if (amb::RunBoardTool({"rupgrade", "-V"}, &output) == amb::kRunNotStarted) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::ambHpiGetFirmwareImageVersion: cannot run rupgrade\n");
    return SA_ERR_HPI_INVALID_DATA;
  }
  // Two header lines, then one line per image part; each part's line starts
  // with a 7-character label.
  const std::vector<std::string> lines = SplitLines(output);
  // Two header lines and three parts make five lines; further lines are ignored.
  if (lines.size() < 5) return SA_ERR_HPI_INVALID_DATA;
  std::string text;
  for (size_t i = 2; i < 5; ++i) {
    // The separator depends on the position and not on the content, so a part with nothing after
    // its label still keeps its place: "1.2; ; 1.4".
    if (i > 2) text += "; ";
    // substr(7) drops the label, so "PartA: 1.2" leaves "1.2". A line of 7 characters or fewer
    // adds nothing.
    if (lines[i].size() > 7) text += lines[i].substr(7);
  }
  SetText(Out1, text);
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Device texts of the global section
// ---------------------------------------------------------------------------
namespace {

// The pointer to member picks the text to read, so the three getters share the null check, the
// locking and the logging. The call argument serves only the log.
SaErrorT GetGlobalText(const char* call, std::string cAmbGlobalConfig::*member, SaHpiTextBufferT* out) {
  eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::%s: entry\n", call);
  if (out == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  {
    // The text is copied out while the configuration mutex is held, so a change under the same
    // mutex cannot alter the string halfway through the copy.
    std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
    cAmbHpiGlobal::SetText(out, g_AmbConfig.Global.*member);
  }
  eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::%s: exit\n", call);
  return SA_OK;
}

}  // namespace

namespace {

// Changes the global section and saves it; -1004 when the save fails (the
// section in memory is then put back).
template <class Write>
SaErrorT SetGlobalValue(Write write) {
  // The setters differ only in the assignment they pass as write. Nearly all return this result as
  // their own; the text setters first check it, to skip the cloud update after a failure.
  return amb::CfgChangeSaved(&cAmbConfig::Global, &cAmbConfig::SaveGlobal, write) ? SA_OK
                                                                                  : SA_ERR_HPI_INTERNAL_ERROR;
}

}  // namespace

// The setters: a missing text is checked before the privilege; a text the
// store cannot write is refused (-1009) and a failed save answered (-1004).
#define AMB_GLOBAL_TEXT_SET(CALL, MEMBER, CLOUD_UPDATE)                                                 \
  SaErrorT cAmbHpiGlobal::CALL(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1) {                \
    eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::" #CALL ": entry\n");                                        \
    if (In1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;                                               \
    if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;              \
    if (!StorableText(In1)) return SA_ERR_HPI_INVALID_PARAMS;                                           \
    const std::string text = TextOf(*In1);                                                              \
    const SaErrorT err = SetGlobalValue([&text](cAmbGlobalConfig& g) { g.MEMBER = text; });             \
    if (err != SA_OK) return err;                                                                       \
    if (CLOUD_UPDATE) AmbMQTTConnectionState().RequestGeneralInformationUpdate();                       \
    eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::" #CALL ": exit\n");                                         \
    return SA_OK;                                                                                       \
  }

// The last argument says whether the cloud's general information is to be updated: the asset tag
// and the location ask for it, the description does not. The request comes after the save, so a
// failed save sends none.
AMB_GLOBAL_TEXT_SET(ambHpiAssetTagSet, AssetTag, true)
AMB_GLOBAL_TEXT_SET(ambHpiLocationSet, Location, true)
AMB_GLOBAL_TEXT_SET(ambHpiDeviceDescriptionSet, Description, false)
#undef AMB_GLOBAL_TEXT_SET

SaErrorT cAmbHpiGlobal::ambHpiAssetTagGet(SaHpiSessionIdT, SaHpiTextBufferT* Out1) {
  return GetGlobalText("ambHpiAssetTagGet", &cAmbGlobalConfig::AssetTag, Out1);
}

SaErrorT cAmbHpiGlobal::ambHpiLocationGet(SaHpiSessionIdT, SaHpiTextBufferT* Out1) {
  return GetGlobalText("ambHpiLocationGet", &cAmbGlobalConfig::Location, Out1);
}

SaErrorT cAmbHpiGlobal::ambHpiDeviceDescriptionGet(SaHpiSessionIdT, SaHpiTextBufferT* Out1) {
  return GetGlobalText("ambHpiDeviceDescriptionGet", &cAmbGlobalConfig::Description, Out1);
}

// ---------------------------------------------------------------------------
// Controller-wide values kept for the clients: stored as given; the answer
// is the save's.
// ---------------------------------------------------------------------------
namespace {

template <class Read>
SaErrorT GetGlobalValue(SaHpiUint32T* out, Read read) {
  if (out == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // The field is picked by read while the configuration mutex is held. The result is copied into
  // *out, so the caller keeps no reference into the section.
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  *out = read(g_AmbConfig.Global);
  return SA_OK;
}

}  // namespace

// The controller's language, and the language of a session's user: the
// user's own when the "users" section gives one, else the controller's.
SaErrorT cAmbHpiGlobal::ambHpiCurrentLanguageGet(SaHpiSessionIdT, SaHpiUint32T* Out1) {
  return GetGlobalValue(Out1, [](const cAmbGlobalConfig& g) { return g.Language; });
}

SaErrorT cAmbHpiGlobal::ambHpiCurrentUserLanguageGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::string name;
  // The user name is fetched before the configuration mutex is taken, so the session lookup does
  // not run under that mutex. Session 0 is not looked up and gets the controller's language.
  const bool named = SessionId != 0 && GetSessionUserName(SessionId, name);
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  *Out1 = g_AmbConfig.Global.Language;
  if (!named) return SA_OK;
  // The controller's language is already in *Out1 and is replaced only by an entry with the same
  // name and a language of its own. The loop does not stop at a match, so the last such entry
  // wins.
  for (const cAmbUserConfig& user : g_AmbConfig.Users) {
    if (user.Name == name && user.HasLanguage) *Out1 = user.Language;
  }
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiCurrentFENNICKFlagsGet(SaHpiSessionIdT, SaHpiUint32T* Out1) {
  return GetGlobalValue(Out1, [](const cAmbGlobalConfig& g) { return g.FENNICKFlags; });
}

SaErrorT cAmbHpiGlobal::ambHpiCurrentFENNICKFlagsSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1) {
  // These flags need the privilege for changing users, whereas the severity, coordinate and
  // WebSockets setters below need kAmbPrivExtSensors. The number is stored without a range check.
  if (!HasPrivilege(SessionId, kPrivChangeUser)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return SetGlobalValue([In1](cAmbGlobalConfig& g) { g.FENNICKFlags = In1; });
}

SaErrorT cAmbHpiGlobal::ambHpiTransientAlarmSeverityGet(SaHpiSessionIdT, SaHpiUint32T* Out1) {
  // The severity is kept signed but travels unsigned. The casts in both directions keep the 32
  // bits, so 0xFFFFFFFF is stored as -1 and read back as 0xFFFFFFFF.
  return GetGlobalValue(Out1,
                        [](const cAmbGlobalConfig& g) { return static_cast<SaHpiUint32T>(g.TransientAlarmSeverity); });
}

SaErrorT cAmbHpiGlobal::ambHpiTransientAlarmSeveritySet(SaHpiSessionIdT SessionId, SaHpiUint32T In1) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return SetGlobalValue([In1](cAmbGlobalConfig& g) { g.TransientAlarmSeverity = static_cast<int32_t>(In1); });
}

SaErrorT cAmbHpiGlobal::ambHpiExternalSensorZCoordGet(SaHpiSessionIdT, SaHpiUint32T* Out1) {
  return GetGlobalValue(Out1, [](const cAmbGlobalConfig& g) { return g.ExternalSensorZCoordinate; });
}

SaErrorT cAmbHpiGlobal::ambHpiExternalSensorZCoordSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return SetGlobalValue([In1](cAmbGlobalConfig& g) { g.ExternalSensorZCoordinate = In1; });
}

SaErrorT cAmbHpiGlobal::ambHpiIotUseWebSocketsGet(SaHpiSessionIdT, SaHpiUint8T* Out1) {
  // The output has 8 bits, so GetGlobalValue, which fills a 32-bit one, does not fit; the same
  // null check and locking are repeated here.
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  *Out1 = g_AmbConfig.Global.IotUseWebSockets ? 1 : 0;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiIotUseWebSocketsSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // Any non-zero value is stored as true, so setting 5 and reading back gives 1.
  return SetGlobalValue([In1](cAmbGlobalConfig& g) { g.IotUseWebSockets = In1 != 0; });
}

// ---------------------------------------------------------------------------
// Configuration counter and the forced configuration archive
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiConfigUpdateCountGet(SaHpiSessionIdT, SaHpiUint32T* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  *Out1 = cAmbConfig::UpdateCount();
  return SA_OK;
}

// Starts an archive and answers a reservation number, with which the client then polls
// ambHpiForcedConfigWriteCompleted. The owner is noted in between, so that whichever of the two
// calls first sees the archive finished can hand it over.
SaErrorT cAmbHpiGlobal::ambHpiForcedConfigWriteStart(SaHpiSessionIdT SessionId, SaHpiInt32T In1,
                                                     SaHpiInt32T* Out1) {
  if (!HasPrivilege(SessionId, kPrivExportConfig)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // The option bits arrive as a signed number; the cast keeps all 32 of them, including the top
  // one.
  const uint32_t mask = static_cast<uint32_t>(In1);
  if (Out1 == nullptr || !cAmbConfigArchiver::VerifyOptionMask(mask)) return SA_ERR_HPI_INVALID_PARAMS;
  ArchiveOwner owner{0, 0};  // session 0: the controller itself
  {
    // The ids are copied while m_Mutex is held, and the session pointer is not used after it is
    // released. If no session is found, the owner stays 0:0.
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (const cAmbHpiSession* s = m_Sessions.Get(SessionId)) owner = {s->Uid, s->Gid};
  }
  int32_t reservation = 0;
  const bool ok = g_AmbConfigArchiver.RequestArchive(mask, reservation);
  eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiForcedConfigWriteStart: ok=%d, reservation=%d\n", ok ? 1 : 0,
          static_cast<int>(reservation));
  // A refused request returns before anything is remembered, and *Out1 is left as it was.
  if (!ok) return SA_ERR_HPI_INVALID_STATE;
  // The owner can be noted only once the reservation number is known, and by then the archive may
  // be finished. That is why completion is tested after this line; in the reverse order
  // RestrictArchive would find no owner and do nothing.
  RememberArchiveOwner(reservation, owner);
  // Made at once when the archiver has no thread running.
  if (g_AmbConfigArchiver.IsRequestCompleted(reservation)) RestrictArchive(reservation);
  *Out1 = reservation;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiForcedConfigWriteCompleted(SaHpiSessionIdT, SaHpiInt32T In1, SaHpiUint8T* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  const bool completed = g_AmbConfigArchiver.IsRequestCompleted(In1);
  // The handover goes before the answer, so it has been tried by the time the client reads 1. On
  // later polls the owner entry is gone and the call does nothing.
  if (completed) RestrictArchive(In1);
  const std::string path = cAmbConfigArchiver::ArchivePathOf(In1);
  // The result of access goes only into the log line; the answer depends on completed alone.
  const int readable = access(path.c_str(), R_OK) == 0 ? 1 : 0;
  eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiForcedConfigWriteCompleted: reservation=%d, complete=%d, access=%d\n",
          static_cast<int>(In1), completed ? 1 : 0, readable);
  // Up to 1024 bytes are read just to log how many came. Whether this works does not change the
  // answer.
  if (completed) {
    FILE* fp = nullptr;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) fp = fdopen(fd, "r");
    // fdopen takes over the descriptor when it succeeds, and fclose then closes it. It is closed
    // here only when no stream was made from it.
    if (fp == nullptr && fd >= 0) close(fd);
    eal_log(EAL_ZONE_INFO, "fopen, fp=%p\n", static_cast<void*>(fp));
    if (fp != nullptr) {
      char buffer[1024];
      const size_t sz = fread(buffer, 1, sizeof buffer, fp);
      eal_log(EAL_ZONE_INFO, "sz=%d", static_cast<int>(sz));
      fclose(fp);
    }
  }
  *Out1 = completed ? 1 : 0;
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Date, time and time zone
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiDateTimeGet(SaHpiSessionIdT, SaHpiTextBufferT* Out1, SaHpiTextBufferT* Out2,
                                          SaHpiTextBufferT* Out3) {
  if (Out1 == nullptr && Out2 == nullptr && Out3 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::string output;
  // One run of date gives both the time and the zone abbreviation, so the two belong to the same
  // moment. Empty output counts as a failure, like a program that did not start.
  if (amb::RunCommand({"date", "+%Y-%m-%d %H:%M:%S %Z"}, &output) == amb::kRunNotStarted || output.empty())
    return SA_ERR_HPI_INVALID_DATA;
  // If there is no line end, find gives npos and substr takes the whole output.
  std::string line = output.substr(0, output.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::string dateTime = line;
  std::string abbreviation;
  // The search runs from the end because the date and the time are themselves separated by a
  // blank; the last one stands before the abbreviation.
  const size_t blank = line.rfind(' ');
  if (blank != std::string::npos) {
    dateTime = line.substr(0, blank);
    abbreviation = line.substr(blank + 1);
  }
  if (Out1 != nullptr) SetText(Out1, dateTime);
  if (Out2 != nullptr) SetText(Out2, abbreviation);
  if (Out3 != nullptr) {
    std::string name;
    char target[1024];
    // readlink does not terminate its result, so the string below is built from the returned
    // length. It fails when localtime is a plain file; the name is then empty and the call still
    // succeeds.
    const ssize_t n = readlink(amb::SysPath("/etc/localtime").c_str(), target, sizeof target - 1);
    if (n < 0) {
      eal_log(EAL_ZONE_ERROR, "Failed to resolve /etc/locatime, errno=%d\n", errno);
    } else {
      const std::string link(target, static_cast<size_t>(n));
      const size_t at = link.find("zoneinfo/");
      // "zoneinfo/" has 9 characters, so a link to /usr/share/zoneinfo/Europe/Paris gives
      // "Europe/Paris". A link elsewhere gives an empty name.
      if (at != std::string::npos) name = link.substr(at + 9);
      eal_log(EAL_ZONE_INFO, "/etc/localtime resolves to: %s (%s)\n", link.c_str(), name.c_str());
    }
    SetText(Out3, name);
  }
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiDateTimeSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                          const SaHpiTextBufferT* In2) {
  eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiDateTimeSet: entry\n");
  if (In1 == nullptr && In2 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivDateTime)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // An empty text counts like a missing one and leaves that part unchanged. With both empty, no
  // zone or date is set and only the clock hook at the end runs.
  const std::string dateTime = In1 != nullptr ? TextOf(*In1) : std::string();
  const std::string zone = In2 != nullptr ? TextOf(*In2) : std::string();

  // Nothing changes unless the date is one: the zone is set only then.
  if (!dateTime.empty() && !amb::IsValidLocalDateTime(dateTime)) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::ambHpiDateTimeSet: invalid date/time: %s\n", Printable(dateTime).c_str());
    return SA_ERR_HPI_INVALID_PARAMS;
  }

  eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiDateTimeSet: before setting timezone, timezone=%s\n",
          Printable(zone).c_str());
  // The date is read in the new zone, so the zone goes first; when the clock
  // then refuses the date, the old zone link comes back (a hard link keeps
  // it meanwhile) and the stored zone is changed only once the date is in.
  const std::string localtime = amb::SysPath("/etc/localtime");
  // The kept link lies in the same directory, so the rename that restores it stays within one file
  // system. The process id keeps the names of different processes apart.
  const std::string keptZone = localtime + ".old." + std::to_string(getpid());
  bool zoneKept = false;
  bool zoneLinked = false;
  if (!zone.empty()) {
    std::string file;
    // Both failures return before any link is touched, so a wrong zone name leaves the old zone
    // and the clock as they were.
    switch (amb::FindZoneFile(zone, &file)) {
      case amb::ZoneLookup::kInvalid:
        eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::ambHpiDateTimeSet: Invalid timezone name: %s\n",
                Printable(zone).c_str());
        return SA_ERR_HPI_INVALID_PARAMS;
      case amb::ZoneLookup::kMissing:
        eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::ambHpiDateTimeSet: Timezone file does not exist: %s\n",
                Printable(amb::SysPath("/usr/share/zoneinfo/") + zone).c_str());
        return SA_ERR_HPI_NOT_PRESENT;
      case amb::ZoneLookup::kFound:
        break;
    }
    // link fails if the name already exists, so a leftover from an earlier process with the same
    // id is removed first.
    unlink(keptZone.c_str());
    // On Linux, link does not follow a symbolic link, so the kept name is a second name for the
    // localtime link itself and not for the zone file it points to.
    zoneKept = link(localtime.c_str(), keptZone.c_str()) == 0;
    if (!amb::SetLocalTimeLink(file)) {
      eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::ambHpiDateTimeSet: cannot link /etc/localtime to %s, errno=%d\n",
              file.c_str(), errno);
      if (zoneKept) unlink(keptZone.c_str());
      return SA_ERR_HPI_INTERNAL_ERROR;
    }
    zoneLinked = true;
  }
  // Undoes the zone change after a refused date. The rename puts the old link back in one step and
  // uses up the kept name; if no old link could be kept, the new one is removed. Without a zone
  // change it does nothing.
  auto restoreZone = [&]() {
    if (!zoneLinked) return;
    if (zoneKept) {
      rename(keptZone.c_str(), localtime.c_str());
    } else {
      unlink(localtime.c_str());
    }
  };

  eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiDateTimeSet: before setting date/time, date_time=%s\n",
          dateTime.c_str());
  if (!dateTime.empty()) {
    eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiDateTimeSet: command=date \"+%%Y-%%m-%%d %%H:%%M:%%S\" -s \"%s\"\n",
            dateTime.c_str());
    const int status = amb::SetSystemDateTime(dateTime);
    if (status != 0) {
      restoreZone();
      // A date program that did not start is an internal error; any other non-zero status is taken
      // as a refusal of the date given.
      return status == amb::kRunNotStarted ? SA_ERR_HPI_INTERNAL_ERROR : SA_ERR_HPI_INVALID_PARAMS;
    }
    // The hardware clock is synchronised only after a new date was set; a change of zone alone
    // does not reach this line.
    amb::SyncHardwareClock();
  }
  // From here on the change stands, and the kept link is dropped because there is nothing left to
  // restore.
  if (zoneKept) unlink(keptZone.c_str());
  SaErrorT err = SA_OK;
  // The zone is stored last, so a refused date never reaches the configuration. If this save
  // fails, its error is answered while the clock and the link keep their new values.
  if (zoneLinked) err = SetGlobalValue([&zone](cAmbGlobalConfig& g) { g.TimeZone = zone; });
  // The hook runs whatever the save answered, since the system's clock or zone has changed by
  // then.
  AmbHookClockChanged();
  return err;
}

// ---------------------------------------------------------------------------
// Cloud connection
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiIotIsConnected(SaHpiSessionIdT, SaHpiUint8T* Out1, SaHpiTextBufferT* Out2,
                                             SaHpiTextBufferT* Out3, SaHpiInt32T* Out4) {
  eal_log(EAL_ZONE_INFO, "ambHpiIotIsConnected called\n");
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  AmbMQTTConnectionStatus status;
  // The status is fetched once and all outputs are filled from it, so they describe the same
  // moment. Without a dispatcher nothing is written and the answer is an invalid state.
  if (!AmbMQTTConnectionState().Get(&status)) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::ambHpiIotIsConnected: no MQTT dispatcher!\n");
    return SA_ERR_HPI_INVALID_STATE;
  }
  *Out1 = status.Connected ? 1 : 0;
  if (Out2 != nullptr) {
    std::string provider;
    if (status.Connected) {
      // Azure is tested first, then Greengrass, and anything else is named AWS. The WebSockets
      // note is added to each of them, for example "AWS (using WebSockets)"; without a connection
      // the text stays empty.
      if (status.Azure)
        provider = "Azure";
      else if (status.Greengrass)
        provider = "AWS Greengrass@" + status.GreengrassCoreAddress;
      else
        provider = "AWS";
      if (status.WebSockets) provider += " (using WebSockets)";
    }
    SetText(Out2, provider);
  }
  if (Out3 != nullptr) SetText(Out3, status.Connected ? status.Endpoint : std::string());
  // The result of the last connection attempt is given even when not connected, while the two
  // texts are empty then.
  if (Out4 != nullptr) *Out4 = status.LastConnectResult;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiAwsIsConnected(SaHpiSessionIdT, SaHpiUint8T* Out1, SaHpiTextBufferT* Out2,
                                             SaHpiInt32T* Out3) {
  eal_log(EAL_ZONE_INFO, "ambHpiAwsIsConnected called\n");
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  AmbMQTTConnectionStatus status;
  if (!AmbMQTTConnectionState().Get(&status)) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::ambHpiAwsIsConnected: no MQTT dispatcher!\n");
    return SA_ERR_HPI_INVALID_STATE;
  }
  *Out1 = status.Connected ? 1 : 0;
  if (Out2 != nullptr) {
    std::string endpoint;
    // This call has no output for the provider, so an Azure endpoint is marked by a prefix in
    // front of it; other endpoints are given plain.
    if (status.Connected) endpoint = (status.Azure ? "Azure:" : "") + status.Endpoint;
    SetText(Out2, endpoint);
  }
  if (Out3 != nullptr) *Out3 = status.LastConnectResult;
  return SA_OK;
}

// Removes the MQTT.cfg file of a cloud configuration directory. The call itself does nothing to a
// connection that is already running.
SaErrorT cAmbHpiGlobal::ambHpiUnconfigureIot(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::string typed = In1 != nullptr ? TextOf(*In1) : std::string();
  // A missing and an empty text both mean the default directory.
  if (typed.empty()) typed = "/etc/config";
  // Only the places of the cloud configuration.
  std::string directory;
  // The file name below is built from the directory that this check hands back and not from the
  // typed text, so the check cannot be bypassed by the spelling.
  if (!CloudConfigDirectory(typed, &directory)) return SA_ERR_HPI_INVALID_PARAMS;
  const std::string file = directory + "/MQTT.cfg";
  struct stat st {};
  // lstat does not follow a symbolic link, so a link whose target is gone still counts as present,
  // and unlink then removes the link and not its target.
  if (lstat(file.c_str(), &st) != 0) return SA_ERR_HPI_NOT_PRESENT;
  if (unlink(file.c_str()) != 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::ambHpiUnconfigureIot: cannot delete %s, errno=%d\n", file.c_str(), errno);
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  return SA_OK;
}
