// Inventory (IDR) calls: the arguments are checked here, everything else is
// the inventory's own decision (read-only areas and fields, room in an
// area). Resource 0 is the system inventory of the managed-sensor registry.
// No privilege is needed: any valid session may edit inventory data.
#include "controller/api/hpi_global.h"
#include "controller/api/hpi_global_routing.h"
#include "controller/core/resource0/managed_sensors.h"

using amb::cAmbRoutedResource;
using amb::RouteResource;

namespace {

// GetInventoryField asks this resource first and turns to resource 0 only when it yields no
// matching area header.
constexpr SaHpiResourceIdT kPowerUnitResource = 4000;

// Both ends are inclusive, so 0xAF fails while 0xB0 and 0xFF pass. Values between the named area
// types, such as 0xB8, pass too. 0xFF is the HPI "unspecified" type, which serves as a wildcard in
// lookups; the two add calls therefore have to refuse it separately.
bool AreaTypeInRange(SaHpiUint32T type) { return type >= 0xB0 && type <= 0xFF; }

// Looks at the data type of the text buffer alone; its length, language and contents are not
// examined here.
bool FieldTextTypeValid(const SaHpiIdrFieldT& field) {
  return field.Field.DataType == SAHPI_TL_TYPE_TEXT || field.Field.DataType == SAHPI_TL_TYPE_BINARY;
}

}  // namespace

SaErrorT cAmbHpiGlobal::saHpiIdrInfoGet(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T IdrId,
                                        SaHpiIdrInfoT* Info) {
  if (Info == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // RouteResource gets one callback for each kind of target. The first works on the local sensor
  // list and needs no session or resource id. The second forwards to another interface, where
  // r.LowSession and r.LocalId take the place of the caller's session and ResourceId. The other
  // inventory calls below follow the same pattern, and the chosen callback's result is returned
  // unchanged.
  return RouteResource(
      *this, m_ManagedSensors, ResourceId, [&](cAmbSensorList& list) { return list.saHpiIdrInfoGet(IdrId, Info); },
      [&](const cAmbRoutedResource& r) { return r.Interface->saHpiIdrInfoGet(r.LowSession, r.LocalId, IdrId, Info); });
}

SaErrorT cAmbHpiGlobal::saHpiIdrAreaHeaderGet(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T IdrId,
                                              SaHpiUint32T AreaType, SaHpiUint32T AreaId, SaHpiUint32T* NextAreaId,
                                              SaHpiIdrAreaHeaderT* Header) {
  // SAHPI_LAST_ENTRY is the end mark of an iteration, not an area, so a caller that feeds
  // NextAreaId back in must stop when it sees it. SAHPI_FIRST_ENTRY is let through to start the
  // walk, and so is area type 0xFF, to match areas of whatever type.
  if (NextAreaId == nullptr || Header == nullptr || !AreaTypeInRange(AreaType) || AreaId == SAHPI_LAST_ENTRY) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.saHpiIdrAreaHeaderGet(IdrId, AreaType, AreaId, NextAreaId, Header); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->saHpiIdrAreaHeaderGet(r.LowSession, r.LocalId, IdrId, AreaType, AreaId, NextAreaId,
                                                  Header);
      });
}

SaErrorT cAmbHpiGlobal::saHpiIdrAreaAdd(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T IdrId,
                                        SaHpiUint32T AreaType, SaHpiUint32T* AreaId) {
  if (AreaId == nullptr || !AreaTypeInRange(AreaType)) return SA_ERR_HPI_INVALID_PARAMS;
  // The range test has already let 0xFF through, so this is where it stops: a new area needs a
  // concrete type. The two cases give different codes: type 0x10 returns INVALID_PARAMS, type 0xFF
  // returns INVALID_DATA.
  if (AreaType == SAHPI_IDR_AREATYPE_UNSPECIFIED) return SA_ERR_HPI_INVALID_DATA;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.saHpiIdrAreaAdd(IdrId, AreaType, AreaId); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->saHpiIdrAreaAdd(r.LowSession, r.LocalId, IdrId, AreaType, AreaId);
      });
}

