// The configuration archiver against a simulated board whose archive EEPROM
// (bus 7, 0x50, 64 KiB) is an image file, with real threads, files and the
// system's tar program as the independent reader of the archives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <latch>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_run.h"
#include "controller/config/config_archiver.h"
#include "controller/config/config_store.h"
#include "sim/sim_board.h"
#include "sim/sim_bus.h"
#include "sim/sim_testroot.h"

namespace {

using namespace std::chrono_literals;
using Names = std::set<std::string>;

int Logged(const std::string& text) { return amb::testsupport::LogCapture::Count(text); }

std::string AllLog() { return amb::testsupport::LogCapture::Text(); }

// Gives the tests the archiver's memory writer and its state mutex.
class TestArchiver : public cAmbConfigArchiver {
 public:
  using cAmbConfigArchiver::cAmbConfigArchiver;
  using cAmbConfigArchiver::MemoryWrite;
  // Runs the page writer on the calling thread with the state mutex already held, and hands over
  // the lock object along with the path. The result therefore belongs to this one file, and the
  // mutex is released when lock goes out of scope.
  MemoryWrite WriteFile(const std::string& path) {
    std::unique_lock<std::mutex> lock(StateMutex());
    return WriteArchiveMemory(path, lock);
  }
};

constexpr int kBus = 7;
// BuildBoard repeats this address as the string "0x50", so both have to change together, or Peek,
// Poke and the fault calls would address a device the board doesn't have.
constexpr int kAddr = 0x50;

// Fixture shared by the tests that need a board. A test builds the board, writes its section
// files, loads the configuration and only then uses an archiver; results are read back from the
// log, the transfer log, the memory image and the files under the temporary root.
class ArchiverTest : public ::testing::Test {
 protected:
  // The log zones must be open before an archiver exists, because the tests count exact messages.
  // The directory is asked for here, once root_ has been constructed.
  void SetUp() override {
    log_.Start(EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO | EAL_ZONE_VERBOSE);
    dir_ = amb::DefaultConfigDir();
  }

  // The board: the archive EEPROM, optionally slow (ms per transfer).
  void BuildBoard(int delay_ms = 0) {
    // One bus and one device. The 65536 bytes hold two banks of 0x8000 each, the stride that
    // BankValid and RestoreBank use.
    nlohmann::json board = {{"buses", {kBus}},
                            {"i2c",
                             {{{"bus", kBus},
                               {"address", "0x50"},
                               {"type", "eeprom"},
                               {"size", 65536},
                               {"image", "eeprom/archive.bin"},
                               {"delay_ms", delay_ms}}}}};
    std::string error;
    // A failed ASSERT returns from this helper only; the calling test continues with its next
    // statement.
    ASSERT_TRUE(amb::sim::BuildBoard(root_.path(), board, &error)) << error;
    std::filesystem::create_directories(dir_);
    // Forgets transfers made while the board was set up, so that PageWrites starts from an empty
    // list.
    amb::sim::ClearTransferLog();
  }

  void WriteCfg(const std::string& name, const std::string& text) { root_.Write("/var/nvdata/config/" + name, text); }
  void LoadConfig() { config_.Load(dir_); }

