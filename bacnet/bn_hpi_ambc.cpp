// The BACnet server's registry of resources and object services, the
// instrument map file and the instrument attribute files.
#include "bacnet/bn_hpi_ambc.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "bacnet/bn_value_poller.h"
#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/file_replace.h"
#include "common/hpi_text.h"

namespace {

constexpr const char* kConfigDirectory = "/var/nvdata/config/";

// The parsed JSON of a file; false when it cannot be opened.
bool ReadJsonFile(const std::string& path, std::string* text) {
  // Despite the name, the raw text is handed back and parsing is left to the callers. An empty
  // file therefore counts as read, and its empty text makes the parser throw.
  std::ifstream in(path);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  *text = content.str();
  return true;
}

// Replaces a file's content: a reader never sees a half-written file and a
// power cut keeps the old or the new one.
bool WriteFile(const std::string& path, const std::string& text) {
  return amb::ReplaceFileContent(path, text, 0644).ok();
}

// The instrument number of an attribute-file key ("S" or "C", then the
// decimal instrument key): the low 32 bits of the leading digits.
SaHpiUint32T AttributeKeyNumber(const std::string& key) {
  // Steps over the letter, but only if there is one: in an empty key it would go past the
  // terminating zero.
  const char* begin = key.c_str() + (key.empty() ? 0 : 1);
  char* end = nullptr;
  // strtoull sets errno on overflow but does not reset it on success, so a value left by an
  // earlier call would look like an overflow.
  errno = 0;
  const unsigned long long value = strtoull(begin, &end, 10);
  if (end == begin) throw std::invalid_argument("no instrument key in " + key);
  if (errno == ERANGE) throw std::out_of_range("instrument key out of range in " + key);
  // The cast keeps the low 32 bits: "S4294967301" gives 5. Text after the digits is ignored, so
  // "C12x" gives 12.
  return static_cast<SaHpiUint32T>(value);
}

// One instrument's attribute-file item; null when both are at their
// defaults.
nlohmann::json AttributeItem(const cBnHPI_Instrument& instrument, double increment) {
  // A json value starts as null and becomes an object with the first key stored in it.
  // SavePersistentAttrs relies on this to leave out instruments that have nothing to save.
  nlohmann::json item;
  if (instrument.NotificationClass() != 0) item["NC"] = instrument.NotificationClass();
  // JSON has no number for infinity or NaN, so such an increment is written as null.
  if (increment != 1.0) item["COVIncr"] = std::isfinite(increment) ? nlohmann::json(increment) : nlohmann::json();
  return item;
}

}  // namespace

std::string BnInstrumentMapPath() { return amb::SysPath(std::string(kConfigDirectory) + "bacnet_instrument_map.cfg"); }

std::string BnInstrumentAttributesPath(SaHpiResourceIdT resource) {
  return amb::SysPath(std::string(kConfigDirectory) + "bacnet_instrument_" + std::to_string(resource) + ".cfg");
}

void cBnHPI_AMBC::Clear() {
  // The services let go of the instruments first: an instrument refers to
  // its resource.
  for (const auto& service : m_services) service->ClearInstruments();
  // Each resource is cleared before the map lets go of it, because others may still hold a shared
  // pointer and keep the object alive.
  for (auto& [id, resource] : m_resources) resource->Clear();
  m_resources.clear();
  m_services.clear();
  m_descriptions.clear();
}

// The service starts without instruments. Services have to be added before the resources, as
// MapInstruments offers instruments only to those present at that moment. Their order matters too:
// where several would fit, lookups answer with the one added first.
void cBnHPI_AMBC::AddService(const std::shared_ptr<cBnBacNetService>& service) {
  service->ClearInstruments();
  m_services.push_back(service);
}

