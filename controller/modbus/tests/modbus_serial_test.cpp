// The serial interfaces: RTU and ASCII framing on a pty, checked byte for
// byte against known-good frames and against a libmodbus RTU server; retries,
// the slave-change pause and concurrent exchanges.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "controller/modbus/modbus_serial_backend.h"
#include "controller/modbus/tests/modbus_fixture.h"

namespace {

using modbustest::Child;
using modbustest::LogCount;
using modbustest::ModbusRoot;
using modbustest::TablePeer;

constexpr const char* kRequest17 = ":110300010001EA\r\n";
const std::string kRtuRequest5("\x05\x03\x00\x01\x00\x01\xD4\x4E", 8);

std::string Attributes(cAmbModbusSubsystem& modbus, uint32_t interfaceIndex) {
  SaHpiTextBufferT text{};
  if (modbus.GetSerialAttributes(0, interfaceIndex, &text) != SA_OK) return "<error>";
  return std::string(reinterpret_cast<const char*>(text.Data), text.DataLength);
}

SaErrorT SetAttributes(cAmbModbusSubsystem& modbus, uint32_t interfaceIndex, const std::string& value) {
  SaHpiTextBufferT text{};
  text.DataType = SAHPI_TL_TYPE_TEXT;
  text.Language = SAHPI_LANG_ENGLISH;
  text.DataLength = static_cast<SaHpiUint8T>(value.size());
  memcpy(text.Data, value.data(), value.size());
  return modbus.SetSerialAttributes(0, interfaceIndex, &text);
}

// An RTU reply frame with its CRC.
std::string Rtu(std::string bytes) {
  const unsigned short crc =
      AmbModbusCrc16(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  bytes += static_cast<char>(crc >> 8);
  bytes += static_cast<char>(crc & 0xFF);
  return bytes;
}

class AsciiOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.Link("/dev/ttymxc1", peer_.Device());
    ASSERT_TRUE(modbus_.Init("/dev/ttymxc1:7", "19200:E:8:1", nullptr, nullptr, map_, true));
  }
  bool Read(int32_t slave, uint16_t* value, int32_t* error, uint32_t interfaceIndex = 1) {
    int32_t count = -2;
    *value = 0;
    const bool ok = modbus_.ReadRegisters(interfaceIndex, slave, 1, 1, value, &count, 0, error);
    if (ok) {
      EXPECT_EQ(count, 1);
    }
    return ok;
  }

  ModbusRoot root_;
  TablePeer peer_;
  cAmbModbusDeviceMapConfig map_;
  cAmbModbusSubsystem modbus_;
};

TEST_F(AsciiOnPty, InitTakesThePathBeforeABadSocketPositionAndEveryInterfaceGetsInterfaceOnesAttributes) {
  EXPECT_EQ(LogCount("Incorrect socket position 7, expected 1 to 3"), 1);
  EXPECT_EQ(LogCount("cAmbModbusSubsystem::Init OK"), 1);
  EXPECT_EQ(modbus_.Initialized(), 1u);
  for (uint32_t i = 1; i <= 3; ++i) EXPECT_EQ(Attributes(modbus_, i), "19200:E:8:1") << i;
  EXPECT_FALSE(modbus_.Init("/dev/ttymxc1", "", nullptr, nullptr, map_, true)) << "a second Init";
  uint16_t value = 0;
  int32_t error = -1;
  EXPECT_FALSE(Read(1, &value, &error, 5));
  EXPECT_FALSE(Read(1, &value, &error, 8)) << "no TCP interface configured";
}

