// The object services' common part: the instrument list with its instance
// map, and the binding of the object table's rows to the service objects.
#include "bacnet/bn_service.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <stdexcept>

#include "bacnet/bn_service_eventlog.h"
#include "bacnet/bn_service_io.h"
#include "common/eal_log.h"

namespace {

// Keeps a service's instruments in a list whose positions serve as object instances, and connects
// the object table to the services. An instance map loaded from JSON before the instruments arrive
// steers AddInstrument to the remembered positions; AddInstrument records new ones, and
// SaveInstrumentMapToJson writes the map out again. Deleting empties a slot without moving the
// others, so counting, iterating and lookup cope with empty slots. BnServiceRow gives the table a
// row of plain functions made by Forward, which find their service object through ServiceOf. The
// constant here is both the start and the end value of Service_Iterator.
constexpr unsigned kNoIndex = ~0u;

// The decimal instrument key of a member name: the leading digits, as the
// C library reads an unsigned long long.
uint64_t ParseKey(const std::string& name) {
  const char* begin = name.c_str();
  char* end = nullptr;
  // strtoull sets errno on overflow but does not reset it on success, so an ERANGE left by an
  // earlier call would reject a good key.
  errno = 0;
  const unsigned long long key = strtoull(begin, &end, 10);
  // end stays at begin when no number was read, as for "abc". "17x" is accepted as 17, so names
  // with the same leading number share one map entry.
  if (end == begin) throw std::invalid_argument("instrument key without digits: " + name);
  if (errno == ERANGE) throw std::out_of_range("instrument key out of range: " + name);
  return key;
}

// A stored position: a JSON number within the instances a BACnet object
// can have (a larger one would make the list grow to it).
uint32_t ParsePosition(const nlohmann::json& value) {
  if (value.is_number_integer()) {
    // The sign is tested only on values not stored as unsigned, because a huge unsigned number
    // read as int64_t could look negative.
    if (!value.is_number_unsigned() && value.get<int64_t>() < 0) {
      throw std::out_of_range("instance " + value.dump() + " is negative");
    }
    const uint64_t position = value.get<uint64_t>();
    if (position > kBnMaxMappedInstance) throw std::out_of_range("instance " + value.dump() + " too large");
    return static_cast<uint32_t>(position);
  }
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // The cast below drops the fraction, so the limits are the open range -1 to 4194303: 7.9 gives
    // 7, -0.5 gives 0. The test is written as a negation so that NaN, which fails both
    // comparisons, is refused too; casting it would be undefined.
    if (!(number > -1.0 && number < kBnMaxMappedInstance + 1.0)) {
      throw std::out_of_range("instance " + value.dump() + " out of range");
    }
    return static_cast<uint32_t>(number);
  }
  throw std::invalid_argument("instance is not a number: " + value.dump());
}

}  // namespace

// Forgets the remembered positions together with the list. To keep old instance numbers, the map
// has to be loaded again before instruments are added.
void cBnBacNetService::ClearInstruments() {
  m_instruments.clear();
  m_instance_map.clear();
}

// Puts the instrument at its remembered position if that slot is free, else at the end, and then
// records the new position. With key 9 mapped to 5 and an empty list, the list grows to six slots
// and slots 0 to 4 stay empty.
bool cBnBacNetService::AddInstrument(const std::shared_ptr<cBnHPI_Instrument>& instrument) {
  const uint64_t key = instrument->Key();
  const auto stored = m_instance_map.find(key);
  if (stored != m_instance_map.end()) {
    const uint32_t position = stored->second;
    if (position >= m_instruments.size()) m_instruments.resize(static_cast<size_t>(position) + 1);
    // A slot already taken is not overwritten: the newcomer goes to the end and its map entry
    // moves with it.
    if (!m_instruments[position]) {
      m_instruments[position] = instrument;
      return true;
    }
  }
  m_instruments.push_back(instrument);
  m_instance_map[key] = static_cast<uint32_t>(m_instruments.size() - 1);
  return true;
}

