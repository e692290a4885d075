// The server's one BACnet Device object: its properties, the callbacks
// through which its descriptive texts come from the controller and its
// writes and ReinitializeDevice decisions go to the program, and the
// Object_List and Structured_Object_List walks over the object table. The
// stack reaches it through the device interface (Device_Object_Instance_
// Number, Device_Vendor_Identifier, Device_Reinitialize) and through the
// table's device row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bacnet/stack/object_table.h"
#include "bacnet/stack/reinitialize_device.h"

// The controller's text of a descriptive property (Object_Name,
// Description, Firmware_Revision, Location, Model_Name, Vendor_Name,
// Serial_Number), or nullptr for the Device's own default. The text stays
// valid until the next call.
using device_property_text_function = const char* (*)(uint32_t property, void* context);
// The write `wp` of Object_Name, Description or Location (`value`: the new
// text, zero-terminated) or of Object_Identifier (`value`: the new
// uint32_t instance); true when the program took it. A write whose outcome
// comes later is deferred (bacnet/stack/write_order.h) with the error of
// its failure set.
using device_property_write_function = bool (*)(BACNET_WRITE_PROPERTY_DATA* wp, uint32_t property, void* context,
                                                const void* value);
// ReinitializeDevice: true when the password (zero-terminated) from the
// requester `source` is accepted.
using device_reinitialize_function = bool (*)(uint32_t state, const char* password, const BACNET_ADDRESS& source,
                                              void* context);

// The vendor name the Device reports when the controller has none.
inline constexpr const char* kDeviceVendorNameDefault = "Ambrel";

// Names the Device "SimpleServer", makes `table` current (ended by an
// OBJECT_NONE row; kept, not copied) and runs every row's init in order.
void Device_Init(const BACNET_OBJECT_FUNCTIONS* table);
void Device_Set_Property_Text_Callbacks(device_property_text_function text, device_property_write_function write,
                                        void* context);
void Device_Set_Reinitialize_Callback(device_reinitialize_function callback, void* context);

// Ignored (false) above 4194303; else stored with the database revision
// raised by one.
bool Device_Set_Object_Instance_Number(uint32_t instance);
void Device_Set_Vendor_Identifier(uint16_t vendor);
uint32_t Device_Database_Revision();
// The local date (with its weekday) and time of the system clock;
// wildcards when the clock cannot be read.
void Device_getCurrentDateTime(BACNET_DATE_TIME* date_time);
BACNET_REINITIALIZED_STATE Device_Reinitialized_State();
// 0 set, -1 a value that is no status, -2 a status that may not be set
// (locally: backup-in-progress; remotely also the download states).
int Device_Set_System_Status(uint32_t status, bool local);
uint32_t Device_System_Status();
// Each copies a text of `length` characters; false (nothing stored) for a
// longer one than its property holds (32, 16, 64 and 64).
bool Device_Set_Model_Name(const char* text, size_t length);
bool Device_Set_Application_Software_Version(const char* text, size_t length);
bool Device_Set_Description(const char* text, size_t length);
bool Device_Set_Location(const char* text, size_t length);

// The table's device row operations.
unsigned Device_Count();
uint32_t Device_Index_To_Instance(unsigned index);
bool Device_Valid_Object_Instance_Number(uint32_t instance);
bool Device_Object_Name(uint32_t instance, BACNET_CHARACTER_STRING* name);
int Device_Read_Property_Local(BACNET_READ_PROPERTY_DATA* rp);
bool Device_Write_Property_Local(BACNET_WRITE_PROPERTY_DATA* wp);
void Device_Property_Lists(const int** required, const int** optional, const int** proprietary);
bool DeviceGetRRInfo(BACNET_READ_RANGE_DATA* request, RR_PROP_INFO* info);

// The Structured_Object_List: the objects of the calendar, device,
// notification-class, schedule, trend-log and structured-view rows, in
// table order; position from 1.
unsigned Device_Structured_Object_List_Count();
bool Device_Structured_Object_List_Identifier(uint32_t position, uint16_t* type, uint32_t* instance);

// The change-of-value slots of an object's row, each after its
// Valid_Instance; false (or nothing) when a slot is missing.
bool Device_Value_List_Supported(uint16_t type);
bool Device_Encode_Value_List(uint16_t type, uint32_t instance, BACNET_PROPERTY_VALUE* list);
bool Device_COV(uint16_t type, uint32_t instance);
void Device_COV_Clear(uint16_t type, uint32_t instance);
