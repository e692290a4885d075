// Readings and thresholds of kinds the simulated board has no sensor for
// yet (extended-record resolutions other than 0.1, integer thresholds):
// ambcli against a recording stand-in for the controller on the API socket
// that serves one sensor whose properties the test chooses.
#include <cstring>
#include <mutex>

#include "cli/cli_core.h"
#include "cli/tests/cli_fixture.h"
#include "client/tests/fake_controller.h"
#include "common/testsupport/readings.h"

namespace ambcli::test {
namespace {

using amb::testsupport::FloatReading;
using amb::testsupport::IntReading;
using amb_test::Bytes;

// Resource 7, sensor 3: "Probe", a FLOAT64 temperature sensor.
class SensorPeer : public ::testing::Test {
 protected:
  // The thresholds are filled in before the peer exists, so no lock is needed yet. Only the upper
  // major (30) and upper critical (35) are set; the others keep their zero initialisation. The tmp
  // directory must exist before the peer can create its socket there.
  void SetUp() override {
    std::filesystem::create_directories(root_ + "/tmp");
    thresholds_.UpMajor = IntReading(30);
    thresholds_.UpCritical = IntReading(35);
    peer_ = std::make_unique<amb_test::FakeController>(root_ + "/tmp/AmbrelController",
                                                       [this](const Bytes& m) { return Answer(m); });
    ASSERT_TRUE(peer_->ok());
  }

  RunResult Ambcli(const std::vector<std::string>& args) { return RunAmbcli(args, root_); }

  // Finds the call by the id in the message header and picks the reply by the call's name. A reply
  // lists the result code first and then the output values in the call's order; an error reply
  // carries the code alone. An unknown id or arguments that cannot be decoded give no reply value.
  std::optional<Bytes> Answer(const Bytes& m) {
    // Held for the whole answer, since the tests change the same fields between commands. The
    // mutex is not recursive, so ThresholdSets() must not be called from here.
    std::lock_guard<std::mutex> lock(mutex_);
    const uint32_t id = amb_test::HeaderId(m);
    const ApiDescriptor* d = FindApiDescriptor(id);
    if (d == nullptr) return std::nullopt;
    const std::string name = d->name;
    const SaErrorT ok = SA_OK, notPresent = SA_ERR_HPI_NOT_PRESENT;
    // The requested resource and sensor are not looked at: every request gets this one record.
    // That is why the test can also read sensor 3 as a managed sensor of resource 0.
    if (name == "saHpiRdrGetByInstrumentId") {
      SaHpiRdrT rdr{};
      rdr.RdrType = SAHPI_SENSOR_RDR;
      SaHpiSensorRecT& rec = rdr.RdrTypeUnion.SensorRec;
      rec.Num = 3;
      rec.Type = SAHPI_TEMPERATURE;
      rec.Category = category_;
      rec.Events = 0x3F;
      rec.DataFormat.IsSupported = SAHPI_TRUE;
      rec.DataFormat.ReadingType = SAHPI_SENSOR_READING_TYPE_FLOAT64;
      rdr.IdString = MakeTextBuffer("Probe");
      return amb_test::Reply(id, {&ok, &rdr});
    }
    // Both reading calls give the same value, so the result does not depend on which one the
    // client uses. The zero event state is what appears as "State: 0x0000".
    if (name == "saHpiSensorReadingGet" || name == "ambSensorReadingGet") {
      const SaHpiSensorReadingT reading = FloatReading(reading_);
      const SaHpiEventStateT state = 0;
      return amb_test::Reply(id, {&ok, &reading, &state});
    }
    if (name == "ambHpiExtendedSensorRdrGet") {
      // Zero is a resolution that is served like any other; only a negative one stands for a
      // sensor without the extended record.
      if (resolution_ < 0) return amb_test::Reply(id, {&notPresent});
      AmbHpiExtendedSensorRdrT extended{};
      extended.Length = sizeof extended;
      extended.Value1 = resolution_;
      const SaHpiUint32T size = sizeof extended;
      return amb_test::Reply(id, {&ok, &extended, &size});
    }
    if (name == "saHpiSensorTypeGet") {
      const SaHpiUint32T type = SAHPI_TEMPERATURE;
      const SaHpiUint8T category = category_;
      return amb_test::Reply(id, {&ok, &type, &category});
    }
    if (name == "saHpiSensorThresholdsGet") return amb_test::Reply(id, {&ok, &thresholds_});
    if (name == "saHpiSensorThresholdsSet") {
      SaHpiSessionIdT session = 0;
      SaHpiResourceIdT resource = 0;
      SaHpiSensorNumT sensor = 0;
      SaHpiSensorThresholdsT sent{};
      // The arguments follow the fixed-size header and are decoded in the order of the call's
      // request. They go into locals, so a message that cannot be decoded changes neither the
      // thresholds nor the count.
      if (DemarshalRequestArgs(kAmbByteOrderLittle, d, m.data() + kAmbApiHeaderSize, m.size() - kAmbApiHeaderSize, &session, &resource,
                               &sensor, &sent) < 0) {
        return std::nullopt;
      }
      // The whole set is replaced, not merged. A client that sent only the thresholds named on its
      // command line would thus wipe the others, and the later listings would show it.
      thresholds_ = sent;
      ++thresholdSets_;
      return amb_test::Reply(id, {&ok});
    }
    // Everything else (the session, the login bookkeeping) succeeds with
    // zeros.
    static const std::vector<uint8_t> zeros(1 << 16);
    // The descriptor's list of reply types ends with a null pointer. Each value points to the same
    // block of zeros, which must be at least as large as the largest reply type; the first value,
    // the result code, thereby reads as SA_OK.
    std::vector<const void*> values;
    for (const MarshalType* const* t = d->reply; *t != nullptr; ++t) values.push_back(zeros.data());
    return amb_test::Reply(id, values);
  }

