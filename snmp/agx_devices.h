// The maker's own devices (resources 2000 to 2999 whose product name names
// a heat exchanger of the maker or one of its brands) and the operations
// of the device columns, which address a device's controls and sensor by
// the numbers of its family.
#pragma once

#include <cstdint>

#include "common/SaHpi.h"

// The product-name test; a device whose inventory cannot be read counts.
bool AgxIsMakerDevice(SaHpiSessionIdT session, uint32_t resource);
// The brand test (no range check: its callers check it).
bool AgxIsBrandDevice(SaHpiSessionIdT session, uint32_t resource);
// The maker's devices in the RPT up to resource 2999: `count` is always
// written, up to `capacity` ids are stored; -1011 when there is none.
SaErrorT AgxMakerDeviceList(SaHpiSessionIdT session, uint32_t capacity, uint32_t* ids, uint32_t* count);

SaErrorT AgxDevDigital1Get(SaHpiSessionIdT session, uint32_t resource, bool* on);
SaErrorT AgxDevDigital1Set(SaHpiSessionIdT session, uint32_t resource, bool on);
SaErrorT AgxDevSensorValueGet(SaHpiSessionIdT session, uint32_t resource, uint32_t* value);
SaErrorT AgxDevAnalogAGet(SaHpiSessionIdT session, uint32_t resource, int32_t* value);
SaErrorT AgxDevAnalogASet(SaHpiSessionIdT session, uint32_t resource, int32_t value);
SaErrorT AgxDevAnalogBGet(SaHpiSessionIdT session, uint32_t resource, int32_t* value);
SaErrorT AgxDevAnalogBSet(SaHpiSessionIdT session, uint32_t resource, int32_t value);
SaErrorT AgxDevDigitalCGet(SaHpiSessionIdT session, uint32_t resource, bool* on);
SaErrorT AgxDevDigitalCOn(SaHpiSessionIdT session, uint32_t resource);
SaErrorT AgxDevDigitalCOff(SaHpiSessionIdT session, uint32_t resource);
SaErrorT AgxDevProductNameGet(SaHpiSessionIdT session, uint32_t resource, SaHpiTextBufferT* text);
SaErrorT AgxDevProductVersionGet(SaHpiSessionIdT session, uint32_t resource, SaHpiTextBufferT* text);
// The asset tag "A:B" as two bytes.
SaErrorT AgxDevBusPositionGet(SaHpiSessionIdT session, uint32_t resource, uint8_t* first, uint8_t* second);

// The control and sensor numbers of a device's family.
struct AgxDevNumbers {
  SaHpiCtrlNumT digital1, analogA, analogB, digitalC;
  SaHpiSensorNumT sensor;
};
// The numbers, and the fields of the product-information area, as the
// device columns of a request read them: what the resource map holds of
// the device, else through the rows' cache (the main thread only).
AgxDevNumbers AgxDevNumbersOf(SaHpiSessionIdT session, uint32_t resource);
SaErrorT AgxDevProductFieldOf(SaHpiSessionIdT session, uint32_t resource, SaHpiIdrFieldTypeT type,
                              SaHpiTextBufferT* text);
// A field of the product-information area, read from the controller.
SaErrorT AgxDevProductFieldRead(SaHpiSessionIdT session, uint32_t resource, SaHpiIdrFieldTypeT type,
                                SaHpiTextBufferT* text);
SaErrorT AgxDevBusPositionOf(SaHpiSessionIdT session, uint32_t resource, uint8_t* first, uint8_t* second);
