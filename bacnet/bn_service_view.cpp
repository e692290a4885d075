// The structured view: every controller resource as one Structured View
// object, its instance the resource id, its Subordinate_List the objects
// of the resource's instruments (as BACnetDeviceObjectReferences).
#include "bacnet/bn_controller_worker.h"
#include "bacnet/bn_hpi_ambc.h"
#include "bacnet/bn_service.h"
#include "common/eal_log.h"

namespace {

// Service_Index_To_Instance answers this for a slot that is empty or out of range. It is 2^22 - 1,
// the largest number that fits the 22-bit instance part of a BACnet object identifier.
constexpr uint32_t kNoInstance = 4194303;
// For Service_Iterator this means "start at the first slot" as an argument and "no further slot"
// as a result.
constexpr unsigned kNoIndex = ~0u;
// Node_Type values.
constexpr uint32_t kNodeTypeDevice = 3;
constexpr uint32_t kNodeTypeFunctional = 10;

// The lists are handed out without a length, so -1 has to stay the last entry. Each property named
// here and in kViewOptional has its own case in Service_Read_Property; a new entry needs one too,
// or reading it ends in the unknown property error.
const int kViewRequired[] = {PROP_OBJECT_IDENTIFIER, PROP_OBJECT_NAME, PROP_OBJECT_TYPE, PROP_NODE_TYPE,
                             PROP_SUBORDINATE_LIST, -1};
const int kViewOptional[] = {PROP_DESCRIPTION, -1};
const int kNone[] = {-1};

// One element of Subordinate_List, a BACnetDeviceObjectReference: the
// object identifier under context tag 1, without the optional device
// identifier [0] (the objects are this device's own).
void EncodeSubordinate(BacnetWriter& w, const BACNET_OBJECT_ID& id) { encode_context_object_id(w, 1, id.type, id.instance); }

}  // namespace

// Once the resources are gone FindResource finds nothing, so reads and writes are refused until
// AddResource fills the list again.
void cBnBacNetServiceStructuredView::ClearInstruments() {
  cBnBacNetService::ClearInstruments();
  m_resources.clear();
}

unsigned cBnBacNetServiceStructuredView::Service_Count() {
  unsigned count = 0;
  // Empty slots are left out, so the count can be smaller than m_resources.size().
  for (const auto& resource : m_resources) count += resource ? 1 : 0;
  eal_log(EAL_ZONE_VERBOSE, "cBnBacNetServiceStructuredView::Service_Count: %d items\n", static_cast<int>(count));
  return count;
}

// The index is a slot of m_resources, as Service_Iterator returns it, not a rank among the filled
// slots.
uint32_t cBnBacNetServiceStructuredView::Service_Index_To_Instance(unsigned index) {
  const uint32_t instance = index < m_resources.size() && m_resources[index] ? m_resources[index]->Id() : kNoInstance;
  eal_log(EAL_ZONE_VERBOSE, "cBnBacNetServiceStructuredView::Service_Index_To_Instance: %d->%d\n",
          static_cast<int>(index), static_cast<int>(instance));
  return instance;
}

unsigned cBnBacNetServiceStructuredView::Service_Iterator(unsigned index) {
  // The index is widened before 1 is added, and empty slots are passed over. With slots {A, empty,
  // B} the calls go kNoIndex -> 0, 0 -> 2, 2 -> kNoIndex.
  for (size_t p = index == kNoIndex ? 0 : static_cast<size_t>(index) + 1; p < m_resources.size(); ++p) {
    if (m_resources[p]) return static_cast<unsigned>(p);
  }
  return kNoIndex;
}

bool cBnBacNetServiceStructuredView::Service_Valid_Instance(uint32_t instance) {
  const bool valid = FindResource(instance) >= 0;
  eal_log(EAL_ZONE_VERBOSE, "cBnBacNetServiceStructuredView::Service_Valid_Instance: inst=%d, %d resources, return %d\n",
          static_cast<int>(instance), static_cast<int>(m_resources.size()), valid ? 1 : 0);
  return valid;
}

bool cBnBacNetServiceStructuredView::Service_Object_Name(uint32_t instance, BACNET_CHARACTER_STRING* name) {
  const int index = FindResource(instance);
  if (index < 0) return false;
  // The tag is the object name; for an unknown instance `name` is left untouched.
  characterstring_init_ansi(name, m_resources[index]->GetTag());
  return true;
}

// Linear search by resource id, which is also the object instance. The result is a slot number
// that holds only until the list changes, since DeleteResource moves the later slots down. If two
// entries had the same id, the first would win.
int cBnBacNetServiceStructuredView::FindResource(SaHpiResourceIdT id) const {
  for (size_t p = 0; p < m_resources.size(); ++p) {
    if (m_resources[p] && m_resources[p]->Id() == id) return static_cast<int>(p);
  }
  return -1;
}

