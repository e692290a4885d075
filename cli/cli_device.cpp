// device: the controller device's identity, clock and time zone, and the
// administrator's free texts (asset tag, location, description).
#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {

using TextGet = SaErrorT (*)(SaHpiSessionIdT, SaHpiTextBufferT*);
using TextSet = SaErrorT (*)(SaHpiSessionIdT, const SaHpiTextBufferT*);

// Ties a read call to the name shown when it fails and the line shown when it succeeds. `format`
// must hold exactly one %s, since ShowText passes it a single string.
struct TextItem {
  TextGet get;
  const char* function;
  const char* format;  // translated
};

// One value read and printed; false after the API failure message.
bool ShowText(const TextItem& item) {
  // Cleared first, so the call never gets a buffer with leftover stack contents.
  SaHpiTextBufferT text{};
  if (Api(item.get(g_SessionId, &text)) != SA_OK) {
    PrintApiError(item.function);
    return false;
  }
  printf(_(item.format), TextOf(text).c_str());
  return true;
}

// The fields are positional: the call, its name for the failure message, then the output line.
// Name and call must be kept in step by hand. The format stays untranslated here and is looked up
// in ShowText, each time it is printed.
const TextItem kName = {ambHpiGetDeviceName, "ambHpiGetDeviceName", "Device Name: %s\n"};
const TextItem kModel = {ambHpiGetDeviceModel, "ambHpiGetDeviceModel", "Device Model: %s\n"};
const TextItem kProduct = {ambHpiGetProductName, "ambHpiGetProductName", "Product Name: %s\n"};
const TextItem kSerial = {ambHpiGetSerialNumber, "ambHpiGetSerialNumber", "Serial Number: %s\n"};
const TextItem kManufacturer = {ambHpiGetManufacturer, "ambHpiGetManufacturer", "Manufacturer: %s\n"};
const TextItem kUtcOffset = {ambHpiGetUTCOffset, "ambHpiGetUTCOffset", "UTC Offset: %s\n"};
const TextItem kHardware = {ambHpiGetHardwareVersion, "ambHpiGetHardwareVersion", "Hardware version: %s\n"};
const TextItem kImage = {ambHpiGetFirmwareImageVersion, "ambHpiGetFirmwareImageVersion",
                         "Firmware image version: %s\n"};
const TextItem kAsset = {ambHpiAssetTagGet, "ambHpiAssetTagGet", "Asset Tag: %s\n"};
const TextItem kLocation = {ambHpiLocationGet, "ambHpiLocationGet", "Location: %s\n"};
const TextItem kDescription = {ambHpiDeviceDescriptionGet, "ambHpiDeviceDescriptionGet", "Description: %s\n"};

// Shows the value without a word; sets it to the first word.
int ShowOrSet(int argc, char** argv, const TextItem& item, TextSet set, const char* setFunction) {
  // Only argv[0] is used and further words are ignored, so a text with blanks must arrive as a
  // single word. A successful set prints nothing, unlike DeviceDate.
  if (argc < 1) return ShowText(item) ? 0 : -1;
  const SaHpiTextBufferT text = MakeTextBuffer(argv[0]);
  if (Api(set(g_SessionId, &text)) != SA_OK) {
    PrintApiError(setFunction);
    return -1;
  }
  return 0;
}

// The version text on one line: the first newline becomes the build-date
// label, later ones a blank.
std::string FirmwareVersionText(std::string text) {
  bool first = true;
  // "1.2\nMay 3\n10:00" becomes "1.2 Build date/time: May 3 10:00": the first newline is found at
  // 3 and replaced by the 18-character label, and the search goes on at 21, where the next newline
  // becomes a blank.
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
    const std::string with = first ? _(" Build date/time: ") : " ";
    text.replace(at, 1, with);
    // Steps over the inserted text, so a newline inside a translated label would not be replaced
    // again and the loop still ends.
    at += with.size();
    first = false;
  }
  return text;
}

// Does not go through ShowText because the text has to be brought onto one line before it is
// printed.
bool ShowFirmwareVersion() {
  SaHpiTextBufferT text{};
  if (Api(ambHpiGetFirmwareVersion(g_SessionId, &text)) != SA_OK) {
    PrintApiError("ambHpiGetFirmwareVersion");
    return false;
  }
  printf(_("Firmware version: %s\n"), FirmwareVersionText(TextOf(text)).c_str());
  return true;
}