  // Writes seen by the EEPROM as (address, length), the accessor's chunks
  // joined back into the archiver's 128-byte pages.
  static std::vector<std::pair<int, int>> PageWrites() {
    std::vector<std::pair<int, int>> w;
    for (const auto& r : amb::sim::TransferLog()) {
      // The first two bytes of a write are the memory address. A transfer with nothing after them
      // stores no data and is skipped, as are reads and other buses.
      if (r.bus != kBus || r.read || r.data.size() <= 2) continue;
      // The address is sent high byte first: the bytes 0x01, 0x00 give 0x100.
      const int at = r.data[0] << 8 | r.data[1];
      const int len = static_cast<int>(r.data.size()) - 2;
      // A chunk is joined only if it starts where the previous one ended and not on a page
      // boundary. After 64 bytes at 0x80, a chunk at 0xC0 extends the entry to 128 bytes; one at
      // 0x100 follows on as well, but 0x100 is a multiple of 128 and opens a new entry.
      if (!w.empty() && w.back().first + w.back().second == at && at % 128 != 0) {
        w.back().second += len;
      } else {
        w.emplace_back(at, len);
      }
    }
    return w;
  }
  static std::vector<uint8_t> Peek(uint32_t offset, size_t count) {
    std::vector<uint8_t> b(count);
    EXPECT_TRUE(amb::sim::PeekDevice(kBus, kAddr, offset, b.data(), count));
    return b;
  }
  // A bank counts as valid as soon as one byte of its first 128 differs from 0xFF. The rest of the
  // bank is not looked at, which is why the order in which the first page is written matters so
  // much in these tests.
  static bool BankValid(int bank) {
    auto first = Peek(static_cast<uint32_t>(bank) * 0x8000, 128);
    return !std::all_of(first.begin(), first.end(), [](uint8_t b) { return b == 0xFF; });
  }
  // What a reader of the memory finds: the gzip stream at the bank's start
  // (its length is not stored) inflated to the tar.
  static std::string RestoreBank(int bank) {
    // Takes the whole bank, since the end of the stream is known only after inflating it. Bytes
    // behind the stream, such as remains of a longer archive, are left unread.
    auto bytes = Peek(static_cast<uint32_t>(bank) * 0x8000, 0x8000);
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format.
    EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
    z.next_in = bytes.data();
    z.avail_in = static_cast<uInt>(bytes.size());
    std::string tar;
    int rc = Z_OK;
    // Z_OK means there is more to do. The loop ends with Z_STREAM_END after a complete archive, or
    // with an error code if the data is damaged or runs out, so a bad bank fails the check below
    // instead of looping.
    while (rc == Z_OK) {
      char out[4096];
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      rc = inflate(&z, Z_NO_FLUSH);
      // The last round usually fills only part of the buffer, so the number of bytes produced is
      // its size minus what zlib left free.
      tar.append(out, sizeof out - z.avail_out);
    }
    inflateEnd(&z);
    EXPECT_EQ(rc, Z_STREAM_END);
    return tar;
  }
  // Collecting into a set drops order and repeats; use OrderOfTgz where the order of members
  // matters.
  static Names Lines(const std::string& text) {
    Names names;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) names.insert(line);
    return names;
  }
  static Names ListTar(const std::string& tar) {
    std::string out;
    // The tar bytes go in through standard input, so a restored bank can be listed without a file
    // on disk.
    EXPECT_EQ(amb::RunCommand({"tar", "-tf", "-"}, &out, &tar), 0);
    return Lines(out);
  }
  static Names ListTgz(const std::string& path) {
    std::string out;
    EXPECT_EQ(amb::RunCommand({"tar", "-tzf", path}, &out), 0) << path;
    return Lines(out);
  }
  // Member names in archive order.
  static std::vector<std::string> OrderOfTgz(const std::string& path) {
    std::string out;
    EXPECT_EQ(amb::RunCommand({"tar", "-tzf", path}, &out), 0) << path;
    std::vector<std::string> names;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) names.push_back(line);
    return names;
  }
  static std::string ExtractTgz(const std::string& path, const std::string& member) {
    std::string out;
    // With -O tar prints the member to standard output, so nothing is unpacked into the test's
    // directories.
    EXPECT_EQ(amb::RunCommand({"tar", "-xzOf", path, member}, &out), 0);
    return out;
  }
  // Polls every 10 ms and gives up after 60 s, so a pass that hangs fails the test instead of
  // blocking it. The deadline is looked at only after a poll that found the request unfinished.
  static bool AwaitCompleted(cAmbConfigArchiver& a, int32_t n) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!a.IsRequestCompleted(n)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  std::string TmpFile(const std::string& name, size_t size) {
    std::string data(size, '\0');
    // Seeding with the size makes the content repeatable: two files of the same size are
    // identical, files of different sizes get different sequences.
    std::mt19937 rng(static_cast<unsigned>(size));
    for (char& c : data) c = static_cast<char>(rng());
    root_.Write("/tmp/" + name, data);
    return root_("/tmp/" + name);
  }
  std::vector<std::string> WorkDirsLeft() const {
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(root_("/tmp")))
      if (e.path().filename().string().rfind("ambc_cfgarch.", 0) == 0) left.push_back(e.path());
    return left;
  }

  // Declared first, so the temporary root is constructed before the other members and destroyed
  // after them.
  amb::sim::TempRoot root_;
  amb::testsupport::LogCapture log_;
  std::string dir_;
  cAmbConfig config_;
};

