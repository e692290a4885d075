// discover, drivers and modbus: how the controller finds devices on its
// field buses (discovery, the drivers of a subsystem) and the parameters of
// the Modbus interfaces (serial lines 1-3, TCP interfaces from 8 up).
#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {

// Marks the end of the driver list in CmdDrivers. The interface walk uses the value below it as
// its upper limit.
constexpr SaHpiUint32T kLastEntry = 0xFFFFFFFF;
constexpr SaHpiUint32T kFirstTcpInterface = 8;

void PrintInterface(SaHpiUint32T interface, const SaHpiTextBufferT& text) {
  if (interface >= kFirstTcpInterface) {
    printf(_("TCP Interface (%d): %s\n"), static_cast<int>(interface), TextOf(text).c_str());
  } else {
    printf(_("Interface %d: %s\n"), static_cast<int>(interface), TextOf(text).c_str());
  }
}

// Interfaces from `first` up to `last` until the controller answers "not
// present". 0, or -1 after another failure.
int ListInterfaces(SaHpiUint32T first, SaHpiUint32T last) {
  // `last` must stay below 0xFFFFFFFF: at that limit the counter would wrap to 0 and the condition
  // would never become false.
  for (SaHpiUint32T interface = first; interface <= last; ++interface) {
    SaHpiTextBufferT text{};
    const SaErrorT rv = Api(ambModbusSerialAttributesGet(g_SessionId, interface, &text));
    // The normal end of a range, not an error, so nothing is printed. Numbers are taken to be
    // contiguous: if 2 is absent, 3 is not asked for.
    if (rv == SA_ERR_HPI_NOT_PRESENT) return 0;
    if (rv != SA_OK) {
      PrintApiError("ambModbusSerialAttributesGet");
      return -1;
    }
    // The heading depends on interface 1 having been read, so it appears once at most and not in
    // the TCP walk.
    if (interface == 1) printf("%s", _("Modbus Parameters:\n"));
    PrintInterface(interface, text);
  }
  return 0;
}

// "tcp" stands for interface 8, but only where `tcpWord` is set; otherwise it fails as a number
// and is reported. Any 32-bit number passes here, and whether such an interface exists is left to
// the controller call.
bool InterfaceWord(const char* word, uint32_t& interface, bool tcpWord) {
  if (tcpWord && SameWord(word, "tcp")) {
    interface = kFirstTcpInterface;
    return true;
  }
  if (ParseUint32(word, interface, 0)) return true;
  PrintBadArgument(_("Interface number expected:"), word);
  return false;
}

bool SetAttributes(SaHpiUint32T interface, const char* word) {
  const SaHpiTextBufferT text = MakeTextBuffer(word);
  if (Api(ambModbusSerialAttributesSet(g_SessionId, interface, &text)) != SA_OK) {
    PrintApiError("ambModbusSerialAttributesSet");
    return false;
  }
  return true;
}

}  // namespace

int CmdDiscover(int argc, char** argv) {
  if (argc == 0) {
    if (Api(saHpiDiscover(g_SessionId)) != SA_OK) {
      PrintApiError("saHpiDiscover");
      return -1;
    }
    return 0;
  }
  // A bus without an address is refused before any call is made. Words after the second are
  // ignored.
  if (argc == 1) {
    PrintMissing("Address");
    return -1;
  }
  const SaHpiTextBufferT bus = MakeTextBuffer(argv[0]);
  const SaHpiTextBufferT address = MakeTextBuffer(argv[1]);
  if (Api(ambHpiDiscoverAt(g_SessionId, &bus, &address)) != SA_OK) {
    PrintApiError("ambHpiDiscoverAt");
    return -1;
  }
  return 0;
}

int CmdDrivers(int argc, char** argv) {
  if (argc == 0) {
    PrintBadArgument(_("Subsystem name expected"), "");
    return -1;
  }
  const SaHpiTextBufferT bus = MakeTextBuffer(argv[0]);
  for (SaHpiUint32T index = 0; index != kLastEntry;) {
    // Preset to the end marker, so the loop stops after this entry if the call succeeds without
    // storing a next index.
    SaHpiUint32T next = kLastEntry;
    SaHpiTextBufferT name{};
    if (Api(ambHpiSupportedDriverListGet(g_SessionId, &bus, index, &next, &name)) != SA_OK) {
      PrintApiError("ambHpiSupportedDriverListGet");
      return -1;
    }
    printf("\"%s\"\n", TextOf(name).c_str());
    // The controller chooses the next index, so the indexes need not be consecutive. The walk ends
    // when it hands back the end marker.
    index = next;
  }
  return 0;
}

int CmdModbus(int argc, char** argv) {
  switch (argc) {
    case 0:
      // The serial walk stops below the TCP numbers, so that no interface
      // is listed twice.
      return ListInterfaces(1, kFirstTcpInterface - 1) == 0 ? ListInterfaces(kFirstTcpInterface, kLastEntry - 1) : -1;
    case 1: {
      uint32_t interface = 0;
      if (!InterfaceWord(argv[0], interface, false)) return -1;
      SaHpiTextBufferT text{};
      if (Api(ambModbusSerialAttributesGet(g_SessionId, interface, &text)) != SA_OK) {
        PrintApiError("ambModbusSerialAttributesGet");
        return -1;
      }
      PrintInterface(interface, text);
      return 0;
    }
    case 2: {
      uint32_t interface = 0;
      // The only form that accepts "tcp", so "tcp" with an attribute string sets interface 8.
      if (!InterfaceWord(argv[0], interface, true)) return -1;
      return SetAttributes(interface, argv[1]) ? 0 : -1;
    }
    case 3:
      for (SaHpiUint32T interface = 1; interface <= 3; ++interface) {
        if (!SetAttributes(interface, argv[interface - 1])) return -1;
      }
      return 0;
    default:
      PrintBadArgument(_("expecting an index, an index and attribute string, or 3 attribute strings for the command"),
                       "modbus_serial_parameters");
      return -1;
  }
}

}  // namespace ambcli
