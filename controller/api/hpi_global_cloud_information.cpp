// Cloud documents that describe the device (members of the API services
// object): the resource list, the general information (identity, inventory
// and network settings), the IPDU information (phases, branches and outlets
// with the instruments that meter and switch them) and the job information.
// Each is built in full from the API (session 0); a member whose call fails
// is left out.
#include <string>
#include <vector>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "common/hpi_text.h"
#include "controller/api/hpi_global.h"
#include "controller/cloud/cloud_documents.h"
#include "controller/cloud/mqtt_dispatcher.h"

namespace {

// Marks an id or number that an instrument record does not have. Zero is not treated as missing.
constexpr SaHpiUint32T kNone = 0xFFFFFFFF;

std::string TextBytes(const SaHpiTextBufferT& text) { return cAmbHpiGlobal::TextOf(text); }

// A sensor or control number is only useful together with its resource id, so both must be set
// before either is published.
bool Present(SaHpiUint32T a, SaHpiUint32T b) { return a != kNone && b != kNone; }

// "Resource", "Voltage RMS", "Current RMS" and "Active Power" of a metered
// record, its sensors counted from the first plus `offset`.
void AddMetering(AmbJson& object, const AmbHpiIpduInstrumentsT& record, SaHpiUint32T offset) {
  // Without a resource or a first sensor, all four keys stay out of the object instead of carrying
  // the marker value.
  if (!Present(record.ResourceId, record.FirstSensorNum)) return;
  // With first sensor 10 and offset 1, voltage is sensor 11, current 12 and active power 13. The
  // document carries sensor numbers, not readings.
  const SaHpiUint32T s = record.FirstSensorNum + offset;
  object["Resource"] = record.ResourceId;
  object["Voltage RMS"] = s;
  object["Current RMS"] = s + 1;
  object["Active Power"] = s + 2;
}

// Outlet type names; a type without one leaves "Type" out.
const char* const kOutletTypes[] = {"Unspecified", "C13", "C19", "NEMA 5-20R"};

}  // namespace

// ---------------------------------------------------------------------------
// Resource list
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::MQTTListResources(const std::string& Topic, const std::string&) {
  const auto levels = LoggedTopicLevels("cAmbHpiGlobal::MQTTListResources", Topic);
  const size_t n = levels.size();
  // Only the last two levels are compared, and at least one level must precede them. The length
  // test comes first because it keeps the n - 2 index in range. The message payload is ignored.
  if (n < 3 || levels[n - 2] != "resource" || levels[n - 1] != "list") return SA_ERR_HPI_INVALID_PARAMS;
  return MQTTPublishResourceList(false, false);
}