TEST(ArchiverTables, MasksFileListsAndReservations) {
  struct {
    uint32_t mask;
    bool ok;
  } const kMasks[] = {{0, false}, {0x1000000, false}, {0x1, true}, {0x1000001, true}, {0xffffff, true}};
  // At least one of the low 24 bits has to be set. Bit 24 neither helps nor hurts: 0x1000000 alone
  // is refused, while 0x1000001 passes because of bit 0.
  for (const auto& m : kMasks) EXPECT_EQ(cAmbConfigArchiver::VerifyOptionMask(m.mask), m.ok) << m.mask;

  EXPECT_EQ(cAmbConfigArchiver::GetFileListForMask(0x400), (std::vector<std::string>{"rules.cfg", "action_lists.cfg"}));
  // Vectors are compared, so the order counts too. Mask 0x2001 sets bits 0 and 13, yet global.cfg,
  // which bit 0 selects, comes last: the list does not follow ascending bit numbers.
  EXPECT_EQ(cAmbConfigArchiver::GetFileListForMask(0x2001),
            (std::vector<std::string>{"controls-1Wire.cfg", "controls-GPIO.cfg", "controls-InletOutlet.cfg",
                                      "controls-Modbus.cfg", "global.cfg"}));
  EXPECT_TRUE(cAmbConfigArchiver::GetFileListForMask(0x1000000).empty());
  const auto all = cAmbConfigArchiver::GetFileListForMask(0xffffff);
  EXPECT_EQ(all.size(), 33u);
  // A set of the same size shows that no file is listed twice when every component is chosen.
  EXPECT_EQ(Names(all.begin(), all.end()).size(), 33u);
  EXPECT_EQ(std::count(all.begin(), all.end(), "accumulated_energies.cfg"), 0);
  EXPECT_EQ(std::count(all.begin(), all.end(), "alarm_table.cfg"), 0);

  EXPECT_EQ(cAmbConfigArchiver::NextReservation(0), 1);
  EXPECT_EQ(cAmbConfigArchiver::NextReservation(2), 3);
  // The number after INT_MAX is 1: the signed counter must not overflow, and 0 is what Reservation
  // reports before any request has succeeded.
  EXPECT_EQ(cAmbConfigArchiver::NextReservation(INT_MAX), 1);
}