SaErrorT cAmbHpiGlobal::saHpiIdrAreaAddById(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T IdrId,
                                            SaHpiUint32T AreaType, SaHpiUint32T AreaId) {
  // Here AreaId is the id the caller wants, passed by value, whereas in saHpiIdrAreaAdd it is a
  // pointer. That is why the end mark is tested instead of null.
  if (!AreaTypeInRange(AreaType) || AreaId == SAHPI_LAST_ENTRY) return SA_ERR_HPI_INVALID_PARAMS;
  if (AreaType == SAHPI_IDR_AREATYPE_UNSPECIFIED) return SA_ERR_HPI_INVALID_DATA;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.saHpiIdrAreaAddById(IdrId, AreaType, AreaId); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->saHpiIdrAreaAddById(r.LowSession, r.LocalId, IdrId, AreaType, AreaId);
      });
}

SaErrorT cAmbHpiGlobal::saHpiIdrAreaDelete(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T IdrId,
                                           SaHpiUint32T AreaId) {
  if (AreaId == SAHPI_LAST_ENTRY) return SA_ERR_HPI_INVALID_PARAMS;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.saHpiIdrAreaDelete(IdrId, AreaId); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->saHpiIdrAreaDelete(r.LowSession, r.LocalId, IdrId, AreaId);
      });
}

SaErrorT cAmbHpiGlobal::saHpiIdrFieldGet(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T IdrId,
                                         SaHpiUint32T AreaId, SaHpiUint32T FieldType, SaHpiUint32T FieldId,
                                         SaHpiUint32T* NextFieldId, SaHpiIdrFieldT* Field) {
  // The limit is 0xFF rather than the 0xFE used when writing fields, because 0xFF is the
  // "unspecified" field type and may be used to search. A value of 0x100 is refused.
  if (NextFieldId == nullptr || Field == nullptr || FieldType > 0xFF || AreaId == SAHPI_LAST_ENTRY ||
      FieldId == SAHPI_LAST_ENTRY) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) {
        return list.saHpiIdrFieldGet(IdrId, AreaId, FieldType, FieldId, NextFieldId, Field);
      },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->saHpiIdrFieldGet(r.LowSession, r.LocalId, IdrId, AreaId, FieldType, FieldId,
                                             NextFieldId, Field);
      });
}

SaErrorT cAmbHpiGlobal::saHpiIdrFieldAdd(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T IdrId,
                                         SaHpiIdrFieldT* Field) {
  // The null test must stay first, as the other conditions read through Field. Type 0xFF is
  // refused because a stored field needs a concrete type. FieldId is not tested, unlike in
  // saHpiIdrFieldAddById, where the caller chooses it.
  if (Field == nullptr || Field->AreaId == SAHPI_LAST_ENTRY || Field->Type > 0xFE || !FieldTextTypeValid(*Field)) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  return RouteResource(
      *this, m_ManagedSensors, ResourceId, [&](cAmbSensorList& list) { return list.saHpiIdrFieldAdd(IdrId, Field); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->saHpiIdrFieldAdd(r.LowSession, r.LocalId, IdrId, Field);
      });
}

SaErrorT cAmbHpiGlobal::saHpiIdrFieldAddById(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T IdrId,
                                             SaHpiIdrFieldT* Field) {
  if (Field == nullptr || Field->AreaId == SAHPI_LAST_ENTRY || Field->FieldId == SAHPI_LAST_ENTRY ||
      Field->Type > 0xFE || !FieldTextTypeValid(*Field)) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.saHpiIdrFieldAddById(IdrId, Field); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->saHpiIdrFieldAddById(r.LowSession, r.LocalId, IdrId, Field);
      });
}

