// The server's Notification Class objects: the table loaded from and saved
// to "bacnet_notclass.cfg", their object-table row, and the reporting that
// sends an event notification to a class's recipients.
#pragma once

#include <cstdint>
#include <string>

#include "bacnet/stack/bacdef.h"
#include "bacnet/stack/datetime.h"
#include "bacnet/stack/event.h"
#include "bacnet/stack/object_table.h"

constexpr unsigned NC_MAX_RECIPIENTS = 10;

enum BACNET_RECIPIENT_TYPE : uint8_t {
  RECIPIENT_TYPE_NOTINITIALIZED = 0,  // an empty slot
  RECIPIENT_TYPE_DEVICE = 1,
  RECIPIENT_TYPE_ADDRESS = 2,
};

struct BACNET_RECIPIENT {
  uint8_t RecipientType = RECIPIENT_TYPE_NOTINITIALIZED;
  uint32_t DeviceIdentifier = 0;  // RECIPIENT_TYPE_DEVICE
  BACNET_ADDRESS Address;         // RECIPIENT_TYPE_ADDRESS
};

// One element of a Recipient_List. Every field starts at zero.
struct BACNET_DESTINATION {
  uint8_t ValidDays = 0;  // bit 0 Monday ... bit 6 Sunday
  BACNET_TIME FromTime{0, 0, 0, 0};
  BACNET_TIME ToTime{0, 0, 0, 0};
  BACNET_RECIPIENT Recipient;
  uint32_t ProcessIdentifier = 0;
  uint8_t Transitions = 0;  // bits as in Ack_Required
  bool ConfirmedNotify = false;
};

// One notification class. Every field starts at zero (priorities 0, no
// acknowledgement, no destinations, empty texts).
struct NOTIFICATION_CLASS_INFO {
  // Indexed, and Ack_Required's bits numbered, by the stack's
  // TRANSITION_TO_OFFNORMAL, _TO_FAULT and _TO_NORMAL (0, 1, 2).
  uint8_t Priority[3] = {};
  uint8_t Ack_Required = 0;
  BACNET_DESTINATION Recipient_List[NC_MAX_RECIPIENTS];
  BACNET_CHARACTER_STRING Object_Name;
  BACNET_CHARACTER_STRING Description;
};

// The object-table row's operations. Init prints
// "Notification_Class_Init, count=N", allocates the table with the number
// of notification classes read from the controller at start-up and loads
// the file; when nothing loads, every class gets priorities 255, no
// acknowledgement, no destinations and the name "Notification_Class_<i>".
// The instance of a class is its index.
void Notification_Class_Init();
unsigned Notification_Class_Count();
uint32_t Notification_Class_Index_To_Instance(unsigned index);
// Whether a Notification_Class instance exists: one below the number of
// notification classes read from the controller at start-up.
bool Notification_Class_Valid_Instance(uint32_t instance);
bool Notification_Class_Object_Name(uint32_t instance, BACNET_CHARACTER_STRING* name);
int Notification_Class_Read_Property(BACNET_READ_PROPERTY_DATA* rp);
// Every successful write saves the whole table to the file.
bool Notification_Class_Write_Property(BACNET_WRITE_PROPERTY_DATA* wp);
void Notification_Class_Property_Lists(const int** required, const int** optional, const int** proprietary);

// Completes an event notification the caller prepared (notification class,
// to-state and event values filled) with the initiating Device, the class's
// priority and acknowledgement requirement and each recipient's process
// identifier, and sends it to the class's recipients of this day and time.
// A class not below the count sends nothing.
void Notification_Class_common_reporting_function(BACNET_EVENT_NOTIFICATION_DATA* event_data);

// The notification-class file, through the platform root.
std::string NotificationClassFilePath();
// Zeroes the `count` records and loads the file's classes into them in
// order; true when at least one class was loaded. A missing or unparsable
// file, and each bad class, is logged (a bad class is skipped and the next
// one takes its index).
bool NotificationsLoadFromJsonFile(NOTIFICATION_CLASS_INFO* table, unsigned count);
// Replaces the file with the `count` records (temporary file, fsync,
// rename); false, logged, when it cannot be written.
bool NotificationsSaveToJsonFile(const NOTIFICATION_CLASS_INFO* table, unsigned count);

// What the reporting reads the clock and sends with; each null member means
// the default (Device_getCurrentDateTime, Send_CEvent_Notify,
// Send_UEvent_Notify). `context` is passed back to every function.
struct NotificationClassHooks {
  void (*current_date_time)(BACNET_DATE_TIME* now, void* context) = nullptr;
  void (*send_confirmed)(uint32_t device_id, const BACNET_EVENT_NOTIFICATION_DATA& data, void* context) = nullptr;
  void (*send_unconfirmed)(const BACNET_ADDRESS& dest, const BACNET_EVENT_NOTIFICATION_DATA& data,
                           void* context) = nullptr;
  void* context = nullptr;
};
// Installs `hooks` (copied); nullptr restores the defaults.
void Notification_Class_Set_Hooks(const NotificationClassHooks* hooks);