TEST_F(ArchiverTest, PagesGoOutFirstPageLastAndBanksAlternate) {
  BuildBoard();
  TestArchiver a(config_);
  a.Start();  // bank 0 erased: the next archive goes there
  EXPECT_EQ(a.Bank(), 0);

  const std::string first = TmpFile("a300", 300);
  amb::sim::ClearTransferLog();
  EXPECT_EQ(a.WriteFile(first), TestArchiver::MemoryWrite::kWritten);
  // 300 bytes make pages of 128, 128 and 44. Pages 1 and 2 go out first and page 0 after them, so
  // an interrupted pass leaves a bank that still reads as erased. The last write blanks the first
  // page of bank 1, which leaves bank 0 as the only valid one.
  EXPECT_EQ(PageWrites(), (std::vector<std::pair<int, int>>{{0x80, 128}, {0x100, 44}, {0x0, 128}, {0x8000, 128}}));
  auto bank0 = Peek(0, 300);
  EXPECT_EQ(std::string(bank0.begin(), bank0.end()), root_.Read("/tmp/a300"));
  EXPECT_TRUE(BankValid(0));
  EXPECT_FALSE(BankValid(1));
  EXPECT_EQ(a.Bank(), 1);
  // Pages are numbered from 0, so the 44-byte remainder is page 2 at 2 * 128 = 0x100.
  EXPECT_EQ(Logged("ArchiveConfigurationThread: write bank 0, page 2, address 0x100, size=44"), 1);
  EXPECT_EQ(Logged("ArchiveConfigurationThread: Finished writing, switched to bank 1"), 1);

  // The next pass fills bank 1 and leaves bank 0 invalid.
  const std::string second = TmpFile("a200", 200);
  amb::sim::ClearTransferLog();
  EXPECT_EQ(a.WriteFile(second), TestArchiver::MemoryWrite::kWritten);
  // 200 bytes are 128 + 72: page 1 at 0x8080, then page 0 at 0x8000, and only when bank 1 is
  // complete is the first page of bank 0 blanked. Until then the older archive stays readable.
  EXPECT_EQ(PageWrites(), (std::vector<std::pair<int, int>>{{0x8080, 72}, {0x8000, 128}, {0x0, 128}}));
  EXPECT_TRUE(BankValid(1));
  EXPECT_FALSE(BankValid(0));
  EXPECT_EQ(a.Bank(), 0);
  a.Stop();
}

TEST_F(ArchiverTest, StartPicksTheBankAfterTheValidOne) {
  BuildBoard();
  // Any content other than 0xFF makes a bank look used; it need not be a real archive.
  const std::vector<uint8_t> used(128, 0x1F);
  {
    TestArchiver a(config_);
    ASSERT_TRUE(amb::sim::PokeDevice(kBus, kAddr, 0, used.data(), used.size()));
    // The bank is chosen from what the memory holds at Start, so the bytes have to be in place
    // before it.
    a.Start();
    EXPECT_EQ(a.Bank(), 1);
    a.Stop();
  }
  // Both banks valid (power lost between writing one and invalidating the
  // other): bank 1 is made invalid before any of its pages change.
  ASSERT_TRUE(amb::sim::PokeDevice(kBus, kAddr, 0x8000, used.data(), used.size()));
  TestArchiver a(config_);
  a.Start();
  ASSERT_EQ(a.Bank(), 1);
  const std::string file = TmpFile("a300", 300);
  amb::sim::ClearTransferLog();
  EXPECT_EQ(a.WriteFile(file), TestArchiver::MemoryWrite::kWritten);
  // The first entry is the extra one: 0x8000 is blanked before pages 1 and 2 change, because bank
  // 1 looked valid and would otherwise pair an old first page with new data. Then come the real
  // first page and the blanking of bank 0.
  EXPECT_EQ(PageWrites(), (std::vector<std::pair<int, int>>{
                              {0x8000, 128}, {0x8080, 128}, {0x8100, 44}, {0x8000, 128}, {0x0, 128}}));
  EXPECT_TRUE(BankValid(1));
  EXPECT_FALSE(BankValid(0));
  a.Stop();
}

TEST_F(ArchiverTest, OversizedArchiveLeavesTheMemoryAlone) {
  BuildBoard();
  TestArchiver a(config_);
  a.Start();
  // One byte more than the 0x8000 = 32768 bytes of a bank, the smallest size that must be refused.
  const std::string file = TmpFile("big", 32769);
  amb::sim::ClearTransferLog();
  EXPECT_EQ(a.WriteFile(file), TestArchiver::MemoryWrite::kTooBig);
  // The size is checked before any page goes out, so an archive already in memory would survive.
  EXPECT_TRUE(PageWrites().empty());
  EXPECT_EQ(Logged("ArchiveConfigurationThread: archive is too big, size=32769\n"), 1);
  EXPECT_EQ(a.Bank(), 0);
  a.Stop();
}

