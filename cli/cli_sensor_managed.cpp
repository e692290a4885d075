// sensor manage, attach, detach and attr: managed sensors (resource 0) and
// their user attributes.
#include <cstdio>

#include "cli/cli_sensor.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {

// A managed sensor number (word `index`); false with the message printed.
bool ParseNumber(int argc, char** argv, int index, const char* missing, const char* expected, uint32_t& out) {
  int32_t value = 0;
  if (argc <= index) {
    PrintMissing(_(missing));
    return false;
  }
  if (!ParseInt32(argv[index], value)) {
    PrintBadArgument(_(expected), argv[index]);
    return false;
  }
  // `out` is written only on success, so a caller's variable keeps its initial value after a bad
  // or missing word.
  out = static_cast<uint32_t>(value);
  return true;
}

int AttrList(int, char**) {
  // The sensor comes from the module state, not from the arguments, so SensorAttr has to store it
  // first.
  const uint32_t number = g_SelectedSensor;
  // The buffers are reused from query to query, so each answer must be printed before the next
  // call overwrites it. The first failing query ends the listing and leaves the earlier lines in
  // place.
  SaHpiTextBufferT a{}, b{}, c{};
  if (Api(ambHpiSensorNameGet(g_SessionId, number, &a)) != SA_OK) {
    PrintApiError("ambHpiSensorNameGet");
    return -1;
  }
  printf(_("Sensor %1$d: \"%2$s\"\n"), static_cast<int>(number), TextOf(a).c_str());
  if (Api(ambHpiSensorDescriptionGet(g_SessionId, number, &a)) != SA_OK) {
    PrintApiError("ambHpiSensorDescriptionGet");
    return -1;
  }
  printf(_("Description: \"%s\"\n"), TextOf(a).c_str());
  if (Api(ambHpiSensorUserTypeGet(g_SessionId, number, &a, &b)) != SA_OK) {
    PrintApiError("ambHpiSensorUserTypeGet");
    return -1;
  }
  printf(_("User Type: \"%1$s\" Subtype: \"%2$s\"\n"), TextOf(a).c_str(), TextOf(b).c_str());
  SaHpiUint8T numeric = 0;
  if (Api(ambHpiSensorCoordinatesGet(g_SessionId, number, &a, &b, &c, &numeric)) != SA_OK) {
    PrintApiError("ambHpiSensorCoordinatesGet");
    return -1;
  }
  printf(_("X: \"%1$s\" Y: \"%2$s\" Z: \"%3$s\" (%4$s)\n"), TextOf(a).c_str(), TextOf(b).c_str(), TextOf(c).c_str(),
         numeric == 1 ? _("numeric") : _("symbolic"));
  return 0;
}

// Name and description differ only in the API function, which is passed in as `set`. `missing`
// arrives untranslated and is translated here; `setName` serves the error message alone. Success
// prints nothing.
int SetText(int argc, char** argv, const char* missing, SaErrorT (*set)(SaHpiSessionIdT, SaHpiUint32T,
                                                                        const SaHpiTextBufferT*),
            const char* setName) {
  if (argc < 1) {
    PrintMissing(_(missing));
    return -1;
  }
  const SaHpiTextBufferT value = MakeTextBuffer(argv[0]);
  if (Api(set(g_SessionId, g_SelectedSensor, &value)) != SA_OK) {
    PrintApiError(setName);
    return -1;
  }
  return 0;
}

int AttrName(int argc, char** argv) {
  return SetText(argc, argv, "sensor name", ambHpiSensorNameSet, "ambHpiSensorNameSet");
}

int AttrDescription(int argc, char** argv) {
  return SetText(argc, argv, "sensor description", ambHpiSensorDescriptionSet, "ambHpiSensorDescriptionSet");
}

// type (value, optional subtype) or subtype (value): read, then write both.
int SetUserType(int argc, char** argv, bool subtype) {
  if (argc < 1) {
    PrintMissing(subtype ? _("sensor user-defined subtype") : _("sensor user-defined type"));
    return -1;
  }
  SaHpiTextBufferT type{}, sub{};
  // The setter takes type and subtype together, so both are read first and the one not typed goes
  // back unchanged. From "fan"/"rear", "subtype front" writes "fan"/"front", and "type pump"
  // writes "pump"/"rear".
  if (Api(ambHpiSensorUserTypeGet(g_SessionId, g_SelectedSensor, &type, &sub)) != SA_OK) {
    PrintApiError("ambHpiSensorUserTypeGet");
    return -1;
  }
  if (subtype) {
    sub = MakeTextBuffer(argv[0]);
  } else {
    type = MakeTextBuffer(argv[0]);
    if (argc > 1) sub = MakeTextBuffer(argv[1]);
  }
  if (Api(ambHpiSensorUserTypeSet(g_SessionId, g_SelectedSensor, &type, &sub)) != SA_OK) {
    PrintApiError("ambHpiSensorUserTypeSet");
    return -1;
  }
  return 0;
}

int AttrType(int argc, char** argv) { return SetUserType(argc, argv, false); }
int AttrSubtype(int argc, char** argv) { return SetUserType(argc, argv, true); }

