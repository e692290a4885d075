// Dispatch through the object table.
#include "bacnet/stack/object_table.h"

namespace {

// Routes object requests to the functions in the table row of the object's type. object_table_init
// must run first; until then lookups find no row and the object list is empty. The table is not
// copied, so it must stay alive, and it must end with a row of type OBJECT_NONE. A row may leave
// functions null, and what a call then returns depends on which one is missing. The object list is
// the rows' instances in table order, numbered from 1.
const BACNET_OBJECT_FUNCTIONS* g_table = nullptr;

// All bits set: before the first index of an iterator.
constexpr unsigned kBeforeFirst = ~0u;

// The row of a type whose object `instance` exists.
const BACNET_OBJECT_FUNCTIONS* ObjectRow(uint16_t type, uint32_t instance) {
  const BACNET_OBJECT_FUNCTIONS* row = object_table_row(type);
  // A row without valid_instance has no objects for reading, writing or validity checks, even if
  // it counts some.
  if (row == nullptr || row->valid_instance == nullptr || !row->valid_instance(instance)) return nullptr;
  return row;
}

// The closing -1 is not counted: {5, 9, -1} gives 2. A null list gives 0.
BACNET_PROPERTY_LIST PropertyList(const int* list) {
  BACNET_PROPERTY_LIST out{list, 0};
  if (list) {
    while (list[out.count] != -1) ++out.count;
  }
  return out;
}

}  // namespace

void object_table_init(const BACNET_OBJECT_FUNCTIONS* table) {
  // Set before the loop, so an init function can already look up rows, though later rows are not
  // initialized yet.
  g_table = table;
  for (const BACNET_OBJECT_FUNCTIONS* row = g_table; row && row->type != OBJECT_NONE; ++row) {
    if (row->init) row->init();
  }
}

const BACNET_OBJECT_FUNCTIONS* object_table_row(uint16_t type) {
  for (const BACNET_OBJECT_FUNCTIONS* row = g_table; row && row->type != OBJECT_NONE; ++row) {
    if (row->type == type) return row;
  }
  return nullptr;
}

int Device_Read_Property(BACNET_READ_PROPERTY_DATA* data) {
  // Preset for the early return. A read_property that fails without setting its own error leaves
  // this one standing.
  data->error_class = ERROR_CLASS_OBJECT;
  data->error_code = ERROR_CODE_UNKNOWN_OBJECT;
  const BACNET_OBJECT_FUNCTIONS* row = ObjectRow(data->object_type, data->object_instance);
  if (row == nullptr || row->read_property == nullptr) return BACNET_STATUS_ERROR;
  return row->read_property(data);
}

bool Device_Write_Property(BACNET_WRITE_PROPERTY_DATA* data) {
  data->error_class = ERROR_CLASS_OBJECT;
  data->error_code = ERROR_CODE_UNKNOWN_OBJECT;
  const BACNET_OBJECT_FUNCTIONS* row = ObjectRow(data->object_type, data->object_instance);
  if (row == nullptr) return false;
  // The object exists at this point, so the error changes from an unknown object to a property
  // that cannot be written.
  if (row->write_property == nullptr) {
    data->error_class = ERROR_CLASS_PROPERTY;
    data->error_code = ERROR_CODE_WRITE_ACCESS_DENIED;
    return false;
  }
  return row->write_property(data);
}

unsigned Device_Object_List_Count() {
  unsigned count = 0;
  for (const BACNET_OBJECT_FUNCTIONS* row = g_table; row && row->type != OBJECT_NONE; ++row) {
    if (row->count) count += row->count();
  }
  return count;
}

