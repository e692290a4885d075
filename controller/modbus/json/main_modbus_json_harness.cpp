// amb_modbus_json_harness: parses one Modbus JSON device description and
// prints the errors, the warnings, the parsed model and the information log
// of the parse.
//
//   amb_modbus_json_harness [--reg ID=VALUE]... FILE
//       registers from the command line (ID and VALUE decimal or 0x hex;
//       a register not given fails its read)
//   amb_modbus_json_harness --tcp ADDRESS [--slave N] [--serial DEVICE] FILE
//   amb_modbus_json_harness --rtu [--attributes TEXT] [--slave N] [--serial DEVICE] FILE
//       registers read from a live device over the controller's Modbus
//       transport: Modbus-TCP to ADDRESS:502 (interface 8), or RTU on the
//       serial interface 1 (DEVICE under AMB_ROOT, default /dev/ttymxc1)
//
// Like the JSON driver, a register read after the parse has recorded an
// error fails without reaching the device. Exit status: 0 when the parse
// succeeded, 1 when it failed, 2 for a wrong command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/eal_log.h"
#include "controller/modbus/json/modbus_json_parser.h"
#include "controller/modbus/modbus_subsystem.h"

namespace {

// Guards g_log. CollectLog takes it to append and main takes it to print, so a record delivered
// from another thread cannot change the vector during either.
std::mutex g_logMutex;
std::vector<std::string> g_log;

// Log sink that keeps the message and drops the header of the record. The header is cut when the
// record starts with "[" and contains "]: ", so "[x]: Resolving Reg_3" is stored as "Resolving
// Reg_3"; a record of another shape is kept whole apart from its line end. The text is trimmed
// before the lock is taken, so the lock covers just the append.
void CollectLog(int, const char* record) {
  std::string text = record;
  const size_t head = text.find("]: ");
  if (text.rfind("[", 0) == 0 && head != std::string::npos) text.erase(0, head + 3);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_log.push_back(text);
}

// Accepts the text when strtoll consumes all of it without overflow. Base 0 picks the radix from
// the prefix: "16" and "0x10" both give 16, while a leading zero means octal, so "010" gives 8.
// Empty text is refused first, because strtoll would stop at once on the terminator and the test
// below would take it for a valid 0.
bool ParseNumber(const std::string& text, long long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not reset it on success, so an older value would look
  // like a failure.
  errno = 0;
  *out = strtoll(text.c_str(), &end, 0);
  return errno == 0 && *end == '\0';
}

// Reads registers from a table or from a live device.
class cHarnessParser : public cAmbModbusJsonParser {
 public:
  // Keyed by the full register id, table offset included: input register 3 is 0x10003, not 3.
  // Consulted while Bus is null.
  std::map<int32_t, int32_t> Registers;
  // Borrowed from main, which sets it once the transport has opened; null selects the Registers
  // table.
  cAmbModbusSubsystem* Bus = nullptr;
  uint32_t Interface = 0;
  int32_t Slave = 1;
  // Counts attempted reads, failed ones included. A read refused because of an earlier parse error
  // is not counted.
  int Reads = 0;

  // Lends the caller's error list to ReadModbusRegister for the length of the parse, so that a
  // read can tell whether an error came before it. The pointer is dropped afterwards because the
  // list belongs to the caller.
  bool ParseFile(const std::string& fileName, AmbJsonMessages& errors, AmbJsonMessages& warnings) override {
    m_errors = &errors;
    const bool ok = cAmbModbusJsonParser::ParseFile(fileName, errors, warnings);
    m_errors = nullptr;
    return ok;
  }

  // Gets one raw 16-bit word from the bus or from the table, then applies the sign in one place
  // for both. On failure it returns false and leaves value as it was.
  bool ReadModbusRegister(int32_t& value, int32_t registerId, bool isSigned) override {
    if (m_errors != nullptr && !m_errors->empty()) return false;
    ++Reads;
    uint16_t raw = 0;
    if (Bus != nullptr) {
      uint16_t buffer[2] = {};
      int32_t count = 0;
      // A call that succeeds but delivers no item counts as a failed read too.
      if (!Bus->ReadRegisters(Interface, Slave, registerId, 1, buffer, &count, cAmbModbusSubsystem::kNoRetry) ||
          count < 1) {
        printf("read %d: failed\n", registerId);
        return false;
      }
      // Coils and discrete inputs come back as one byte each.
      raw = registerId >= 0x20000 ? reinterpret_cast<const uint8_t*>(buffer)[0] : buffer[0];
    } else {
      const auto it = Registers.find(registerId);
      if (it == Registers.end()) {
        printf("read %d: failed\n", registerId);
        return false;
      }
      // Command line values from -32768 to 65535 fold into one word here: -1 and 65535 both become
      // 0xFFFF, as a device would send them.
      raw = static_cast<uint16_t>(it->second);
    }
    // The same word reads differently by kind: 0xFFFF is -1 for a signed read and 65535 for an
    // unsigned one.
    value = isSigned ? static_cast<int16_t>(raw) : raw;
    printf("read %d: %d\n", registerId, value);
    return true;
  }