// Walks the resource table and collects one object per resource. With WithLists, the sensor and
// control lists of each resource are published during the walk, ahead of the resource list itself.
// A walk that breaks off still publishes what it has collected, and then returns the error.
SaErrorT cAmbHpiGlobal::MQTTPublishResourceList(bool WithLists, bool WithValues) {
  eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::MQTTPublishResourceList: enter\n");
  cAmbMQTTDispatcher* dispatcher = GetMQTTDispatcher();
  if (dispatcher == nullptr) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::MQTTPublishResourceList: no MQTT dispatcher!\n");
    return SA_ERR_HPI_UNSUPPORTED_API;
  }
  static const struct {
    SaHpiIdrFieldTypeT type;
    const char* key;
  } kFields[] = {{SAHPI_IDR_FIELDTYPE_MANUFACTURER, "Manufacturer"},  {SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, "ProductName"},
                 {SAHPI_IDR_FIELDTYPE_PART_NUMBER, "PartNumber"},     {SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION, "ProductVersion"},
                 {SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER, "SerialNumber"}, {SAHPI_IDR_FIELDTYPE_ASSET_TAG, "AssetTag"}};
  // Empty text becomes a JSON null, so a key that was read but is blank differs from one that
  // could not be read, which is left out.
  const auto textOrNull = [](const SaHpiTextBufferT& text) {
    const std::string value = TextBytes(text);
    return value.empty() ? AmbJson() : AmbJson(value);
  };
  AmbJson list = AmbJson::array();
  // Kept apart because a walk error ends the loop while a list error does not; the final result
  // prefers the walk error.
  SaErrorT walkError = SA_OK, listError = SA_OK;
  SaHpiUint32T entry = SAHPI_FIRST_ENTRY;
  // The guard stops the walk after 65536 entries, should the next ids ever form a loop that does
  // not reach the last entry.
  for (uint32_t guard = 0; entry != SAHPI_LAST_ENTRY && guard < 0x10000; ++guard) {
    SaHpiUint32T next = SAHPI_LAST_ENTRY;
    SaHpiRptEntryT rpt{};
    walkError = saHpiRptEntryGet(0, entry, &next, &rpt);
    if (walkError != SA_OK) break;
    const SaHpiUint32T id = rpt.ResourceId;
    AmbJson object = AmbJson::object();
    object["ResourceId"] = id;
    object["Name"] = textOrNull(rpt.ResourceTag);
    SaHpiUint32T nextArea = 0;
    SaHpiIdrAreaHeaderT area{};
    // Only the first product information area of inventory 0 is used. A resource without one still
    // appears, with just its id and name.
    if (saHpiIdrAreaHeaderGet(0, id, 0, SAHPI_IDR_AREATYPE_PRODUCT_INFO, SAHPI_FIRST_ENTRY, &nextArea, &area) == SA_OK) {
      for (const auto& f : kFields) {
        SaHpiUint32T nextField = 0;
        SaHpiIdrFieldT field{};
        // Takes the first field of each type; further fields of the same type are not looked at.
        if (saHpiIdrFieldGet(0, id, 0, area.AreaId, f.type, SAHPI_FIRST_ENTRY, &nextField, &field) == SA_OK) {
          object[f.key] = textOrNull(field.Field);
        }
      }
    }
    list.push_back(std::move(object));
    if (WithLists) {
      // The braced list evaluates both calls from left to right before the loop body runs, so the
      // control list is published even when the sensor list failed. Only the first error of the
      // whole walk is kept.
      for (const SaErrorT err : {MQTTPublishSensorList(id, WithValues), MQTTPublishControlList(id, WithValues)}) {
        if (listError == SA_OK) listError = err;
      }
    }
    entry = next;
  }
  AmbJson document = AmbJson::object();
  // With no resources, "List" is null and not an empty array.
  document["List"] = list.empty() ? AmbJson() : std::move(list);
  // A failure to publish returns its own error and hides any walk or list error found before.
  if (!dispatcher->PublishAsync(dispatcher->DeviceTopic("response/resource/list"), CloudDocumentText(document), 0)) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::MQTTPublishResourceList: failed to publish resource list\n");
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  const SaErrorT result = walkError != SA_OK ? walkError : listError;
  eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::MQTTPublishResourceList: exit, err=%d\n", static_cast<int>(result));
  return result;
}

// ---------------------------------------------------------------------------
// General information
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::MQTTPublishGeneralInformation() {
  eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::MQTTPublishGeneralInformation: enter\n");
  cAmbMQTTDispatcher* dispatcher = GetMQTTDispatcher();
  if (dispatcher == nullptr) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::MQTTPublishGeneralInformation: no MQTT dispatcher!\n");
    return SA_ERR_HPI_UNSUPPORTED_API;
  }
  AmbJson d = AmbJson::object();
  // Each value is moved out of the temporary member list into the document; should a key occur
  // twice, the later value wins.
  for (CloudMember& member : GeneralInformationMembers(*this, dispatcher->ThingName(), false, false))
    d[member.Key] = std::move(member.Value);
  const SaErrorT err = PublishCloudDocument(dispatcher, "MQTTPublishGeneralInformation", "general information",
                                            "response/general_information", d);
  if (err == SA_OK) eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::MQTTPublishGeneralInformation: exit\n");
  return err;
}