bool cBnHPI_AMBC::LoadInstrumentMapsFromJson() {
  const std::string path = BnInstrumentMapPath();
  std::string text;
  if (!ReadJsonFile(path, &text)) {
    eal_log(EAL_ZONE_ERROR, "cBnHPI_AMBC::LoadInstrumentMapsFromJson: cannot open file %s\n", path.c_str());
    return false;
  }
  bool loaded = false;
  // Covers the services' own loading as well as the parsing. If one service throws, those before
  // it keep what they have loaded, although the answer is false.
  try {
    const nlohmann::json root = nlohmann::json::parse(text);
    for (const auto& service : m_services) {
      // A service without a section in the file is passed over. One service that loads its map is
      // enough for the result to be true.
      if (root.contains(service->GetTypeName()) && service->LoadInstrumentMapFromJson(root.at(service->GetTypeName()))) {
        loaded = true;
      }
    }
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "cBnHPI_AMBC::LoadInstrumentMapsFromJson: exception loading JSON from file %s: %s\n",
            path.c_str(), e.what());
    return false;
  }
  return loaded;
}

// Writes the maps of all services at once, replacing the whole file. A service that reports
// nothing to save gets no section, and starting from an object rather than null makes the file
// "{}" if none has any.
bool cBnHPI_AMBC::SaveMaps() {
  nlohmann::json root = nlohmann::json::object();
  for (const auto& service : m_services) {
    nlohmann::json map;
    if (service->SaveInstrumentMapToJson(map)) root[service->GetTypeName()] = map;
  }
  const std::string path = BnInstrumentMapPath();
  if (!WriteFile(path, root.dump(4))) {
    eal_log(EAL_ZONE_ERROR, "cBnHPI_AMBC::SaveMaps: cannot open file %s\n", path.c_str());
    return false;
  }
  return true;
}

// Runs `tell` on the first structured-view service and answers false if there is none. `line` is a
// printf format that must take an int and a string, in that order. The cast is unchecked, so a
// service that reports OBJECT_STRUCTURED_VIEW has to be a cBnBacNetServiceStructuredView.
template <typename Tell>
bool cBnHPI_AMBC::TellStructuredView(const char* line, SaHpiResourceIdT id, Tell tell) {
  for (const auto& service : m_services) {
    if (service->GetObjectType() != OBJECT_STRUCTURED_VIEW) continue;
    eal_log(EAL_ZONE_INFO, line, static_cast<int>(id), service->GetTypeName());
    tell(static_cast<cBnBacNetServiceStructuredView&>(*service));
    return true;
  }
  return false;
}

bool cBnHPI_AMBC::AddResource(const std::shared_ptr<cBnHPI_Resource>& resource) {
  const SaHpiResourceIdT id = resource->Id();
  // emplace leaves an existing entry as it is, so a resource added twice keeps its first object
  // and its mapped instruments.
  if (!m_resources.emplace(id, resource).second) {
    eal_log(EAL_ZONE_ERROR, "cBnHPI_AMBC::AddResource: resource %d is already in the list\n", static_cast<int>(id));
    return false;
  }
  // If the read fails, the resource stays in the registry without a view or mapped instruments. A
  // later UpdateResource finds it there and tries again.
  if (!m_connector.UpdateResource(resource)) return false;
  const bool viewed = TellStructuredView("Adding resource [%d] to service %s\n", id,
                                         [&](cBnBacNetServiceStructuredView& view) { view.AddResource(resource); });
  if (viewed) MapInstruments(resource);
  return viewed;
}

bool cBnHPI_AMBC::CreateResource(SaHpiResourceIdT id) {
  // AddResource makes the same check, but doing it here spares the connector from building a
  // resource that would be thrown away.
  if (m_resources.count(id)) {
    eal_log(EAL_ZONE_ERROR, "cBnHPI_AMBC::CreateResource: resource %d is already in the list\n", static_cast<int>(id));
    return false;
  }
  std::shared_ptr<cBnHPI_Resource> resource = m_connector.GetNewResource(id);
  if (!resource) {
    eal_log(EAL_ZONE_ERROR, "cBnHPI_AMBC::CreateResource: cannot create resource %d\n", static_cast<int>(id));
    return false;
  }
  return AddResource(resource);
}

