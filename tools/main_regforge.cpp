// regforge: checks a Modbus JSON device description with the controller's
// parser, optionally against simulated registers, and writes the C++ source
// of an equivalent built-in driver.
//
//   regforge [-qvz] <json-file> [<simulation-file>]
//
// -q checks only (no source), -v keeps the logger's output, -z answers every
// register read with 0 (a simulation file takes its place). Standard error
// carries the usage, option messages and one result line per file; standard
// output the "Error: " and "Warning: " lines, the simulation dump, the source
// and, with -v, the log. Exit status 0 when the description parsed and,
// unless -q, its source was written; 1 otherwise.
#include <time.h>

#include <cstdint>
#include <exception>
#include <iostream>
#include <string>

#include "common/eal_log.h"
#include "controller/api/hpi_global.h"
#include "controller/events/hpdl_expression.h"
#include "tools/regforge_converter.h"
#include "tools/regforge_simulation.h"

namespace {

constexpr const char* kUsage = "Usage: regforge [-qvz] <json-file> [<simulation-file>]\n";

// Wall-clock milliseconds, rounded down.
int64_t WallMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return (static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec) / 1000000;
}

void PrintMessages(const char* prefix, const AmbJsonMessages& messages) {
  for (const std::string& message : messages) std::cout << prefix << message << "\n";
}

int Run(int argc, char** argv) {
  cAmbModbusJsonConverterToText converter;
  // Expressions reach the controller through the substitute, which answers
  // every call as unsupported.
  HpdlSetServices(&cAmbHpiGlobal::Instance());

  bool quiet = false;
  bool verbose = false;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    for (const char* letter = argv[arg] + 1; *letter != '\0'; ++letter) {
      switch (*letter) {
        case 'q': quiet = true; break;
        case 'v': verbose = true; break;
        case 'z': converter.SetSimZeros(true); break;
        default:
          std::cerr << "Unrecognized option: '" << *letter << "'\n";
          return 1;
      }
    }
  }
  if (arg >= argc) {
    std::cerr << kUsage;
    return 1;
  }
  const std::string description = argv[arg];
  const char* simulation = arg + 1 < argc ? argv[arg + 1] : nullptr;

  if (!verbose) {
    dbg_print_mask_console = 0;
    dbg_print_mask = 0;
  }

  AmbJsonMessages errors;
  AmbJsonMessages warnings;
  if (simulation != nullptr) {
    if (ReadSimulationFile(converter, simulation, errors)) {
      std::cerr << simulation << " - parsed OK\n";
      PrintSimulation(converter, std::cout);
    } else {
      std::cerr << simulation << " - parse failed\n";
      PrintMessages("Error: ", errors);
      errors.clear();
    }
  }

  const int64_t start = WallMilliseconds();
  const bool parsed = converter.ParseFile(description, errors, warnings);
  const int64_t end = WallMilliseconds();
  bool ok = parsed;
  if (parsed) {
    std::cerr << description << " - parsed OK, " << end - start << " ms\n";
    if (!quiet && !converter.Convert()) {
      std::cerr << "Output failed, " << WallMilliseconds() - end << " ms\n";
      ok = false;
    }
  } else {
    std::cerr << description << " - parse failed, " << end - start << " ms\n";
    PrintMessages("Error: ", errors);
  }
  PrintMessages("Warning: ", warnings);
  std::cout.flush();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "regforge: " << e.what() << "\n";
    return 1;
  }
}