// x, y or z (0, 1, 2): read the coordinates, then write them back changed.
int SetCoordinate(int argc, char** argv, int which) {
  // `which` indexes this table and the coordinates array below, so it must be 0, 1 or 2.
  static const char* const kMissing[] = {"x-coordinate", "y-coordinate", "z-coordinate"};
  if (argc < 1) {
    PrintMissing(_(kMissing[which]));
    return -1;
  }
  // -1 means that no "num" or "sym" was typed, and the flag read from the controller is then
  // written back. One flag covers all three coordinates, but only z accepts the word; a second
  // word after x or y is ignored.
  int kind = -1;  // as read
  if (which == 2 && argc > 1) {
    if (SameWord(argv[1], "num")) {
      kind = 1;
    } else if (SameWord(argv[1], "sym")) {
      kind = 0;
    } else {
      // Refused before the controller is asked, so a mistyped word changes nothing.
      PrintBadArgument(_("incorrect parameter (expected 'num' or 'sym')"), argv[1]);
      return -1;
    }
  }
  SaHpiTextBufferT coordinates[3] = {};
  SaHpiUint8T numeric = 0;
  if (Api(ambHpiSensorCoordinatesGet(g_SessionId, g_SelectedSensor, &coordinates[0], &coordinates[1],
                                     &coordinates[2], &numeric)) != SA_OK) {
    PrintApiError("ambHpiSensorCoordinatesGet");
    return -1;
  }
  // The setter replaces all three texts and the flag, so only the chosen slot is changed in what
  // was just read. With "1", "2", "3" stored as symbolic, "z 5 num" writes "1", "2", "5" and
  // numeric 1.
  coordinates[which] = MakeTextBuffer(argv[0]);
  if (kind >= 0) numeric = static_cast<SaHpiUint8T>(kind);
  if (Api(ambHpiSensorCoordinatesSet(g_SessionId, g_SelectedSensor, &coordinates[0], &coordinates[1],
                                     &coordinates[2], numeric)) != SA_OK) {
    PrintApiError("ambHpiSensorCoordinatesSet");
    return -1;
  }
  return 0;
}

int AttrX(int argc, char** argv) { return SetCoordinate(argc, argv, 0); }
int AttrY(int argc, char** argv) { return SetCoordinate(argc, argv, 1); }
int AttrZ(int argc, char** argv) { return SetCoordinate(argc, argv, 2); }

// The handlers act on g_SelectedSensor and take no sensor number, so this table is usable only
// after SensorAttr has set it.
const std::vector<CommandEntry> kAttrCommands = {
    {"list", AttrList}, {"name", AttrName}, {"description", AttrDescription},
    {"type", AttrType}, {"subtype", AttrSubtype}, {"x", AttrX},
    {"y", AttrY},       {"z", AttrZ},             {"not_found", CmdNotFound},
};

}  // namespace

int SensorManage(int argc, char** argv) {
  uint32_t resourceId = 0, sensor = 0;
  // The || stops at the first word that fails, so a single message is printed.
  if (!ParseNumber(argc, argv, 0, "resource ID", "resource ID number expected:", resourceId) ||
      !ParseNumber(argc, argv, 1, "sensor number", "sensor number expected:", sensor)) {
    return -1;
  }
  // Leaving out the third word has the same effect as "auto".
  SaHpiUint8T create = 1;
  if (argc > 2) {
    if (SameWord(argv[2], "auto")) {
      create = 1;
    } else if (SameWord(argv[2], "noauto")) {
      create = 0;
    } else {
      PrintBadArgument(_("\"auto\" or \"noauto\" expected:"), argv[2]);
      return -1;
    }
  }
  // Filled in by the controller with the sensor's number on resource 0. It is printed because
  // attach, detach and attr expect this number as their first word.
  SaHpiUint32T managed = 0;
  if (Api(ambHpiSensorManage(g_SessionId, resourceId, sensor, create, &managed)) != SA_OK) {
    PrintApiError("ambHpiSensorManage");
    return -1;
  }
  printf(_("Sensor %1$d on resource %2$d is now managed as sensor %3$d on resource 0\n"), static_cast<int>(sensor),
         static_cast<int>(resourceId), static_cast<int>(managed));
  return 0;
}

int SensorAttach(int argc, char** argv) {
  uint32_t managed = 0, resourceId = 0, sensor = 0;
  // The managed number comes first, then the resource and sensor it is to be attached to. Nothing
  // is sent until all three have parsed.
  if (!ParseNumber(argc, argv, 0, "managed sensor number", "managed sensor number expected:", managed) ||
      !ParseNumber(argc, argv, 1, "resource ID", "resource ID number expected:", resourceId) ||
      !ParseNumber(argc, argv, 2, "sensor number", "sensor number expected:", sensor)) {
    return -1;
  }
  if (Api(ambHpiSensorAttach(g_SessionId, managed, resourceId, sensor)) != SA_OK) {
    PrintApiError("ambHpiSensorAttach");
    return -1;
  }
  return 0;
}

int SensorDetach(int argc, char** argv) {
  uint32_t managed = 0;
  // The managed number is enough here, since the controller holds the link to the attached sensor.
  if (!ParseNumber(argc, argv, 0, "managed sensor number", "managed sensor number expected:", managed)) return -1;
  if (Api(ambHpiSensorDetach(g_SessionId, managed)) != SA_OK) {
    PrintApiError("ambHpiSensorDetach");
    return -1;
  }
  return 0;
}

int SensorAttr(int argc, char** argv) {
  uint32_t managed = 0;
  if (!ParseNumber(argc, argv, 0, "managed sensor number", "managed sensor number expected:", managed)) return -1;
  // Set before either path below, because the attribute handlers read it. It stays selected after
  // the command ends.
  g_SelectedSensor = managed;
  // A number alone lists the attributes. AttrList ignores both of its arguments, so pointing past
  // the last word is harmless.
  if (argc == 1) return AttrList(0, argv + 1);
  // The number and the sub-command word are dropped, so handlers find their first argument at
  // index 0: from "7 z 5 num", AttrZ gets "5" and "num".
  return DispatchCommand(argv[1], kAttrCommands, argc - 2, argv + 2);
}

}  // namespace ambcli