// The instrument must not be null, since both outcomes log its ids. False means that it is not in
// the list.
bool cBnBacNetService::DeleteInstrument(const std::shared_ptr<cBnHPI_Instrument>& instrument) {
  unsigned index = 0;
  if (!GetInstrumentIndex(instrument, &index)) {
    eal_log(EAL_ZONE_VERBOSE, "cBnBacNetService::DeleteInstrument: instrument %d:%d hasn't been found\n",
            static_cast<int>(instrument->ResourceId()), static_cast<int>(instrument->Number()));
    return false;
  }
  // Emptying the slot instead of erasing it keeps the instances of the later objects. The map
  // entry stays as well, so an instrument added later with the same key returns to this position
  // if it is still free.
  m_instruments[index].reset();
  eal_log(EAL_ZONE_INFO, "cBnBacNetService::DeleteInstrument: instrument %d:%d erased\n",
          static_cast<int>(instrument->ResourceId()), static_cast<int>(instrument->Number()));
  return true;
}

// Counts filled slots, so the result can be smaller than the highest instance in use; walking the
// objects needs Service_Iterator.
unsigned cBnBacNetService::Service_Count() {
  unsigned count = 0;
  for (const auto& entry : m_instruments) count += entry ? 1 : 0;
  eal_log(EAL_ZONE_VERBOSE, "cBnBacNetService::Service_Count: %d items\n", static_cast<int>(count));
  return count;
}

unsigned cBnBacNetService::Service_Iterator(unsigned index) {
  // The start value needs its own case: widened to a 64-bit size_t and increased by one it would
  // lie past the list and end the walk at once. With slots 0 and 3 filled, the walk gives 0, then
  // 3, then kNoIndex.
  for (size_t p = index == kNoIndex ? 0 : static_cast<size_t>(index) + 1; p < m_instruments.size(); ++p) {
    if (m_instruments[p]) return static_cast<unsigned>(p);
  }
  return kNoIndex;
}

bool cBnBacNetService::Service_Valid_Instance(uint32_t instance) { return At(instance) != nullptr; }

bool cBnBacNetService::RefuseWrite(BACNET_WRITE_PROPERTY_DATA* wp) {
  switch (wp->object_property) {
    case PROP_EVENT_STATE:
    case PROP_OBJECT_IDENTIFIER:
    case PROP_OBJECT_NAME:
    case PROP_OBJECT_TYPE:
    case PROP_OUT_OF_SERVICE:
    case PROP_PRESENT_VALUE:
    case PROP_RELIABILITY:
    case PROP_STATUS_FLAGS:
    case PROP_UNITS:
      return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_WRITE_ACCESS_DENIED);
    default:
      return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_UNKNOWN_PROPERTY);
  }
}

// Null stands both for an instance past the list and for an emptied slot. The list keeps
// ownership, so the pointer must not be held beyond a deletion of the instrument.
cBnHPI_Instrument* cBnBacNetService::At(uint32_t instance) const {
  return instance < m_instruments.size() ? m_instruments[instance].get() : nullptr;
}

// Unlike At, this hands out a share of the ownership, so the instrument lives on with the caller
// even after its slot is emptied.
std::shared_ptr<cBnHPI_Instrument> cBnBacNetService::GetInstrument(unsigned index) {
  return index < m_instruments.size() ? m_instruments[index] : nullptr;
}

bool cBnBacNetService::Service_Object_Name(uint32_t instance, BACNET_CHARACTER_STRING* name) {
  const cBnHPI_Instrument* instrument = At(instance);
  if (!instrument) return false;
  characterstring_init_ansi(name, instrument->GetName());
  return true;
}

// Searches the list in order and writes type and instance only on a match; on false the caller's
// values are untouched.
bool cBnBacNetService::FindObject(SaHpiResourceIdT resource, SaHpiRdrTypeT rdr_type, SaHpiUint32T number,
                                  BACNET_OBJECT_TYPE* type, uint32_t* instance) {
  if (rdr_type != SAHPI_CTRL_RDR && rdr_type != SAHPI_SENSOR_RDR) return false;
  for (size_t p = 0; p < m_instruments.size(); ++p) {
    const cBnHPI_Instrument* instrument = m_instruments[p].get();
    if (!instrument || instrument->ResourceId() != resource || instrument->Number() != number) continue;
    // Resource and number do not suffice: a control and a sensor of one resource may carry the
    // same number, and the record type tells them apart.
    if (instrument->Rdr().RdrType != rdr_type) continue;
    *type = GetObjectType();
    *instance = Service_Index_To_Instance(static_cast<unsigned>(p));
    if (rdr_type == SAHPI_SENSOR_RDR) {
      eal_log(EAL_ZONE_VERBOSE, "found: %s, %d (%d) for %d,%d\n", GetTypeName(), static_cast<int>(p),
              static_cast<int>(*instance), static_cast<int>(resource), static_cast<int>(number));
    }
    return true;
  }
  return false;
}

