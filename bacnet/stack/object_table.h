// The object table: one row per object type with its operations, through
// which the service handlers reach every object of the device, and the
// device interface the handlers call (Device_Read_Property and the rest),
// which dispatches through it. The program's Device module fills the
// table; an empty slot means "not supported".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "bacnet/stack/bacapp.h"
#include "bacnet/stack/read_property.h"
#include "bacnet/stack/read_range.h"
#include "bacnet/stack/write_property.h"

// One element of a list of property values (a change-of-value
// notification's values).
struct BACNET_PROPERTY_VALUE {
  uint32_t property_identifier = 0;
  uint32_t property_array_index = BACNET_ARRAY_ALL;
  BACNET_APPLICATION_DATA_VALUE value;
  uint8_t priority = 0;
  BACNET_PROPERTY_VALUE* next = nullptr;
};

using object_init_function = void (*)();
using object_count_function = unsigned (*)();
using object_index_to_instance_function = uint32_t (*)(unsigned index);
using object_valid_instance_function = bool (*)(uint32_t instance);
using object_name_function = bool (*)(uint32_t instance, BACNET_CHARACTER_STRING* name);
// The encoded length of the value, or a BACNET_STATUS with the request's
// error set.
using read_property_function = int (*)(BACNET_READ_PROPERTY_DATA* data);
using write_property_function = bool (*)(BACNET_WRITE_PROPERTY_DATA* data);
// Required, optional and proprietary properties, each list ended by -1; a
// place given as null is skipped.
using rpm_property_lists_function = void (*)(const int** required, const int** optional, const int** proprietary);
// The request types and the item encoder of a list property; false with
// the request's error set when the property is none.
using rr_info_function = bool (*)(BACNET_READ_RANGE_DATA* request, RR_PROP_INFO* info);
// The index after `index` that holds an object (from the start when
// `index` has all bits set), all bits set when none is left.
using object_iterate_function = unsigned (*)(unsigned index);
using object_value_list_function = bool (*)(uint32_t instance, BACNET_PROPERTY_VALUE* list);
using object_cov_function = bool (*)(uint32_t instance);
using object_cov_clear_function = void (*)(uint32_t instance);
using object_intrinsic_reporting_function = void (*)(uint32_t instance);

// One row: an object type and its fourteen operations, in this order. A
// row of type OBJECT_NONE ends the table.
struct BACNET_OBJECT_FUNCTIONS {
  uint16_t type = OBJECT_NONE;
  object_init_function init = nullptr;
  object_count_function count = nullptr;
  object_index_to_instance_function index_to_instance = nullptr;
  object_valid_instance_function valid_instance = nullptr;
  object_name_function object_name = nullptr;
  read_property_function read_property = nullptr;
  write_property_function write_property = nullptr;
  rpm_property_lists_function property_lists = nullptr;
  rr_info_function rr_info = nullptr;
  object_iterate_function iterator = nullptr;
  object_value_list_function value_list = nullptr;
  object_cov_function cov = nullptr;
  object_cov_clear_function cov_clear = nullptr;
  object_intrinsic_reporting_function intrinsic_reporting = nullptr;
};

// Makes `table` (ended by an OBJECT_NONE row; kept, not copied) the
// device's and runs every row's init in row order. nullptr: no objects.
void object_table_init(const BACNET_OBJECT_FUNCTIONS* table);
// The row of `type`, or nullptr.
const BACNET_OBJECT_FUNCTIONS* object_table_row(uint16_t type);

// Reads through the object's row: unknown type or instance (or a row
// without the slots) answers BACNET_STATUS_ERROR with object /
// unknown-object.
int Device_Read_Property(BACNET_READ_PROPERTY_DATA* data);
// Writes likewise; a row without a write slot answers property /
// write-access-denied.
bool Device_Write_Property(BACNET_WRITE_PROPERTY_DATA* data);

// The Object_List: the sum of every row's count, and the object at a
// 1-based position (rows in table order; a row with an iterator lists the
// indexes it steps to). False for position 0 and beyond the end.
unsigned Device_Object_List_Count();
bool Device_Object_List_Identifier(uint32_t position, uint16_t* type, uint32_t* instance);
// Every object of the rows whose type `rows` takes (null: every row), in
// Object_List order, to `visit` while it answers true: one walk, where
// asking position after position walks the rows again each time. False
// when a row's objects end before its count.
using object_visit_function = std::function<bool(uint16_t type, uint32_t instance)>;
bool Device_Object_List_Walk(const object_visit_function& visit, const std::function<bool(uint16_t type)>& rows);

bool Device_Valid_Object_Id(uint16_t type, uint32_t instance);
// The first object in Object_List order whose name is `name`.
bool Device_Valid_Object_Name(const BACNET_CHARACTER_STRING& name, uint16_t* type, uint32_t* instance);
bool Device_Object_Name_Copy(uint16_t type, uint32_t instance, BACNET_CHARACTER_STRING* name);

// The type's range information slot, or nullptr.
rr_info_function Device_Objects_RR_Info(uint16_t type);

// The property lists of a type (count 0 for a missing list).
struct BACNET_PROPERTY_LIST {
  const int* list = nullptr;
  unsigned count = 0;
};
struct BACNET_PROPERTY_LISTS {
  BACNET_PROPERTY_LIST required, optional, proprietary;
};
void Device_Objects_Property_List(uint16_t type, BACNET_PROPERTY_LISTS* lists);

// One step of the load-control objects' state machines: the device has
// none, so it does nothing.
void Load_Control_State_Machine_Handler();