// Replaces the resource object by a new one instead of refreshing it. The order counts: the old
// instruments leave the services first, then the view changes over, then the registry, and only
// then are the new instruments read and mapped.
bool cBnHPI_AMBC::UpdateResource(SaHpiResourceIdT id) {
  const auto found = m_resources.find(id);
  if (found == m_resources.end()) {
    eal_log(EAL_ZONE_ERROR, "cBnHPI_AMBC::UpdateResource: resource %d isn't in the list\n", static_cast<int>(id));
    return false;
  }
  // This copy keeps the old object alive after the map entry is overwritten or erased; the view
  // still needs it to find what to replace or delete.
  const std::shared_ptr<cBnHPI_Resource> old_resource = found->second;
  // Has to run before Clear, since it walks the sensors and controls of the old resource to find
  // what the services must give up.
  UnmapInstruments(old_resource);
  old_resource->Clear();
  std::shared_ptr<cBnHPI_Resource> resource = m_connector.GetNewResource(id);
  if (!resource) {
    eal_log(EAL_ZONE_ERROR, "cBnHPI_AMBC::UpdateResource: cannot create resource %d\n", static_cast<int>(id));
    // A resource that can no longer be read leaves BACnet whole: no view
    // remains that lists nothing and reads a resource the controller lacks.
    TellStructuredView("Deleting resource [%d] from service %s\n", id,
                       [&](cBnBacNetServiceStructuredView& view) { view.DeleteResource(old_resource); });
    m_resources.erase(found);
    return false;
  }
  TellStructuredView("Replacing resource [%d] in service %s\n", id, [&](cBnBacNetServiceStructuredView& view) {
    view.ReplaceResource(old_resource, resource);
  });
  // The registry must point to the new object before MapInstruments, which loads the attributes
  // through FindInstrument and would otherwise set them on the old instruments.
  found->second = resource;
  // If this read fails, the new resource stays in the registry and in the view, with none of its
  // instruments mapped.
  const bool read = m_connector.UpdateResource(resource);
  if (read) MapInstruments(resource);
  return read;
}

bool cBnHPI_AMBC::DeleteResource(SaHpiResourceIdT id) {
  const auto found = m_resources.find(id);
  if (found == m_resources.end()) {
    eal_log(EAL_ZONE_ERROR, "cBnHPI_AMBC::DeleteResource: resource %d isn't in the list\n", static_cast<int>(id));
    return false;
  }
  // The copy keeps the resource usable for the steps below. Its instruments are unmapped while
  // they can still be walked, and the entry goes last, as `found` must stay valid until then.
  const std::shared_ptr<cBnHPI_Resource> resource = found->second;
  UnmapInstruments(resource);
  TellStructuredView("Deleting resource [%d] from service %s\n", id,
                     [&](cBnBacNetServiceStructuredView& view) { view.DeleteResource(resource); });
  resource->Clear();
  m_resources.erase(found);
  return true;
}

// Calls `visit` for each pair of an instrument and a service that accepts it, so an instrument
// accepted by two services is visited twice. `visit` must not change the list of services or the
// resource's sensors and controls, which are being iterated.
template <typename Visit>
void cBnHPI_AMBC::ForEachAccepting(const std::shared_ptr<cBnHPI_Resource>& resource, Visit visit) {
  for (const auto& [number, sensor] : resource->Sensors()) {
    for (const auto& service : m_services) {
      if (service->AcceptsInstrument(*sensor)) visit("sensor", *service, sensor);
    }
  }
  for (const auto& [number, control] : resource->Controls()) {
    for (const auto& service : m_services) {
      if (service->AcceptsInstrument(*control)) visit("control", *service, control);
    }
  }
}