TEST_F(AsciiOnPty, AsciiSelectorFramesTheExchangeAndTheLrcAndHexDigitsAreChecked) {
  peer_.Answer(kRequest17, ":1103021234A4\r\n");
  uint16_t value = 0;
  int32_t error = -1;
  ASSERT_TRUE(Read(0x111, &value, &error));
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(peer_.Seen(), std::vector<std::string>{kRequest17}) << "17 characters on the line, nothing else";
  EXPECT_EQ(root_.Gpio(120), "1");
  EXPECT_EQ(root_.Gpio(121), "0");

  struct Case {
    const char* reply;
    bool ok;
    int error;
    size_t attempts;
  };
  const Case cases[] = {
      {":1103021234A5\r\n", false, EMBBADCRC, 5},  // wrong LRC: retried, then given up
      {":1103021Z34A4\r\n", false, EMBBADCRC, 5},  // not a hex digit: as bad as a wrong LRC
      {":110302123<9C\r\n", false, EMBBADCRC, 5},  // even when '<' read as 0xC would fit the LRC
      {":1103021234a4\r\n", true, 0, 1},           // lower-case digits are hex digits
  };
  for (const Case& c : cases) {
    peer_.Answer(kRequest17, c.reply);
    peer_.ClearSeen();
    EXPECT_EQ(Read(0x111, &value, &error), c.ok) << c.reply;
    EXPECT_EQ(error, c.error) << c.reply;
    if (c.ok) {
      EXPECT_EQ(value, 0x1234) << c.reply;
    }
    EXPECT_EQ(peer_.Seen().size(), c.attempts) << c.reply;
  }

  peer_.ClearSeen();
  EXPECT_FALSE(Read(248, &value, &error));
  EXPECT_EQ(error, EINVAL);
  EXPECT_TRUE(peer_.Seen().empty());
}

TEST_F(AsciiOnPty, ByteCountBeyondTheLargestFrameIsRefused) {
  // 255 data bytes announced: more than a Modbus frame can hold.
  peer_.Answer(kRequest17, ":1103FF" + std::string(510, '0') + "ED\r\n");
  uint16_t value = 0;
  int32_t error = 0;
  EXPECT_FALSE(Read(0x111, &value, &error));
  EXPECT_EQ(LogCount("modbus_read_registers (1:273:1:1) failed, status=-1 errno=" + std::to_string(EMBBADDATA)), 1);
}

TEST_F(AsciiOnPty, PlainAddressUsesTheInterfacesFramingAfterAnAsciiDevice) {
  peer_.Answer(kRequest17, ":1103021234A4\r\n");
  peer_.Answer(kRtuRequest5, Rtu(std::string("\x05\x03\x02\x43\x21", 5)));
  uint16_t value = 0;
  int32_t error = -1;
  ASSERT_TRUE(Read(0x111, &value, &error));
  const int pauses = LogCount("SetSlaveAddress: delaying for 300 ms");
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(Read(5, &value, &error)) << "interface 1 is configured RTU";
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
  EXPECT_EQ(LogCount("SetSlaveAddress: delaying for 300 ms"), pauses + 1);
  EXPECT_EQ(value, 0x4321);
  EXPECT_EQ(peer_.Seen().back(), kRtuRequest5);

  // An interface configured for ASCII addresses a plain slave in ASCII; the
  // attribute change re-configures the port on the next exchange.
  ASSERT_EQ(SetAttributes(modbus_, 1, "9600:N:8:1:ascii"), SA_OK);
  EXPECT_TRUE(modbus_.IsAsciiInterface(1));
  ASSERT_TRUE(Read(17, &value, &error));
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(peer_.Seen().back(), kRequest17);

  // Interface 2 still has RTU attributes: line 0 low, line 1 high.
  ASSERT_TRUE(Read(5, &value, &error, 2));
  EXPECT_EQ(peer_.Seen().back(), kRtuRequest5);
  EXPECT_EQ(root_.Gpio(120), "0");
  EXPECT_EQ(root_.Gpio(121), "1");
}

