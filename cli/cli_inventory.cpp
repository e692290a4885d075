// inventory: which resources have which inventory data repositories, the
// contents of one (areas and fields, the product's OEM records decoded), and
// the text of one field by area and field type.
#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_inventory_oem.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {

// Both ends of a walk rest on this value: each loop starts at entry 0 and stops once the next
// entry equals it. The `next` variables are also preset to it, so a call that succeeds without
// filling in `next` ends the walk instead of repeating it.
constexpr SaHpiUint32T kLastEntry = 0xFFFFFFFF;
constexpr SaHpiCapabilitiesT kInventoryCapability = 0x8;

const char* AreaTypeName(SaHpiIdrAreaTypeT type) {
  switch (type) {
    case 0xB0: return _("INTERNAL_USE");
    case 0xB1: return _("CHASSIS_INFO");
    case 0xB2: return _("BOARD_INFO");
    case 0xB3: return _("PRODUCT_INFO");
    case 0xC0: return _("OEM");
    case 0xFF: return _("UNSPECIFIED");
    default: return _("UNKNOWN");
  }
}

// The type is the index into the table, so the order of the names is fixed: type 5 gives
// SERIAL_NUMBER. Names pass through _() at lookup, which keeps the static table itself
// untranslated.
const char* FieldTypeName(SaHpiIdrFieldTypeT type) {
  static const char* const kNames[] = {"CHASSIS_TYPE",  "MFG_DATETIME", "MANUFACTURER", "PRODUCT_NAME",
                                       "PRODUCT_VERSION", "SERIAL_NUMBER", "PART_NUMBER", "FILE_ID",
                                       "ASSET_TAG",     "CUSTOM"};
  if (type < 10) return _(kNames[type]);
  return type == 0xFF ? _("UNSPECIFIED") : _("UNKNOWN");
}

const char* ReadOnlyName(bool readOnly) { return readOnly ? _("READ_ONLY") : _("WRITABLE"); }

// One numeric word; false (message printed) when it does not parse.
bool NumberWord(const char* word, int32_t& value, const char* expected) {
  if (ParseInt32(word, value, 0)) return true;
  PrintBadArgument(expected, word);
  return false;
}

// Walks the resource's data records and prints a line for those of the inventory kind. A failed
// read ends this resource's list without a message; lines already printed stay, and the caller
// goes on.
void ListResourceInventories(SaHpiResourceIdT resource) {
  for (SaHpiEntryIdT entry = 0; entry != kLastEntry;) {
    SaHpiEntryIdT next = kLastEntry;
    SaHpiRdrT rdr{};
    if (Api(saHpiRdrGet(g_SessionId, resource, entry, &next, &rdr)) != SA_OK) return;
    if (rdr.RdrType == SAHPI_INVENTORY_RDR) {
      const SaHpiIdrIdT idr = rdr.RdrTypeUnion.InventoryRec.IdrId;
      printf(_("Inventory (%1$d/%2$d): \"%3$s\""), static_cast<int>(resource), static_cast<int>(idr),
             TextOf(rdr.IdString).c_str());
      SaHpiIdrInfoT info{};
      // The line is already begun when the details are asked for. If they cannot be read it keeps
      // just the IDs and name, and the newline below closes it either way.
      if (Api(saHpiIdrInfoGet(g_SessionId, resource, idr, &info)) == SA_OK) {
        printf(_("; %1$s; %2$d areas"), ReadOnlyName(info.ReadOnly), static_cast<int>(info.NumAreas));
      }
      printf("\n");
    }
    entry = next;
  }
}

// With an ID, one resource is looked up and an unknown one is an error. Without, the whole
// resource table is walked. A resource lacking the inventory capability prints nothing, and the
// result is still 0.
int InventoryList(int argc, char** argv) {
  if (argc >= 1) {
    int32_t id = 0;
    if (!NumberWord(argv[0], id, "resource ID expected:")) return -1;
    SaHpiRptEntryT rpt{};
    if (Api(saHpiRptEntryGetByResourceId(g_SessionId, static_cast<SaHpiResourceIdT>(id), &rpt)) != SA_OK) {
      PrintApiError("saHpiRptEntryGetByResourceId");
      return -1;
    }
    if (rpt.ResourceCapabilities & kInventoryCapability) ListResourceInventories(rpt.ResourceId);
    return 0;
  }
  for (SaHpiEntryIdT entry = 0; entry != kLastEntry;) {
    SaHpiEntryIdT next = kLastEntry;
    SaHpiRptEntryT rpt{};
    if (Api(saHpiRptEntryGet(g_SessionId, entry, &next, &rpt)) != SA_OK) break;
    if (rpt.ResourceCapabilities & kInventoryCapability) ListResourceInventories(rpt.ResourceId);
    entry = next;
  }
  return 0;
}