void cBnHPI_AMBC::MapInstruments(const std::shared_ptr<cBnHPI_Resource>& resource) {
  const int id = static_cast<int>(resource->Id());
  eal_log(EAL_ZONE_INFO, "Resource %d:\n", id);
  ForEachAccepting(resource, [id](const char* kind, cBnBacNetService& service,
                                  const std::shared_ptr<cBnHPI_Instrument>& instrument) {
    eal_log(EAL_ZONE_INFO, "Adding %s [%d/%d] to service %s\n", kind, id, static_cast<int>(instrument->Number()),
            service.GetTypeName());
    service.AddInstrument(instrument);
  });
  // A failure to save the map or to load the attributes is only logged; the instruments remain
  // mapped and usable. The attributes come last and are set on the instruments themselves.
  if (!SaveMaps()) {
    eal_log(EAL_ZONE_ERROR, "cBnHPI_AMBC::MapInstruments: failed to save instrument map for resource %d\n", id);
  }
  if (!LoadPersistentInstrumentAttributesFromJson(resource->Id())) {
    eal_log(EAL_ZONE_ERROR, "cBnHPI_AMBC::MapInstruments: failed to load instrument attributes for resource %d\n", id);
  }
}

// Deletes from the services that accept the instrument now, so AcceptsInstrument has to answer the
// same as it did when the instrument was mapped. The map file is not rewritten here; that happens
// with the next SaveMaps.
void cBnHPI_AMBC::UnmapInstruments(const std::shared_ptr<cBnHPI_Resource>& resource) {
  const int id = static_cast<int>(resource->Id());
  eal_log(EAL_ZONE_INFO, "Resource %d:\n", id);
  ForEachAccepting(resource, [id](const char* kind, cBnBacNetService& service,
                                  const std::shared_ptr<cBnHPI_Instrument>& instrument) {
    eal_log(EAL_ZONE_INFO, "Deleting %s [%d/%d] from service %s\n", kind, id, static_cast<int>(instrument->Number()),
            service.GetTypeName());
    service.DeleteInstrument(instrument);
  });
}

// Sensors and controls are numbered separately, so the record type decides which of the two is
// searched. Any other type gives null, just like an unknown resource or number.
std::shared_ptr<cBnHPI_Instrument> cBnHPI_AMBC::FindInstrument(SaHpiResourceIdT id, SaHpiRdrTypeT rdr_type,
                                                               SaHpiUint32T number) const {
  const auto resource = m_resources.find(id);
  if (resource == m_resources.end()) return nullptr;
  if (rdr_type == SAHPI_SENSOR_RDR) {
    const auto sensor = resource->second->Sensors().find(number);
    return sensor == resource->second->Sensors().end() ? nullptr : sensor->second;
  }
  if (rdr_type == SAHPI_CTRL_RDR) {
    const auto control = resource->second->Controls().find(number);
    return control == resource->second->Controls().end() ? nullptr : control->second;
  }
  return nullptr;
}

// An instrument held by more than one service is reported as the object of the service that was
// added first.
bool cBnHPI_AMBC::FindObject(SaHpiResourceIdT id, SaHpiRdrTypeT rdr_type, SaHpiUint32T number,
                             BACNET_OBJECT_TYPE* type, uint32_t* instance) const {
  for (const auto& service : m_services) {
    if (service->FindObject(id, rdr_type, number, type, instance)) return true;
  }
  return false;
}

std::shared_ptr<cBnBacNetService> cBnHPI_AMBC::FindService(BACNET_OBJECT_TYPE type) const {
  for (const auto& service : m_services) {
    if (service->GetObjectType() == type) return service;
  }
  return nullptr;
}