TEST_F(ArchiverTest, FailedPageWriteEndsThePassWithoutAValidBank) {
  BuildBoard();
  TestArchiver a(config_);
  a.Start();
  const std::string file = TmpFile("a600", 600);
  amb::sim::ClearTransferLog();
  // The device stops answering right after page 1 went out (the archiver
  // pauses 100 ms before the next page).
  std::atomic<bool> done{false};
  // Watches the transfer log from a second thread, because WriteFile blocks this one. It waits for
  // the full 128 bytes at 0x80, so the fault hits after page 1 and not in the middle of it.
  std::thread breaker([&] {
    while (!done) {
      for (const auto& w : PageWrites())
        if (w == std::pair<int, int>(0x80, 128)) {
          amb::sim::SetDeviceFault(kBus, kAddr, 110);
          return;
        }
      std::this_thread::sleep_for(1ms);
    }
  });
  const auto result = a.WriteFile(file);
  // Ends the breaker's loop if page 1 was never seen; without it join would wait forever.
  done = true;
  breaker.join();
  EXPECT_EQ(result, TestArchiver::MemoryWrite::kFailed);
  // Address 0 is where the first page of bank 0 goes. Writing it after a failed page would make an
  // incomplete archive look valid.
  for (const auto& w : PageWrites()) EXPECT_NE(w.first, 0) << "first page written after a failure";
  EXPECT_FALSE(BankValid(0));
  EXPECT_EQ(a.Bank(), 0);  // the next pass tries bank 0 again
  EXPECT_EQ(Logged("ArchiveConfigurationThread: failed to write bank 0, page 2"), 1) << AllLog();
  amb::sim::SetDeviceFault(kBus, kAddr, 0);
  a.Stop();
}

