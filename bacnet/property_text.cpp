// The Device's property-text and property-write callbacks.
#include "bacnet/property_text.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "bacnet/bn_controller_worker.h"
#include "bacnet/bn_hpi_connector.h"
#include "bacnet/device.h"
#include "bacnet/bn_value_poller.h"
#include "bacnet/stack/bacenum.h"
#include "client/amb_client.h"
#include "common/hpi_text.h"

namespace {

// Reused by every request, as the Device copies the text at once.
std::string g_property_text;
// The texts the poller read, and those written since; when each write
// ended.
std::map<uint32_t, std::string> g_kept_texts;
std::map<uint32_t, std::chrono::steady_clock::time_point> g_written_at;

using TextGetter = SaErrorT (*)(SaHpiSessionIdT, SaHpiTextBufferT*);

// PROP_LOCATION has no row because its call fills three buffers and so does not fit TextGetter;
// ReadDevicePropertyText sends it to ReadLocation before searching here.
const struct {
  uint32_t property;
  TextGetter get;
} kTextSources[] = {
    {PROP_DESCRIPTION, ambHpiDeviceDescriptionGet}, {PROP_FIRMWARE_REVISION, ambHpiGetFirmwareVersion},
    {PROP_MODEL_NAME, ambHpiGetDeviceModel},        {PROP_OBJECT_NAME, ambHpiGetDeviceName},
    {PROP_VENDOR_NAME, ambHpiGetManufacturer},      {PROP_SERIAL_NUMBER, ambHpiGetSerialNumber},
};

// The time-zone name of the controller's clock, else its abbreviation.
bool ReadLocation(SaHpiSessionIdT sid, std::string* text) {
  SaHpiTextBufferT date_time{}, abbreviation{}, zone{};
  if (ambHpiDateTimeGet(sid, &date_time, &abbreviation, &zone) != SA_OK) return false;
  *text = HpiTextBufferString(zone);
  if (text->empty()) *text = HpiTextBufferString(abbreviation);
  return true;
}

// A text as the controller takes it: English text of at most 255
// characters.
SaHpiTextBufferT TextBuffer(const char* text) {
  SaHpiTextBufferT buffer{};
  buffer.DataType = SAHPI_TL_TYPE_TEXT;
  buffer.Language = SAHPI_LANG_ENGLISH;
  // The clamp protects both the copy and the 8-bit length: a text of 300 characters is cut to 255,
  // where an unclamped cast would store 44. The buffer starts zeroed, so the bytes after the text
  // stay zero.
  const size_t length = std::min<size_t>(strlen(text), SAHPI_MAX_TEXT_BUFFER_LENGTH);
  memcpy(buffer.Data, text, length);
  buffer.DataLength = static_cast<SaHpiUint8T>(length);
  return buffer;
}

}  // namespace

// The six properties of kTextSources and PROP_LOCATION. A property added here also needs a way to
// be read in ReadDevicePropertyText, which otherwise returns false for it.
const uint32_t kDeviceTextProperties[7] = {PROP_DESCRIPTION,  PROP_FIRMWARE_REVISION, PROP_MODEL_NAME,
                                           PROP_OBJECT_NAME,  PROP_VENDOR_NAME,       PROP_SERIAL_NUMBER,
                                           PROP_LOCATION};

bool ReadDevicePropertyText(SaHpiSessionIdT sid, uint32_t property, std::string* out) {
  if (property == PROP_LOCATION) return ReadLocation(sid, out);
  for (const auto& source : kTextSources) {
    if (source.property != property) continue;
    SaHpiTextBufferT text{};
    if (source.get(sid, &text) != SA_OK) return false;
    *out = HpiTextBufferString(text);
    // Only the first line of the firmware text is kept: "2.1\nabc" becomes "2.1". Without a
    // newline find gives npos, and substr then keeps the whole text.
    if (property == PROP_FIRMWARE_REVISION) *out = out->substr(0, out->find('\n'));
    return true;
  }
  return false;
}

void KeepDevicePropertyText(uint32_t property, const std::string& text,
                            std::chrono::steady_clock::time_point read_at) {
  const auto written = g_written_at.find(property);
  // The comparison uses the start of the read, since a read that overlaps a write may carry the
  // old text. With a write recorded at 10.2 s, a text whose read began at 10.0 s is dropped and
  // one begun at 10.5 s replaces the written text.
  if (written != g_written_at.end() && read_at < written->second) return;
  g_kept_texts[property] = text;
}

void ForgetDevicePropertyTexts() {
  g_kept_texts.clear();
  g_written_at.clear();
}

const char* GetDevicePropertyText(uint32_t property, void* context) {
  // While values are polled, a text the poller has not read yet is the
  // Device's default.
  if (BnValuesPolled()) {
    const auto kept = g_kept_texts.find(property);
    // The pointer refers to the string inside the map, so it holds only until that entry is
    // replaced or the map is cleared.
    return kept != g_kept_texts.end() ? kept->second.c_str() : nullptr;
  }
  const auto* connector = static_cast<const cBnHPIConnector*>(context);
  if (connector == nullptr || !connector->IsConnected()) return nullptr;
  return ReadDevicePropertyText(connector->SessionId(), property, &g_property_text) ? g_property_text.c_str()
                                                                                     : nullptr;
}

bool SetDevicePropertyText(BACNET_WRITE_PROPERTY_DATA* wp, uint32_t property, void* context, const void* value) {
  auto* connector = static_cast<cBnHPIConnector*>(context);
  if (connector == nullptr || value == nullptr) return false;
  if (property == PROP_OBJECT_IDENTIFIER) {
    const uint32_t instance = *static_cast<const uint32_t*>(value);
    // The lambdas capture the instance by value, because a deferred call can run after the memory
    // behind value has been reused.
    return BnWriteThroughController(
        wp, *connector, [instance](cBnHPIConnector& c) { return c.SetBACnetDeviceId(instance); },
        [instance](bool called, SaErrorT) {
          // The Device takes the new instance only when the controller's call succeeded. The main
          // loop's check once per second then finds an instance other than the configured one and
          // starts the server over.
          if (called) Device_Set_Object_Instance_Number(instance);
          return called;
        },
        ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
  }
  if (property != PROP_DESCRIPTION && property != PROP_OBJECT_NAME) return false;
  const SaHpiTextBufferT text = TextBuffer(static_cast<const char*>(value));
  return BnWriteThroughController(
      wp, *connector,
      [property, text](cBnHPIConnector& c) {
        return property == PROP_DESCRIPTION ? c.DeviceDescriptionSet(text) : c.DeviceNameSet(text);
      },
      [property, text](bool called, SaErrorT) {
        // A read right after the write answers what was written.
        if (called) {
          // The text is taken from the buffer rather than from value, so a text cut to 255
          // characters is also kept in its cut form.
          g_kept_texts[property] = HpiTextBufferString(text);
          g_written_at[property] = std::chrono::steady_clock::now();
        }
        return called;
      });
}
