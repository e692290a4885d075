// Whole walks of the maker's subtree on the full simulated board: ambc with
// its Modbus devices (the board's peers on a serial line, 19200 baud, and
// on TCP), the private snmpd and mibrelay.
#include <algorithm>
#include <iterator>
#include <sstream>

#include "snmp/mibrelay/tests/mibrelay_fixture.h"

namespace snmptest {
namespace {

using Clock = std::chrono::steady_clock;

class MibrelayBoard : public Mibrelay {
 protected:
  MibrelayBoard() { modbus_ = true; }
};

// The OIDs a bulk walk returned, and the lines that were not a value.
struct Walked {
  std::vector<std::string> oids;
  std::string other;
};

Walked Parse(const std::string& out) {
  Walked w;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find(" = ");
    if (line.rfind(".1.3.6", 0) == 0 && eq != std::string::npos) {
      w.oids.push_back(line.substr(0, eq));
    } else if (line.find("Error") != std::string::npos || line.find("Timeout") != std::string::npos ||
               line.find("Reason") != std::string::npos) {
      w.other += line + "\n";
    }
  }
  return w;
}

// The OIDs of a walk but those of the tables whose rows come with time
// (the sensor log, its timestamps and the event log).
std::vector<std::string> Lasting(const std::vector<std::string>& oids) {
  static const std::vector<std::string> growing = {kE + ".2.3.1.2.2.", kE + ".2.3.1.2.3.", kE + ".2.3.1.7.11."};
  std::vector<std::string> out;
  for (const std::string& oid : oids)
    if (std::none_of(growing.begin(), growing.end(), [&](const std::string& g) { return oid.rfind(g, 0) == 0; }))
      out.push_back(oid);
  return out;
}

// The first OIDs that one list has and the other lacks.
std::string Difference(std::vector<std::string> a, std::vector<std::string> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::vector<std::string> only_a, only_b;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only_a));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(only_b));
  std::string text;
  for (size_t i = 0; i < only_a.size() && i < 20; ++i) text += "first only: " + only_a[i] + "\n";
  for (size_t i = 0; i < only_b.size() && i < 20; ++i) text += "next only: " + only_b[i] + "\n";
  return text + std::to_string(only_a.size()) + " and " + std::to_string(only_b.size()) + " OIDs";
}

// The first walk after the agent's start returns every row the next one
// does: a row the agent never read, or one whose read the controller was
// slow for, is waited for instead of left out. The board's devices are
// all found first (the resource count holds for 10 s), then the agent is
// started anew and walked twice, at once.
TEST_F(MibrelayBoard, TheFirstWalkAfterTheStartReturnsAsManyRowsAsTheNext) {
  std::string count, last;
  auto held = Clock::now();
  ASSERT_TRUE(WaitFor([&] {
    count = Get(kDevice + ".6.0");
    if (count != last) {
      last = count;
      held = Clock::now();
    }
    return count.rfind("Gauge32: ", 0) == 0 && Clock::now() - held >= std::chrono::seconds(10);
  }, std::chrono::seconds(180 * kSlow)))
      << count;
  Stop(mibrelay_);
  StartMibrelay();
  if (HasFatalFailure()) return;
  // The manager waits long for each answer: the agent answers each
  // request, however long its rows take, within its own bound.
  const std::string walk = "snmpbulkwalk -v2c -c vellum -t 20 -r 0";
  const Walked first = Parse(Snmp(walk, kE));
  const Walked second = Parse(Snmp(walk, kE));
  EXPECT_EQ(first.other, "");
  EXPECT_EQ(second.other, "");
  ASSERT_GT(second.oids.size(), 10000u) << second.other;
  const std::vector<std::string> a = Lasting(first.oids), b = Lasting(second.oids);
  EXPECT_TRUE(a == b) << Difference(a, b);
}

}  // namespace
}  // namespace snmptest