bool cBnHPI_AMBC::LoadPersistentInstrumentAttributesFromJson(SaHpiResourceIdT id) {
  const std::string path = BnInstrumentAttributesPath(id);
  std::string text;
  if (!ReadJsonFile(path, &text)) {
    eal_log(EAL_ZONE_ERROR, "cBnHPI_AMBC::LoadPersistentInstrumentAttributesFromJson: cannot open file %s\n",
            path.c_str());
    return false;
  }
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(text);
    // An array or a plain value is valid JSON but has no instrument keys; throwing sends it
    // through the same handler as a syntax error.
    if (!root.is_object()) throw std::invalid_argument("not an object");
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR,
            "cBnHPI_AMBC::LoadPersistentInstrumentAttributesFromJson: exception loading JSON from file %s: %s\n",
            path.c_str(), e.what());
    return false;
  }
  int count = 0;
  for (const auto& [key, item] : root.items()) {
    // Each item has its own handler, so a bad key or value costs only that instrument and the rest
    // of the file is still applied.
    try {
      const SaHpiUint32T number = AttributeKeyNumber(key);
      if (!item.is_object()) throw std::invalid_argument("item is not an object");
      // The defaults are the values that AttributeItem leaves out. Each conditional yields a
      // temporary copy, whose life the const reference extends to the end of the block.
      const nlohmann::json& nc = item.contains("NC") ? item.at("NC") : nlohmann::json(0);
      const nlohmann::json& incr = item.contains("COVIncr") ? item.at("COVIncr") : nlohmann::json(1.0);
      // The parser stores 5 as unsigned, but the default json(0) is a signed integer, so the
      // second test is needed to let it through.
      if (!nc.is_number_unsigned() && !(nc.is_number_integer() && nc.get<int64_t>() >= 0)) {
        throw std::invalid_argument("NC is not an unsigned number");
      }
      if (!incr.is_number()) throw std::invalid_argument("COVIncr is not a number");
      const std::shared_ptr<cBnHPI_Instrument> instrument =
          FindInstrument(id, key.rfind('C', 0) == 0 ? SAHPI_CTRL_RDR : SAHPI_SENSOR_RDR, number);
      // The file may name instruments the resource does not have; they are skipped without an
      // error and not counted.
      if (!instrument) continue;
      instrument->SetNotificationClass(nc.get<uint32_t>());
      BnInstrumentAttributesDirty() = true;
      instrument->SetCOVIncrement(incr.get<double>());
      ++count;
    } catch (const std::exception& e) {
      eal_log(EAL_ZONE_ERROR,
              "cBnHPI_AMBC::LoadPersistentInstrumentAttributesFromJson: exception processing item %s from file %s: "
              "%s\n",
              key.c_str(), path.c_str(), e.what());
    }
  }
  // True only if at least one instrument got its attributes, so a file holding just "{}" counts as
  // not loaded.
  return count > 0;
}

// Builds the file anew from the instruments in memory, so entries of instruments that are gone
// disappear. The key is written whole behind its letter; on loading, AttributeKeyNumber takes the
// instrument number from its low 32 bits.
bool cBnHPI_AMBC::SavePersistentAttrs(SaHpiResourceIdT id) {
  const auto found = m_resources.find(id);
  if (found == m_resources.end()) return false;
  nlohmann::json root = nlohmann::json::object();
  auto add = [&root](const char* prefix, cBnHPI_Instrument& instrument) {
    nlohmann::json item = AttributeItem(instrument, instrument.GetCOVIncrement());
    if (!item.is_null()) root[prefix + std::to_string(instrument.Key())] = item;
  };
  for (const auto& [number, sensor] : found->second->Sensors()) add("S", *sensor);
  for (const auto& [number, control] : found->second->Controls()) add("C", *control);
  const std::string path = BnInstrumentAttributesPath(id);
  // When all instruments are at their defaults the file is emptied rather than left alone, or the
  // old values would come back at the next load.
  if (!WriteFile(path, root.empty() ? std::string() : root.dump(4))) {
    eal_log(EAL_ZONE_ERROR, "cBnHPI_AMBC::SavePersistentAttrs: cannot open file %s\n", path.c_str());
    return false;
  }
  return true;
}