bool cBnBacNetServiceStructuredView::AddResource(const std::shared_ptr<cBnHPI_Resource>& resource) {
  // Appended without a look for duplicates, so the result is always true.
  m_resources.push_back(resource);
  return true;
}

bool cBnBacNetServiceStructuredView::DeleteResource(const std::shared_ptr<cBnHPI_Resource>& resource) {
  for (auto it = m_resources.begin(); it != m_resources.end(); ++it) {
    // Entries are matched by pointer, not by id: another object with the same resource id does not
    // count as this one.
    if (*it != resource) continue;
    // Erasing invalidates the iterator, so the method returns from here instead of going on with
    // the loop.
    m_resources.erase(it);
    eal_log(EAL_ZONE_INFO, "cBnBacNetServiceStructuredView::DeleteResource: resource %d erased, %d mapped items\n",
            static_cast<int>(resource->Id()), static_cast<int>(m_instance_map.size()));
    return true;
  }
  eal_log(EAL_ZONE_INFO, "cBnBacNetServiceStructuredView::DeleteResource: resource %d hasn't been found\n",
          static_cast<int>(resource->Id()));
  return false;
}

bool cBnBacNetServiceStructuredView::ReplaceResource(const std::shared_ptr<cBnHPI_Resource>& old_resource,
                                                     const std::shared_ptr<cBnHPI_Resource>& new_resource) {
  bool found = false;
  for (auto& entry : m_resources) {
    if (entry != old_resource) continue;
    // The new resource takes over the slot, so the indexes of the other resources stay as they
    // were. The loop runs on and replaces further entries that hold the same pointer.
    entry = new_resource;
    found = true;
  }
  if (!found) {
    eal_log(EAL_ZONE_INFO, "cBnBacNetServiceStructuredView::ReplaceResource: resource %d hasn't been found\n",
            static_cast<int>(old_resource->Id()));
  }
  return found;
}

// Collects the list anew on each call by scanning the instruments of all services, so it follows
// changes in the registry without any bookkeeping here. The order is by service, then by slot,
// which keeps array indexes steady between reads while the registry does not change. Without a
// registry the list is empty.
std::vector<BACNET_OBJECT_ID> cBnBacNetServiceStructuredView::Subordinates(SaHpiResourceIdT id) const {
  std::vector<BACNET_OBJECT_ID> found;
  if (!m_registry) return found;
  const auto& services = m_registry->Services();
  for (size_t s = 0; s < services.size(); ++s) {
    const auto& instruments = services[s]->Instruments();
    for (size_t p = 0; p < instruments.size(); ++p) {
      eal_log(EAL_ZONE_VERBOSE,
              "cBnBacNetServiceStructuredView::Subordinate_Object_List_Get_Next: res=%d, context=(%d,%d)\n",
              static_cast<int>(id), static_cast<int>(s), static_cast<int>(p));
      if (instruments[p] && instruments[p]->ResourceId() == id) {
        // An instrument's slot within its service is its object instance. If slots 0 and 2 of a
        // service belong to the resource and slot 1 is empty, the result holds instances 0 and 2.
        found.push_back(BACNET_OBJECT_ID{services[s]->GetObjectType(), static_cast<uint32_t>(p)});
      }
    }
  }
  return found;
}