 private:
  AmbJsonMessages* m_errors = nullptr;
};

// Prints the entries up to and including the first root or zero entry, which ends the path; array
// slots after it are not part of the path.
void PrintPath(const SaHpiEntityPathT& path) {
  for (const SaHpiEntityT& e : path.Entry) {
    printf(" {%u,%u}", static_cast<unsigned>(e.EntityType), static_cast<unsigned>(e.EntityLocation));
    if (e.EntityType == SAHPI_ENT_ROOT || e.EntityType == 0) break;
  }
}

// Prints what the parser holds at the time of the call. main calls it after a failed parse as
// well, so the output then shows how far the model was filled.
void PrintModel(const cHarnessParser& p) {
  const cAmbModbusJsonResource& r = p.Resource();
  printf("resource: name=\"%s\" major=%d minor=%d entity=%d severity=%d probe=%d\n", r.Name.c_str(), r.FirmwareMajor,
         r.FirmwareMinor, r.EntityType, r.Severity, r.ProbeRegister);
  for (const cAmbModbusJsonSensorType& t : p.SensorTypes()) {
    printf("sensor type: name=\"%s\" id=%d states=", t.Name.c_str(), t.Id);
    for (const auto& s : t.States) printf("[\"%s\" %d]", s.Name.c_str(), s.Severity);
    printf("\n");
  }
  for (const cAmbModbusJsonSensor& s : p.Sensors()) {
    printf("sensor: name=\"%s\" kind=%d register=%d group=%d type=%d category=%d range=0x%x min=%g max=%g "
           "factor=%g bias=%g reading=%d units=%d/%d/%d percentage=%d base=%d bits=%d..%u severity=%d reverse=%d",
           s.Name.c_str(), s.Kind, s.Register, s.Group, s.SensorType, s.EventCategory, s.RangeFlags, s.Min, s.Max,
           s.Factor, s.Bias, s.ReadingType, s.Units1, s.Units2, s.UnitModifier, s.Percentage ? 1 : 0,
           s.BaseUnitsModifier, s.StartBit, s.EndBit, s.Severity, s.ReverseHalfwords ? 1 : 0);
    printf(" values=");
    for (uint16_t v : s.StateValues) printf("%u,", v);
    if (!s.ExpressionText.empty()) {
      printf(" expression=\"%s\" registers=", s.ExpressionText.c_str());
      for (int32_t id : s.Expression.Registers()) printf("%d,", id);
    }
    printf(" path=");
    PrintPath(s.EntityPath);
    printf("\n");
  }
  for (const cAmbModbusJsonControl& c : p.Controls()) {
    printf("control: name=\"%s\" register=%d bits=%d+%d type=%d pulse=%d auto=%d writeonly=%d longword=%d "
           "scaling=%d min=%g max=%g default=%g multiplier=%g output=%d units=%d/%d/%d percentage=%d reverse=%d "
           "base=%d states=",
           c.Name.c_str(), c.Register, c.StartBit, c.BitCount, c.ControlType, c.Pulse, c.AutomaticMode, c.WriteOnly,
           c.LongWord, c.UseScaling, c.Min, c.Max, c.Default, c.Multiplier, c.OutputType, c.Units1, c.Units2,
           c.UnitModifier, c.Percentage, c.ReverseHalfwords, c.BaseUnitsModifier);
    for (const std::string& s : c.States) printf("\"%s\",", s.c_str());
    printf(" path=");
    PrintPath(c.EntityPath);
    printf("\n");
  }
  const cAmbModbusJsonInventory& i = p.Inventory();
  // Pairs each printed key with a pointer to the model's string, which avoids copying; empty
  // strings are skipped in the loop below.
  const std::pair<const char*, const std::string*> texts[] = {
      {"BoardManufacturingDateTime", &i.BoardManufacturingDateTime},
      {"BoardManufacturer", &i.BoardManufacturer},
      {"BoardName", &i.BoardName},
      {"BoardPartNumber", &i.BoardPartNumber},
      {"BoardSerialNumber", &i.BoardSerialNumber},
      {"ProductManufacturer", &i.ProductManufacturer},
      {"ProductName", &i.ProductName},
      {"ProductVersion", &i.ProductVersion},
      {"ProductPartNumber", &i.ProductPartNumber},
      {"ProductSerialNumber", &i.ProductSerialNumber},
      {"FileName", &i.FileName}};
  for (const auto& [key, text] : texts) {
    if (!text->empty()) printf("inventory: %s=\"%s\"\n", key, text->c_str());
  }
}

// Returns the exit status for a wrong command line, so that main can leave with "return Usage()".
int Usage() {
  fprintf(stderr,
          "usage: amb_modbus_json_harness [--reg ID=VALUE]... FILE\n"
          "       amb_modbus_json_harness --tcp ADDRESS [--slave N] [--serial DEVICE] FILE\n"
          "       amb_modbus_json_harness --rtu [--attributes TEXT] [--slave N] [--serial DEVICE] FILE\n");
  return 2;
}

}  // namespace

