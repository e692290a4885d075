#include "controller/api/api_service.h"

#include <signal.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>

#include "common/amb_platform.h"
#include "common/api_table.h"
#include "common/eal_log.h"
#include "common/eal_run.h"
#include "common/refusal_log.h"
#include "controller/api/api_dispatch.h"
#include "controller/api/controller_hooks.h"
#include "controller/core/hw/board_tools.h"
#include "controller/system/ldap_config.h"

namespace {

// Cells of the test and debug-flag calls. The text cell is guarded so that
// concurrent set and get never see a half-written record.
std::atomic<SaHpiFloat64T> g_test_float{0.0};
std::mutex g_test_text_mutex;
SaHpiTextBufferT g_test_text{};
std::atomic<uint32_t> g_debug_flags{0};

// Parameter storage of one request. The largest parameter set of the table
// needs well below this (checked by a test).
constexpr size_t kArenaSize = 16384;
constexpr size_t kMaxParams = 24;

struct ParamArena {
  alignas(16) uint8_t bytes[kArenaSize];
  size_t used = 0;
  void* Take(size_t n) {
    const size_t at = (used + 15) & ~static_cast<size_t>(15);
    if (n == 0) n = 1;
    if (at > kArenaSize || n > kArenaSize - at) return nullptr;
    used = at + n;
    return bytes + at;
  }
};

size_t CountList(const MarshalType* const* list) {
  size_t n = 0;
  while (list[n] != nullptr) ++n;
  return n;
}

bool IsTextAbsent(const SaHpiTextBufferT* t) { return t->Language == 0 && t->DataLength == 0; }

uint32_t ReadU32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
uint16_t ReadU16(const void* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void LogSeverities(int zone, const char* format_name, uint16_t mask,
                   const AmbHpiSensorStateSeveritiesT* s) {
  const SaHpiUint32T* v = s->Severities;
  eal_log(zone,
          "%s: %x: %d: %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n", format_name, mask,
          s->NumberOfSeverities, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10],
          v[11], v[12], v[13], v[14], v[15]);
}

// Requests without a caller session that only a root peer may send.
bool IsRootOnly(uint32_t id) { return id == 129 || id == 130 || id == 344 || id == 421; }

// Ids without a case: answered -1002 before anything is decoded.
bool HasNoCase(uint32_t id) { return (id >= 107 && id <= 115) || id == 132 || id == 133; }

// Standard functions the controller does not implement: -1002 after a
// successful session check.
bool IsUnimplementedStandard(uint32_t id) {
  return id == 5 || id == 6 || id == 11 || id == 13 || id == 14 || id == 28 || id == 32 ||
         (id >= 59 && id <= 104) || id == 116 || (id >= 118 && id <= 128);
}

// Requests whose severity list must match the bits of their state mask, and
// where the mask is (request index, session id included).
int SeverityMaskIndex(uint32_t id) {
  switch (id) {
    case 139: return 3;  // session, resource, sensor, mask, severities
    case 411: return 5;  // session, resource, sensor, type, category, mask, severities
    case 414: return 4;  // session, name, unit, description, mask, severities
    case 417: return 4;  // session, type, name, description, mask, severities
    case 418: return 4;  // session, name, new name, description, mask, severities
    default: return -1;
  }
}

// The LDAP diagnostics of the debug request (root peers only): levels 1000
// to 1004 read the switch, switch LDAP on or off, read the client's
// configuration back (the bind password is not shown) or write the
// diagnostic sample configuration.
void LdapDiagnostics(uint32_t level) {
  switch (level) {
    case 1000: {
      bool enabled = false;
      const bool ret = cAmbLDAPConfigurator::GetLDAPEnabled(enabled);
      eal_log(4, "Get LDAP Enabled: ret=%d, enabled=%d\n", ret ? 1 : 0, enabled ? 1 : 0);
      break;
    }
    case 1001:
      eal_log(4, "Set LDAP Enabled (enable): ret=%d\n", cAmbLDAPConfigurator::SetLDAPEnabled(true) ? 1 : 0);
      break;
    case 1002:
      eal_log(4, "Set LDAP Enabled (disable): ret=%d\n", cAmbLDAPConfigurator::SetLDAPEnabled(false) ? 1 : 0);
      break;
    case 1003: {
      cAmbLDAPConfig s;
      const bool ret = cAmbLDAPConfigurator::GetLDAPConfig(s);
      eal_log(4, "Get LDAP Config: ret=%d\n", ret ? 1 : 0);
      if (!ret) break;
      eal_log(4, "Get LDAP Config: uri=\"%s\", type=%d, use_ssl=%d, port=%d, cert=\"%s\", use_anon=%d\n",
              s.Server.c_str(), static_cast<int>(s.ServerType), s.UseSSL ? 1 : 0, static_cast<int>(s.SSLPort),
              s.ServerCertificate.c_str(), s.UseAnonymous ? 1 : 0);
      eal_log(4,
              "Get LDAP Config: binddn=\"%s\", bindpw=\"%s\", search=\"%s\", login_attr=\"%s\", obj_class=\"%s\", "
              "subfilter=\"%s\", extra=\"%s\"\n",
              s.BindDN.c_str(), "***", s.SearchBaseDN.c_str(), s.LoginAttribute.c_str(),
              s.UserEntryObjectClass.c_str(), s.UserSearchSubfilter.c_str(), s.ExtraConfigOptions.c_str());
      break;
    }
    case 1004:
      eal_log(4, "Set LDAP Config: ret=%d\n",
              cAmbLDAPConfigurator::ApplyLDAPConfig(cAmbLDAPConfigurator::DiagnosticSample()) ? 1 : 0);
      break;
    default:
      break;
  }
}

}  // namespace