bool Device_Object_List_Identifier(uint32_t position, uint16_t* type, uint32_t* instance) {
  if (position == 0) return false;
  // k is the zero-based place within the rows still ahead. With counts 1, 3 and 2, position 6
  // starts as 5, drops to 4 and then 1, and so names the second object of the third row.
  uint32_t k = position - 1;
  for (const BACNET_OBJECT_FUNCTIONS* row = g_table; row && row->type != OBJECT_NONE; ++row) {
    if (row->count == nullptr) continue;
    const unsigned count = row->count();
    if (k >= count) {
      k -= count;
      continue;
    }
    // Counted, but a row that cannot name its instances lists none.
    if (row->index_to_instance == nullptr) return false;
    unsigned index = k;
    // An iterator maps one index to the next, so reaching place k takes k + 1 steps from
    // kBeforeFirst; k = 2 calls it three times. Without an iterator, k is the index itself.
    if (row->iterator) {
      index = kBeforeFirst;
      // An iterator that ends before its count ends the list (stepping on
      // from the end would start over).
      for (uint32_t step = 0; step <= k; ++step) {
        index = row->iterator(index);
        if (index == kBeforeFirst) return false;
      }
    }
    *type = row->type;
    *instance = row->index_to_instance(index);
    return true;
  }
  return false;
}

// Takes one iterator step per object, where asking for each position in turn would restart the
// row's iterator every time. A null rows filter admits every type.
bool Device_Object_List_Walk(const object_visit_function& visit, const std::function<bool(uint16_t type)>& rows) {
  for (const BACNET_OBJECT_FUNCTIONS* row = g_table; row && row->type != OBJECT_NONE; ++row) {
    if (row->count == nullptr || (rows && !rows(row->type))) continue;
    const unsigned count = row->count();
    if (count > 0 && row->index_to_instance == nullptr) return false;
    unsigned index = kBeforeFirst;
    for (unsigned k = 0; k < count; ++k) {
      index = row->iterator ? row->iterator(index) : k;
      if (index == kBeforeFirst) return false;
      // A visitor that returns false ends the walk early, which still counts as success; the walk
      // returns false only when a row cannot deliver the objects it counted.
      if (!visit(row->type, row->index_to_instance(index))) return true;
    }
  }
  return true;
}

bool Device_Valid_Object_Id(uint16_t type, uint32_t instance) { return ObjectRow(type, instance) != nullptr; }

bool Device_Valid_Object_Name(const BACNET_CHARACTER_STRING& name, uint16_t* type, uint32_t* instance) {
  const unsigned count = Device_Object_List_Count();
  for (uint32_t position = 1; position <= count; ++position) {
    uint16_t t;
    uint32_t i;
    BACNET_CHARACTER_STRING candidate;
    // An object that cannot be listed or named is skipped, so it does not hide a match further on.
    // The first match in list order wins.
    if (!Device_Object_List_Identifier(position, &t, &i) || !Device_Object_Name_Copy(t, i, &candidate)) continue;
    if (characterstring_same(candidate, name)) {
      *type = t;
      *instance = i;
      return true;
    }
  }
  return false;
}

// Does not consult valid_instance; judging the instance is left to the row's object_name.
bool Device_Object_Name_Copy(uint16_t type, uint32_t instance, BACNET_CHARACTER_STRING* name) {
  const BACNET_OBJECT_FUNCTIONS* row = object_table_row(type);
  return row && row->object_name && row->object_name(instance, name);
}

// Null means either an unknown type or a row without the function.
rr_info_function Device_Objects_RR_Info(uint16_t type) {
  const BACNET_OBJECT_FUNCTIONS* row = object_table_row(type);
  return row ? row->rr_info : nullptr;
}

void Device_Objects_Property_List(uint16_t type, BACNET_PROPERTY_LISTS* lists) {
  *lists = BACNET_PROPERTY_LISTS{};
  const BACNET_OBJECT_FUNCTIONS* row = object_table_row(type);
  if (row == nullptr || row->property_lists == nullptr) return;
  // Start as null, so a list the row does not fill in comes out with count 0.
  const int *required = nullptr, *optional = nullptr, *proprietary = nullptr;
  row->property_lists(&required, &optional, &proprietary);
  lists->required = PropertyList(required);
  lists->optional = PropertyList(optional);
  lists->proprietary = PropertyList(proprietary);
}

void Load_Control_State_Machine_Handler() {}
