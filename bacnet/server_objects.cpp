// The server's object table.
#include "bacnet/server_objects.h"

#include "bacnet/bn_calendar.h"
#include "bacnet/bn_schedule.h"
#include "bacnet/bn_service.h"
#include "bacnet/device.h"
#include "bacnet/notification_class.h"
#include "bacnet/trendlog.h"

namespace {

// Calendars and schedules are numbered from 0 without gaps: their index is
// their instance.
uint32_t IdentityIndexToInstance(unsigned index) { return index; }

// The rows of the mapped types, of the structured view and of the event log
// forward to the service objects, made before the table.
const BACNET_OBJECT_FUNCTIONS kTable[] = {
    {.type = OBJECT_DEVICE,
     .count = Device_Count,
     .index_to_instance = Device_Index_To_Instance,
     .valid_instance = Device_Valid_Object_Instance_Number,
     .object_name = Device_Object_Name,
     .read_property = Device_Read_Property_Local,
     .write_property = Device_Write_Property_Local,
     .property_lists = Device_Property_Lists,
     .rr_info = DeviceGetRRInfo},
    BnServiceRow(OBJECT_ANALOG_INPUT),
    BnServiceRow(OBJECT_ANALOG_OUTPUT),
    BnServiceRow(OBJECT_BINARY_INPUT),
    BnServiceRow(OBJECT_BINARY_OUTPUT),
    BnServiceRow(OBJECT_STRUCTURED_VIEW),
    BnServiceRow(OBJECT_EVENT_LOG),
    {.type = OBJECT_NOTIFICATION_CLASS,
     .init = Notification_Class_Init,
     .count = Notification_Class_Count,
     .index_to_instance = Notification_Class_Index_To_Instance,
     .valid_instance = Notification_Class_Valid_Instance,
     .object_name = Notification_Class_Object_Name,
     .read_property = Notification_Class_Read_Property,
     .write_property = Notification_Class_Write_Property,
     .property_lists = Notification_Class_Property_Lists},
    BnServiceRow(OBJECT_MULTI_STATE_INPUT),
    BnServiceRow(OBJECT_MULTI_STATE_OUTPUT),
    {.type = OBJECT_TRENDLOG,
     .init = Trend_Log_Init,
     .count = Trend_Log_Count,
     .index_to_instance = Trend_Log_Index_To_Instance,
     .valid_instance = Trend_Log_Valid_Instance,
     .object_name = Trend_Log_Object_Name,
     .read_property = Trend_Log_Read_Property,
     .write_property = Trend_Log_Write_Property,
     .property_lists = Trend_Log_Property_Lists,
     .rr_info = TrendLogGetRRInfo},
    {.type = OBJECT_CALENDAR,
     .init = cBnBacNetCalendar::Service_Init,
     .count = cBnBacNetCalendar::Service_Count,
     .index_to_instance = IdentityIndexToInstance,
     .valid_instance = cBnBacNetCalendar::Service_Valid_Instance,
     .object_name = cBnBacNetCalendar::Service_Object_Name,
     .read_property = cBnBacNetCalendar::Service_Read_Property,
     .write_property = cBnBacNetCalendar::Service_Write_Property,
     .property_lists = cBnBacNetCalendar::Service_Property_Lists},
    {.type = OBJECT_SCHEDULE,
     .init = [] { cBnBacNetSchedule::Service_Init(ServerObjectTable()); },
     .count = cBnBacNetSchedule::Service_Count,
     .index_to_instance = IdentityIndexToInstance,
     .valid_instance = cBnBacNetSchedule::Service_Valid_Instance,
     .object_name = cBnBacNetSchedule::Service_Object_Name,
     .read_property = cBnBacNetSchedule::Service_Read_Property,
     .write_property = cBnBacNetSchedule::Service_Write_Property,
     .property_lists = cBnBacNetSchedule::Service_Property_Lists},
    {},
};

}  // namespace

// The pointer carries no length: the table ends with an empty row, which has to stay last because
// it is the only end mark. A row names only the operations its type has, so the device row sets no
// init and the calendar row no rr_info; those members keep their defaults. The schedule row's init
// is a lambda because Service_Init takes the table as an argument. It calls this function only
// when init runs, not while the rows are being built, so it is handed the finished table. The
// returned rows are constant and shared by all callers.
const BACNET_OBJECT_FUNCTIONS* ServerObjectTable() { return kTable; }