cAmbApiService& cAmbApiService::GetInstance() {
  static cAmbApiService* instance = new cAmbApiService();
  return *instance;
}

SaHpiFloat64T cAmbApiService::TestFloat() { return g_test_float.load(); }
uint32_t cAmbApiService::DebugFlags() { return g_debug_flags.load(); }

bool cAmbApiService::StopRequested() const { return AmbHookStopRequested(); }

void cAmbApiService::ServiceThreadProc() {
  Serve(amb::SysPath(kAmbApiSocketPath));
  AmbHookLogPendingSignal();
}

int32_t cAmbApiService::HandleMessage(cAmbStreamSock* conn, const AmbConnPeer& conn_peer, const ApiDescriptor* d,
                                      int token, uint8_t* buffer, uint32_t& length) {
  const uint32_t id = d->id;
  AmbPeerIdentity peer;
  const bool have_address = AmbIdentifyPeer(conn_peer, conn->GetFd(), id, peer);
  // A request whose sender cannot be told is refused: with unknown
  // credentials every check below would be made for user 0.
  if (!peer.credentials_valid) return SA_ERR_HPI_INVALID_SESSION;
  if (!have_address) return SA_ERR_HPI_INTERNAL_ERROR;
  const bool root_peer = peer.credentials.uid == 0;

  SaErrorT result = SA_ERR_HPI_INVALID_SESSION;
  bool session_valid = false;

  if (HasNoCase(id)) {
    static cAmbRefusalLog& refusals = *new cAmbRefusalLog;  // used by workers until the process ends
    refusals.Log(peer.credentials.uid, 1, "HPI: unsupported RPC call.\n");
    return SA_ERR_HPI_UNSUPPORTED_API;
  }
  if (m_services == nullptr) {
    eal_log(1, "cAmbApiService::HandleMessage: no API services object\n");
    return SA_ERR_HPI_INTERNAL_ERROR;
  }

  // Requests that carry no caller session and act on the whole controller
  // (debug level, exit, debug flags) or disclose every session: only a root
  // peer may send them.
  if (IsRootOnly(id) && !root_peer) {
    static cAmbRefusalLog& refusals = *new cAmbRefusalLog;  // used by workers until the process ends
    refusals.Log(peer.credentials.uid, 2, "cAmbApiService::HandleMessage: request %u refused for uid %u\n", id,
                 peer.credentials.uid);
    return SA_ERR_HPI_INVALID_SESSION;
  }

  // ---- parameter storage ----
  ParamArena arena;
  const size_t nreq = CountList(d->request);
  const size_t nrep = CountList(d->reply);
  if (nreq > kMaxParams || nrep > kMaxParams) return SA_ERR_HPI_INTERNAL_ERROR;
  void* req[kMaxParams + 1] = {};
  void* rep[kMaxParams + 1] = {};
  const size_t first_in = d->has_session ? 1 : 0;
  for (size_t i = 0; i < nreq; ++i) {
    req[i] = arena.Take(MarshalMemorySize(d->request[i]));
    if (req[i] == nullptr) return SA_ERR_HPI_INTERNAL_ERROR;
  }
  bool is_inout_req[kMaxParams] = {};
  rep[0] = &result;
  for (size_t j = 1; j < nrep; ++j) {
    void* slot = nullptr;
    for (uint16_t pair : d->inout) {
      if (pair == 0xFFFF) continue;
      if ((pair >> 8) + 1u == j) {
        const size_t r = (pair & 0xFF) + first_in;
        slot = req[r];
        is_inout_req[r] = true;
      }
    }
    if (slot == nullptr) {
      slot = arena.Take(MarshalMemorySize(d->reply[j]));
      if (slot == nullptr) return SA_ERR_HPI_INTERNAL_ERROR;
    }
    rep[j] = slot;
  }
  std::memset(arena.bytes, 0, arena.used);
  // Reply severity lists: the method fills a list of 16 slots.
  for (size_t j = 1; j < nrep; ++j) {
    if (d->reply[j] != &kMarshal_AmbHpiSensorStateSeveritiesT) continue;
    auto* s = static_cast<AmbHpiSensorStateSeveritiesT*>(rep[j]);
    s->Severities = static_cast<SaHpiUint32T*>(arena.Take(kAmbHpiMaxStateSeverities * sizeof(SaHpiUint32T)));
    if (s->Severities == nullptr) return SA_ERR_HPI_INTERNAL_ERROR;
    std::memset(s->Severities, 0, kAmbHpiMaxStateSeverities * sizeof(SaHpiUint32T));
    s->NumberOfSeverities = kAmbHpiMaxStateSeverities;
  }

  // ---- requests answered without decoding ----
  if (id == 130) {
    eal_log(4, "AMB API: exit requested\n");
    amb::RunBoardTool({"svc", "-d", "/service/ambc"});
    result = AmbHookSignalController();
  } else if (id == 420) {
    const uint32_t flags = g_debug_flags.load();
    std::memcpy(rep[1], &flags, sizeof flags);
    result = SA_OK;
  } else {
    // ---- decoding ----
    if (DemarshalRequest(token, d, req, buffer, length) < 0) return SA_ERR_HPI_INVALID_PARAMS;
    const SaHpiSessionIdT session = d->has_session ? ReadU32(req[0]) : 0;

    switch (id) {
      case 1: {
        const SaHpiDomainIdT domain = ReadU32(req[0]);
        SaHpiTextBufferT name{};
        name.DataType = SAHPI_TL_TYPE_TEXT;
        name.Language = SAHPI_LANG_ENGLISH;
        const size_t n = peer.user_name.size() < 255 ? peer.user_name.size() : 255;
        name.DataLength = static_cast<SaHpiUint8T>(n);
        std::memcpy(name.Data, peer.user_name.data(), n);
        result = m_services->saHpiSessionOpen(domain, peer.address, peer.credentials, &name,
                                              static_cast<SaHpiSessionIdT*>(rep[1]));
        break;
      }
      case 129: {
        const uint32_t level = ReadU32(req[0]);
        eal_log(4, "AMB API: debug API called with level %d\n", static_cast<int>(level));
        switch (level) {
          case 1000:
          case 1001:
          case 1002:
          case 1003:
          case 1004:
            LdapDiagnostics(level);
            result = SA_OK;
            break;
          default:
            if (level < 0x7FFF) {
              m_services->SaveDebugLevel(level);
              dbg_print_mask_console = static_cast<int>(level);
              dbg_print_mask = static_cast<int>(level);
            }
            result = dbg_print_mask;
            break;
        }
        break;
      }
      case 378:
      case 379:
      case 380:
      case 381:
        // The dispatcher's test cells; the session id these carry must
        // belong to the peer.
        if (!m_services->ValidateSession(session, peer.address, peer.credentials)) break;
        if (id == 378) {
          g_test_float.store(*static_cast<SaHpiFloat64T*>(req[1]));
        } else if (id == 379) {
          const SaHpiFloat64T v = g_test_float.load();
          std::memcpy(rep[1], &v, sizeof v);
        } else {
          std::lock_guard<std::mutex> lock(g_test_text_mutex);
          if (id == 380) {
            g_test_text = *static_cast<SaHpiTextBufferT*>(req[1]);
          } else {
            *static_cast<SaHpiTextBufferT*>(rep[1]) = g_test_text;
          }
        }
        result = SA_OK;
        break;
      case 421: {
        const uint32_t flags = ReadU32(req[0]);
        eal_log(4, "AMB API: debug flags set API called with flags %x\n", flags);
        g_debug_flags.store(flags);
        result = SA_OK;
        break;
      }
      case 344:
        result = m_services->ambHpiSessionInfoGet(ReadU32(req[0]),
                                                  static_cast<AmbHpiSessionInfoT*>(rep[1]));
        break;
      case 315:
        // The first parameter stands in the session-id place and must be a
        // session of the peer (session 0 would pass every check of the
        // method).
        if (m_services->ValidateSession(session, peer.address, peer.credentials)) {
          result = m_services->ambHpiRoleBasedFirewallUserVerify(
              session, *static_cast<SaHpiUint8T*>(req[1]),
              static_cast<const SaHpiTextBufferT*>(req[2]),
              static_cast<const SaHpiTextBufferT*>(req[3]));
        }
        break;
      default: {
        // ---- everything else: check the session, then call ----
        // (A caller that is refused is told by the session check alone: a
        // refused call repeated at speed writes no line of its own.)
        if (!m_services->ValidateSession(session, peer.address, peer.credentials)) break;
        session_valid = true;
        switch (id) {
          case 131: eal_log(4, "eFambSensorReadingGet\n"); break;
          case 345: eal_log(4, "AMB API: restart requested\n"); break;
          case 346: eal_log(4, "AMB API: reset requested\n"); break;
          case 373: eal_log(4, "AMB API: reboot requested\n"); break;
          case 362: eal_log(4, "eFambHpiDateTimeSet\n"); break;
          case 409: eal_log(4, "eFambModbusSerialAttributesGet: entry\n"); break;
          default: break;
        }
        if (id == 131) {
          eal_log(4, "AMB API: sensordata %d before reading\n", static_cast<int>(ReadU32(req[1])));
        }
        if (id == 140) {
          // A requested record size above the record's own is served as the
          // record's size.
          if (ReadU32(req[3]) > sizeof(AmbHpiExtendedSensorRdrT)) {
            const uint32_t size = sizeof(AmbHpiExtendedSensorRdrT);
            std::memcpy(req[3], &size, sizeof size);
          }
        }
        if (id == 362) eal_log(4, "calling ambHpiDateTimeSet\n");
        if (id == 427) std::memset(rep[3], 0, sizeof(SaHpiSensorThresholdsT));

        if (IsUnimplementedStandard(id)) {
          result = SA_ERR_HPI_UNSUPPORTED_API;
          break;
        }
        const int mask_index = SeverityMaskIndex(id);
        if (mask_index >= 0) {
          const uint16_t mask = ReadU16(req[mask_index]);
          const auto* s = static_cast<const AmbHpiSensorStateSeveritiesT*>(req[mask_index + 1]);
          if (id == 414) {
            int sev[4];
            for (int k = 0; k < 4; ++k) sev[k] = k < s->NumberOfSeverities ? static_cast<int>(s->Severities[k]) : -1;
            eal_log(4,
                    "AmbApiService: sst.NumberOfSeverities=%d, sst.Severities=%p, Severity[0]=%d, "
                    "Severity[1]=%d, Severity[2]=%d, Severity[3]=%d\n",
                    s->NumberOfSeverities, static_cast<const void*>(s->Severities), sev[0], sev[1],
                    sev[2], sev[3]);
          }
          if (s->NumberOfSeverities != std::popcount(mask)) {
            result = SA_ERR_HPI_INVALID_PARAMS;
            if (id == 414) eal_log(4, "AmbApiService: rv=%d\n", result);
            break;
          }
        }

        if (id == 131) {
          result = m_services->ambSensorReadingGet(ReadU32(req[1]),
                                                   static_cast<SaHpiSensorReadingT*>(rep[1]),
                                                   static_cast<SaHpiEventStateT*>(rep[2]));
          eal_log(4, "AMB API: sensordata %d, rv=%d\n", static_cast<int>(ReadU32(req[1])), result);
          break;
        }
        if (id == 172) {
          const auto* x = static_cast<const SaHpiTextBufferT*>(req[2]);
          const auto* y = static_cast<const SaHpiTextBufferT*>(req[3]);
          const auto* z = static_cast<const SaHpiTextBufferT*>(req[4]);
          // The request has no field for the number flag: store texts.
          result = m_services->ambHpiSensorCoordinatesSet(
              session, ReadU32(req[1]), IsTextAbsent(x) ? nullptr : x,
              IsTextAbsent(y) ? nullptr : y, IsTextAbsent(z) ? nullptr : z, 0);
          break;
        }
        if (id == 2) {
          eal_log(4, "cAmbApiService::HandleMessage: Session Close request: sid=%d, pid=%d\n",
                  static_cast<int>(session), static_cast<int>(peer.credentials.pid));
          result = m_services->saHpiSessionClose(session, peer.credentials);
          break;
        }

        const AmbApiMethod& method = FindApiMethod(id);
        if (method.invoke == nullptr) {
          eal_log(1, "HPI: unsupported RPC call.\n");
          result = SA_ERR_HPI_UNSUPPORTED_API;
          break;
        }
        void* args[2 * kMaxParams + 1] = {};
        size_t na = 0;
        for (size_t i = 0; i < nreq; ++i) {
          if (!is_inout_req[i]) args[na++] = req[i];
        }
        for (size_t j = 1; j < nrep; ++j) args[na++] = rep[j];
        if (na != method.arg_count) {
          eal_log(1, "HPI: unsupported RPC call.\n");
          result = SA_ERR_HPI_INTERNAL_ERROR;
          break;
        }
        if (id == 170) {
          if (IsTextAbsent(static_cast<SaHpiTextBufferT*>(args[2]))) args[2] = nullptr;
          if (IsTextAbsent(static_cast<SaHpiTextBufferT*>(args[3]))) args[3] = nullptr;
        }
        if (id == 184 && static_cast<SaHpiTextBufferT*>(args[4])->DataLength == 0) args[4] = nullptr;

        result = method.invoke(*m_services, args);

        if (id == 138 || id == 427) {
          const uint16_t mask = ReadU16(req[id == 138 ? 3 : 4]);
          auto* s = static_cast<AmbHpiSensorStateSeveritiesT*>(rep[id == 138 ? 1 : 4]);
          if (result == SA_OK) {
            s->NumberOfSeverities = static_cast<SaHpiUint8T>(std::popcount(mask));
            if (id == 138) {
              LogSeverities(4, "eFambHpiSensorStateSeverityGet", mask, s);
            } else {
              LogSeverities(8, "eFambHpiSensorReadingThresholdsSeverityGet", mask, s);
            }
          }
        }
        if (id == 414) eal_log(4, "AmbApiService: rv=%d\n", result);
        if (id == 386 || id == 459 || id == 484) {
          const auto* t = static_cast<const SaHpiTextBufferT*>(rep[2]);
          eal_log(4, "AmbApiService: curl_error: len=%d, text=%.*s\n", t->DataLength,
                  static_cast<int>(t->DataLength), reinterpret_cast<const char*>(t->Data));
        }
        if (id == 492) {
          eal_log(4, "AmbApiService::ambHpiControlAnalogFloatGet: %lf\n",
                  *static_cast<SaHpiFloat64T*>(rep[2]));
        }
        if (id == 494) {
          eal_log(4, "AmbApiService::ambHpiControlAnalogRangeFloatGet: %lf, %lf, %lf\n",
                  *static_cast<SaHpiFloat64T*>(rep[1]), *static_cast<SaHpiFloat64T*>(rep[2]),
                  *static_cast<SaHpiFloat64T*>(rep[3]));
        }
        break;
      }
    }
  }

  // ---- reply ----
  int32_t ret = result;
  const int n = MarshalReply(d, buffer, rep);
  if (n < 0) {
    ret = SA_ERR_HPI_INTERNAL_ERROR;
  } else {
    length = static_cast<uint32_t>(n);
  }
  if (id == 409 && session_valid) eal_log(4, "eFambModbusSerialAttributesGet: exit\n");
  // Blocks that decoding allocated for request records.
  MarshalReleaseArray(d->request, req);
  return ret;
}
