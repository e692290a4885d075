// amb_modbus_peer: Modbus peers for the simulated board and the tests.
//
//   amb_modbus_peer rtu DEVICE SLAVE [MODEL]
//                                      libmodbus RTU server on a tty (one end of a pty pair),
//                                      with the holding registers of MODEL ("QHV30") when given
//   amb_modbus_peer tcp ADDRESS        libmodbus TCP server on ADDRESS:502
//   amb_modbus_peer board ROOT         the peers of ROOT/sim/board.json's "modbus" key:
//                                      a pty whose other end is linked as the root's
//                                      serial device, TCP peers when run as root
//
// Every server holds 128 registers, inputs and bits; holding and input
// register 1 hold 0x1234, register n holds n otherwise, unless a model
// sets them. Each request is printed as "function=F address=A quantity=Q
// slave=S" (reads and multiple writes; single writes show "value=V") on
// standard output; a server prints "listening" once it serves.
#include <fcntl.h>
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
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <modbus/modbus.h>
#include <nlohmann/json.hpp>

#include "sim/sim_board.h"
#include "sim/sim_modbus_peer.h"
#include "sim/sim_qhv30.h"

namespace {

constexpr int kItems = 128;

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

void PrintRequest(modbus_t* ctx, const uint8_t* query) {
  const int h = modbus_get_header_length(ctx);
  const int function = query[h];
  const int second = (query[h + 3] << 8) | query[h + 4];
  printf("function=%d address=%d %s=%d slave=%d\n", function, (query[h + 1] << 8) | query[h + 2],
         function == 5 || function == 6 ? "value" : "quantity", second, query[h - 1]);
  fflush(stdout);
}

// Serves one context until its line fails.
void Serve(modbus_t* ctx, modbus_mapping_t* map) {
  uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
  for (;;) {
    const int rc = modbus_receive(ctx, query);
    if (rc > 0) {
      PrintRequest(ctx, query);
      modbus_reply(ctx, query, rc, map);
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

int ServeTcp(const std::string& address) {
  modbus_t* ctx = modbus_new_tcp(address.c_str(), 502);
  modbus_mapping_t* map = NewMapping();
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
    Serve(ctx, map);
    modbus_close(ctx);
  }
}

// The table-checked ASCII peer: answers the requests of the frame table,
// reports every other line.
int ServeAscii(int fd) {
  printf("listening\n");
  fflush(stdout);
  std::string line;
  for (;;) {
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EIO) {  // no one has the other end open yet
      usleep(100000);
      continue;
    }
    if (n <= 0) return 1;
    if (c == ':') line.clear();
    line += c;
    if (c != '\n') continue;
    const std::string reply = amb::sim::ModbusAsciiReply(line);
    printf("ascii request %s (%s)\n", line.substr(0, line.size() - 2).c_str(),
           !amb::sim::ModbusAsciiFrameOk(line) ? "bad frame" : reply.empty() ? "not in table" : "answered");
    fflush(stdout);
    if (!reply.empty() && write(fd, reply.data(), reply.size()) < 0) return 1;
    line.clear();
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
    for (const std::string& address : d.tcp) std::thread([address] { ServeTcp(address); }).detach();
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
  return d.framing == "ascii" ? ServeAscii(master) : ServeRtu("/dev/null", master, d.slave, d.model);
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
