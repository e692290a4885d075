// mibrelay behind a controller whose field bus answers after 900 ms: a
// recording stand-in of the controller (one of the maker's devices, 2001,
// whose sensor's thresholds and readings come over that bus), the private
// snmpd waiting for mibrelay as the board's does (a second per try, five
// tries more) and the Net-SNMP tools at their defaults as the manager.
#include "snmp/mibrelay/tests/mibrelay_fixture.h"
#include "snmp/tests/fake_hpi.h"

namespace snmptest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kBus{900};

class MibrelaySlowBus : public Mibrelay {
 protected:
  MibrelaySlowBus() { boardMaster_ = true; }
  explicit MibrelaySlowBus(bool board) { boardMaster_ = board; }
  void StartController() override {
    hpi_ = std::make_unique<FakeHpi>(root_);
    auto lock = hpi_->Lock();
    FakeResource& device = hpi_->resources[2001];
    device.product_name = "QHV30";
    device.sensors = {1};
    device.reading.IsSupported = SAHPI_TRUE;
    device.reading.Type = SAHPI_SENSOR_READING_TYPE_UINT64;
    device.reading.Value.SensorUint64 = 42;
    hpi_->delays = {{"saHpiSensorThresholdsGet", kBus}, {"saHpiSensorReadingGet", kBus}};
  }
  void TearDown() override {
    Mibrelay::TearDown();
    hpi_.reset();
  }
  std::unique_ptr<FakeHpi> hpi_;
};

// A GET of a value that comes over the slow bus waits for it: it is
// answered with the value within the manager's time-out (the Net-SNMP
// tools' defaults: a second per try, 5 retries), never genError.
TEST_F(MibrelaySlowBus, AGetOfABusValueWaitsForIt) {
  const std::string t = kE + ".2.3.1";
  const struct {
    std::string oid, value;
  } cases[] = {
      {t + ".1.6.1.26.2001.1", "STRING: "},        // a threshold of the device's sensor
      {t + ".1.2.1.1.3.2001", "Gauge32: 42"},      // the device's value
      {t + ".3.2.1.3.2001.1", "STRING: \"42\""},   // the sensor's reading
  };
  for (const auto& c : cases) {
    const auto start = Clock::now();
    const std::string answer = Get(c.oid);
    EXPECT_EQ(answer.rfind(c.value, 0), 0u) << c.oid << ": " << answer;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(6 * kSlow)) << c.oid;
  }
}

// A read of a row that the controller fails at once (a failure of its own,
// as a loaded controller gives at times) is read again, and the GET waits
// for that read rather than answering genError.
TEST_F(MibrelaySlowBus, AGetWhoseFirstReadFailsAnswersTheValueReadAgain) {
  {
    auto lock = hpi_->Lock();
    hpi_->delays.clear();
    hpi_->first_results["saHpiSensorThresholdsGet"] = {SA_ERR_HPI_INTERNAL_ERROR};
  }
  const std::string threshold = kE + ".2.3.1.1.6.1.26.2001.1";
  const std::string answer = Get(threshold);
  EXPECT_EQ(answer.rfind("STRING: ", 0), 0u) << answer;
  EXPECT_EQ(hpi_->Count("saHpiSensorThresholdsGet"), 2u);
}

// The same bus behind a master agent (and mibrelay) configured with a longer
// AgentX time-out than a SET of a bus value needs: the value is read back for
// UNDO and then set, two bus exchanges in one phase.
class MibrelaySlowBusLongTimeout : public MibrelaySlowBus {
 protected:
  MibrelaySlowBusLongTimeout() : MibrelaySlowBus(false) {}
};

// A SET of a threshold of the device is applied and answered success, not
// cut off at the 0.75 s a phase gets under the default AgentX time-out.
TEST_F(MibrelaySlowBusLongTimeout, ASetOfABusValueIsApplied) {
  const std::string threshold = kE + ".2.3.1.1.6.1.26.2001.1";
  const std::string answer = Snmp("snmpset -v2c -c harbour -t 20 -r 0", threshold + " s 30.5");
  EXPECT_EQ(answer, threshold + " = STRING: \"30.5\"\n");
  EXPECT_EQ(hpi_->Count("saHpiSensorThresholdsSet"), 1u);
}

}  // namespace
}  // namespace snmptest
