// The Device's property-text and property-write callbacks.
#include "bacnet/property_text.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bacnet/bn_hpi_connector.h"
#include "bacnet/stack/bacenum.h"
#include "client/amb_client.h"
#include "common/hpi_text.h"

namespace {

// Reused by every request, as the Device copies the text at once.
std::string g_property_text;

using TextGetter = SaErrorT (*)(SaHpiSessionIdT, SaHpiTextBufferT*);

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
  const size_t length = std::min<size_t>(strlen(text), SAHPI_MAX_TEXT_BUFFER_LENGTH);
  memcpy(buffer.Data, text, length);
  buffer.DataLength = static_cast<SaHpiUint8T>(length);
  return buffer;
}

}  // namespace

const char* GetDevicePropertyText(uint32_t property, void* context) {
  const auto* connector = static_cast<const cBnHPIConnector*>(context);
  if (connector == nullptr || !connector->IsConnected()) return nullptr;
  const SaHpiSessionIdT sid = connector->SessionId();
  if (property == PROP_LOCATION) return ReadLocation(sid, &g_property_text) ? g_property_text.c_str() : nullptr;
  for (const auto& source : kTextSources) {
    if (source.property != property) continue;
    SaHpiTextBufferT text{};
    if (source.get(sid, &text) != SA_OK) return nullptr;
    g_property_text = HpiTextBufferString(text);
    if (property == PROP_FIRMWARE_REVISION) g_property_text = g_property_text.substr(0, g_property_text.find('\n'));
    return g_property_text.c_str();
  }
  return nullptr;
}

bool SetDevicePropertyText(uint32_t property, void* context, const void* value) {
  auto* connector = static_cast<cBnHPIConnector*>(context);
  if (connector == nullptr || value == nullptr) return false;
  if (property == PROP_OBJECT_IDENTIFIER) return connector->SetBACnetDeviceId(*static_cast<const uint32_t*>(value));
  if (!connector->IsConnected()) return false;
  const SaHpiTextBufferT text = TextBuffer(static_cast<const char*>(value));
  if (property == PROP_DESCRIPTION) return ambHpiDeviceDescriptionSet(connector->SessionId(), &text) == SA_OK;
  if (property == PROP_OBJECT_NAME) return ambHpiSetDeviceName(connector->SessionId(), &text) == SA_OK;
  return false;
}