// RTU replies carry no transaction id: a reply that comes after its request
// timed out must not be taken as the answer to the slave's next request.
TEST_F(AsciiOnPty, LateReplyOfASlowSlaveNeverAnswersItsNextRequest) {
  peer_.Answer(Rtu(std::string("\x05\x03\x00\x16\x00\x01", 6)), Rtu(std::string("\x05\x03\x02\x08\xAE", 5)),
               900);  // holding 22 = 2222, after 900 ms
  peer_.Answer(Rtu(std::string("\x05\x03\x00\x18\x00\x01", 6)), Rtu(std::string("\x05\x03\x02\x09\x78", 5)));
  for (int trial = 0; trial < 3; ++trial) {
    uint16_t value = 0;
    int32_t count = 0, error = 0;
    if (modbus_.ReadRegisters(1, 5, 22, 1, &value, &count, 0, &error)) {
      EXPECT_EQ(value, 2222) << trial;
    }
    ASSERT_TRUE(modbus_.ReadRegisters(1, 5, 24, 1, &value, &count, 0, &error)) << trial;
    EXPECT_EQ(value, 2424) << trial << ": holding 24";
  }
}

// The scan probes other slaves between two reads of a slow one; their
// time-outs must not hide the slow slave's pending reply. The peer answers
// one request at a time: the reply to the second attempt at holding 22
// comes while holding 24 is asked for.
TEST_F(AsciiOnPty, LateReplyIsDroppedWhenOtherSlavesTimedOutInBetween) {
  peer_.Answer(Rtu(std::string("\x05\x03\x00\x16\x00\x01", 6)), Rtu(std::string("\x05\x03\x02\x08\xAE", 5)),
               900);  // holding 22 = 2222, after 900 ms
  peer_.Answer(Rtu(std::string("\x05\x03\x00\x18\x00\x01", 6)), Rtu(std::string("\x05\x03\x02\x09\x78", 5)));
  for (int trial = 0; trial < 3; ++trial) {
    uint16_t value = 0;
    int32_t count = 0, error = 0;
    if (modbus_.ReadRegisters(1, 5, 22, 1, &value, &count, 0, &error)) {
      EXPECT_EQ(value, 2222) << trial;
    }
    // Slave 4 is absent: its probe times out, as the scan's do.
    EXPECT_FALSE(modbus_.ReadRegisters(1, 4, 1, 1, &value, &count, cAmbModbusSubsystem::kNoRetry, &error));
    ASSERT_TRUE(modbus_.ReadRegisters(1, 5, 24, 1, &value, &count, 0, &error)) << trial;
    EXPECT_EQ(value, 2424) << trial << ": holding 24";
  }
}

TEST_F(AsciiOnPty, SelectLinesThatCannotBeDrivenStopTheExchange) {
  peer_.Answer(kRequest17, ":1103021234A4\r\n");
  std::filesystem::remove(root_.path() + "/sys/class/gpio/gpio121/value");
  std::filesystem::create_symlink("/dev/full", root_.path() + "/sys/class/gpio/gpio121/value");
  uint16_t value = 0;
  int32_t error = 0;
  EXPECT_FALSE(Read(0x111, &value, &error, 2));
  EXPECT_TRUE(peer_.Seen().empty());
  // Once the line works again the next exchange selects the interface anew.
  std::filesystem::remove(root_.path() + "/sys/class/gpio/gpio121/value");
  std::ofstream(root_.path() + "/sys/class/gpio/gpio121/value") << "0\n";
  EXPECT_TRUE(Read(0x111, &value, &error, 2));
  EXPECT_EQ(root_.Gpio(121), "1");
}

// A peer that answers with characters that are no hex digits, and never
// with a line feed, for thirty seconds.
class BabblingPeer : public modbustest::PtyPeer {
 public:
  BabblingPeer() { Start([this] { Run(); }); }
  ~BabblingPeer() { Stop(); }