// Compares the pointers, not the keys: a second instrument object with an equal key is not found.
bool cBnBacNetService::GetInstrumentIndex(const std::shared_ptr<cBnHPI_Instrument>& instrument,
                                          unsigned* index) const {
  for (size_t p = 0; p < m_instruments.size(); ++p) {
    if (m_instruments[p] == instrument) {
      *index = static_cast<unsigned>(p);
      return true;
    }
  }
  return false;
}

// Replaces the map and leaves the instrument list alone, so it has to run before the instruments
// are added to have an effect on them. JSON null counts as an empty map. Reading stops at the
// first bad member with false, and the members read before it stay in the map.
bool cBnBacNetService::LoadInstrumentMapFromJson(const nlohmann::json& value) {
  m_instance_map.clear();
  if (value.is_null()) return true;
  try {
    if (!value.is_object()) throw std::invalid_argument("not an object: " + value.dump());
    // The right side of an assignment is evaluated first, so a position that throws leaves no
    // entry with position 0 behind.
    for (const auto& [name, position] : value.items()) m_instance_map[ParseKey(name)] = ParsePosition(position);
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "cBnBacNetService::LoadInstrumentMapFromJson: exception loading %s: %s\n", GetTypeName(),
            e.what());
    fprintf(stderr, "cBnBacNetService::LoadInstrumentMapFromJson: exception loading %s: %s\n", GetTypeName(),
            e.what());
    return false;
  }
  return true;
}

// An empty map gives false and leaves the value untouched. Keys become text because JSON member
// names are strings; ParseKey turns them back into numbers. Entries of deleted instruments are
// written too.
bool cBnBacNetService::SaveInstrumentMapToJson(nlohmann::json& value) const {
  if (m_instance_map.empty()) return false;
  for (const auto& [key, position] : m_instance_map) value[std::to_string(key)] = position;
  return true;
}

// ---------------------------------------------------------------------------
// The program's service objects and the object table's forwarding
// functions.

const BnServiceObjects& BnServices() {
  // Built once, on the first call. The initializers follow the member order of BnServiceObjects;
  // the last six members have the same type, so two of them swapped would still compile and serve
  // the wrong objects.
  static const BnServiceObjects services{
      std::make_shared<cBnBacNetServiceStructuredView>(),    std::make_shared<cBnBacNetServiceAnalogInput>(),
      std::make_shared<cBnBacNetServiceBinaryInput>(),       std::make_shared<cBnBacNetServiceMultiStateInput>(),
      std::make_shared<cBnBacNetServiceBinaryOutput>(),      std::make_shared<cBnBacNetServiceMultiStateOutput>(),
      std::make_shared<cBnBacNetServiceAnalogOutput>(),
  };
  return services;
}