// Works in a fixed order: read the command line, open the transport if one was asked for, attach
// the log sink, parse, detach the sink, then print. The parser's own "read" lines therefore come
// before the "result" line.
int main(int argc, char** argv) {
  dbg_prog_name = "amb_modbus_json_harness";
  cHarnessParser parser;
  std::string file, tcp, serial = "/dev/ttymxc1", attributes = "19200:E:8:1";
  bool rtu = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that lacks its value matches no option branch below; as it starts with "-" it is
    // not taken for the file name either and ends in Usage.
    const bool hasValue = i + 1 < argc;
    long long n = 0;
    if (arg == "--reg" && hasValue) {
      const std::string pair = argv[++i];
      const size_t eq = pair.find('=');
      long long id = 0;
      // Ids run to 0x3FFFF, which covers four tables of 0x10000 registers each. The value range
      // admits both the signed and the unsigned spelling of a 16-bit word.
      if (eq == std::string::npos || !ParseNumber(pair.substr(0, eq), &id) ||
          !ParseNumber(pair.substr(eq + 1), &n) || id < 0 || id > 0x3FFFF || n < -32768 || n > 0xFFFF) {
        return Usage();
      }
      // A repeated id overwrites the earlier value, so the last --reg for a register wins.
      parser.Registers[static_cast<int32_t>(id)] = static_cast<int32_t>(n);
    } else if (arg == "--tcp" && hasValue) {
      tcp = argv[++i];
    } else if (arg == "--rtu") {
      rtu = true;
    } else if (arg == "--slave" && hasValue) {
      // 1 to 247 is the Modbus range of individual slave addresses; 0 is the broadcast address,
      // which no device answers.
      if (!ParseNumber(argv[++i], &n) || n < 1 || n > 247) return Usage();
      parser.Slave = static_cast<int32_t>(n);
    } else if (arg == "--serial" && hasValue) {
      serial = argv[++i];
    } else if (arg == "--attributes" && hasValue) {
      attributes = argv[++i];
    } else if (file.empty() && !arg.empty() && arg[0] != '-') {
      // Taken once: a second file name finds file already set and ends in Usage.
      file = arg;
    } else {
      return Usage();
    }
  }
  if (file.empty() || (rtu && !tcp.empty())) return Usage();

  // Declared outside the block below because the parser keeps a pointer to it during the parse.
  cAmbModbusSubsystem bus;
  if (rtu || !tcp.empty()) {
    cAmbModbusDeviceMapConfig map;
    if (!tcp.empty()) {
      map.Interfaces.resize(cAmbModbusSubsystem::kFirstTcpInterface);
      // Interface numbers start at 1 and the list at 0, so interface 8 is entry 7; the entries
      // before it stay empty.
      map.Interfaces[cAmbModbusSubsystem::kFirstTcpInterface - 1] = tcp;
    }
    if (!bus.Init(serial, attributes.c_str(), nullptr, nullptr, map, true)) {
      fprintf(stderr, "amb_modbus_json_harness: cannot open the Modbus transport on %s\n", serial.c_str());
      return 2;
    }
    parser.Bus = &bus;
    parser.Interface = tcp.empty() ? 1 : cAmbModbusSubsystem::kFirstTcpInterface;
  }

  // Only the parse's information log is collected.
  dbg_print_mask_console = 0;
  // The masks and the sink are set after the transport has opened, so records from opening it do
  // not reach g_log.
  dbg_print_mask = EAL_ZONE_INFO;
  eal_log_set_syslog_sink(CollectLog);
  AmbJsonMessages errors, warnings;
  const bool ok = parser.ParseFile(file, errors, warnings);
  // Detached before the results are printed, so g_log holds nothing logged after the parse.
  eal_log_set_syslog_sink(nullptr);
  dbg_print_mask = 0;

  printf("result: %s\n", ok ? "true" : "false");
  for (const std::string& e : errors) printf("error: %s\n", e.c_str());
  for (const std::string& w : warnings) printf("warning: %s\n", w.c_str());
  PrintModel(parser);
  {
    std::lock_guard<std::mutex> lock(g_logMutex);
    for (const std::string& line : g_log) printf("log: %s\n", line.c_str());
  }
  printf("reads: %d\n", parser.Reads);
  // parser.Bus is set just when Init succeeded, so this ends a transport that was really opened.
  if (parser.Bus != nullptr) bus.Terminate();
  return ok ? 0 : 1;
}
