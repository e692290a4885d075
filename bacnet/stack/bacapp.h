// The application data value: any primitive BACnet value (types 0-12)
// with its application tag, in application or context form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bacnet/stack/bacdcode.h"

struct BACNET_APPLICATION_DATA_VALUE {
  bool context_specific = false;
  uint8_t context_tag = 0;
  uint8_t tag = BACNET_APPLICATION_TAG_NULL;
  // The member that `tag` selects.
  union Type {
    Type() : Boolean(false) {}
    bool Boolean;
    uint32_t Unsigned_Int;
    int32_t Signed_Int;
    float Real;
    double Double;
    BACNET_OCTET_STRING Octet_String;
    BACNET_CHARACTER_STRING Character_String;
    BACNET_BIT_STRING Bit_String;
    uint32_t Enumerated;
    BACNET_DATE Date;
    BACNET_TIME Time;
    BACNET_OBJECT_ID Object_Id;
  } type;
};

// Encodes the value in the form its record names: application-tagged, or
// under its context tag when context_specific is set. A tag outside 0-12
// fails the writer.
void bacapp_encode_data(BacnetWriter& w, const BACNET_APPLICATION_DATA_VALUE& value);
void bacapp_encode_application_data(BacnetWriter& w, const BACNET_APPLICATION_DATA_VALUE& value);
// The value's content under context tag `tag_number`.
void bacapp_encode_context_data(BacnetWriter& w, uint8_t tag_number, const BACNET_APPLICATION_DATA_VALUE& value);

// One application-tagged value of any type.
bool bacapp_decode_application_data(BacnetReader& r, BACNET_APPLICATION_DATA_VALUE* value);
// The octets used by one application-tagged value; 0 when a well-formed
// context tag comes first (a value whose type only its context gives, which
// the caller decodes itself); -1 when the octets hold neither.
int bacapp_decode_application_data(const uint8_t* apdu, size_t len, BACNET_APPLICATION_DATA_VALUE* value);
// A primitive under context tag `tag_number` whose content is of the
// application type `app_tag`.
bool bacapp_decode_context_data(BacnetReader& r, uint8_t tag_number, uint8_t app_tag,
                                BACNET_APPLICATION_DATA_VALUE* value);

bool bacapp_same_value(const BACNET_APPLICATION_DATA_VALUE& a, const BACNET_APPLICATION_DATA_VALUE& b);
