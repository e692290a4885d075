// Expression evaluation (154) and Lua script verification (474), and the
// instrument lookup by name that expressions resolve sensor and control
// names with.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/api/hpi_global.h"
#include "controller/events/hpdl_expression.h"
#include "controller/events/lua_sandbox.h"

namespace {

constexpr uint64_t kPrivChangeEvents = 0x20;  // ch_evnt

// Replaces `path` by a new file holding `text`: a private temporary file
// beside it, renamed over the name, so a file or link planted under that
// name is replaced and never written through.
bool ReplaceFile(const std::string& path, const std::string& text) {
  // mkostemp needs the six X at the very end and overwrites them in place, so `tmp` then holds the
  // real name. Staying in the same directory keeps the rename within one file system.
  std::string tmp = path + ".XXXXXX";
  const int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // mkostemp creates the file readable by its owner alone; this opens it for reading by others
  // before it takes its final name.
  fchmod(fd, 0644);
  // A short write counts as a failure, so a truncated text never replaces the old file.
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close stands first in the condition so that the descriptor is released even when the write
  // failed.
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool cAmbHpiGlobal::FindInstrumentByName(SaHpiResourceIdT ResourceId, SaHpiRdrTypeT RdrType, const std::string& Name,
                                         SaHpiInstrumentIdT* Num) {
  // Walks the resource's data records under session 0 and takes the first one whose type and name
  // both match. A type other than sensor or control never matches, and Num is then left alone.
  SaHpiUint32T entry = SAHPI_FIRST_ENTRY;
  while (entry != SAHPI_LAST_ENTRY) {
    // Preset to the end marker, so the walk stops if the call leaves it unset.
    SaHpiUint32T next = SAHPI_LAST_ENTRY;
    SaHpiRdrT rdr{};
    if (saHpiRdrGet(0, ResourceId, entry, &next, &rdr) != SA_OK) return false;
    if (rdr.RdrType == RdrType && TextOf(rdr.IdString) == Name) {
      if (RdrType == SAHPI_SENSOR_RDR) {
        *Num = rdr.RdrTypeUnion.SensorRec.Num;
        return true;
      }
      if (RdrType == SAHPI_CTRL_RDR) {
        *Num = rdr.RdrTypeUnion.CtrlRec.Num;
        return true;
      }
    }
    // A record that names itself as its successor would otherwise keep this loop running forever.
    if (next == entry) return false;
    entry = next;
  }
  return false;
}

SaErrorT cAmbHpiGlobal::ambHpiExpressionEvaluate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                 SaHpiSensorReadingT* Out1, SaHpiTextBufferT* Out2,
                                                 SaHpiUint8T* Out3) {
  if (!HasPrivilege(SessionId, kPrivChangeEvents)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (In1 == nullptr || Out1 == nullptr || Out2 == nullptr || Out3 == nullptr || In1->DataType != SAHPI_TL_TYPE_TEXT) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  const std::string text = TextOf(*In1);
  cHpdlExpression expression("temp");
  int errors = 0;
  int warnings = 0;
  std::string errorText, warningText;
  {
    // The builder lives in its own block, so it is gone before the expression is resolved. A text
    // that doesn't build ends the call here, before the JSON dump.
    cHpdlExpressionBuilder builder(&expression, text, false);
    if (!builder.Build(&errors, &warnings, &errorText, &warningText)) {
      eal_log(EAL_ZONE_INFO, "Build for \"%s\": not OK, errcnt=%d, warncnt=%d\n", text.c_str(), errors, warnings);
      if (!errorText.empty()) {
        eal_log(EAL_ZONE_INFO, "Errors:\n");
        eal_log(EAL_ZONE_INFO, "%s", errorText.c_str());
      }
      if (!warningText.empty()) {
        eal_log(EAL_ZONE_INFO, "Warnings:\n");
        eal_log(EAL_ZONE_INFO, "%s", warningText.c_str());
      }
      return SA_ERR_HPI_INVALID_PARAMS;
    }
  }
  eal_log(EAL_ZONE_INFO, "Build for \"%s\": OK, errcnt=%d, warncnt=%d\n", text.c_str(), errors, warnings);
  expression.Dump();
  std::string unresolved;
  // An unresolved symbol doesn't end the call: evaluation is skipped, but the expression is still
  // written out as JSON, and the error comes at the end.
  const bool resolved = expression.Resolve(unresolved);
  if (resolved) {
    eal_log(EAL_ZONE_INFO, "Resolve for \"%s\": OK\n", text.c_str());
  } else {
    eal_log(EAL_ZONE_INFO, "Resolve for \"%s\": not OK, unresolved symbols: %s\n", text.c_str(), unresolved.c_str());
  }
  bool evaluated = false;
  if (resolved) {
    cAmbHpiSensorReadingT value;
    evaluated = expression.Evaluate(value);
    eal_log(EAL_ZONE_INFO, "Evaluate for \"%s\": %s\n", text.c_str(), evaluated ? "OK" : "not OK");
    *Out1 = value.Reading();
    *Out3 = value.IsText ? 1 : 0;
    // Out2 is filled for a text value alone, and Out3 tells which kind it is. The outputs are also
    // written when evaluation fails, so the return code decides whether they count.
    if (value.IsText) SetText(Out2, value.Text);
  }
  nlohmann::ordered_json json;
  expression.SaveToJson(json);
  // A text of the expression need not be UTF-8: it is shown with
  // replacement characters, as the event renderings show such texts.
  const std::string compact = json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  eal_log(EAL_ZONE_INFO, "Expression in JSON: %s\n", compact.c_str());
  // The file is a by-product: failing to write it doesn't change the result of the call.
  ReplaceFile(amb::SysPath("/tmp/expression.json"), compact + "\n");
  // A text that doesn't build is an invalid parameter; one that builds but can't be resolved or
  // evaluated is an invalid state.
  return resolved && evaluated ? SA_OK : SA_ERR_HPI_INVALID_STATE;
}

SaErrorT cAmbHpiGlobal::ambHpiLuaVerifyScript(SaHpiSessionIdT, const SaHpiTextBufferT* In1, SaHpiTextBufferT* Out1,
                                              SaHpiUint8T* Out2) {
  if (In1 == nullptr || Out1 == nullptr || Out2 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::string message;
  bool valid = false;
  // A script that fails verification is not a failed call: the answer is still SA_OK, with Out2
  // set to 0 and the verifier's message in Out1.
  luai_verify(TextOf(*In1), &message, &valid);
  SetText(Out1, message);
  *Out2 = valid ? 1 : 0;
  return SA_OK;
}