// ---------------------------------------------------------------------------
// IPDU information
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::MQTTPublishIPDUInformation() {
  eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::MQTTPublishIPDUInformation: enter\n");
  cAmbMQTTDispatcher* dispatcher = GetMQTTDispatcher();
  if (dispatcher == nullptr) return SA_ERR_HPI_UNSUPPORTED_API;
  const auto done = [](SaErrorT err) {
    eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::MQTTPublishIPDUInformation: exit, err=%d\n", static_cast<int>(err));
    return err;
  };
  // Logs the text and hands the error back, so that it can be used directly in a return statement.
  const auto failed = [](const std::string& what, SaErrorT err) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::MQTTPublishIPDUInformation: %s\n", what.c_str());
    return err;
  };
  SaHpiUint32T inlets = 0, plugs = 0, phases = 0, branches = 0, outlets = 0, rcms = 0;
  SaErrorT err = ambHpiIpduCountsGet(0, &inlets, &plugs, &phases, &branches, &outlets, &rcms);
  if (err != SA_OK) {
    failed(eal_string_format("failed to obtain IPDU counts, err=%d", static_cast<int>(err)), err);
    return done(err);
  }
  // A device without plugs is not an error: nothing is published and the call succeeds.
  if (plugs == 0) {
    eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::MQTTPublishIPDUInformation: no IPDU counts found, likely not an IPDU\n");
    return done(SA_OK);
  }
  // The layout first: a failure here publishes nothing.
  AmbHpiIpduInstrumentsT plug1{}, plug2{}, phaseRecords[3]{};
  if ((err = ambHpiFindPlugInstruments(0, &plug1, &plug2)) != SA_OK) {
    return failed(eal_string_format("failed to get plug instruments, error=%d", static_cast<int>(err)), err);
  }
  // Asks for the phases of plug 1 only; these records supply the metering of every phase object
  // below.
  if ((err = ambHpiFindPhaseInstruments(0, 1, &phaseRecords[0], &phaseRecords[1], &phaseRecords[2])) != SA_OK) {
    return failed(eal_string_format("failed to get phase instruments, error=%d", static_cast<int>(err)), err);
  }
  // One slot more than the count, because branches and outlets are numbered from 1 and index these
  // tables directly. Six branches need seven slots, and slot 0 stays unused.
  std::vector<SaHpiUint32T> branchPhase(branches + 1, 0), outletBranch(outlets + 1, 0);
  for (SaHpiUint32T b = 1; b <= branches; ++b) {
    SaHpiUint32T plug = 0;
    // Only the phase is kept; the plug number is read because the call returns both.
    if ((err = ambHpiFindPlugPhaseForBranch(0, b, &plug, &branchPhase[b])) != SA_OK) {
      return failed(eal_string_format("failed to get plug/phase for branch %d, error=%d", static_cast<int>(b),
                                      static_cast<int>(err)),
                    err);
    }
  }
  for (SaHpiUint32T o = 1; o <= outlets; ++o) {
    if ((err = ambHpiFindBranchForOutlet(0, o, &outletBranch[o])) != SA_OK) {
      return failed(eal_string_format("failed to get branch for outlet %d, error=%d", static_cast<int>(o),
                                      static_cast<int>(err)),
                    err);
    }
  }

  AmbJson d = AmbJson::object();
  // Frequency is the eighth sensor of the plug record: with first sensor 1 it is sensor 8.
  if (Present(plug1.ResourceId, plug1.FirstSensorNum)) d["Frequency"] = plug1.FirstSensorNum + 7;
  SaErrorT result = SA_OK;
  // Records the error without stopping the build. A later error overwrites an earlier one, so the
  // call returns the last one remembered.
  const auto remember = [&](const std::string& what, SaErrorT e) {
    failed(what, e);
    result = e;
  };
  // The limit of 3 matches the size of phaseRecords, so a larger phase count cannot index past it.
  for (SaHpiUint32T n = 1; n <= phases && n <= 3; ++n) {
    AmbJson phase = AmbJson::object();
    phase["Id"] = n;
    AddMetering(phase, phaseRecords[n - 1], 0);
    for (SaHpiUint32T b = 1; b <= branches; ++b) {
      // The whole branch table is scanned once per phase to pick out its members. A branch
      // assigned to none of the phases walked does not appear in the document.
      if (branchPhase[b] != n) continue;
      AmbHpiIpduInstrumentsT breaker{}, meter{};
      if ((err = ambHpiFindBranchInstruments(0, b, &breaker, &meter)) != SA_OK) {
        remember(eal_string_format("failed to find instruments for branch %d, error=%d", static_cast<int>(b),
                                   static_cast<int>(err)),
                 err);
        // Skipping the branch also drops its outlets, since they are only added inside their
        // branch object.
        continue;
      }
      AmbJson branch = AmbJson::object();
      branch["Id"] = b;
      branch["Phase"] = n;
      // The breaker is a control and the metering comes from a separate record, so either can be
      // missing without affecting the other.
      if (Present(breaker.ResourceId, breaker.FirstControlNum)) {
        branch["Inlet Resource"] = breaker.ResourceId;
        branch["Circuit Breaker"] = breaker.FirstControlNum;
      }
      // Branch meters have one sensor ahead of the voltage, hence offset 1: first sensor 20 gives
      // voltage 21, current 22 and power 23.
      AddMetering(branch, meter, 1);
      for (SaHpiUint32T o = 1; o <= outlets; ++o) {
        if (outletBranch[o] != b) continue;
        AmbHpiIpduInstrumentsT record{};
        if ((err = ambHpiFindOutletInstruments(0, o, &record)) != SA_OK) {
          remember(eal_string_format("failed to find instruments for outlet %d, error=%d", static_cast<int>(o),
                                     static_cast<int>(err)),
                   err);
          // Only this outlet is lost; the branch continues with the next one.
          continue;
        }
        AmbJson outlet = AmbJson::object();
        outlet["Id"] = o;
        outlet["Branch"] = b;
        SaHpiTextBufferT name{};
        // A missing user name is logged but not remembered, so it does not change the result of
        // the call. A failed type query below does, although the outlet is published in both
        // cases.
        if ((err = ambHpiOutletUserNameGet(0, o, &name)) == SA_OK) {
          outlet["Name"] = TextBytes(name);
        } else {
          failed(eal_string_format("failed to get user name for outlet %d, error=%d", static_cast<int>(o),
                                   static_cast<int>(err)),
                 err);
        }
        SaHpiUint32T type = 0;
        if ((err = ambHpiOutletTypeGet(0, o, &type)) != SA_OK) {
          remember(eal_string_format("failed to get type for outlet %d, error=%d", static_cast<int>(o),
                                     static_cast<int>(err)),
                   err);
        } else if (type < std::size(kOutletTypes)) {
          // Type 2 gives "C19"; type 4 or above lies outside the table and sets no key.
          outlet["Type"] = kOutletTypes[type];
        }
        if (Present(record.ResourceId, record.FirstControlNum)) outlet["StateControl"] = record.FirstControlNum;
        // Outlet records have two sensors ahead of the voltage: first sensor 30 gives voltage 32,
        // current 33 and power 34.
        AddMetering(outlet, record, 2);
        // The outlet is moved in only when complete, and the same holds for branches and phases.
        // The number is part of the key, such as "Outlet 5", so the levels are objects with named
        // members and not arrays.
        branch[eal_string_format("Outlet %d", static_cast<int>(o))] = std::move(outlet);
      }
      phase[eal_string_format("Branch %d", static_cast<int>(b))] = std::move(branch);
    }
    d[eal_string_format("Phase %d", static_cast<int>(n))] = std::move(phase);
  }
  // A publishing failure takes precedence over an error remembered during the build.
  if (PublishCloudDocument(dispatcher, "MQTTPublishIPDUInformation", "IPDU information", "response/ipdu_information",
                           d) != SA_OK) {
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  // The document has been published at this point, yet the caller still receives the remembered
  // error if some part was left out.
  return done(result);
}