TEST_F(ArchiverTest, ThreadServesRequestsAndKeepsARestorableBank) {
  BuildBoard();
  const Names files = {"action_lists.cfg", "event_log.cfg", "global.cfg", "rules.cfg", "users.cfg"};
  for (const auto& f : files) WriteCfg(f, "{\n    \"file\": \"" + f + "\"\n}");
  // These two names must be missing from the memory archive; the comparison with files below would
  // show either of them.
  WriteCfg(".hidden.cfg", "{}");
  WriteCfg("global.cfg~tmp", "{}");
  LoadConfig();
  cAmbConfigArchiver a(config_);
  a.Start();

  int32_t n = 0;
  ASSERT_TRUE(a.RequestArchive(0x400, n));
  EXPECT_EQ(n, 1);
  ASSERT_TRUE(AwaitCompleted(a, 1));
  const std::string saved1 = cAmbConfigArchiver::ArchivePathOf(1);
  EXPECT_EQ(saved1, root_("/tmp/config_saved_1.tgz"));
  EXPECT_EQ(ListTgz(saved1), (Names{"rules.cfg", "action_lists.cfg"}));
  // File-table order, not name order: the maintenance tools read it so.
  EXPECT_EQ(OrderOfTgz(saved1), (std::vector<std::string>{"rules.cfg", "action_lists.cfg"}));
  EXPECT_EQ(ExtractTgz(saved1, "rules.cfg"), root_.Read("/var/nvdata/config/rules.cfg"));
  // The same pass wrote every section file into bank 0.
  EXPECT_TRUE(BankValid(0));
  EXPECT_FALSE(BankValid(1));
  // The request asked for mask 0x400 only, but the bank holds the five section files: the mask
  // limits the saved tgz, not the memory copy. It can be checked right away because a request is
  // reported complete only after its memory pass.
  EXPECT_EQ(ListTar(RestoreBank(0)), files);
  EXPECT_EQ(a.Bank(), 1);

  // A file planted under the next archive's name is replaced, not followed.
  root_.Write("/victim", "keep");
  std::filesystem::create_symlink(root_("/victim"), root_("/tmp/config_saved_2.tgz"));
  // The configuration is not loaded again after this write, yet both archives must contain the new
  // text, so they are made from the files on disk.
  WriteCfg("global.cfg", "{\n    \"changed\": true\n}");
  ASSERT_TRUE(a.RequestArchive(0x1, n));
  EXPECT_EQ(n, 2);
  ASSERT_TRUE(AwaitCompleted(a, 2));
  // An earlier number stays completed after a later one has been served.
  EXPECT_TRUE(a.IsRequestCompleted(1));
  EXPECT_EQ(root_.Read("/victim"), "keep");
  struct stat st {};
  // lstat does not follow links, so a regular file here means the planted link itself was
  // replaced.
  ASSERT_EQ(lstat(root_("/tmp/config_saved_2.tgz").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ListTgz(root_("/tmp/config_saved_2.tgz")), (Names{"global.cfg"}));
  EXPECT_TRUE(BankValid(1));
  EXPECT_FALSE(BankValid(0));
  const std::string restored = RestoreBank(1);
  EXPECT_EQ(ListTar(restored), files);
  std::string global;
  EXPECT_EQ(amb::RunCommand({"tar", "-xOf", "-", "global.cfg"}, &global, &restored), 0);
  EXPECT_EQ(global, "{\n    \"changed\": true\n}");
  EXPECT_TRUE(WorkDirsLeft().empty());

  a.Stop();
  EXPECT_FALSE(a.IsRunning());
  EXPECT_FALSE(a.RequestArchive(0x1, n));  // stopping
  // The refused request used up no number.
  EXPECT_EQ(a.Reservation(), 2);
}

TEST_F(ArchiverTest, OversizedArchiveStillServesTheRequest) {
  BuildBoard();
  // Random bytes hardly compress, so 40000 of them stay above the 32768 bytes of a bank even after
  // gzip. The fixed seed keeps the run repeatable.
  std::string noise(40000, '\0');
  std::mt19937 rng(7);
  for (char& c : noise) c = static_cast<char>(rng());
  WriteCfg("sensors-Modbus.cfg", noise);
  WriteCfg("rules.cfg", "[]");
  LoadConfig();
  cAmbConfigArchiver a(config_);
  a.Start();
  amb::sim::ClearTransferLog();
  int32_t n = 0;
  ASSERT_TRUE(a.RequestArchive(0x1000, n));
  ASSERT_TRUE(AwaitCompleted(a, n));
  // Only the memory copy is dropped for its size; the request still completes, and its tgz returns
  // the noise byte for byte.
  EXPECT_EQ(Logged("ArchiveConfigurationThread: archive is too big, size="), 1);
  EXPECT_EQ(ListTgz(cAmbConfigArchiver::ArchivePathOf(n)), (Names{"sensors-Modbus.cfg"}));
  EXPECT_EQ(ExtractTgz(cAmbConfigArchiver::ArchivePathOf(n), "sensors-Modbus.cfg"), noise);
  EXPECT_TRUE(PageWrites().empty());
  EXPECT_FALSE(BankValid(0));
  EXPECT_FALSE(BankValid(1));
  a.Stop();
}

TEST_F(ArchiverTest, SecondRequestWhilePendingIsRefused) {
  BuildBoard(100);  // slow memory: the pass takes well over half a second
  WriteCfg("rules.cfg", "[]");
  WriteCfg("global.cfg", "{}");
  LoadConfig();
  cAmbConfigArchiver a(config_);
  a.Start();
  int32_t first = 0;
  ASSERT_TRUE(a.RequestArchive(0x1, first));
  EXPECT_EQ(first, 1);
  // While the pass runs, concurrent requests are refused at once and leave
  // the reservation alone.
  constexpr int kThreads = 5;
  std::latch go(kThreads);
  // The marker -7 is no possible reservation, so finding it afterwards proves that a refused call
  // left its output argument alone.
  std::vector<int32_t> got(kThreads, -7);
  // Each thread writes its own element. A vector of bool would pack neighbours into one word and
  // turn these writes into a data race.
  std::vector<char> ok(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // The latch holds the threads until the last one has arrived, so the requests come as close
      // together as possible.
      go.arrive_and_wait();
      ok[i] = a.RequestArchive(0x400, got[i]);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::count(ok.begin(), ok.end(), 1), 0);
  EXPECT_EQ(std::count(got.begin(), got.end(), -7), kThreads);
  EXPECT_EQ(a.Reservation(), 1);
  // Checked after the joins: the first request was still running when the last refusal came back.
  EXPECT_FALSE(a.IsRequestCompleted(1));
  ASSERT_TRUE(AwaitCompleted(a, 1));
  EXPECT_EQ(ListTgz(cAmbConfigArchiver::ArchivePathOf(1)), (Names{"global.cfg"}));
  int32_t n = 0;
  EXPECT_TRUE(a.RequestArchive(0x400, n));  // a finished request frees the archiver
  EXPECT_EQ(n, 2);
  ASSERT_TRUE(AwaitCompleted(a, 2));
  a.Stop();
}

TEST_F(ArchiverTest, WithoutTheThreadRequestsAreServedAtOnce) {
  BuildBoard();
  cAmbConfigArchiver a(config_);
  int32_t n = 0;
  EXPECT_FALSE(a.RequestArchive(0x400, n));  // no configuration directory yet
  EXPECT_EQ(Logged("CreateArchiveWithNoRunningThread: ArchiveConfiguration failed"), 1);
  // A failure takes no number, so the first success below still gets 1.
  EXPECT_EQ(a.Reservation(), 0);

  for (const char* f : {"rules.cfg", "action_lists.cfg", "global.cfg", "event_log.cfg", "alarm_table.cfg"})
    WriteCfg(f, "{}");
  LoadConfig();
  // Concurrent callers are served one after the other.
  std::vector<int32_t> got(4, 0);
  std::vector<char> ok(4, 0);
  {
    std::vector<std::thread> threads;
    // Start was never called, so each caller builds its archive itself. Thread 0 asks for every
    // component, the others for 0x400.
    for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { ok[i] = a.RequestArchive(i == 0 ? 0xffffff : 0x400, got[i]); });
    for (auto& t : threads) t.join();
  }
  EXPECT_EQ(std::count(ok.begin(), ok.end(), 1), 4);
  // Which thread gets which number is open, so only the set is compared: four callers, four
  // different numbers.
  EXPECT_EQ(std::set<int32_t>(got.begin(), got.end()), (std::set<int32_t>{1, 2, 3, 4}));
  EXPECT_TRUE(a.Completed());
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(a.IsRequestCompleted(got[i]));
    // The full mask takes only the files of the components.
    const Names expected = i == 0 ? Names{"rules.cfg", "action_lists.cfg", "global.cfg"}
                                  : Names{"rules.cfg", "action_lists.cfg"};
    EXPECT_EQ(ListTgz(cAmbConfigArchiver::ArchivePathOf(got[i])), expected);
  }
  EXPECT_TRUE(PageWrites().empty());  // the memory is written by the thread only
  EXPECT_TRUE(WorkDirsLeft().empty());

  // A failed archive keeps the reservation and the earlier request finished.
  std::filesystem::rename(dir_, root_("/var/nvdata/moved"));
  EXPECT_FALSE(a.RequestArchive(0x400, n));
  EXPECT_EQ(a.Reservation(), 4);
  EXPECT_TRUE(a.IsRequestCompleted(4));
}

TEST_F(ArchiverTest, StopEndsThePassBeforeAnyPage) {
  BuildBoard();
  WriteCfg("rules.cfg", "[]");
  LoadConfig();
  cAmbConfigArchiver a(config_);
  a.Start();
  std::this_thread::sleep_for(50ms);  // let the thread reach its 600 s wait
  amb::sim::ClearTransferLog();
  a.Stop();  // returns once the woken thread has left
  EXPECT_FALSE(a.IsRunning());
  EXPECT_TRUE(PageWrites().empty());
  EXPECT_TRUE(WorkDirsLeft().empty());
  // Being stopped is a normal end of the wait and must not be logged as a failed archive.
  EXPECT_EQ(Logged("ArchiveConfigurationThread: ArchiveConfiguration failed"), 0);
}

}  // namespace
