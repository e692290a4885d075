// The test device's objects, shared by bacnet_testdev, the stack's tests
// and the fuzzer: a Device object and analog inputs served through the
// object table, the program's side of the device interface
// (Device_Object_Instance_Number, Device_Vendor_Identifier,
// Device_Reinitialize), and the service handlers installed as the server
// installs them, with a DeviceCommunicationControl handler that checks the
// device's password.
//
// Device: Object_Name, Description (writable: at most 64 characters, may
// be empty) and Object_Name (writable: at most 64, not empty), the
// identity and protocol properties, Object_List, Device_Address_Binding
// (also by position through ReadRange). Analog input: Present_Value
// (writable, Real; the write's priority is kept) and the priority of its
// last write as proprietary property 512.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bacnet/stack/cov.h"
#include "bacnet/stack/event.h"
#include "bacnet/stack/object_table.h"

namespace testdev {

// Proprietary property of an analog input: the priority of the last write
// of its Present_Value (Unsigned; 0 before any).
constexpr uint32_t PROP_LAST_WRITE_PRIORITY = 512;
constexpr size_t kTextLimit = 64;

struct AnalogInput {
  uint32_t instance = 0;
  std::string name;
  float present_value = 0;
  uint8_t last_priority = 0;
};

struct Config {
  uint32_t instance = 1234;
  uint16_t vendor = 999;
  std::string name = "testdev";
  std::string description;
  // Of ReinitializeDevice and DeviceCommunicationControl; empty: any.
  std::string password;
  std::vector<AnalogInput> analog_inputs;
};

// Makes the device and its objects the object table's, with `extra` rows
// after the device's and the analog inputs' (an extra row of a type the
// device has replaces nothing: the first row of a type wins).
void Install(const Config& config, const std::vector<BACNET_OBJECT_FUNCTIONS>& extra = {});
// The device's state as requests left it.
const Config& State();

// Installs the handlers as the server does: Who-Is, Who-Has, I-Am binding,
// ReadProperty, ReadPropertyMultiple, WriteProperty,
// WritePropertyMultiple, ReadRange, ReinitializeDevice,
// UnconfirmedCOVNotification, UnconfirmedPrivateTransfer, and the test
// DeviceCommunicationControl handler.
void InstallHandlers();

// DeviceCommunicationControl: a state beyond disable-initiation is
// rejected (undefined-enumeration), a wrong password answered security /
// password-failure; otherwise a Simple-ACK, then the state for the
// request's duration.
void HandleDcc(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
               const BACNET_CONFIRMED_SERVICE_DATA* service_data);

// The notification of an upper major threshold exceeded by analog input 0
// of this device: process 7, 2024-05-17 10:20:30.00, notification class 0,
// priority 255, out-of-range, the text "Upper Major Threshold:exceeded;
// reading=45.5; threshold=45", an alarm without acknowledgement, normal to
// offnormal, exceeding value 45.5, in alarm, deadband 0, limit 45.
void ExampleEvent(BACNET_EVENT_NOTIFICATION_DATA* data);
// A COV notification for subscriber process 7 of analog input 1 with
// `count` values: Present_Value at array index 1, 2, ... (a long list makes
// a long request), kept until the next call.
void ExampleCov(BACNET_COV_DATA* data, unsigned count);

}  // namespace testdev