// Returns the encoded length, 0 when there is no buffer to write to, -1 for an unknown instance,
// or what rp_error gives. Cases that break out of the switch share the array index check at the
// end; the subordinate list returns by itself because it is the only array.
int cBnBacNetServiceStructuredView::Service_Read_Property(BACNET_READ_PROPERTY_DATA* rp) {
  eal_log(EAL_ZONE_VERBOSE, "cBnBacNetServiceStructuredView::Service_Read_Property called\n");
  if (!rp || !rp->application_data || rp->application_data_len == 0) return 0;
  const int index = FindResource(rp->object_instance);
  eal_log(EAL_ZONE_VERBOSE, "cBnBacNetServiceStructuredView::Service_Read_Property instance %d, index %d (of %d) property %d\n",
          static_cast<int>(rp->object_instance), index, static_cast<int>(m_resources.size()),
          static_cast<int>(rp->object_property));
  if (index < 0) return -1;
  const cBnHPI_Resource& resource = *m_resources[index];
  int length = 0;
  switch (rp->object_property) {
    case PROP_DESCRIPTION: {
      const std::string text = m_registry ? m_registry->GetDescription(resource.Id()) : std::string();
      length = rp_encode(rp, [&](BacnetWriter& w) { rp_encode_text(w, text); });
      break;
    }
    case PROP_OBJECT_IDENTIFIER:
      length = rp_encode(rp, [&](BacnetWriter& w) {
        encode_application_object_id(w, OBJECT_STRUCTURED_VIEW, rp->object_instance);
      });
      break;
    case PROP_OBJECT_NAME:
      length = rp_encode(rp, [&](BacnetWriter& w) { rp_encode_text(w, resource.GetTag()); });
      break;
    case PROP_OBJECT_TYPE:
      length = rp_encode(rp, [](BacnetWriter& w) { encode_application_enumerated(w, OBJECT_STRUCTURED_VIEW); });
      break;
    case PROP_NODE_TYPE: {
      // Both ends belong to the range: ids 1000 and 2999 are devices, 999 and 3000 are functional.
      const bool device = resource.Id() >= 1000 && resource.Id() <= 2999;
      length = rp_encode(rp, [&](BacnetWriter& w) {
        encode_application_enumerated(w, device ? kNodeTypeDevice : kNodeTypeFunctional);
      });
      break;
    }
    case PROP_SUBORDINATE_LIST: {
      const std::vector<BACNET_OBJECT_ID> subordinates = Subordinates(resource.Id());
      // Index 0 of a BACnet array asks for its size and the elements count from 1. With three
      // subordinates, index 0 answers 3, index 3 the third object, and index 4 is refused as
      // invalid.
      if (rp->array_index == 0) {
        eal_log(EAL_ZONE_VERBOSE, "PROP_SUBORDINATE_LIST: object list count = %d\n",
                static_cast<int>(subordinates.size()));
        return rp_encode(rp, [&](BacnetWriter& w) {
          encode_application_unsigned(w, static_cast<uint32_t>(subordinates.size()));
        });
      }
      if (rp->array_index != BACNET_ARRAY_ALL) {
        if (rp->array_index > subordinates.size()) {
          return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_INVALID_ARRAY_INDEX);
        }
        const BACNET_OBJECT_ID& id = subordinates[rp->array_index - 1];
        return rp_encode(rp, [&](BacnetWriter& w) { EncodeSubordinate(w, id); });
      }
      // The whole array is its elements one after another, with no count in front; an empty list
      // adds nothing.
      length = rp_encode(rp, [&](BacnetWriter& w) {
        for (const BACNET_OBJECT_ID& id : subordinates) EncodeSubordinate(w, id);
      });
      eal_log(EAL_ZONE_VERBOSE, "PROP_SUBORDINATE_LIST: encoding complete (%d)!\n", length);
      return length;
    }
    default:
      return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_UNKNOWN_PROPERTY);
  }
  // None of the properties that get here is an array, so an index of any kind, 0 included, is an
  // error. A negative length is already a failure and is passed on as it is.
  if (length >= 0 && rp->array_index != BACNET_ARRAY_ALL) {
    return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_PROPERTY_IS_NOT_AN_ARRAY);
  }
  return length;
}

bool cBnBacNetServiceStructuredView::Service_Write_Property(BACNET_WRITE_PROPERTY_DATA* wp) {
  BACNET_APPLICATION_DATA_VALUE value;
  // The value is decoded before the instance is looked up, so undecodable data is answered with
  // out of range even for an unknown instance.
  if (bacapp_decode_application_data(wp->application_data, wp->application_data_len, &value) <= 0) {
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
  }
  const int index = FindResource(wp->object_instance);
  eal_log(EAL_ZONE_INFO,
          "cBnBacNetServiceStructuredView::Service_Write_Property instance %d, index %d (of %d) property %d\n",
          static_cast<int>(wp->object_instance), index, static_cast<int>(m_resources.size()),
          static_cast<int>(wp->object_property));
  if (index < 0) return false;
  if (wp->object_property != PROP_DESCRIPTION) return RefuseWrite(wp);
  if (!write_property_string_valid(wp, value, 0, true)) return false;
  // Built with the explicit length, so the text does not depend on a terminating zero.
  const std::string text(value.type.Character_String.value, value.type.Character_String.length);
  const SaHpiResourceIdT id = m_resources[index]->Id();
  if (m_registry == nullptr) return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_OTHER);
  cBnHPI_AMBC* registry = m_registry;
  // Both callbacks hold their own copies of the id and the text, and the second one the registry
  // pointer instead of `this`, so neither needs the locals of this call or the view. The registry
  // has to outlive them. The first makes the controller call; the second passes its outcome to the
  // registry, whose answer is the result of the write.
  return BnWriteThroughController(
      wp, registry->Connector(),
      [id, text](cBnHPIConnector& connector) { return connector.ResourceDescriptionSet(id, text); },
      [registry, id, text](bool called, SaErrorT error) {
        const bool stored = registry->DescriptionWritten(id, called, text, error);
        eal_log(EAL_ZONE_INFO, "Structured View: Set Description to %d: \"%s\", status %d\n", static_cast<int>(id),
                text.c_str(), stored ? 1 : 0);
        return stored;
      });
}

void cBnBacNetServiceStructuredView::Service_Property_Lists(const int** required, const int** optional,
                                                            const int** proprietary) {
  // A caller may pass null for a list it does not want. The arrays are static, so the pointers
  // stay valid.
  if (required) *required = kViewRequired;
  if (optional) *optional = kViewOptional;
  if (proprietary) *proprietary = kNone;
}
