/*
 * Answers SMBus and I2C transfers from byte stores and meter-chip models instead of hardware.
 * Public calls that touch devices take g_mutex and then ask LoadBoard for the board, which is
 * rebuilt when the description file changes on disk. A transfer first sleeps the device's delay
 * outside the lock, then finds the device by bus and address, counts the transfer, applies a
 * pending fault and moves the bytes. It leaves a record in memory and, if enabled, a line in the
 * log file. Devices with an image go to that file on each access, so other processes see the same
 * bytes; the rest live in memory and start afresh on a reload.
 */
#include "sim/sim_bus.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "sim/sim_board.h"
#include "sim/sim_meter_chip.h"

namespace amb::sim {
namespace {

// Run-time state of one device. Data goes to the chip model if there is one, else to the image
// file if a path is set, else to memory.
struct Device {
  std::string type;
  uint32_t size = 256;
  int pointer_bytes = 1;
  uint32_t page_size = 0;        // write page (0: writes run on)
  std::string image;             // absolute path of the backing file, or empty
  std::vector<uint8_t> memory;   // the bytes when there is no image
  // Where the next I2C read or data write starts. It survives between transfers, so a write can
  // set it for a later read; SMBus transfers carry their own register and leave it alone.
  uint32_t pointer = 0;
  int fault = 0;
  int fault_count = 0;           // transfers left that answer -fault (0: all of them)
  int delay_ms = 0;
  std::unique_ptr<SimMeterChip> chip;  // meter-chip model, or null
  int gpio_base = -1;            // GPIO expander: its first line
  int ngpio = 0;
};

// The parsed description plus the live device state. Path, mtime and file_size are the cache key
// that LoadBoard compares with the file on disk.
struct Board {
  std::string path;
  struct timespec mtime {};
  off_t file_size = -1;
  std::set<int> buses;
  std::map<std::pair<int, int>, Device> devices;
  bool transfer_log = false;
  bool transfer_counts = false;
};

// Guards g_board, its devices and g_log. The two counters are atomic because InFlight changes them
// without this lock.
std::mutex g_mutex;
std::unique_ptr<Board> g_board;
std::deque<TransferRecord> g_log;
std::atomic<int> g_in_flight{0};
std::atomic<int> g_max_in_flight{0};
constexpr size_t kLogMax = 4096;

// Reads one byte from a device's store; bytes past the end of an image file
// read as 0xFF (erased EEPROM).
uint8_t ReadByte(Device& d, uint32_t offset) {
  offset %= d.size;
  if (d.image.empty()) return offset < d.memory.size() ? d.memory[offset] : 0xFF;
  int fd = ::open(d.image.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0xFF;
  uint8_t b = 0xFF;
  if (::pread(fd, &b, 1, offset) != 1) b = 0xFF;
  ::close(fd);
  return b;
}

// Reads count bytes and wraps at the end of the device. With size 256, offset 250 and count 10, an
// image is read as 6 bytes at 250, then 4 at 0.
void ReadBytes(Device& d, uint32_t offset, uint8_t* out, size_t count) {
  if (d.image.empty()) {
    for (size_t i = 0; i < count; ++i) out[i] = ReadByte(d, static_cast<uint32_t>((offset + i) % d.size));
    return;
  }
  // Filled first, so an image that cannot be opened or read gives erased bytes, not an error.
  std::fill(out, out + count, 0xFF);
  int fd = ::open(d.image.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  size_t done = 0;
  while (done < count) {
    uint32_t at = static_cast<uint32_t>((offset + done) % d.size);
    size_t chunk = std::min<size_t>(count - done, d.size - at);
    ssize_t n = ::pread(fd, out + done, chunk, at);
    if (n < 0) break;
    done += chunk;  // a short read leaves 0xFF in the rest of the chunk
  }
  ::close(fd);
}

// Wraps like ReadBytes, but reports failure. The image is opened without O_CREAT, so a missing
// file gives false; a failure partway leaves the earlier chunks written.
bool WriteBytes(Device& d, uint32_t offset, const uint8_t* data, size_t count) {
  if (d.image.empty()) {
    if (d.memory.size() < d.size) d.memory.resize(d.size, 0);
    for (size_t i = 0; i < count; ++i) d.memory[(offset + i) % d.size] = data[i];
    return true;
  }
  int fd = ::open(d.image.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (done < count) {
    uint32_t at = static_cast<uint32_t>((offset + done) % d.size);
    size_t chunk = std::min<size_t>(count - done, d.size - at);
    if (::pwrite(fd, data + done, chunk, at) != static_cast<ssize_t>(chunk)) {
      ok = false;
      break;
    }
    done += chunk;
  }
  ::close(fd);
  return ok;
}

// Stores a written message's data at the device's pointer and advances it.
// A device with a write page behaves like the real EEPROM: the address
// counter rolls over within the page, so data that runs past the end of the
// page lands at the page's start.
bool WriteData(Device& d, const uint8_t* data, size_t count) {
  // Without a page, or with one that covers the whole device, the device's own wrap is enough.
  if (d.page_size == 0 || d.page_size >= d.size) {
    const bool ok = WriteBytes(d, d.pointer, data, count);
    d.pointer = static_cast<uint32_t>((d.pointer + count) % d.size);
    return ok;
  }
  // Example: page size 64, pointer 60, 10 bytes. The first chunk puts 4 bytes at 60 to 63, in_page
  // becomes 0, and the other 6 land at 0 to 5; the pointer ends at 6.
  const uint32_t page_start = d.pointer - d.pointer % d.page_size;
  uint32_t in_page = d.pointer % d.page_size;
  bool ok = true;
  size_t done = 0;
  while (done < count && ok) {
    const size_t chunk = std::min<size_t>(count - done, d.page_size - in_page);
    ok = WriteBytes(d, page_start + in_page, data + done, chunk);
    done += chunk;
    in_page = static_cast<uint32_t>((in_page + chunk) % d.page_size);
  }
  // The pointer stays in the page it began in, even when the data ends exactly at the page's end.
  d.pointer = page_start + in_page;
  return ok;
}

// Loads (or reloads after a change) the board description of the current
// root. Caller holds g_mutex. Returns null when there is none or it is bad.
Board* LoadBoard() {
  const std::string path = BoardDescriptionPath();
  struct stat st {};
  if (amb::IsDefaultRoot() || ::stat(path.c_str(), &st) != 0) {
    g_board.reset();
    return nullptr;
  }
  // An unchanged file keeps the cached board and with it the pointers, remaining fault counts and
  // memory contents. A reload discards all of these.
  if (g_board && g_board->path == path && g_board->file_size == st.st_size &&
      g_board->mtime.tv_sec == st.st_mtim.tv_sec && g_board->mtime.tv_nsec == st.st_mtim.tv_nsec) {
    return g_board.get();
  }
  // Dropped before parsing, so a bad description leaves no board rather than the old one, and each
  // later call parses it again.
  g_board.reset();
  std::ifstream in(path);
  // With exceptions turned off, bad JSON comes back as a discarded value.
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  std::string error;
  BoardDescription desc;
  if (doc.is_discarded() || !ParseBoardDescription(doc, &desc, &error)) {
    eal_log(1, "SimBus::LoadBoard: bad board description %s: %s\n", path.c_str(),
            doc.is_discarded() ? "not JSON" : error.c_str());
    return nullptr;
  }
  auto board = std::make_unique<Board>();
  board->path = path;
  // These values were taken before the file was read. If it changed in between, they no longer
  // match and the next call reloads.
  board->mtime = st.st_mtim;
  board->file_size = st.st_size;
  board->buses = desc.buses;
  board->transfer_log = desc.transfer_log;
  board->transfer_counts = desc.transfer_counts;
  const std::string sim_dir = amb::SysPath("/sim/");
  for (const auto& dd : desc.i2c) {
    Device d;
    d.type = dd.type;
    d.size = dd.size;
    d.pointer_bytes = dd.pointer_bytes;
    d.page_size = dd.page_size;
    if (!dd.image.empty()) d.image = sim_dir + dd.image;
    d.fault = dd.fault;
    d.fault_count = dd.fault_count;
    d.delay_ms = dd.delay_ms;
    d.chip = MakeSimMeterChip(dd.type, dd.chip_registers);
    // Other types keep gpio_base at -1, which is how ExpanderLineWritten passes over them.
    if (dd.type == "gpio_expander") {
      d.gpio_base = dd.gpio_base;
      d.ngpio = dd.ngpio;
    }
    // Initial register values apply only to devices held in memory; an image brings its own
    // contents.
    if (d.image.empty()) {
      d.memory.assign(d.size, d.type == "eeprom" ? 0xFF : 0x00);
      for (const auto& [reg, val] : dd.registers)
        if (reg < d.size) d.memory[reg] = val;
    }
    board->devices[{dd.bus, dd.address}] = std::move(d);
  }
  g_board = std::move(board);
  return g_board.get();
}

// The error a device's injected fault gives this transfer (0: none); a
// counted fault heals after its last transfer.
int TakeFault(Device& d) {
  // Each call uses up one transfer of a counted fault, so a transfer must call this only once.
  // With fault 110 and fault_count 2, two calls return -110 and the third returns 0.
  if (d.fault == 0) return 0;
  const int err = d.fault;
  if (d.fault_count > 0 && --d.fault_count == 0) d.fault = 0;
  return -err;
}

// One line per transfer in "<root>/sim/transfer.log", for checks from
// outside the process: monotonic ms, bus, address, R (a read follows) or W,
// the bytes written, the number of bytes read, the result.
void AppendTransferLine(const Board& b, int bus, int address, bool read, const std::vector<uint8_t>& written,
                        size_t read_len, int rc) {
  if (!b.transfer_log) return;
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  std::string line = std::to_string(static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000) + "\t" +
                     std::to_string(bus) + "\t";
  char hex[8];
  snprintf(hex, sizeof hex, "0x%02X", address);
  line += hex;
  line += read ? "\tR\t" : "\tW\t";
  for (size_t i = 0; i < written.size(); ++i) {
    snprintf(hex, sizeof hex, i ? " %02X" : "%02X", written[i]);
    line += hex;
  }
  line += "\t" + std::to_string(read_len) + "\t" + std::to_string(rc) + "\n";
  const std::string path = amb::SysPath("/sim/transfer.log");
  // O_APPEND and a single write per line keep processes that share the log from overwriting each
  // other's lines.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());  // best effort: a check tool's log
  ::close(fd);
}

// Shared by CountTransfer and DeviceTransferCount, which must agree on the name: bus 6, address
// 0x50 gives "6-0x50".
std::string CounterPath(const std::string& sim_dir, int bus, int address) {
  char name[32];
  snprintf(name, sizeof name, "%d-0x%02X", bus, address);
  return sim_dir + "/transfers/" + name;
}

// Raises the device's count file under a file lock, so that the controller
// and a test that both talk to the device never lose a count.
void CountTransfer(const Board& b, int bus, int address) {
  if (!b.transfer_counts) return;
  const std::string sim_dir = amb::SysPath("/sim");
  ::mkdir((sim_dir + "/transfers").c_str(), 0755);
  const int fd = ::open(CounterPath(sim_dir, bus, address).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // The lock makes read, add and write one step; without it two processes could both read 7 and
  // both write 8. Closing the file releases it.
  if (::flock(fd, LOCK_EX) == 0) {
    char text[32] = {0};
    // One byte is held back for the terminating zero strtol needs. A new, empty file reads as 0
    // bytes, so the count becomes 1.
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    const long count = (n > 0 ? strtol(text, nullptr, 10) : 0) + 1;
    const int length = snprintf(text, sizeof text, "%ld\n", count);
    if (::pwrite(fd, text, static_cast<size_t>(length), 0) == length) {
      [[maybe_unused]] const int rc = ::ftruncate(fd, length);  // the count only grows: nothing is left behind
    }
  }
  ::close(fd);
}

// Caller holds g_mutex. The oldest records go first once the log is full.
void Record(TransferRecord r) {
  g_log.push_back(std::move(r));
  while (g_log.size() > kLogMax) g_log.pop_front();
}

// Marks a transfer in progress and sleeps its device's delay without
// holding the simulator's lock.
class InFlight {
 public:
  // Must be built before g_mutex is taken, or the sleep would block the other transfers and none
  // could overlap.
  explicit InFlight(int delay_ms) {
    int now = ++g_in_flight;
    int prev = g_max_in_flight.load();
    // A failed exchange loads the current maximum into prev, so the loop ends once another thread
    // has stored a value at least as high.
    while (now > prev && !g_max_in_flight.compare_exchange_weak(prev, now)) {
    }
    if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  }
  ~InFlight() { --g_in_flight; }
};

// Returns a copy of the delay, since the board may be reloaded once the lock is released. An
// unknown device gives 0; the transfer itself then reports the error.
int DeviceDelay(int bus, int address) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Board* b = LoadBoard();
  if (!b) return 0;
  auto it = b->devices.find({bus, address});
  return it == b->devices.end() ? 0 : it->second.delay_ms;
}

}  // namespace

std::string BoardDescriptionPath() { return amb::SysPath("/sim/board.json"); }

// Only checks that a regular file is there. It does not parse it, so this can be true while
// LoadBoard rejects the description.
bool BoardActive() {
  if (amb::IsDefaultRoot()) return false;
  struct stat st {};
  return ::stat(BoardDescriptionPath().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool BusExists(int bus) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Board* b = LoadBoard();
  return b && b->buses.count(bus) != 0;
}

int SmbusTransfer(int bus, uint16_t address, bool read, uint8_t reg, int size, uint16_t* value) {
  if (size != 2 && size != 3) return -EINVAL;
  // DeviceDelay locks g_mutex itself, so this has to come before the lock below. Being declared
  // first, the guard is also destroyed last, after the lock is released.
  InFlight guard(DeviceDelay(bus, address));
  std::lock_guard<std::mutex> lock(g_mutex);
  // Looked up afresh, because the description may have changed during the sleep.
  Board* b = LoadBoard();
  // A missing bus returns before anything is logged or recorded. A missing device on a known bus
  // is logged and recorded, but not counted.
  if (!b || !b->buses.count(bus)) return -ENODEV;
  TransferRecord rec{TransferRecord::kSmbus, bus, address, read, reg, {}};
  auto it = b->devices.find({bus, static_cast<int>(address)});
  int rc = 0;
  if (it != b->devices.end()) CountTransfer(*b, bus, address);
  // The order matters: the fault is taken before the chip check, so it is used up on a meter chip
  // too. The empty branch is the fault case, with rc already set by its condition.
  if (it == b->devices.end()) {
    rc = -ENXIO;
  } else if ((rc = TakeFault(it->second)) != 0) {
  } else if (it->second.chip) {
    rc = -EIO;  // the meter chips take only I2C transfers
  } else {
    Device& d = it->second;
    const size_t n = size == 2 ? 1 : 2;
    uint8_t bytes[2] = {0, 0};
    if (read) {
      ReadBytes(d, reg, bytes, n);
      // Words are low byte first: stored bytes 0x34, 0x12 read as 0x1234, and the write below
      // splits them the same way.
      if (value) *value = static_cast<uint16_t>(bytes[0] | (n == 2 ? bytes[1] << 8 : 0));
    } else {
      uint16_t v = value ? *value : 0;
      bytes[0] = static_cast<uint8_t>(v & 0xFF);
      bytes[1] = static_cast<uint8_t>(v >> 8);
      if (!WriteBytes(d, reg, bytes, n)) rc = -EIO;
    }
    rec.data.assign(bytes, bytes + n);
  }
  // Built from the request, so the log line shows the value even when the transfer failed.
  std::vector<uint8_t> written{reg};
  if (!read && value) {
    written.push_back(static_cast<uint8_t>(*value & 0xFF));
    if (size == 3) written.push_back(static_cast<uint8_t>(*value >> 8));
  }
  AppendTransferLine(*b, bus, address, read, written, read ? (size == 2 ? 1 : 2) : 0, rc);
  Record(std::move(rec));
  return rc;
}

// Runs the messages in order and stops at the first failure. Delay, count and fault are those of
// the first message's device, whatever the later messages address.
int I2cTransfer(int bus, i2c_msg* msgs, unsigned count) {
  if (msgs == nullptr || count == 0) return -EINVAL;
  InFlight guard(DeviceDelay(bus, msgs[0].addr));
  std::lock_guard<std::mutex> lock(g_mutex);
  Board* b = LoadBoard();
  if (!b || !b->buses.count(bus)) return -ENODEV;
  // An injected fault fails the whole combined transfer, once.
  int fault = 0;
  if (auto first = b->devices.find({bus, static_cast<int>(msgs[0].addr)}); first != b->devices.end()) {
    CountTransfer(*b, bus, msgs[0].addr);
    fault = TakeFault(first->second);
  }
  // The transfer as asked for, for the log file.
  std::vector<uint8_t> written;
  size_t read_len = 0;
  for (unsigned i = 0; i < count; ++i) {
    if (msgs[i].flags & I2C_M_RD)
      read_len += msgs[i].len;
    else if (msgs[i].buf)
      written.insert(written.end(), msgs[i].buf, msgs[i].buf + msgs[i].len);
  }
  int rc = 0;
  for (unsigned i = 0; i < count && rc == 0; ++i) {
    i2c_msg& m = msgs[i];
    const bool read = (m.flags & I2C_M_RD) != 0;
    TransferRecord rec{TransferRecord::kI2c, bus, m.addr, read, 0, {}};
    auto it = b->devices.find({bus, static_cast<int>(m.addr)});
    if (it == b->devices.end()) {
      rc = -ENXIO;
    } else if (fault) {
      rc = fault;
    } else if (m.len > 0 && m.buf == nullptr) {
      rc = -EFAULT;
    } else if (it->second.chip) {
      if (read)
        it->second.chip->Read(m.buf, m.len);
      else
        it->second.chip->Write(m.buf, m.len);
      rec.data.assign(m.buf, m.buf + m.len);
    } else {
      Device& d = it->second;
      if (read) {
        ReadBytes(d, d.pointer, m.buf, m.len);
        // Advancing the pointer lets the next read carry on where this one stopped.
        d.pointer = static_cast<uint32_t>((d.pointer + m.len) % d.size);
        rec.data.assign(m.buf, m.buf + m.len);
      } else {
        rec.data.assign(m.buf, m.buf + m.len);
        size_t at = 0;
        // A write starts with the pointer, high byte first. With two pointer bytes, 0x01 0x20 0xAA
        // sets the pointer to 0x0120 (288) and stores 0xAA there. A message holding just the
        // pointer stores nothing and only sets up a later read.
        if (m.len >= d.pointer_bytes) {
          uint32_t p = 0;
          for (int k = 0; k < d.pointer_bytes; ++k) p = (p << 8) | m.buf[k];
          d.pointer = p % d.size;
          at = static_cast<size_t>(d.pointer_bytes);
        }
        if (m.len > at) {
          if (!WriteData(d, m.buf + at, m.len - at)) rc = -EIO;
        }
      }
    }
    // Each message tried gets its own record, including the one that failed, while the log file
    // gets one line for the whole transfer.
    Record(std::move(rec));
  }
  AppendTransferLine(*b, bus, msgs[0].addr, read_len > 0, written, read_len, rc);
  return rc;
}

bool ExpanderLineWritten(int gpio, int value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Board* b = LoadBoard();
  if (!b) return false;
  for (auto& [key, d] : b->devices) {
    // Base 504 with 8 lines covers 504 to 511.
    if (d.gpio_base < 0 || gpio < d.gpio_base || gpio >= d.gpio_base + d.ngpio) continue;
    const int line = gpio - d.gpio_base;
    // Output port registers: 2 and 3 on a 16-line expander, 1 on an 8-line one.
    const uint8_t reg = static_cast<uint8_t>(d.ngpio > 8 ? 2 + line / 8 : 1);
    uint8_t port = 0;
    // Read first so that the port's other lines keep their state; holding g_mutex keeps other
    // threads out until the write is done.
    ReadBytes(d, reg, &port, 1);
    const uint8_t bit = static_cast<uint8_t>(1u << (line % 8));
    port = static_cast<uint8_t>(value ? port | bit : port & ~bit);
    const int rc = WriteBytes(d, reg, &port, 1) ? 0 : -EIO;
    CountTransfer(*b, key.first, key.second);
    AppendTransferLine(*b, key.first, key.second, false, {reg, port}, 0, rc);
    Record({TransferRecord::kSmbus, key.first, key.second, false, reg, {port}});
    return true;
  }
  return false;
}

bool SetDeviceFault(int bus, int address, int err, int count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Board* b = LoadBoard();
  if (!b) return false;
  auto it = b->devices.find({bus, address});
  if (it == b->devices.end()) return false;
  // Either sign is accepted: 110 and -110 both store 110, which TakeFault negates. The fault lives
  // in the loaded board, so a reload brings back the description's own.
  it->second.fault = err < 0 ? -err : err;
  it->second.fault_count = count > 0 ? count : 0;
  return true;
}

// Goes straight to the store: pointer, faults, delay, counts and logs are not involved.
bool PeekDevice(int bus, int address, uint32_t offset, uint8_t* out, size_t count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Board* b = LoadBoard();
  if (!b) return false;
  auto it = b->devices.find({bus, address});
  if (it != b->devices.end() && it->second.chip) {  // a register, most significant byte first
    if (count == 0 || count > 4) return false;
    const uint32_t v = it->second.chip->Get(offset);
    // With count 2, the value 0x1234 gives 0x12 (shift 8), then 0x34 (shift 0).
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(v >> (8 * (count - 1 - i)));
    return true;
  }
  // A range past the end is refused here, while transfers wrap.
  if (it == b->devices.end() || offset + count > it->second.size) return false;
  ReadBytes(it->second, offset, out, count);
  return true;
}

bool PokeDevice(int bus, int address, uint32_t offset, const uint8_t* data, size_t count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Board* b = LoadBoard();
  if (!b) return false;
  auto it = b->devices.find({bus, address});
  if (it != b->devices.end() && it->second.chip) {  // a register, most significant byte first
    if (count == 0 || count > 4) return false;
    uint32_t v = 0;
    // The reverse of PeekDevice: bytes 0x12, 0x34 become 0x1234.
    for (size_t i = 0; i < count; ++i) v = v << 8 | data[i];
    it->second.chip->Set(offset, v);
    return true;
  }
  if (it == b->devices.end() || offset + count > it->second.size) return false;
  return WriteBytes(it->second, offset, data, count);
}

std::vector<TransferRecord> TransferLog() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return std::vector<TransferRecord>(g_log.begin(), g_log.end());
}

void ClearTransferLog() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_log.clear();
  // Restarts at the number in progress now, not at 0, so transfers still running are included in
  // the new maximum.
  g_max_in_flight = g_in_flight.load();
}

// Reads under the given root, which need not be the current one. A missing or empty file fails the
// extraction and gives 0.
long DeviceTransferCount(const std::string& root, int bus, int address) {
  std::ifstream in(CounterPath(root + "/sim", bus, address));
  long count = 0;
  return in >> count ? count : 0;
}

int MaxConcurrentTransfers() { return g_max_in_flight.load(); }

}  // namespace amb::sim
