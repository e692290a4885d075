#include "panel/data/capabilities.h"

#include <atomic>

#include "client/amb_client.h"
#include "panel/data/hpi_session.h"
#include "panel/data/panel_debug.h"

namespace {

// Written only by loadCapabilities at start-up, before other threads exist.
std::atomic<quint16> g_capabilities{0};

constexpr SaHpiUint8T kIpduConfigRecord = 0x40;
constexpr SaHpiUint8T kIpduConfigVersion = 1;
// The word's place in the record's data (field 3 of the OEM area).
constexpr int kCapabilitiesOffset = 6;

// The maker's OEM record as the field walk has seen it so far. The markers
// are not reset between areas: each area states them all again.
struct OemRecordMarkers {
  bool maker = false;
  SaHpiUint8T recordId = 0;
  SaHpiUint8T version = 0;
};

bool isBinary(const SaHpiTextBufferT& data, SaHpiUint8T length) {
  return data.DataType == SAHPI_TL_TYPE_BINARY && data.DataLength == length;
}

// Takes one field of an OEM area into the markers; true with `word` when
// it is the data of the iPDU configuration record.
bool takeField(const SaHpiIdrFieldT& field, OemRecordMarkers& markers, quint16& word) {
  const SaHpiTextBufferT& data = field.Field;
  switch (field.FieldId) {
    case 0:
      // The manufacturer id, least significant byte first.
      if (isBinary(data, 3))
        markers.maker = (data.Data[0] | data.Data[1] << 8 | data.Data[2] << 16) == AMB_MANUFACTURER_ID;
      break;
    case 1:
      if (isBinary(data, 1)) markers.recordId = data.Data[0];
      break;
    case 2:
      if (isBinary(data, 1)) markers.version = data.Data[0];
      break;
    default:
      break;
  }
  if (!markers.maker || markers.recordId != kIpduConfigRecord || markers.version != kIpduConfigVersion ||
      field.FieldId != 3) {
    return false;
  }
  // A record too short to hold the word counts as not found.
  if (data.DataLength < kCapabilitiesOffset + 2) return false;
  word = static_cast<quint16>(data.Data[kCapabilitiesOffset] | data.Data[kCapabilitiesOffset + 1] << 8);
  return true;
}

}  // namespace

int loadCapabilities() {
  // The controller's own FRU data: resource 0, IDR 0.
  const SaHpiResourceIdT rid = 0;
  const SaHpiIdrIdT iid = 0;
  SaHpiIdrInfoT idr_info{};
  if (HPI_CALL(saHpiIdrInfoGet, rid, iid, &idr_info) != SA_OK) return -1;
  OemRecordMarkers markers;
  // Each walk ends at the first failure: the controller refuses the entry
  // after the last one (-1009).
  SaHpiEntryIdT area_entry = SAHPI_FIRST_ENTRY;
  SaHpiIdrAreaHeaderT area_header{};
  while (HPI_CALL(saHpiIdrAreaHeaderGet, rid, iid, SAHPI_IDR_AREATYPE_UNSPECIFIED, area_entry, &area_entry,
                  &area_header) == SA_OK) {
    SaHpiEntryIdT field_entry = SAHPI_FIRST_ENTRY;
    SaHpiIdrFieldT field{};
    while (HPI_CALL(saHpiIdrFieldGet, rid, iid, area_header.AreaId, SAHPI_IDR_FIELDTYPE_UNSPECIFIED, field_entry,
                    &field_entry, &field) == SA_OK) {
      quint16 word = 0;
      if (takeField(field, markers, word)) {
        g_capabilities |= word;
        PANEL_DEBUG() << "LCD flags = " << word;
        return 0;
      }
    }
  }
  PANEL_DEBUG() << "LCD flags not found, setting to 0";
  return 0;
}

bool hasCapabilities(quint32 mask) {
  const quint32 word = g_capabilities;
  if ((mask & CAP_ANY) != 0) return (word & mask) != 0;
  const quint32 wanted = mask & 0xFFFF;
  return (word & wanted) == wanted;
}

quint16 getCapabilities() { return g_capabilities; }

SaErrorT getPanelFunctionFlags(SaHpiUint32T& flags) {
  flags = 0;
  return HPI_CALL(ambHpiCurrentFENNICKFlagsGet, &flags);
}

bool panelFunctionAllowed(quint32 function) {
  SaHpiUint32T flags = 0;
  return getPanelFunctionFlags(flags) == SA_OK && (flags & function) != 0;
}