bool cBnHPI_AMBC::SaveAllPersistentAttrs() {
  bool written = false;
  // The save stands on the left of || on purpose: the other way round, the first success would
  // keep the remaining resources from being saved.
  for (const auto& [id, resource] : m_resources) written = SavePersistentAttrs(id) || written;
  return written;
}

std::string cBnHPI_AMBC::GetDescription(SaHpiResourceIdT id) {
  // While values are polled, one the poller has not read yet reads empty.
  if (BnValuesPolled()) {
    const auto kept = m_descriptions.find(id);
    return kept != m_descriptions.end() ? kept->second : std::string();
  }
  SaHpiTextBufferT text{};
  if (!m_connector.ResourceDescriptionGet(id, &text)) {
    eal_log(EAL_ZONE_ERROR, "cBnHPI_AMBC::GetDescription: failed for resource %d, err=%d\n", static_cast<int>(id),
            m_connector.LastError());
    return std::string();
  }
  return HpiTextBufferString(text);
}

bool cBnHPI_AMBC::DescriptionWritten(SaHpiResourceIdT id, bool stored, const std::string& text, SaErrorT error) {
  if (stored) {
    // Updates the kept text at once, so that a read before the next poll already shows the new
    // one. It is cut to the number of bytes an HPI text buffer can hold. A failed write leaves the
    // kept text unchanged.
    m_descriptions[id] = text.substr(0, SAHPI_MAX_TEXT_BUFFER_LENGTH);
    return true;
  }
  eal_log(EAL_ZONE_ERROR, "cBnHPI_AMBC::SetDescription: failed for resource %d, err=%d\n", static_cast<int>(id), error);
  return false;
}

// Reads the resource member of the event's union without checking the event type, so the caller
// must pass resource events only. The result is 1 in all cases; whether the step succeeded shows
// only in the log.
int cBnHPI_AMBC::HandleResourceEvents(const SaHpiEventT& event) {
  const int source = static_cast<int>(event.Source);
  const SaHpiResourceEventTypeT type = event.EventDataUnion.ResourceEvent.ResourceEventType;
  // The resource changes: the line before, the registry's step, the line
  // with its result.
  struct Step {
    SaHpiResourceEventTypeT type;
    const char* before;
    const char* after;
    bool (cBnHPI_AMBC::*run)(SaHpiResourceIdT);
  };
  // Each row ties an event type to its log lines and the member function to run, so handling
  // another type takes just one more row. Both formats must match the arguments below: one int for
  // the first, two for the second.
  static const Step kSteps[] = {
      {SAHPI_RESE_RESOURCE_ADDED, "HandleResourceEvents: Resource %d added\n",
       "HandleResourceEvents: called CreateResource(%d) with result=%d\n", &cBnHPI_AMBC::CreateResource},
      {SAHPI_RESE_RESOURCE_REMOVED, "HandleResourceEvents: Resource %d removed\n",
       "HandleResourceEvents: called DeleteResource(%d) with result=%d\n", &cBnHPI_AMBC::DeleteResource},
      {SAHPI_RESE_RESOURCE_UPDATED, "HandleResourceEvents: Resource %d updated\n",
       "HandleResourceEvents: called UpdateResource(%d) with result=%d\n", &cBnHPI_AMBC::UpdateResource},
  };
  for (const Step& step : kSteps) {
    if (step.type != type) continue;
    eal_log(EAL_ZONE_INFO, step.before, source);
    const bool result = (this->*step.run)(event.Source);
    eal_log(EAL_ZONE_INFO, step.after, source, result ? 1 : 0);
    return 1;
  }
  eal_log(EAL_ZONE_INFO, "HandleResourceEvents: Resource %d: event_type: %d\n", source, static_cast<int>(type));
  return 1;
}
