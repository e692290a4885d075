// The product's own API records (AmbHpi...T): the extension calls of the
// controller API pass them next to the standard HPI records of SaHpi.h.
// Members are in wire order; the marshalling descriptors in api_table.cpp
// encode them element by element.
#pragma once

#include <cstdint>

#include "common/SaHpi.h"

namespace amb::power {

// The product's entity types of the power hardware (the OEM range); the
// type of a resource or RDR is that of the first element of its path.
constexpr SaHpiEntityTypeT kEntOutletModule = 215;
constexpr SaHpiEntityTypeT kEntInletModule = 216;
constexpr SaHpiEntityTypeT kEntPdu = 217;
constexpr SaHpiEntityTypeT kEntOutlet = 219;
constexpr SaHpiEntityTypeT kEntBranch = 220;
constexpr SaHpiEntityTypeT kEntPhase = 221;
constexpr SaHpiEntityTypeT kEntPlug = 222;
constexpr SaHpiEntityTypeT kEntRcm = 223;

}  // namespace amb::power

// Login and password policy (ids 304, 305).
struct AmbHpiLoginRestrictionsT {
  SaHpiUint8T AllowMultipleLogons;
  SaHpiUint8T PasswordAgingEnabled;
  SaHpiUint32T PasswordAgingInterval;   // days
  SaHpiUint32T IdleTimeout;             // seconds
  SaHpiUint32T LockAfterFailedAttempts;
  SaHpiUint32T LockTime;                // seconds
  SaHpiUint8T StrongPasswords;
  SaHpiUint32T MinStrongPasswordLength;
  SaHpiUint32T MaxStrongPasswordLength;
  SaHpiUint8T AtLeastOneLcChar;
  SaHpiUint8T AtLeastOneUcChar;
  SaHpiUint8T AtLeastOneNumChar;
  SaHpiUint8T AtLeastOneSpecChar;
  SaHpiUint32T PasswordHistoryDepth;
};

// Web-session settings (ids 259 to 264).
struct AmbHpiWebParametersT {
  SaHpiUint8T IdleDetectionEnabled;
  SaHpiUint32T IdleTimeout;
  SaHpiUint32T DelayBeforeDisconnect;
  SaHpiUint32T EventLogQueryPollPeriod;
};

// Display units (ids 253 to 258).
struct AmbHpiMeasurementUnitsT {
  SaHpiUint8T TemperatureUnits;
  SaHpiUint8T LengthUnits;
  SaHpiUint8T PressureUnits;
};

// The global resource carrying an iPDU element's instruments and the ranges
// of its control and sensor numbers; 0xFFFFFFFF means none.
struct AmbHpiIpduInstrumentsT {
  SaHpiUint32T ResourceId;
  SaHpiUint32T FirstControlNum;
  SaHpiUint32T LastControlNum;
  SaHpiUint32T FirstSensorNum;
  SaHpiUint32T LastSensorNum;
};

// One step of the outlet start-up sequence; calls pass arrays of 64.
constexpr int kAmbHpiOutletStartupEntries = 64;
struct AmbHpiOutletStartupEntryT {
  SaHpiUint32T OutletNumber;
  SaHpiUint32T DelayMs;
};

// Reply of ambHpiSessionInfoGet.
struct AmbHpiSessionInfoT {
  SaHpiUint32T SessionId;
  SaHpiUint32T Pid;
  SaHpiUint32T Uid;
  SaHpiUint32T Gid;
  SaHpiUint64T PrivilegeMask1;  // privilege bits
  SaHpiUint64T PrivilegeMask2;  // one bit per outlet
  SaHpiTextBufferT UserName;
  SaHpiTextBufferT PeerAddress;  // DataType binary, 128 bytes
};

// One severity per event state of a sensor; the list is a separate block.
constexpr int kAmbHpiMaxStateSeverities = 16;
struct AmbHpiSensorStateSeveritiesT {
  SaHpiUint8T NumberOfSeverities;
  SaHpiUint32T* Severities;  // SaHpiSeverityT values
};

// One record of the sensor data log.
struct AmbHpiSensorLogEntryT {
  SaHpiInt64T Timestamp;
  SaHpiUint32T ReadCount;
  SaHpiUint32T EventStateCount;
  SaHpiFloat64T Average;
  SaHpiFloat64T Min;
  SaHpiFloat64T Max;
  SaHpiFloat64T Dispersion;
  SaHpiUint16T AccumulatedEventState;
};

// Extended sensor record kept by the device drivers.
struct AmbHpiExtendedSensorRdrT {
  SaHpiUint32T Length;
  SaHpiUint32T Field1;
  SaHpiUint64T Field2;
  SaHpiInt8T Field3;
  SaHpiInt8T Field4;
  SaHpiFloat64T Value1;
  SaHpiFloat64T Value2;
  SaHpiFloat64T Value3;
  SaHpiFloat64T Value4;
  SaHpiFloat64T Value5;
  SaHpiTextBufferT Text1;
  SaHpiTextBufferT Text2;
};

// Test parameters of a DIMI test start.
struct AmbHpiDimiTestParamsListT {
  SaHpiUint8T NumberOfParams;
  SaHpiDimiTestVariableParamsT* ParamsList;
};

struct AmbHpiHandlerConfigParamT {
  SaHpiUint8T Name[255];
  SaHpiUint8T Value[255];
};

struct AmbHpiHandlerConfigT {
  SaHpiUint8T NumberOfParams;
  AmbHpiHandlerConfigParamT* Params;
};

struct AmbHpiHandlerInfoT {
  SaHpiUint32T Id;
  SaHpiUint8T PluginName[32];
  SaHpiEntityPathT EntityRoot;
  SaHpiInt32T LoadFailed;
};

constexpr int kAmbHpiGlobalParamPathSize = 2048;
struct AmbHpiGlobalParamT {
  SaHpiUint32T Type;
  union {
    SaHpiEntityPathT EntityRoot;             // 1
    SaHpiUint32T Value32;                    // 2, 3, 4, 6, 7
    SaHpiUint8T Value8;                      // 5, 8
    SaHpiUint8T Path[kAmbHpiGlobalParamPathSize];  // 9, 10, 11
  } u;
};