namespace {

template <BACNET_OBJECT_TYPE Type>
cBnBacNetService& ServiceOf() {
  const BnServiceObjects& s = BnServices();
  switch (Type) {
    case OBJECT_ANALOG_INPUT: return *s.analog_input;
    case OBJECT_ANALOG_OUTPUT: return *s.analog_output;
    case OBJECT_BINARY_INPUT: return *s.binary_input;
    case OBJECT_BINARY_OUTPUT: return *s.binary_output;
    case OBJECT_MULTI_STATE_INPUT: return *s.multi_state_input;
    case OBJECT_MULTI_STATE_OUTPUT: return *s.multi_state_output;
    // The event log is not a member of BnServiceObjects and has its own single object.
    case OBJECT_EVENT_LOG: return *BnEventLogService();
    // Of the types BnServiceRow instantiates, only the structured view arrives here; a new type
    // needs its own case above.
    default: return *s.structured_view;
  }
}

// One plain function per slot and type, each forwarding to the type's
// service object.
template <BACNET_OBJECT_TYPE Type>
struct Forward {
  // The table's slots are plain function pointers with no room for an object, so the type is fixed
  // as a template argument and the object looked up on each call.
  static void Init() { ServiceOf<Type>().Service_Init(); }
  static unsigned Count() { return ServiceOf<Type>().Service_Count(); }
  static uint32_t IndexToInstance(unsigned index) { return ServiceOf<Type>().Service_Index_To_Instance(index); }
  static bool ValidInstance(uint32_t instance) { return ServiceOf<Type>().Service_Valid_Instance(instance); }
  static bool ObjectName(uint32_t instance, BACNET_CHARACTER_STRING* name) {
    return ServiceOf<Type>().Service_Object_Name(instance, name);
  }
  static int ReadProperty(BACNET_READ_PROPERTY_DATA* rp) { return ServiceOf<Type>().Service_Read_Property(rp); }
  static bool WriteProperty(BACNET_WRITE_PROPERTY_DATA* wp) { return ServiceOf<Type>().Service_Write_Property(wp); }
  static void PropertyLists(const int** required, const int** optional, const int** proprietary) {
    ServiceOf<Type>().Service_Property_Lists(required, optional, proprietary);
  }
  static unsigned Iterator(unsigned index) { return ServiceOf<Type>().Service_Iterator(index); }
  static bool ValueList(uint32_t instance, BACNET_PROPERTY_VALUE* list) {
    return ServiceOf<Type>().Service_Value_List(instance, list);
  }
  static bool Cov(uint32_t instance) { return ServiceOf<Type>().Service_Change_Of_Value(instance); }
  static void CovClear(uint32_t instance) { ServiceOf<Type>().Service_Change_Of_Value_Clear(instance); }
  static bool ReadRangeInfo(BACNET_READ_RANGE_DATA* request, RR_PROP_INFO* info) {
    return ServiceOf<Type>().Service_Read_Range_Info(request, info);
  }

  // Slots that are not named keep their default value. The flag adds the value list and the
  // change-of-value slots, which BnServiceRow asks for on the six input and output types.
  static BACNET_OBJECT_FUNCTIONS Row(bool value_slots) {
    BACNET_OBJECT_FUNCTIONS row{.type = Type,
                                .init = Init,
                                .count = Count,
                                .index_to_instance = IndexToInstance,
                                .valid_instance = ValidInstance,
                                .object_name = ObjectName,
                                .read_property = ReadProperty,
                                .write_property = WriteProperty,
                                .property_lists = PropertyLists,
                                .iterator = Iterator};
    if (value_slots) {
      row.value_list = ValueList;
      row.cov = Cov;
      row.cov_clear = CovClear;
    }
    // The event log's one object is counted, not iterated over an instance
    // map, and it alone serves ReadRange.
    if constexpr (Type == OBJECT_EVENT_LOG) {
      row.iterator = nullptr;
      row.rr_info = ReadRangeInfo;
    }
    return row;
  }
};

}  // namespace

BACNET_OBJECT_FUNCTIONS BnServiceRow(BACNET_OBJECT_TYPE type) {
  switch (type) {
    case OBJECT_ANALOG_INPUT: return Forward<OBJECT_ANALOG_INPUT>::Row(true);
    case OBJECT_ANALOG_OUTPUT: return Forward<OBJECT_ANALOG_OUTPUT>::Row(true);
    case OBJECT_BINARY_INPUT: return Forward<OBJECT_BINARY_INPUT>::Row(true);
    case OBJECT_BINARY_OUTPUT: return Forward<OBJECT_BINARY_OUTPUT>::Row(true);
    case OBJECT_MULTI_STATE_INPUT: return Forward<OBJECT_MULTI_STATE_INPUT>::Row(true);
    case OBJECT_MULTI_STATE_OUTPUT: return Forward<OBJECT_MULTI_STATE_OUTPUT>::Row(true);
    case OBJECT_STRUCTURED_VIEW: return Forward<OBJECT_STRUCTURED_VIEW>::Row(false);
    case OBJECT_EVENT_LOG: return Forward<OBJECT_EVENT_LOG>::Row(false);
    // A type without a service object gets a row that carries its type and no forwarding
    // functions.
    default: return BACNET_OBJECT_FUNCTIONS{.type = type};
  }
}