void PrintField(const SaHpiIdrFieldT& field) {
  printf(_("        Field: %1$d; Type: %2$s; %3$s; "), static_cast<int>(field.FieldId), FieldTypeName(field.Type),
         ReadOnlyName(field.ReadOnly));
  if (field.Field.DataType == SAHPI_TL_TYPE_BINARY) {
    printf(_("BINARY: %d: "), field.Field.DataLength);
    // The loop is bounded by the declared length and by the size of the buffer, while the heading
    // shows the declared length. Bytes 0x0A 0xFF print as 0AFF.
    for (unsigned i = 0; i < field.Field.DataLength && i < SAHPI_MAX_TEXT_BUFFER_LENGTH; ++i) {
      printf("%02X", field.Field.Data[i]);
    }
  } else {
    printf("\"%s\"", TextOf(field.Field).c_str());
  }
  printf("\n");
}

// The inventory ID may be left out and is then 0. A failure to read the inventory's own
// information gives -1; a failure further in just ends the loop it occurs in, and what was read so
// far remains shown.
int InventoryShow(int argc, char** argv) {
  int32_t resource = 0, idr = 0;
  if (argc < 1) {
    PrintMissing("resource ID");
    return -1;
  }
  if (!NumberWord(argv[0], resource, "resource ID expected:")) return -1;
  if (argc >= 2 && !NumberWord(argv[1], idr, "inventory ID expected:")) return -1;
  const SaHpiResourceIdT rid = static_cast<SaHpiResourceIdT>(resource);
  const SaHpiIdrIdT iid = static_cast<SaHpiIdrIdT>(idr);
  SaHpiIdrInfoT info{};
  if (Api(saHpiIdrInfoGet(g_SessionId, rid, iid, &info)) != SA_OK) {
    PrintApiError("saHpiIdrInfoGet");
    return -1;
  }
  printf(_("Inventory: %1$d; Update Count: %2$d; %3$s; %4$d areas\n"), static_cast<int>(info.IdrId),
         static_cast<int>(info.UpdateCount), ReadOnlyName(info.ReadOnly), static_cast<int>(info.NumAreas));
  fflush(stdout);
  // One decoder serves the whole walk, because a record can continue in a later area and the
  // decoder has to remember that between areas.
  OemRecordDecoder decoder(stdout);
  decoder.StartInventory();
  for (SaHpiEntryIdT area = 0; area != kLastEntry;) {
    SaHpiEntryIdT nextArea = kLastEntry;
    SaHpiIdrAreaHeaderT header{};
    if (Api(saHpiIdrAreaHeaderGet(g_SessionId, rid, iid, SAHPI_IDR_AREATYPE_UNSPECIFIED, area, &nextArea, &header)) !=
        SA_OK) {
      break;
    }
    printf(_("    Area: %1$d; Type: %2$s; %3$s; %4$d fields\n"), static_cast<int>(header.AreaId),
           AreaTypeName(header.Type), ReadOnlyName(header.ReadOnly), static_cast<int>(header.NumFields));
    decoder.StartArea();
    for (SaHpiEntryIdT fieldId = 0; fieldId != kLastEntry;) {
      SaHpiEntryIdT nextField = kLastEntry;
      SaHpiIdrFieldT field{};
      // Fields are requested by header.AreaId, not by `area`: on the first pass `area` is 0, which
      // asks for the first entry and need not be that area's ID.
      if (Api(saHpiIdrFieldGet(g_SessionId, rid, iid, header.AreaId, SAHPI_IDR_FIELDTYPE_UNSPECIFIED, fieldId,
                               &nextField, &field)) != SA_OK) {
        break;
      }
      // The decoder must see the field before and after its line is printed, so that a decoded
      // record appears beneath the data field that completes it.
      decoder.NoteField(field);
      PrintField(field);
      decoder.AfterField(field);
      fieldId = nextField;
    }
    area = nextArea;
  }
  return 0;
}

// One index picks the name, the error text and the destination of each word, so the three arrays
// must keep the same order. Words are parsed as they are reached: with two valid words, the third
// pass reports the field type as missing.
int InventoryField(int argc, char** argv) {
  int32_t resource = 0, areaType = 0, fieldType = 0;
  const char* const missing[] = {"resource ID", "area type", "field type"};
  const char* const expected[] = {"resource ID expected:", "area type expected:", "field type expected:"};
  int32_t* const values[] = {&resource, &areaType, &fieldType};
  for (int i = 0; i < 3; ++i) {
    if (argc <= i) {
      PrintMissing(missing[i]);
      return -1;
    }
    if (!NumberWord(argv[i], *values[i], expected[i])) return -1;
  }
  SaHpiTextBufferT text{};
  if (Api(ambHpiGetResourceInventoryField(g_SessionId, static_cast<SaHpiUint32T>(resource),
                                          static_cast<SaHpiUint32T>(areaType), static_cast<SaHpiUint32T>(fieldType),
                                          &text)) != SA_OK) {
    PrintApiError("ambHpiGetResourceInventoryField");
    return -1;
  }
  printf("Field value: \"%s\"\n", TextOf(text).c_str());
  return 0;
}

const std::vector<CommandEntry> kInventoryCommands = {
    {"list", InventoryList}, {"info", InventoryShow}, {"show", InventoryShow},
    {"field", InventoryField}, {"not_found", InventoryShow},
};

}  // namespace

// The subcommand word is stripped before dispatch, so handlers find their first own argument in
// argv[0].
int CmdInventory(int argc, char** argv) {
  if (argc == 0) return InventoryList(0, argv);
  return DispatchCommand(argv[0], kInventoryCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