SaErrorT cAmbHpiGlobal::saHpiIdrFieldSet(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T IdrId,
                                         const SaHpiIdrFieldT* Field) {
  if (Field == nullptr || Field->Type > 0xFE || !FieldTextTypeValid(*Field)) return SA_ERR_HPI_INVALID_PARAMS;
  // The inventory calls are handed a pointer to this copy, so the caller's const field stays as it
  // was, whatever they do with theirs.
  SaHpiIdrFieldT field = *Field;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.saHpiIdrFieldSet(IdrId, &field); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->saHpiIdrFieldSet(r.LowSession, r.LocalId, IdrId, &field);
      });
}

SaErrorT cAmbHpiGlobal::saHpiIdrFieldDelete(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T IdrId,
                                            SaHpiUint32T AreaId, SaHpiUint32T FieldId) {
  if (AreaId == SAHPI_LAST_ENTRY || FieldId == SAHPI_LAST_ENTRY) return SA_ERR_HPI_INVALID_PARAMS;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.saHpiIdrFieldDelete(IdrId, AreaId, FieldId); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->saHpiIdrFieldDelete(r.LowSession, r.LocalId, IdrId, AreaId, FieldId);
      });
}

// Reads from inventory 0 of the resource in two steps: the first area of AreaType, then the first
// field of FieldType inside it. Later areas of the same type are not searched if that one lacks
// the field. Text is written only when both steps succeed.
SaErrorT cAmbHpiGlobal::ambHpiGetResourceInventoryField(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                        SaHpiUint32T AreaType, SaHpiUint32T FieldType,
                                                        SaHpiTextBufferT* Text) {
  if (Text == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  SaHpiUint32T next = 0;
  SaHpiIdrAreaHeaderT header{};
  // The ranges of AreaType and, further down, FieldType are left to the called methods to check.
  // They also insist on a non-null next pointer, though its value is not used here.
  SaErrorT err = saHpiIdrAreaHeaderGet(SessionId, ResourceId, 0, AreaType, SAHPI_FIRST_ENTRY, &next, &header);
  if (err != SA_OK) return err;
  SaHpiIdrFieldT field{};
  err = saHpiIdrFieldGet(SessionId, ResourceId, 0, header.AreaId, FieldType, SAHPI_FIRST_ENTRY, &next, &field);
  if (err != SA_OK) return err;
  *Text = field.Field;
  return SA_OK;
}

// Does the same two-step lookup as ambHpiGetResourceInventoryField, but picks the resource itself.
// If 4000 has no such area, both steps use resource 0. If 4000 has the area but not the field, the
// field error is returned and resource 0 is not tried.
SaErrorT cAmbHpiGlobal::GetInventoryField(SaHpiSessionIdT SessionId, SaHpiIdrAreaTypeT AreaType,
                                          SaHpiIdrFieldTypeT FieldType, SaHpiTextBufferT* Text) {
  if (Text == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  SaHpiResourceIdT resource = kPowerUnitResource;
  SaHpiUint32T next = 0;
  SaHpiIdrAreaHeaderT header{};
  SaErrorT err = saHpiIdrAreaHeaderGet(SessionId, resource, 0, AreaType, SAHPI_FIRST_ENTRY, &next, &header);
  // Any error leads to the second attempt, not just a missing area. When both attempts fail, the
  // caller sees the error from resource 0.
  if (err != SA_OK) {
    resource = 0;
    err = saHpiIdrAreaHeaderGet(SessionId, resource, 0, AreaType, SAHPI_FIRST_ENTRY, &next, &header);
    if (err != SA_OK) return err;
  }
  SaHpiIdrFieldT field{};
  // Must use the resource that supplied the header, since header.AreaId was obtained from that
  // resource's inventory.
  err = saHpiIdrFieldGet(SessionId, resource, 0, header.AreaId, FieldType, SAHPI_FIRST_ENTRY, &next, &field);
  if (err != SA_OK) return err;
  *Text = field.Field;
  return SA_OK;
}
