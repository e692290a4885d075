// Test support: a local user who floods the controller with one call. A
// child process becomes that user and runs several threads, each with a
// controller session of its own, that make the call as fast as they are
// answered until the time is up, and counts the answers. The test that
// starts it runs as root (the child changes its user) and is not a
// ThreadSanitizer build (a threaded child of a threaded program).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "client/amb_client.h"
#include "common/SaHpi.h"
#include "common/testsupport/ambc_process.h"

namespace amb::testsupport {

class UserFlood {
 public:
  // What the child counted.
  struct Report {
    long accepted = 0;  // SA_OK
    long refused = 0;   // the answer the flood waits for (below)
    long other = 0;
    long acceptedAfterRefusal = 0;
    int lastOther = 0;
    int status = -1;  // the child's wait status
  };
  using Call = std::function<SaErrorT(SaHpiSessionIdT)>;

  // Starts the child: `threads` threads as `uid` for `duration`, each with
  // a session of its own (session 0 when `openSessions` is false), making
  // `call`. `refusal` is the answer that counts as refused; its first one is
  // told at once (WaitRefused).
  UserFlood(uid_t uid, int threads, std::chrono::milliseconds duration, Call call,
            SaErrorT refusal = SA_ERR_HPI_OUT_OF_SPACE, bool openSessions = true) {
    if (pipe(refused_) != 0 || pipe(report_) != 0) return;
    pid_ = fork();
    if (pid_ != 0) {
      close(refused_[1]);
      close(report_[1]);
      return;
    }
    if (!BecomeUser(uid)) _exit(100);
    std::atomic<long> accepted{0}, refused{0}, other{0}, acceptedAfterRefusal{0};
    std::atomic<int> lastOther{0};
    std::atomic<bool> told{false};
    const auto end = std::chrono::steady_clock::now() + duration;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        SaHpiSessionIdT sid = 0;
        if (openSessions && saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &sid, nullptr) != SA_OK) {
          ++other;
          return;
        }
        while (std::chrono::steady_clock::now() < end) {
          const SaErrorT rv = call(sid);
          if (rv == SA_OK) {
            ++accepted;
            if (told) ++acceptedAfterRefusal;
          } else if (rv == refusal) {
            ++refused;
            if (!told.exchange(true)) (void)!write(refused_[1], "R", 1);
          } else {
            ++other;
            lastOther = rv;
          }
        }
        if (openSessions) saHpiSessionClose(sid);
      });
    }
    for (auto& w : workers) w.join();
    const Report r{accepted, refused, other, acceptedAfterRefusal, lastOther};
    _exit(write(report_[1], &r, sizeof r) == sizeof r ? 0 : 101);
  }
  ~UserFlood() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {refused_[0], report_[0]}) {
      if (fd >= 0) close(fd);
    }
  }
  UserFlood(const UserFlood&) = delete;
  UserFlood& operator=(const UserFlood&) = delete;

  pid_t pid() const { return pid_; }
  bool Started() const { return pid_ > 0; }
  // Blocks until the first refusal; false when the flood ended without one.
  bool WaitRefused() {
    char byte = 0;
    return read(refused_[0], &byte, 1) == 1;
  }
  // True while the child runs.
  bool Running() const {
    siginfo_t info{};
    return pid_ > 0 && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }
  // Waits for the end of the flood; its counts.
  Report Finish() {
    Report r;
    if (pid_ <= 0) return r;
    const bool got = read(report_[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    r.status = got ? status : -1;
    return r;
  }

 private:
  pid_t pid_ = -1;
  int refused_[2] = {-1, -1};
  int report_[2] = {-1, -1};
};

}  // namespace amb::testsupport