bool ShowDateTime() {
  // One call fills all three, so time, zone and zone detail are printed together or not at all.
  SaHpiTextBufferT when{}, zone{}, detail{};
  if (Api(ambHpiDateTimeGet(g_SessionId, &when, &zone, &detail)) != SA_OK) {
    PrintApiError("ambHpiDateTimeGet");
    return false;
  }
  printf(_("Current Time: %s\nTime Zone: %s (%s)\n"), TextOf(when).c_str(), TextOf(zone).c_str(),
         TextOf(detail).c_str());
  return true;
}

int DeviceName(int argc, char** argv) { return ShowOrSet(argc, argv, kName, ambHpiSetDeviceName, "ambHpiSetDeviceName"); }
int DeviceAsset(int argc, char** argv) { return ShowOrSet(argc, argv, kAsset, ambHpiAssetTagSet, "ambHpiAssetTagSet"); }
int DeviceLocation(int argc, char** argv) {
  return ShowOrSet(argc, argv, kLocation, ambHpiLocationSet, "ambHpiLocationSet");
}
int DeviceDescription(int argc, char** argv) {
  return ShowOrSet(argc, argv, kDescription, ambHpiDeviceDescriptionSet, "ambHpiDeviceDescriptionSet");
}
int DeviceModel(int, char**) { return ShowText(kModel) ? 0 : -1; }
int DeviceProduct(int, char**) { return ShowText(kProduct) ? 0 : -1; }
int DeviceSerial(int, char**) { return ShowText(kSerial) ? 0 : -1; }
int DeviceManufacturer(int, char**) { return ShowText(kManufacturer) ? 0 : -1; }
int DeviceUtcOffset(int, char**) { return ShowText(kUtcOffset) ? 0 : -1; }

// A failed firmware read ends the command before the image version is asked for; the image read
// decides the final result.
int DeviceVersion(int, char**) {
  ShowText(kHardware);  // its failure alone does not fail the command
  if (!ShowFirmwareVersion()) return -1;
  return ShowText(kImage) ? 0 : -1;
}

// Without words it shows the clock. One word is refused, since date and time are expected as two
// separate words.
int DeviceDate(int argc, char** argv) {
  if (argc == 0) return ShowDateTime() ? 0 : -1;
  if (argc < 2) {
    PrintMissing(_("time"));
    return -1;
  }
  // The two words are joined again with one blank: "D T Z" sends "D T" as the time and "Z" as the
  // zone. Without a third word the zone is sent as an empty text.
  const SaHpiTextBufferT when = MakeTextBuffer(std::string(argv[0]) + " " + argv[1]);
  const SaHpiTextBufferT zone = MakeTextBuffer(argc > 2 ? argv[2] : "");
  if (Api(ambHpiDateTimeSet(g_SessionId, &when, &zone)) != SA_OK) {
    PrintApiError("ambHpiDateTimeSet");
    return -1;
  }
  PrintSuccess();
  return 0;
}

// Each read stands alone: a failure prints its message and the next value is still tried. The
// command therefore answers 0 even after failures, and g_LastResult keeps only the result of the
// final read, the description.
int DeviceListing() {
  ShowText(kName);
  ShowText(kModel);
  ShowText(kManufacturer);
  ShowText(kProduct);
  ShowText(kHardware);
  ShowFirmwareVersion();
  ShowText(kImage);
  ShowText(kSerial);
  ShowDateTime();
  ShowText(kUtcOffset);
  ShowText(kAsset);
  ShowText(kLocation);
  ShowText(kDescription);
  return 0;
}

// "date" and "datetime" share a handler, as do "asset" and "asset_tag". New rows belong above
// not_found, because the lookup stops there.
const std::vector<CommandEntry> kDeviceCommands = {
    {"name", DeviceName},
    {"model", DeviceModel},
    {"product", DeviceProduct},
    {"version", DeviceVersion},
    {"serial", DeviceSerial},
    {"utcoffset", DeviceUtcOffset},
    {"date", DeviceDate},
    {"datetime", DeviceDate},
    {"manufacturer", DeviceManufacturer},
    {"asset", DeviceAsset},
    {"asset_tag", DeviceAsset},
    {"location", DeviceLocation},
    {"description", DeviceDescription},
    {"not_found", CmdNotFound},
};

}  // namespace

int CmdDevice(int argc, char** argv) {
  if (argc == 0) return DeviceListing();
  // Passing argv + 1 keeps the subcommand at argv[-1], as DispatchCommand needs. For the words
  // "foo bar" the handler side gets argc 1; the unknown-word path steps back to argc 2 with "foo"
  // first.
  return DispatchCommand(argv[0], kDeviceCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