// ---------------------------------------------------------------------------
// Job information
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::MQTTPublishJobInformation() {
  eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::MQTTPublishJobInformation: enter\n");
  cAmbMQTTDispatcher* dispatcher = GetMQTTDispatcher();
  if (dispatcher == nullptr) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::MQTTPublishJobInformation: no MQTT dispatcher!\n");
    return SA_ERR_HPI_UNSUPPORTED_API;
  }
  // The job object is fetched on each call and may be absent, in which case nothing is published.
  cAmbAwsJob* job = GetAwsJob();
  if (job == nullptr) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::MQTTPublishJobInformation: no AWS job object!\n");
    return SA_ERR_HPI_UNSUPPORTED_API;
  }
  // One consistent copy of the worker's fields.
  const cAmbAwsJob::Information info = job->GetInformation();
  // Empty job texts are published as null, so the keys are present even when there is no job to
  // describe.
  const auto textOrNull = [](const std::string& text) { return text.empty() ? AmbJson() : AmbJson(text); };
  // Built from key and value pairs, which make a JSON object. The version, step and two flags are
  // written as they are, without a null form.
  const AmbJson document{{"JobName", textOrNull(info.jobId)},
                         {"JobStatus", textOrNull(info.status)},
                         {"StatusDetails", textOrNull(info.statusDetails)},
                         {"ExpectedVersion", info.versionNumber},
                         {"CurrentStep", info.currentStep},
                         {"Accepted", info.updateAccepted},
                         {"Rejected", info.updateRejected}};
  // Whatever error the publishing helper returns, the caller sees SA_ERR_HPI_INTERNAL_ERROR; the
  // general information call passes the helper's error on instead.
  if (PublishCloudDocument(dispatcher, "MQTTPublishJobInformation", "job information", "response/job_information",
                           document) != SA_OK) {
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::MQTTPublishJobInformation: exit\n");
  return SA_OK;
}
