// amb_modbus_peer: Modbus peers for the simulated board and the tests.
//
//   amb_modbus_peer rtu DEVICE SLAVE [MODEL]
//                                      libmodbus RTU server on a tty (one end of a pty pair),
//                                      with the holding registers of MODEL ("QHV30") when given
//   amb_modbus_peer tcp ADDRESS        libmodbus TCP server on ADDRESS:502
//   amb_modbus_peer board ROOT         the peers of ROOT/sim/board.json's "modbus" key:
//                                      a pty whose other end is linked as the root's
//                                      serial device (every described slave on that
//                                      line), TCP peers when run as root
//
// The single-device servers hold 128 registers, inputs and bits; holding
// and input register 1 hold 0x1234, register n holds n otherwise, unless a
// model sets them. Slaves and TCP peers described with a register image
// hold every address of each table, 0 unless the image lists it. Each request is printed as "function=F address=A quantity=Q
// slave=S" (reads and multiple writes; single writes show "value=V") on
// standard output; a server prints "listening" once it serves.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <modbus/modbus.h>
#include <nlohmann/json.hpp>

#include "sim/sim_board.h"
#include "sim/sim_modbus_ascii.h"
#include "sim/sim_modbus_peer.h"
#include "sim/sim_qhv30.h"

namespace {

constexpr int kItems = 128;
constexpr int kAllItems = 65536;

modbus_mapping_t* NewMapping(const std::string& model = "") {
  modbus_mapping_t* m = modbus_mapping_new(kItems, kItems, kItems, kItems);
  if (m == nullptr) return nullptr;
  for (int i = 0; i < kItems; ++i) {
    m->tab_registers[i] = m->tab_input_registers[i] = static_cast<uint16_t>(i == 1 ? 0x1234 : i);
    m->tab_bits[i] = m->tab_input_bits[i] = static_cast<uint8_t>(i % 2);
  }
  if (model == amb::sim::kQhv30Model) amb::sim::ApplyQhv30Registers(m->tab_registers, kItems);
  return m;
}

// The register tables of an image: the single-device pattern (128 items of
// each table), or every address of each table holding 0; then the listed
// values.
modbus_mapping_t* NewMapping(const amb::sim::ModbusRegisterImage& image) {
  modbus_mapping_t* m = image.legacy ? NewMapping(image.model) : modbus_mapping_new(kAllItems, kAllItems, kAllItems, kAllItems);
  if (m == nullptr) return nullptr;
  if (!image.legacy && image.model == amb::sim::kQhv30Model) amb::sim::ApplyQhv30Registers(m->tab_registers, kAllItems);
  auto put = [](auto* table, int size, const auto& values) {
    for (const auto& [address, value] : values)
      if (address < size) table[address] = value;
  };
  put(m->tab_input_registers, m->nb_input_registers, image.input);
  put(m->tab_registers, m->nb_registers, image.holding);
  put(m->tab_bits, m->nb_bits, image.coils);
  put(m->tab_input_bits, m->nb_input_bits, image.discrete);
  return m;
}

// Whether a read of `quantity` items from `address` with `function` touches
// an item that answers with an exception.
bool TouchesException(const amb::sim::ModbusRegisterImage& image, int function, int address, int quantity) {
  const std::set<uint16_t>* set = function == 1   ? &image.coilExceptions
                                  : function == 2 ? &image.discreteExceptions
                                  : function == 3 ? &image.holdingExceptions
                                  : function == 4 ? &image.inputExceptions
                                                  : nullptr;
  if (set == nullptr || set->empty()) return false;
  auto it = set->lower_bound(static_cast<uint16_t>(address));
  return it != set->end() && *it < address + quantity;
}

void PrintRequest(modbus_t* ctx, const uint8_t* query) {
  const int h = modbus_get_header_length(ctx);
  const int function = query[h];
  const int second = (query[h + 3] << 8) | query[h + 4];
  printf("function=%d address=%d %s=%d slave=%d\n", function, (query[h + 1] << 8) | query[h + 2],
         function == 5 || function == 6 ? "value" : "quantity", second, query[h - 1]);
  fflush(stdout);
}

// Serves one context until its line fails; reads that touch an exception
// item of `image` (when given) answer "illegal data address".
void Serve(modbus_t* ctx, modbus_mapping_t* map, const amb::sim::ModbusRegisterImage* image = nullptr) {
  uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
  for (;;) {
    const int rc = modbus_receive(ctx, query);
    if (rc > 0) {
      PrintRequest(ctx, query);
      const int h = modbus_get_header_length(ctx);
      if (image != nullptr && TouchesException(*image, query[h], (query[h + 1] << 8) | query[h + 2],
                                               (query[h + 3] << 8) | query[h + 4])) {
        modbus_reply_exception(ctx, query, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
      } else {
        modbus_reply(ctx, query, rc, map);
      }
    } else if (rc == -1 && errno != EMBBADCRC && errno != EMBBADDATA) {
      return;
    }
  }
}

int ServeRtu(const char* device, int fd, int slave, const std::string& model) {
  modbus_t* ctx = modbus_new_rtu(device, 19200, 'E', 8, 1);
  modbus_mapping_t* map = NewMapping(model);
  if (ctx == nullptr || map == nullptr) return 1;
  modbus_set_slave(ctx, slave);
  if (fd >= 0) {
    modbus_set_socket(ctx, fd);
  } else if (modbus_connect(ctx) == -1) {
    fprintf(stderr, "amb_modbus_peer: %s: %s\n", device, modbus_strerror(errno));
    return 1;
  }
  printf("listening\n");
  fflush(stdout);
  for (;;) {
    Serve(ctx, map);
    usleep(100000);
  }
}

int ServeTcp(const std::string& address, const amb::sim::ModbusRegisterImage* image = nullptr) {
  modbus_t* ctx = modbus_new_tcp(address.c_str(), 502);
  modbus_mapping_t* map = image != nullptr ? NewMapping(*image) : NewMapping();
  if (ctx == nullptr || map == nullptr) return 1;
  const int server = modbus_tcp_listen(ctx, 1);
  if (server == -1) {
    printf("bind failed: %s\n", strerror(errno));
    fflush(stdout);
    return 1;
  }
  printf("listening\n");
  fflush(stdout);
  for (;;) {
    int s = server;
    if (modbus_tcp_accept(ctx, &s) == -1) continue;
    Serve(ctx, map, image);
    modbus_close(ctx);
  }
}

// The Modbus RTU CRC of `n` bytes.
uint16_t Crc16(const uint8_t* data, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// The select lines 120 and 121 under the root as the interface they show,
// or -1 when they cannot be read (then every slave answers).
int SelectedInterface(const std::string& root) {
  int value = 0;
  for (int line = 0; line < 2; ++line) {
    std::ifstream in(root + "/sys/class/gpio/gpio" + std::to_string(120 + line) + "/value");
    int bit = -1;
    if (!(in >> bit) || (bit != 0 && bit != 1)) return -1;
    value |= bit << line;
  }
  return value;
}

// One byte from `fd`, waiting up to `ms`: -1 when none came, -2 when the
// line failed.
int ReadLineByte(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  const int n = poll(&p, 1, ms);
  if (n < 0) return errno == EINTR ? -1 : -2;
  if (n == 0) return -1;
  unsigned char c = 0;
  const ssize_t got = read(fd, &c, 1);
  if (got == 1) return c;
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return -1;
  if (got < 0 && errno == EIO) {  // no one has the other end open yet
    usleep(100000);
    return -1;
  }
  return -2;
}

// Every serial slave of the board on one line: RTU frames go to the slave
// with their address that answers on the selected interface, ASCII lines to
// the frame table when an ASCII slave is described.
int ServeLine(int fd, const std::string& root, const std::vector<amb::sim::ModbusSlaveDescription>& slaves) {
  std::vector<modbus_mapping_t*> maps;
  bool ascii = false;
  for (const auto& slave : slaves) {
    maps.push_back(NewMapping(slave.image));
    if (maps.back() == nullptr) return 1;
    ascii = ascii || slave.framing == "ascii";
  }
  modbus_t* ctx = modbus_new_rtu("/dev/null", 19200, 'E', 8, 1);
  if (ctx == nullptr) return 1;
  modbus_set_socket(ctx, fd);
  printf("listening\n");
  fflush(stdout);
  for (;;) {
    int c = ReadLineByte(fd, 1000);
    if (c == -2) return 1;
    if (c < 0) continue;
    std::vector<uint8_t> frame{static_cast<uint8_t>(c)};
    if (c == ':') {
      while ((c = ReadLineByte(fd, 1000)) >= 0) {
        frame.push_back(static_cast<uint8_t>(c));
        if (c == '\n') break;
      }
      const std::string line(frame.begin(), frame.end());
      if (!ascii) continue;
      // An ASCII slave with a register image answers from it; the legacy
      // single ASCII device from the frame table.
      std::string reply;
      const int selected = SelectedInterface(root);
      for (const auto& slave : slaves) {
        if (slave.framing != "ascii" || slave.image.legacy) continue;
        if (slave.interface != 0 && selected >= 0 && slave.interface != selected) continue;
        reply = amb::sim::ModbusAsciiImageReply(line, slave.address, slave.image);
        if (!reply.empty()) break;
      }
      if (reply.empty()) reply = amb::sim::ModbusAsciiReply(line);
      printf("ascii request %s (%s)\n", line.substr(0, line.size() >= 2 ? line.size() - 2 : 0).c_str(),
             !amb::sim::ModbusAsciiFrameOk(line) ? "bad frame" : reply.empty() ? "not in table" : "answered");
      fflush(stdout);
      if (!reply.empty() && write(fd, reply.data(), reply.size()) < 0) return 1;
      continue;
    }
    // An RTU request: its length follows from the function code; other
    // functions end with a pause on the line.
    size_t expected = 0;
    while (expected == 0 || frame.size() < expected) {
      if (frame.size() >= 2 && expected == 0) {
        const int function = frame[1];
        if (function >= 1 && function <= 6) expected = 8;
      }
      if (frame.size() >= 7 && expected == 0 && (frame[1] == 15 || frame[1] == 16)) expected = 9 + frame[6];
      if ((c = ReadLineByte(fd, 30)) < 0) break;
      frame.push_back(static_cast<uint8_t>(c));
      if (frame.size() >= MODBUS_RTU_MAX_ADU_LENGTH) break;
    }
    if (frame.size() < 4 || Crc16(frame.data(), frame.size() - 2) !=
                                (frame[frame.size() - 2] | (frame[frame.size() - 1] << 8))) {
      continue;
    }
    const int selected = SelectedInterface(root);
    for (size_t i = 0; i < slaves.size(); ++i) {
      const auto& slave = slaves[i];
      if (slave.framing != "rtu" || slave.address != frame[0]) continue;
      if (slave.interface != 0 && selected >= 0 && slave.interface != selected) continue;
      PrintRequest(ctx, frame.data());
      modbus_set_slave(ctx, slave.address);
      const bool read = frame[1] >= 1 && frame[1] <= 4 && frame.size() >= 8;
      if (read && TouchesException(slave.image, frame[1], (frame[2] << 8) | frame[3], (frame[4] << 8) | frame[5])) {
        modbus_reply_exception(ctx, frame.data(), MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
      } else {
        modbus_reply(ctx, frame.data(), static_cast<int>(frame.size()), maps[i]);
      }
      break;
    }
  }
}

int ServeBoard(const std::string& root) {
  // The peers end with the program that started them (run-sim.sh execs the controller).
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  std::ifstream in(root + "/sim/board.json");
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  amb::sim::BoardDescription board;
  std::string error;
  if (doc.is_discarded() || !amb::sim::ParseBoardDescription(doc, &board, &error)) {
    fprintf(stderr, "amb_modbus_peer: %s/sim/board.json: %s\n", root.c_str(), error.c_str());
    return 1;
  }
  const amb::sim::ModbusPeerDescription& d = board.modbus;
  if (!d.present) {
    fprintf(stderr, "amb_modbus_peer: the board has no \"modbus\" key\n");
    return 1;
  }
  if (geteuid() == 0) {
    for (const auto& peer : d.tcpPeers) std::thread([peer] { ServeTcp(peer.address, &peer.image); }).detach();
  } else if (!d.tcp.empty()) {
    fprintf(stderr, "amb_modbus_peer: TCP peers on port 502 need root; not started\n");
  }
  int master = -1, slave = -1;
  struct termios raw {};
  cfmakeraw(&raw);
  if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
    perror("amb_modbus_peer: openpty");
    return 1;
  }
  const std::filesystem::path link = root + d.serial;
  std::error_code ec;
  std::filesystem::create_directories(link.parent_path(), ec);
  std::filesystem::remove(link, ec);
  std::filesystem::create_symlink(ttyname(slave), link, ec);
  if (ec) {
    fprintf(stderr, "amb_modbus_peer: %s: %s\n", link.c_str(), ec.message().c_str());
    return 1;
  }
  // The controller opens the link; the peer keeps its own end open so that
  // the line survives the controller's restarts.
  return ServeLine(master, root, d.slaves);
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "rtu" && (argc == 4 || argc == 5)) return ServeRtu(argv[2], -1, atoi(argv[3]), argc == 5 ? argv[4] : "");
  if (mode == "tcp" && argc == 3) return ServeTcp(argv[2]);
  if (mode == "board" && argc == 3) return ServeBoard(argv[2]);
  fprintf(stderr, "usage: amb_modbus_peer rtu DEVICE SLAVE [MODEL] | tcp ADDRESS | board ROOT\n");
  return 2;
}
