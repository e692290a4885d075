// Test support of the Modbus tests: a private root with the two select
// lines, an in-process peer on a pty that answers from a frame table, the
// amb_modbus_peer program (libmodbus RTU and TCP servers) and a socat pty
// pair that records the bytes on the line.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/testsupport/ambc_process.h"
#include "common/testsupport/test_env.h"
#include "controller/modbus/modbus_subsystem.h"
#include "controller/modbus/tests/modbus_pty_peer.h"
#include "sim/sim_board.h"

namespace modbustest {

using amb::testsupport::ReadFile;

// A root whose GPIO chip covers the select lines 120 and 121, with the
// log captured (verbose included, so that every attempt is seen).
class ModbusRoot {
 public:
  ModbusRoot() {
    std::string error;
    const nlohmann::json board = {{"gpiochips", {{{"base", 96}, {"ngpio", 32}, {"label", "gpio3"}}}}};
    if (!amb::sim::BuildBoard(root_.path(), board, &error)) ADD_FAILURE() << error;
    log_.Start(EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO | EAL_ZONE_VERBOSE);
  }
  const std::string& path() const { return root_.path(); }
  // Makes `absolute` under the root a link to the real device `target`.
  void Link(const std::string& absolute, const std::string& target) {
    std::filesystem::create_directories(std::filesystem::path(root_(absolute)).parent_path());
    std::filesystem::create_symlink(target, root_(absolute));
  }
  std::string Gpio(int n) const { return root_.Read("/sys/class/gpio/gpio" + std::to_string(n) + "/value"); }

 private:
  amb::testsupport::TempRoot root_{"modbus"};
  amb::testsupport::LogCapture log_;
};

inline int LogCount(const std::string& text) { return amb::testsupport::LogCapture::Count(text); }

// A peer in this process on the master side of a pty. A frame is an ASCII
// line (':' to LF), an RTU request of functions 1 to 6 (8 bytes) or, for
// anything else, the bytes that arrive together.
// Each frame is recorded; a frame found in the table is answered, after
// `delayMs` when given (one frame at a time, as a slave works through them).
class TablePeer : public PtyPeer {
 public:
  TablePeer() { Start([this] { Run(); }); }
  ~TablePeer() { Stop(); }
  void Answer(const std::string& request, const std::string& reply, int delayMs = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    table_[request] = {reply, delayMs};
  }

 private:
  void Run() {
    while (!stop_) {
      int c = ReadByte(50);
      if (c < 0) continue;
      std::string frame(1, static_cast<char>(c));
      const bool ascii = c == ':';
      while ((c = ReadByte(ascii ? 1000 : 30)) >= 0) {
        frame += static_cast<char>(c);
        if (ascii && c == '\n') break;
        if (!ascii && frame.size() == 8 && frame[1] >= 1 && frame[1] <= 6) break;
      }
      Entry entry;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(frame);
        auto it = table_.find(frame);
        if (it != table_.end()) entry = it->second;
      }
      if (entry.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(entry.delayMs));
      if (!entry.reply.empty()) Reply(entry.reply);
    }
  }

  struct Entry {
    std::string reply;
    int delayMs = 0;
  };
  std::map<std::string, Entry> table_;
};

// A child program with standard output and error in `log`; killed and
// reaped at the end.
class Child {
 public:
  Child(std::vector<std::string> argv, const std::string& log) : log_(log) {
    pid_ = fork();
    if (pid_ == 0) {
      if (freopen(log.c_str(), "w", stdout) == nullptr || freopen(log.c_str(), "a", stderr) == nullptr) _exit(126);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string Output() const { return ReadFile(log_); }
  // Waits up to 5 s for `text` in the output.
  bool WaitFor(const std::string& text) const {
    for (int i = 0; i < 500; ++i) {
      if (Output().find(text) != std::string::npos) return true;
      usleep(10000);
    }
    return false;
  }
  pid_t pid() const { return pid_; }

 private:
  std::string log_;
  pid_t pid_ = -1;
};

inline std::string PeerProgram() { return amb::testsupport::kAmbBinaryDir + "/amb_modbus_peer"; }

// The amb_modbus_peer program serving the Modbus line of the simulated board
// at `root`, logging to <root>/peer.log; wait for "listening" before use.
inline std::unique_ptr<Child> BoardPeer(const std::string& root) {
  return std::make_unique<Child>(std::vector<std::string>{PeerProgram(), "board", root}, root + "/peer.log");
}

// The simulated board's description (sim/boards/pdu.json).
inline nlohmann::json PduBoard() {
  std::ifstream in(std::string(AMB_SOURCE_DIR) + "/sim/boards/pdu.json");
  return nlohmann::json::parse(in);
}

// Ends the controller `pid`: SIGTERM, and SIGKILL when it has not exited
// within 15 s. The exit status as WaitChildExit gives it (-1: killed).
inline int StopAmbc(pid_t& pid) {
  kill(pid, SIGTERM);
  const int status = amb::testsupport::WaitChildExit(pid, 15);
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  return status;
}

// A libmodbus TCP server on 127.0.0.N:502 (root only), N chosen from
// `first` on until one can be bound.
class TcpPeer {
 public:
  TcpPeer(const std::string& logDir, int first) {
    for (int n = first; n < first + 20 && child_ == nullptr; ++n) {
      address_ = "127.0.0." + std::to_string(n);
      auto child = std::make_unique<Child>(std::vector<std::string>{PeerProgram(), "tcp", address_},
                                           logDir + "/tcp-" + std::to_string(n) + ".log");
      for (int i = 0; i < 500; ++i) {
        const std::string out = child->Output();
        if (out.find("listening") != std::string::npos) {
          child_ = std::move(child);
          break;
        }
        if (out.find("bind failed") != std::string::npos) break;
        usleep(10000);
      }
    }
  }
  bool ok() const { return child_ != nullptr; }
  const std::string& Address() const { return address_; }
  std::string Output() const { return child_ ? child_->Output() : ""; }

 private:
  std::unique_ptr<Child> child_;
  std::string address_;
};

// A pty pair made by socat, which writes every byte it passes on as hex to
// its log: the subsystem opens end A, a peer end B.
class SocatPair {
 public:
  explicit SocatPair(const std::string& dir)
      : a_(dir + "/ptyA"),
        b_(dir + "/ptyB"),
        child_({"socat", "-x", "pty,raw,echo=0,link=" + a_, "pty,raw,echo=0,link=" + b_}, dir + "/socat.log") {
    for (int i = 0; i < 500 && !(std::filesystem::exists(a_) && std::filesystem::exists(b_)); ++i) usleep(10000);
  }
  const std::string& A() const { return a_; }
  const std::string& B() const { return b_; }
  // The recorded traffic, as socat prints it (lower-case hex pairs).
  std::string Traffic() const { return child_.Output(); }

 private:
  std::string a_, b_;
  Child child_;
};

}  // namespace modbustest
