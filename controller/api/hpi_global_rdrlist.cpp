// The RDR list document: one compact JSON text describing resources and
// their RDRs (sensors with event masks, extended record and thresholds, as
// the session sees them), written to a file in the platform's /tmp so that a
// front end reads many RDRs with one call.
//
// The client names the file. Only a plain file name directly inside /tmp is
// taken, and only when it is new or names the controller's own plain file:
// the document is written to a fresh temporary file and renamed onto the
// name, so the call can never be turned against another file of the system.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/api/api_service.h"
#include "controller/api/hpi_global.h"

namespace {

using json = nlohmann::json;

constexpr char kListDirectory[] = "/tmp/";
constexpr SaHpiUint32T kExtendedRecordLimit = 592;

// The file name inside /tmp that `path` names; false for anything else.
bool ListFileName(const std::string& path, std::string* name) {
  const std::string prefix = kListDirectory;
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string rest = path.substr(prefix.size());
  if (rest.empty() || rest == "." || rest == "..") return false;
  if (rest.find('/') != std::string::npos || rest.find('\0') != std::string::npos) return false;
  *name = rest;
  return true;
}

std::string Text(const SaHpiTextBufferT& text) { return cAmbHpiGlobal::TextOf(text); }

json EntityPath(const SaHpiEntityPathT& path) {
  int count = 0;
  while (count < SAHPI_MAX_ENTITY_PATH && path.Entry[count].EntityType != SAHPI_ENT_ROOT) ++count;
  json list = json::array();
  for (int i = count - 1; i >= 0; --i) {
    list.push_back({{"l", path.Entry[i].EntityLocation}, {"t", static_cast<int32_t>(path.Entry[i].EntityType)}});
  }
  return list;
}

json Reading(const SaHpiSensorReadingT& r) {
  json o = json::object();
  if (r.IsSupported == SAHPI_FALSE) return o;
  if (r.Type == SAHPI_SENSOR_READING_TYPE_BUFFER) {
    o["sup"] = false;
    o["type"] = static_cast<int32_t>(r.Type);
    return o;
  }
  o["sup"] = static_cast<uint32_t>(r.IsSupported);
  o["type"] = static_cast<int32_t>(r.Type);
  switch (r.Type) {
    case SAHPI_SENSOR_READING_TYPE_INT64:
      o["value"] = r.Value.SensorInt64;
      break;
    case SAHPI_SENSOR_READING_TYPE_UINT64:
      o["value"] = r.Value.SensorUint64;
      break;
    case SAHPI_SENSOR_READING_TYPE_FLOAT64:
      o["value"] = r.Value.SensorFloat64;
      break;
    default:
      break;
  }
  return o;
}

json DataFormat(const SaHpiSensorDataFormatT& df) {
  json o = {{"sup", static_cast<uint32_t>(df.IsSupported)}};
  if (df.IsSupported == SAHPI_FALSE) return o;
  o["accf"] = df.AccuracyFactor;
  o["perc"] = static_cast<uint32_t>(df.Percentage);
  json range = {{"flags", static_cast<uint32_t>(df.Range.Flags)}};
  if (df.Range.Flags & SAHPI_SRF_MAX) range["max"] = Reading(df.Range.Max);
  if (df.Range.Flags & SAHPI_SRF_MIN) range["min"] = Reading(df.Range.Min);
  if (df.Range.Flags & SAHPI_SRF_NORMAL_MAX) range["nmax"] = Reading(df.Range.NormalMax);
  if (df.Range.Flags & SAHPI_SRF_NORMAL_MIN) range["nmin"] = Reading(df.Range.NormalMin);
  if (df.Range.Flags & SAHPI_SRF_NOMINAL) range["nom"] = Reading(df.Range.Nominal);
  o["rng"] = range;
  o["type"] = static_cast<int32_t>(df.ReadingType);
  o["unit"] = {{"base", static_cast<int32_t>(df.BaseUnits)},
               {"mod", static_cast<int32_t>(df.ModifierUnits)},
               {"smod", static_cast<int32_t>(df.ModifierUse)}};
  return o;
}

json Thresholds(const SaHpiSensorThresholdsT& t) {
  json o = json::object();
  const std::pair<const char*, const SaHpiSensorReadingT*> all[] = {
      {"LCr", &t.LowCritical}, {"LMj", &t.LowMajor}, {"LMn", &t.LowMinor}, {"NHs", &t.NegThdHysteresis},
      {"PHs", &t.PosThdHysteresis}, {"UCr", &t.UpCritical}, {"UMj", &t.UpMajor}, {"UMn", &t.UpMinor}};
  for (const auto& [key, reading] : all) {
    if (reading->IsSupported != SAHPI_FALSE) o[key] = Reading(*reading);
  }
  return o;
}

json Control(const SaHpiCtrlRecT& c) {
  json o = {{"defm", {{"mode", static_cast<int32_t>(c.DefaultMode.Mode)},
                      {"ro", static_cast<uint32_t>(c.DefaultMode.ReadOnly)}}},
            {"num", c.Num},
            {"out", static_cast<int32_t>(c.OutputType)},
            {"type", static_cast<int32_t>(c.Type)},
            {"wo", static_cast<uint32_t>(c.WriteOnly)}};
  switch (c.Type) {
    case SAHPI_CTRL_TYPE_DIGITAL:
      o["stat"] = static_cast<int32_t>(c.TypeUnion.Digital.Default);
      break;
    case SAHPI_CTRL_TYPE_DISCRETE:
      o["stat"] = c.TypeUnion.Discrete.Default;
      break;
    case SAHPI_CTRL_TYPE_ANALOG:
      o["precision"] = c.Oem;
      o["stat"] = {{"def", c.TypeUnion.Analog.Default},
                   {"max", c.TypeUnion.Analog.Max},
                   {"min", c.TypeUnion.Analog.Min}};
      break;
    default:
      break;
  }
  return o;
}

// Whether the document may be put at `target`: a new name, or a regular
// file of the controller's own user with no other link. Anything else there
// (another user's file, a link, the API socket) is left alone.
bool MayReplace(const std::string& target, bool* exists) {
  struct stat st {};
  if (lstat(target.c_str(), &st) != 0) {
    *exists = false;
    return errno == ENOENT;
  }
  *exists = true;
  return S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
}

// Writes the document into a new file beside `target` and renames it onto
// the name: a new name is never taken over once someone else has created it
// meanwhile. Failures are logged only (the caller is not told).
void WriteListFile(const std::string& target, bool exists, const std::string& text) {
  std::string temp = amb::SysPath(kListDirectory) + ".rdrlist-XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    eal_log(2, "saHpiRdrListGet: cannot create %s: %s\n", temp.c_str(), strerror(errno));
    return;
  }
  fchmod(fd, 0644);  // mkstemp creates 0600; the document is for every front end
  bool ok = true;
  size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      eal_log(2, "saHpiRdrListGet: cannot write %s: %s\n", target.c_str(), strerror(errno));
      ok = false;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok) {
    const int rc = exists ? rename(temp.c_str(), target.c_str())
                          : renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (rc != 0) {
      eal_log(2, "saHpiRdrListGet: cannot store %s: %s\n", target.c_str(), strerror(errno));
      ok = false;
    }
  }
  if (!ok) unlink(temp.c_str());
}

}  // namespace

