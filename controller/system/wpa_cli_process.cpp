// An interactive wpa_cli child: reading its output line by line up to its
// prompt, writing its commands, ending it.
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>

#include "common/eal_log.h"
#include "common/eal_run.h"
#include "controller/system/wlan_config.h"

namespace {

// The client ends within this after SIGTERM, or it is killed.
constexpr int kStopGraceMs = 2000;

// Milliseconds left until `deadline`, for poll (-1: no deadline).
int Remaining(std::chrono::steady_clock::time_point deadline, bool bounded) {
  if (!bounded) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// A message of the supplicant that the client prints between replies:
// "\r<3>CTRL-EVENT-..." (level in angle brackets).
bool IsSupplicantMessage(const std::string& line) {
  const size_t start = line.find_first_not_of('\r');
  return start != std::string::npos && line.size() > start + 2 && line[start] == '<' &&
         std::isdigit(static_cast<unsigned char>(line[start + 1])) && line.find('>', start) != std::string::npos;
}

}  // namespace

bool cAmbWpaCliProcess::ReadLine(std::string& text, int timeoutMs) {
  text.clear();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    pollfd p{m_Socket, POLLIN, 0};
    const int ready = poll(&p, 1, Remaining(deadline, timeoutMs >= 0));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      eal_log(EAL_ZONE_INFO, "GetLine timed out\n");
      return !text.empty();
    }
    char c = 0;
    const ssize_t count = ready < 0 ? -1 : read(m_Socket, &c, 1);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      eal_log(EAL_ZONE_INFO, "GetLine failed, count=%d\n", static_cast<int>(count));
      return !text.empty();
    }
    text += c;
    if (c == '\n' || text == m_Prompt) return true;
  }
}

bool cAmbWpaCliProcess::ReadUntilPrompt(std::vector<std::string>& lines, int timeoutMs) {
  lines.clear();
  bool redrawn = false;  // a message came: the client prints its prompt again
  std::string line;
  while (ReadLine(line, timeoutMs)) {
    if (line == m_Prompt) {
      if (!redrawn) break;
      redrawn = false;
      continue;
    }
    if (IsSupplicantMessage(line)) {
      redrawn = true;
      continue;
    }
    lines.push_back(line);
  }
  return !lines.empty();
}

bool cAmbWpaCliProcess::Write(const std::string& text) {
  if (m_Socket < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    // A child that went away fails the write (no SIGPIPE).
    const ssize_t n = send(m_Socket, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void cAmbWpaCliProcess::Shutdown() {
  if (m_Socket >= 0) shutdown(m_Socket, SHUT_RDWR);
}

void cAmbWpaCliProcess::Stop() {
  if (m_Socket >= 0) {
    close(m_Socket);
    m_Socket = -1;
  }
  if (m_Pid > 0) {
    const int status = amb::EndInteractive(m_Pid, kStopGraceMs);
    eal_log(EAL_ZONE_INFO, "wpa_cli finished, status=%x\n", static_cast<unsigned>(status));
    m_Pid = 0;
  }
}