 private:
  void Run() {
    while (!stop_ && ReadByte(50) < 0) {
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stop_ && std::chrono::steady_clock::now() < end) {
      Offer(":ZZZZZZZZ", 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

TEST(AsciiLine, BabblingPeerHoldsTheBusNoLongerThanTheExchangesTimeOuts) {
  ModbusRoot root;
  BabblingPeer peer;
  root.Link("/dev/ttymxc1", peer.Device());
  cAmbModbusDeviceMapConfig map;
  cAmbModbusSubsystem modbus;
  ASSERT_TRUE(modbus.Init("/dev/ttymxc1", "19200:E:8:1:ascii", nullptr, nullptr, map, true));
  uint16_t value = 0;
  int32_t count = 0, error = 0;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(modbus.ReadRegisters(1, 17, 1, 1, &value, &count, 0, &error));
  // Five attempts of at most one response time-out (0.5 s) each, with a
  // loaded machine's slack: a peer that kept the read going would hold it
  // as long as it babbles.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(error, EMBBADCRC);
}

// The simulated board's line is a pty, which keeps no parity: a controller
// killed with the line open leaves its settings in place, and asking for
// them again with parity is answered EINVAL although they were applied.
TEST_F(AsciiOnPty, PtyLineOpensAgainAfterAnUncleanStop) {
  peer_.Answer(kRtuRequest5, Rtu(std::string("\x05\x03\x02\x43\x21", 5)));
  const int fd = open(peer_.Device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  struct termios held {};
  ASSERT_EQ(tcgetattr(fd, &held), 0);
  modbus_.Terminate();  // restores the settings it found
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &held), 0) << "as a killed controller leaves them";
  close(fd);
  cAmbModbusSubsystem again;
  ASSERT_TRUE(again.Init("/dev/ttymxc1", "19200:E:8:1", nullptr, nullptr, map_, true));
  uint16_t value = 0;
  int32_t count = 0, error = 0;
  EXPECT_TRUE(again.ReadRegisters(1, 5, 1, 1, &value, &count, 0, &error));
  EXPECT_EQ(value, 0x4321);
}

// ---- against a libmodbus RTU server on a socat pty pair ----

class RtuPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(pair_.A())) << pair_.Traffic();
    ASSERT_TRUE(server_.WaitFor("listening")) << server_.Output();
    root_.Link("/dev/ttymxc1", pair_.A());
    ASSERT_TRUE(modbus_.Init("/dev/ttymxc1:3", "19200:E:8:1", nullptr, nullptr, map_, true));
  }
  int Attempts(int slave) {
    return LogCount("modbus_read_registers (1:" + std::to_string(slave) + ":1:1) sending request");
  }

  ModbusRoot root_;
  modbustest::SocatPair pair_{root_.path()};
  Child server_{{modbustest::PeerProgram(), "rtu", pair_.B(), "5"}, root_.path() + "/rtu.log"};
  cAmbModbusDeviceMapConfig map_;
  cAmbModbusSubsystem modbus_;
};

TEST_F(RtuPeer, LibmodbusServerAnswersTheRtuFramesAndWritesReachIt) {
  uint16_t value = 0;
  int32_t count = 0, error = -1;
  ASSERT_TRUE(modbus_.ReadRegisters(1, 5, 1, 1, &value, &count, 0, &error)) << server_.Output();
  EXPECT_EQ(value, 0x1234);
  EXPECT_NE(pair_.Traffic().find("05 03 00 01 00 01 d4 4e"), std::string::npos) << pair_.Traffic();

  EXPECT_TRUE(modbus_.WriteSingleRegister(1, 5, 7, 0xBEEF, &error));
  EXPECT_EQ(error, 0);
  const uint16_t values[2] = {11, 12};
  int32_t status = 0;
  EXPECT_TRUE(modbus_.WriteRegisters(1, 5, 20, 2, values, &status, &error));
  EXPECT_EQ(status, 2);
  uint16_t back[2] = {};
  ASSERT_TRUE(modbus_.ReadRegisters(1, 5, 20, 2, back, &count, 0, &error));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(back[0], 11);
  EXPECT_EQ(back[1], 12);
  ASSERT_TRUE(modbus_.ReadRegisters(1, 5, 7, 1, back, &count, 0, &error));
  EXPECT_EQ(back[0], 0xBEEF);
  EXPECT_TRUE(modbus_.WriteSingleRBit(1, 5, 3, 1, &error));
  uint8_t bits[2] = {};
  ASSERT_TRUE(modbus_.ReadRegisters(1, 5, 0x20002, 2, reinterpret_cast<uint16_t*>(bits), &count, 0, &error));
  EXPECT_EQ(bits[0], 0);  // coil 2 of the server's pattern
  EXPECT_EQ(bits[1], 1);  // coil 3, written
}