SaErrorT cAmbHpiGlobal::saHpiRdrListGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T RdrType,
                                        const SaHpiTextBufferT* Path) {
  if (Path == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // A caller can ask again at once: its refusals are logged once a minute.
  static cAmbRefusalLog& refusals = *new cAmbRefusalLog;  // used by workers until the process ends
  uint32_t uid = 0;
  GetSessionPeerUid(SessionId, uid);
  std::string fileName;
  // The API socket shares the directory: its name is never taken.
  const bool named = ListFileName(TextOf(*Path), &fileName);
  const std::string target = amb::SysPath(kListDirectory) + fileName;
  bool exists = false;
  if (!named || target == amb::SysPath(kAmbApiSocketPath) || !MayReplace(target, &exists)) {
    refusals.Log(uid, 2, "saHpiRdrListGet: refusing the file path \"%s\"\n", TextOf(*Path).c_str());
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  // Each call writes a file: a caller's change (its rate).
  cAmbCallerChange caller;
  if (const SaErrorT rv = BeginCallerChange(SessionId, false, caller); rv != SA_OK) return rv;
  const bool all = ResourceId == SAHPI_UNSPECIFIED_RESOURCE_ID;
  json document = json::array();
  SaHpiEntryIdT rptEntry = SAHPI_FIRST_ENTRY;
  for (;;) {
    SaHpiRptEntryT rpt{};
    SaHpiEntryIdT nextRpt = SAHPI_LAST_ENTRY;
    SaErrorT err = all ? saHpiRptEntryGet(SessionId, rptEntry, &nextRpt, &rpt)
                       : saHpiRptEntryGetByResourceId(SessionId, ResourceId, &rpt);
    if (err != SA_OK) return err;
    const SaHpiResourceIdT rid = rpt.ResourceId;
    json resource = {{"elog", (rpt.ResourceCapabilities & SAHPI_CAPABILITY_EVENT_LOG) != 0},
                     {"ep", EntityPath(rpt.ResourceEntity)},
                     {"failed", static_cast<uint32_t>(rpt.ResourceFailed)},
                     {"id", Text(rpt.ResourceTag)},
                     {"rid", rid},
                     {"sev", static_cast<int32_t>(rpt.ResourceSeverity)}};
    json rdrs = json::array();
    SaHpiEntryIdT rdrEntry = SAHPI_FIRST_ENTRY;
    while (rdrEntry != SAHPI_LAST_ENTRY) {
      SaHpiRdrT rdr{};
      SaHpiEntryIdT nextRdr = SAHPI_LAST_ENTRY;
      err = saHpiRdrGet(SessionId, rid, rdrEntry, &nextRdr, &rdr);
      if (err != SA_OK) return err;
      rdrEntry = nextRdr;
      if (RdrType != 0 && rdr.RdrType != RdrType) continue;
      json item = {{"ep", EntityPath(rdr.Entity)}, {"id", Text(rdr.IdString)}};
      if (rdr.RdrType == SAHPI_SENSOR_RDR) {
        const SaHpiSensorRecT& s = rdr.RdrTypeUnion.SensorRec;
        json sensor = {{"cat", static_cast<uint32_t>(s.Category)},
                       {"ctrlen", static_cast<uint32_t>(s.EnableCtrl)},
                       {"df", DataFormat(s.DataFormat)},
                       {"evctrl", static_cast<int32_t>(s.EventCtrl)},
                       {"evsup", static_cast<uint32_t>(s.Events)},
                       {"num", s.Num},
                       {"type", static_cast<int32_t>(s.Type)}};
        AmbHpiExtendedSensorRdrT ext{};
        SaHpiUint32T extSize = 0;
        const SaHpiUint32T limit =
            std::min<SaHpiUint32T>(kExtendedRecordLimit, static_cast<SaHpiUint32T>(sizeof ext));
        if (ambHpiExtendedSensorRdrGet(SessionId, rid, s.Num, limit, &ext, &extSize) == SA_OK) {
          json unit = json::object();
          if (ext.Field3 != 0) unit["bum"] = static_cast<int32_t>(ext.Field3);
          if (ext.Field4 != 0) unit["mum"] = static_cast<int32_t>(ext.Field4);
          if (ext.Value1 != 0) unit["res"] = ext.Value1;
          if (ext.Value2 != 0) unit["tol"] = ext.Value2;
          if (!unit.empty()) sensor["ext"] = {{"unit", unit}};
        }
        SaHpiUint16T assertMask = 0;
        SaHpiUint16T deassertMask = 0;
        if (saHpiSensorEventMasksGet(SessionId, rid, s.Num, &assertMask, &deassertMask) == SA_OK) {
          sensor["evass"] = assertMask;
          sensor["evdeass"] = deassertMask;
        }
        json thres = {{"nl", static_cast<uint32_t>(s.ThresholdDefn.Nonlinear)},
                      {"rd", static_cast<uint32_t>(s.ThresholdDefn.ReadThold)},
                      {"sup", static_cast<uint32_t>(s.ThresholdDefn.IsAccessible)},
                      {"wr", static_cast<uint32_t>(s.ThresholdDefn.WriteThold)}};
        if (s.ThresholdDefn.IsAccessible != SAHPI_FALSE) {
          SaHpiSensorThresholdsT values{};
          if (saHpiSensorThresholdsGet(SessionId, rid, s.Num, &values) == SA_OK) thres["values"] = Thresholds(values);
        }
        sensor["thres"] = thres;
        item["s"] = sensor;
      } else if (rdr.RdrType == SAHPI_CTRL_RDR) {
        item["c"] = Control(rdr.RdrTypeUnion.CtrlRec);
      } else if (rdr.RdrType == SAHPI_INVENTORY_RDR) {
        const SaHpiInventoryRecT& inv = rdr.RdrTypeUnion.InventoryRec;
        item["i"] = {{"OEM", inv.Oem}, {"num", inv.IdrId}, {"pers", static_cast<uint32_t>(inv.Persistent)}};
      }
      rdrs.push_back(std::move(item));
    }
    resource["rdrs"] = std::move(rdrs);
    document.push_back(std::move(resource));
    if (!all || nextRpt == SAHPI_LAST_ENTRY) break;
    rptEntry = nextRpt;
  }

  const auto start = std::chrono::steady_clock::now();
  // Texts from devices need not be valid UTF-8: replace, never throw.
  const std::string text = document.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  WriteListFile(target, exists, text);
  const long long ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  eal_log(4, "saHpiRdrListGet: write to file %s: %lld ms\n", TextOf(*Path).c_str(), ms);
  return SA_OK;
}