  int ThresholdSets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return thresholdSets_;
  }

  amb::testsupport::TempRoot tempRoot_{"amb_cli_peer"};
  std::string root_ = tempRoot_.path();
  std::mutex mutex_;
  double reading_ = 0;
  double resolution_ = -1;  // negative: no extended record
  // Served by both the sensor record and the type call, so the two cannot disagree.
  SaHpiEventCategoryT category_ = SAHPI_EC_THRESHOLD;
  SaHpiSensorThresholdsT thresholds_{};
  int thresholdSets_ = 0;
  // Declared last so that it is destroyed first: its callback uses the mutex and the fields above,
  // and its socket lies in the temporary root.
  std::unique_ptr<amb_test::FakeController> peer_;
};

// Each case sets the reading and the resolution, then runs the client afresh and compares the
// complete output, so the type name and the number of digits both count.
TEST_F(SensorPeer, FloatReadingsShownByTheirResolution) {
  struct Case {
    double reading;
    double resolution;  // negative: no extended record
    std::string value;
  };
  // Up to a resolution of 1 the value stays FLOAT64 with matching decimals, and with 0 or no
  // record it has six. The larger steps here round to the nearest multiple and print an integer:
  // 6.0 / 2.5 = 2.4 gives 2 steps, 5; 7.6 gives 3 steps, 7.5, cut to 7. Halves go away from zero:
  // 125 / 10 = 12.5 becomes 13 steps, 130. The reading 2e20 is beyond the INT64 limit of about
  // 9.22e18 and still has to print as a positive number.
  const Case cases[] = {
      {23.456, 0.01, "FLOAT64; value: 23.46"},  {23.456, 0.1, "FLOAT64; value: 23.5"},
      {23.456, 0, "FLOAT64; value: 23.456000"}, {23.456, -1, "FLOAT64; value: 23.456000"},
      {23.456, 0.001, "FLOAT64; value: 23.456"}, {23.456, 1, "FLOAT64; value: 23"},
      {6.0, 2.5, "INT64; value: 5"},            {7.6, 2.5, "INT64; value: 7"},
      {123.4, 10, "INT64; value: 120"},          {-6.0, 2.5, "INT64; value: -5"},
      {125, 10, "INT64; value: 130"},            {2e20, 10, "INT64; value: 9200000000000000000"},
  };
  for (const Case& c : cases) {
    {
      // The lock must end with this block, before the client runs: Answer takes the same mutex, so
      // the command would otherwise wait for its reply while the test waits for the command.
      std::lock_guard<std::mutex> lock(mutex_);
      reading_ = c.reading;
      resolution_ = c.resolution;
    }
    const RunResult r = Ambcli({"sensor", "data", "7", "3"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, kBanner + "Sensor(7/3): \"Probe\" Type: Temperature\nReading: type: " + c.value +
                            "\nState: 0x0000\n")
        << c.reading << " at " << c.resolution;
  }
  // One word: a managed sensor, read as resource 0.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reading_ = 23.456;
    resolution_ = 0.01;
  }
  // The peer answers alike for any resource, so only the "0/3" in the heading shows which one the
  // client chose.
  const RunResult managed = Ambcli({"sensor", "data", "3"});
  EXPECT_EQ(managed.status, 0);
  EXPECT_EQ(managed.output, kBanner + "Sensor(0/3): \"Probe\" Type: Temperature\nReading: type: FLOAT64; value: "
                                      "23.46\nState: 0x0000\n");
}

// The steps build on each other, as the peer keeps what the last set sent.
TEST_F(SensorPeer, ThresholdsKeepTheirTypeAndEveryDigit) {
  RunResult r = Ambcli({"sensor", "threshold", "set", "7", "3", "ucr", "disable", "umj", "40"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, kBanner + "\n\n");
  r = Ambcli({"sensor", "threshold", "7", "3", "ucr", "umj"});
  EXPECT_EQ(r.status, 0);
  // The listing has an order of its own: upper major comes before upper critical although the
  // command names them the other way round.
  EXPECT_EQ(r.output, kBanner + "         Upper Major -- type: INT64; value:   40\n      Upper Critical -- Not set\n");

  // An integer above 2^24 is not rounded to a 32-bit float on its way.
  EXPECT_EQ(Ambcli({"sensor", "threshold", "set", "7", "3", "ucr", "16777217"}).status, 0);
  r = Ambcli({"sensor", "threshold", "7", "3", "ucr"});
  // 16777217 is 2^24 + 1, the first whole number a 32-bit float cannot hold; it would come back as
  // 16777216. The threshold was disabled before, so this also shows that a value enables it again.
  EXPECT_EQ(r.output, kBanner + "      Upper Critical -- type: INT64; value:   16777217\n");

  // A fraction makes the threshold FLOAT64; a negative value makes an
  // unsigned one signed; each set sends all eight in one call.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Planted directly in the peer, to give the next set an unsigned value to start from.
    thresholds_.LowMajor = amb::testsupport::UintReading(5);
  }
  EXPECT_EQ(Ambcli({"sensor", "threshold", "set", "7", "3", "umj", "50.5", "lmj", "-2"}).status, 0);
  r = Ambcli({"sensor", "threshold", "7", "3", "lmj", "umj", "ucr"});
  // Upper critical was not named in the last set and is still there, with its type. As the peer
  // replaces all thresholds, the client must have sent it along.
  EXPECT_EQ(r.output, kBanner +
                          "         Lower Major -- type: INT64; value:   -2\n"
                          "         Upper Major -- type: FLOAT64; value: 50.500000\n"
                          "      Upper Critical -- type: INT64; value:   16777217\n");
  // Three set commands so far and three calls, though two of the commands changed two thresholds
  // each.
  EXPECT_EQ(ThresholdSets(), 3);

  // A trailing name without a value sends nothing.
  r = Ambcli({"sensor", "threshold", "set", "7", "3", "ucr", "20", "umj"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.output, kBanner + "\nclient -- missing threshold value\n");
  // The pair "ucr 20" was complete, but the count stays at 3: the arguments are checked to the end
  // before anything is sent.
  EXPECT_EQ(ThresholdSets(), 3);
}

}  // namespace
}  // namespace ambcli::test