TEST_F(RtuPeer, SilentSlaveTimesOutOnceWithTheNoRetryFlagAndFiveTimesWithout) {
  uint16_t value = 0;
  int32_t count = 0, error = 0;
  ASSERT_TRUE(modbus_.ReadRegisters(1, 5, 1, 1, &value, &count, 0, &error));

  const int pauses = LogCount("SetSlaveAddress: delaying");
  EXPECT_FALSE(modbus_.ReadRegisters(1, 9, 1, 1, &value, &count, cAmbModbusSubsystem::kNoRetry, &error));
  EXPECT_EQ(error, ETIMEDOUT);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(Attempts(9), 1);
  EXPECT_EQ(LogCount("SetSlaveAddress: delaying"), pauses + 1) << "the slave changed after a success";

  EXPECT_FALSE(modbus_.ReadRegisters(1, 9, 1, 1, &value, &count, 0, &error));
  EXPECT_EQ(error, ETIMEDOUT);
  EXPECT_EQ(Attempts(9), 6);
  EXPECT_EQ(modbus_.LastError(), ETIMEDOUT);

  // After a time-out the next slave gets no pause; the same slave never does.
  ASSERT_TRUE(modbus_.ReadRegisters(1, 5, 1, 1, &value, &count, 0, &error));
  ASSERT_TRUE(modbus_.ReadRegisters(1, 5, 1, 1, &value, &count, 0, &error));
  EXPECT_EQ(LogCount("SetSlaveAddress: delaying"), pauses + 1);
}

TEST_F(RtuPeer, WriteToASilentSlaveReportsItsOwnTimeOutWhileAnotherThreadsReadsSucceed) {
  int32_t writeError = 0;
  bool written = true;
  std::thread writer([&] { written = modbus_.WriteSingleRegister(1, 9, 3, 1, &writeError); });
  int good = 0;
  for (int i = 0; i < 3; ++i) {
    uint16_t value = 0;
    int32_t count = 0, error = -1;
    // (A loaded machine may cost a read a retried time-out; it still succeeds.)
    if (modbus_.ReadRegisters(1, 5, 1, 1, &value, &count, 0, &error) && value == 0x1234) ++good;
  }
  writer.join();
  EXPECT_FALSE(written);
  EXPECT_EQ(writeError, ETIMEDOUT);
  EXPECT_EQ(good, 3);
}

// ---- the simulated board's peer ----

TEST(SimulatedBoardPeer, ServesTheRootsSerialDeviceInRtuAndAscii) {
  for (const char* framing : {"rtu", "ascii"}) {
    ModbusRoot root;
    nlohmann::json board = {{"modbus", {{"serial", "/dev/ttymxc1"}, {"framing", framing}, {"slave", 5}}}};
    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoard(root.path(), board, &error)) << error;
    Child peer({modbustest::PeerProgram(), "board", root.path()}, root.path() + "/peer.log");
    ASSERT_TRUE(peer.WaitFor("listening")) << peer.Output();
    cAmbModbusDeviceMapConfig map;
    cAmbModbusSubsystem modbus;
    ASSERT_TRUE(modbus.Init(cAmbModbusSubsystem::kDefaultDevice, "19200:E:8:1", nullptr, nullptr, map, true));
    uint16_t value = 0;
    int32_t count = 0, err = -1;
    const int32_t slave = std::string(framing) == "ascii" ? 0x111 : 5;
    EXPECT_TRUE(modbus.ReadRegisters(1, slave, 1, 1, &value, &count, 0, &err)) << framing << peer.Output();
    EXPECT_EQ(value, 0x1234) << framing;
  }
}

}  // namespace
