/*
 * Carries Modbus requests over one RS-485 serial port, shared by multiplexed interfaces 1 to 3,
 * and over separate Modbus TCP connections. An exchange goes through SetInterface,
 * SetSlaveAddress, the libmodbus call and NoteExchange while the recursive bus mutex is held, so
 * no other thread can switch the line or the slave in between. What NoteExchange records about a
 * time-out decides whether the next selection pauses or waits for a late reply. Init opens the
 * contexts and starts the threads; Terminate joins the threads before it frees the contexts.
 * Changed serial attributes reach the port when their interface is next selected.
 */
#include "controller/modbus/modbus_subsystem.h"

#include <arpa/inet.h>
#include <linux/serial.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/entity_path.h"
#include "common/hpi_text.h"
#include "controller/config/config_store.h"
#include "controller/core/hw/hw_gpio.h"
#include "controller/core/inventory/fru_text.h"
#include "controller/modbus/modbus_serial_backend.h"

namespace {

constexpr int kTcpPort = 502;
constexpr int kTcpConnectAttempts = 5;
constexpr int kReadAttempts = 5;
constexpr int kSlaveChangePauseMs = 300;
constexpr SaHpiEntityTypeT kSerialDeviceEntity = static_cast<SaHpiEntityTypeT>(208);
// Global resource ids of this subsystem's devices (second registered low interface).
constexpr uint32_t kGlobalIdBase = 2000;

using Hold = std::lock_guard<std::recursive_mutex>;
using Clock = std::chrono::steady_clock;

bool IsIpv4(const std::string& text) {
  in_addr a{};
  return !text.empty() && text.find('\0') == std::string::npos && inet_pton(AF_INET, text.c_str(), &a) == 1;
}

// Outside text as it may appear in a log line: no control characters.
std::string Printable(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // Without the cast, bytes from 0x80 up are negative where char is signed, compare below 0x20
    // and turn UTF-8 text into question marks.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

// Writes the text form that ParseSerialAttributes reads, for example "19200:E:8:1" or
// "19200:E:8:1:ascii".
std::string FormatAttributes(const cAmbModbusSubsystem::SerialAttributes& a) {
  char text[64];
  snprintf(text, sizeof text, "%d:%c:%d:%d%s", a.Baud, a.Parity, a.DataBits, a.StopBits, a.Ascii ? ":ascii" : "");
  return text;
}

// Errors after which the socket itself is unusable and ReadRegisters reconnects. A time-out is not
// among them: it leaves the connection open.
bool IsTcpSocketError(int error) { return error == ECONNRESET || error == EBADF || error == EPIPE; }

}  // namespace

cAmbModbusSubsystem::cAmbModbusSubsystem() : cAmbLocalSubsystem("Modbus") { m_storeSettings = true; }

// After an earlier Terminate the serial context is null, so only the base class part runs again
// here.
cAmbModbusSubsystem::~cAmbModbusSubsystem() { Terminate(); }

void cAmbModbusSubsystem::RegisterDriver(const std::string& name, AmbModbusProbeFunction probe,
                                         uint8_t notProbedByAddress) {
  // Entries keep the order of registration, and a name registered twice gives two entries.
  m_Drivers.push_back({name, probe, notProbedByAddress});
}

// ---------------------------------------------------------------------------
// Serial attribute text: [baud][:[parity][:[data][:[stop][:ascii]]]]
// ---------------------------------------------------------------------------
bool cAmbModbusSubsystem::ParseSerialAttributes(const char* text, SerialAttributes& out) {
  // Starting from a default object lets each omitted field keep its default; null or empty text
  // therefore succeeds with defaults only. After a failure `out` may hold the fields parsed so
  // far.
  out = SerialAttributes();
  if (text == nullptr || *text == '\0') return true;
  const char* p = text;
  // A leading colon means the baud rate is left out: ":E" sets only the parity, "::7" only the
  // data bits and "::::ascii" only the ASCII flag.
  if (*p != ':') {
    if (!isdigit(static_cast<unsigned char>(*p))) return false;
    long long baud = 0;
    while (isdigit(static_cast<unsigned char>(*p))) {
      baud = baud * 10 + (*p++ - '0');
      // Checked after each digit, so the value is at most INT32_MAX before the next multiplication
      // by ten and cannot overflow a long long.
      if (baud > INT32_MAX) return false;  // no silent wrap to another rate
    }
    if ((*p != ':' && *p != '\0') || baud == 0) return false;
    out.Baud = static_cast<int32_t>(baud);
  }
  if (*p == '\0') return true;
  ++p;  // ':'
  if (*p != ':' && *p != '\0') {
    // Parity letters must be upper case, unlike the "ascii" word at the end, which is compared
    // without regard to case.
    if (*p != 'E' && *p != 'O' && *p != 'N') return false;
    out.Parity = *p++;
    if (*p != ':' && *p != '\0') return false;
  }
  if (*p == '\0') return true;
  ++p;
  // Data bits and stop bits are one character wide: in "9600:N:10" the 1 is taken, then the 0 is
  // neither a colon nor the end and the text is refused. An empty field between two colons keeps
  // its default.
  for (int32_t* field : {&out.DataBits, &out.StopBits}) {
    if (*p == '\0') return true;
    if (*p != ':') {
      *field = *p++ - '0';
      if (*p != ':' && *p != '\0') return false;
      if (*p == '\0') return true;
    }
    ++p;
  }
  if (*p == '\0') return true;
  if (strcasecmp(p, "ascii") != 0) return false;
  out.Ascii = true;
  return true;
}

// ---------------------------------------------------------------------------
// Contexts
// ---------------------------------------------------------------------------
modbus_t* cAmbModbusSubsystem::NewTcpContext(const std::string& address) {
  // Only allocates the context; ConnectTcp opens the socket. The caller owns the result and
  // releases it with FreeContext. The response time-out is one second longer than the one
  // libmodbus sets, so 0.5 s becomes 1.5 s.
  modbus_t* ctx = modbus_new_tcp(address.c_str(), kTcpPort);
  if (ctx == nullptr) return nullptr;
  uint32_t sec = 0, usec = 0;
  modbus_get_response_timeout(ctx, &sec, &usec);
  modbus_set_response_timeout(ctx, sec + 1, usec);
  eal_log(EAL_ZONE_VERBOSE, "modbus_tcp_connect: response timeout set to %d secs, %d usecs\n",
          static_cast<int>(sec + 1), static_cast<int>(usec));
  return ctx;
}

// On failure errno still holds the cause, because callers log it afterwards. The context stays
// allocated and can be used for another attempt; freeing it is left to the caller.
bool cAmbModbusSubsystem::ConnectTcp(modbus_t* ctx) {
  if (modbus_connect(ctx) == -1) {
    const int saved = errno;
    eal_log(saved == EINPROGRESS ? EAL_ZONE_VERBOSE : EAL_ZONE_WARNING, "[libmodbus] Connect failed: %s\n",
            strerror(saved));
    errno = saved;
    return false;
  }
  // A dead peer is noticed within about 20 s of silence.
  const int s = modbus_get_socket(ctx);
  // The first probe goes out after 10 s without traffic, then 5 probes 2 s apart may go
  // unanswered: 10 + 5 x 2 = 20 s.
  const int on = 1, idle = 10, interval = 2, count = 5;
  if (setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0 ||
      setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
      setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0 ||
      setsockopt(s, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) != 0) {
    // Saved first because modbus_close may overwrite errno.
    const int saved = errno;
    modbus_close(ctx);
    errno = saved;
    return false;
  }
  return true;
}

// Takes the pointer by reference and clears it, so a second call on the same variable does nothing
// and no caller keeps a dangling context.
void cAmbModbusSubsystem::FreeContext(modbus_t*& ctx) {
  if (ctx == nullptr) return;
  modbus_close(ctx);
  modbus_free(ctx);
  ctx = nullptr;
}

// ---------------------------------------------------------------------------
// Init and Terminate
// ---------------------------------------------------------------------------
bool cAmbModbusSubsystem::Init(const std::string& device, const char* attributes1, const char* attributes2,
                               const char* attributes3, const cAmbModbusDeviceMapConfig& deviceMap,
                               bool asynchronous) {
  // An open serial context marks the subsystem as initialised. Once the port has been stored,
  // Terminate must run before Init can succeed again, also when Init itself returned false after
  // that point.
  if (m_serialContext != nullptr) return false;

  m_select0 = std::make_shared<GpioHwAccessor>(kSelectGpio0);
  m_select1 = std::make_shared<GpioHwAccessor>(kSelectGpio1);
  // Both select lines at 0 are the code for interface 0 in SetInterface, so none of interfaces 1
  // to 3 is selected at the start.
  for (const auto& line : {m_select0, m_select1}) {
    line->GpioConfig(false);
    line->GpioSet(0);
  }

  std::string path = device;
  // A suffix after the last colon is a socket position: "/dev/ttyS1:2" opens "/dev/ttyS1". The
  // position is only checked and a wrong one logged; the suffix is cut off in either case and Init
  // goes on.
  const size_t colon = path.rfind(':');
  if (colon != std::string::npos) {
    const std::string position = path.substr(colon + 1);
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a bad position.
    errno = 0;
    const long n = strtol(position.c_str(), &end, 10);
    if (position.empty() || *end != '\0' || errno != 0) {
      eal_log(EAL_ZONE_ERROR, "Incorrect socket position %s, expected 1 to 3\n", Printable(position).c_str());
    } else if (n < 1 || n > 3) {
      eal_log(EAL_ZONE_ERROR, "Incorrect socket position %d, expected 1 to 3\n", static_cast<int>(n));
    }
    path.erase(colon);
  }
  const std::string devicePath = amb::SysPath(path);

  struct stat st {};
  // The location in the entity path is the device number of the serial port's special file, or 0
  // when the path cannot be examined.
  const SaHpiEntityLocationT location =
      stat(devicePath.c_str(), &st) == 0 ? static_cast<SaHpiEntityLocationT>(st.st_rdev) : 0;
  {
    std::lock_guard<amb::cAmbRecursiveLock> lock(m_lock);
    PrependEntityPathElement(&m_rootEntityPath, kSerialDeviceEntity, location);
  }

  {
    Hold serial(m_serialAttributeMutex);
    // Only the first attribute string can make Init fail. It may be null or empty, which selects
    // the defaults.
    if (!ParseSerialAttributes(attributes1, m_serialAttributes[0])) {
      eal_log(EAL_ZONE_ERROR, "modbus: failed to parse serial attributes\"%s\"\n", Printable(attributes1 != nullptr ? attributes1 : "").c_str());
      return false;
    }
    const SerialAttributes& a1 = m_serialAttributes[0];
    eal_log(EAL_ZONE_INFO,
            "Modbus: serial attributes for if=1 parsed to %d baud, parity=%c, %d data bits, %d stop bits, ascii=%d, "
            "async=%d\n",
            a1.Baud, a1.Parity, a1.DataBits, a1.StopBits, a1.Ascii ? 1 : 0, asynchronous ? 1 : 0);
    const char* others[2] = {attributes2, attributes3};
    for (int i = 1; i <= 2; ++i) {
      SerialAttributes parsed;
      // Interfaces 2 and 3 fall back to the settings of interface 1 when their string is missing
      // or malformed. The explicit test for empty text is needed because the parser accepts it and
      // would give its own defaults instead.
      if (others[i - 1] != nullptr && *others[i - 1] != '\0' && ParseSerialAttributes(others[i - 1], parsed)) {
        m_serialAttributes[i] = parsed;
        eal_log(EAL_ZONE_INFO,
                "Modbus: serial attributes for if=%d parsed to %d baud, parity=%c, %d data bits, %d stop bits, "
                "ascii=%d\n",
                i + 1, parsed.Baud, parsed.Parity, parsed.DataBits, parsed.StopBits, parsed.Ascii ? 1 : 0);
      } else {
        m_serialAttributes[i] = a1;
      }
    }
    for (bool& changed : m_settingsChanged) changed = false;
  }

  const SerialAttributes& a1 = m_serialAttributes[0];
  // The port is opened with the settings of interface 1. The ASCII flag is not passed here; it
  // goes to the port with AmbModbusSerialReconfigure in SetInterface.
  modbus_t* ctx = AmbModbusNewSerial(devicePath.c_str(), a1.Baud, a1.Parity, a1.DataBits, a1.StopBits);
  if (ctx == nullptr) {
    printf("modbus_new_rtu failed, errno=%d\n", errno);
    fflush(stdout);
    return false;
  }
  if (modbus_connect(ctx) == -1) {
    printf("modbus_connect failed, errno=%d\n", errno);
    fflush(stdout);
    // Nothing but this local variable refers to the context yet, so it must be freed before
    // returning.
    modbus_free(ctx);
    return false;
  }
  {
    Hold bus(m_busMutex);
    // From here on the member owns the context and Terminate frees it; the later error returns
    // therefore leave it alone.
    m_serialContext = ctx;
  }

  // RS-485 with RTS driving the transmitter. A pty (the simulated board)
  // has no RS-485 settings: ENOTTY is reported and the port used as it is.
  serial_rs485 rs485{};
  const int fd = modbus_get_socket(ctx);
  if (ioctl(fd, TIOCGRS485, &rs485) < 0) {
    const int error = errno;
    printf("TIOGRS485 not supported\n");
    fflush(stdout);
    if (error != ENOTTY) return false;
  }
  // The settings were read first so that the remaining flags and the delays survive. RTS is raised
  // for sending and dropped afterwards, and the receiver is off while sending, so the port does
  // not read back its own request.
  rs485.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
  rs485.flags &= ~(SER_RS485_RTS_AFTER_SEND | SER_RS485_RX_DURING_TX);
  if (ioctl(fd, TIOCSRS485, &rs485) < 0) {
    const int error = errno;
    perror("TIOCSRS485 not supported");
    if (error != ENOTTY) return false;
  }

  {
    // Locks are taken in the order m_lock, bus mutex, serial attribute mutex, as in Terminate,
    // ResetTcpConnection and SetSerialAttributes. Taking them in another order can deadlock
    // against those methods.
    std::lock_guard<amb::cAmbRecursiveLock> lock(m_lock);
    Hold bus(m_busMutex);
    Hold serial(m_serialAttributeMutex);
    for (TcpInterface& entry : m_tcpInterfaces) FreeContext(entry.Context);
    m_tcpInterfaces.clear();
    const std::vector<std::string>& list = deviceMap.Interfaces;
    const size_t last = std::min<size_t>(list.size(), kLastTcpInterface);
    // Entry n - 1 of the list belongs to interface n. A list of 7 entries or fewer connects no TCP
    // interface at all.
    for (size_t n = kFirstTcpInterface; list.size() > 7 && n <= last; ++n) {
      const std::string& address = list[n - 1];
      if (address == "0.0.0.0" || !IsIpv4(address)) {
        eal_log(EAL_ZONE_INFO, "modbus_tcp_connect: syntax error in %s\n", Printable(address).c_str());
        continue;
      }
      eal_log(EAL_ZONE_INFO, "modbus_tcp_connect: connecting interface %d to the device at %s\n",
              static_cast<int>(n), address.c_str());
      const size_t index = n - kFirstTcpInterface;
      // Skipped interfaces in front of this one become entries with an empty address, so that the
      // index stays interface number minus kFirstTcpInterface.
      if (m_tcpInterfaces.size() <= index) m_tcpInterfaces.resize(index + 1);
      TcpInterface& entry = m_tcpInterfaces[index];
      entry.Address = address;
      modbus_t* tcp = NewTcpContext(address);
      bool connected = false;
      // All attempts reuse one context, which ConnectTcp leaves usable after a failure. The bus
      // mutex is held throughout, so unreachable devices lengthen Init.
      for (int attempt = 0; tcp != nullptr && attempt < kTcpConnectAttempts && !connected; ++attempt) {
        connected = ConnectTcp(tcp);
        if (!connected) eal_log(EAL_ZONE_ERROR, "modbus_tcp_connect failed, errno=%d\n", errno);
      }
      if (connected) {
        entry.Context = tcp;
        if (static_cast<unsigned>(dbg_print_mask) > 6) modbus_set_debug(tcp, 1);
      } else {
        eal_log(EAL_ZONE_ERROR, "modbus_tcp_connect failed completely, errno=%d\n", errno);
        FreeContext(tcp);
        // The address stays in the entry although there is no context, so ResetTcpConnection can
        // try it again later. Init does not fail because of an unreachable TCP device.
        entry.Lost = true;
      }
    }
  }
  if (static_cast<unsigned>(dbg_print_mask) > 14) modbus_set_debug(ctx, 1);

  RestoreRememberedDevices(deviceMap);
  m_async = asynchronous;
  // An earlier Terminate leaves the stop flags set; they must be cleared before the threads start
  // or these would end at once.
  m_stop = false;
  m_probeTermination = false;
  m_probingRunning = false;
  m_initOk = true;
  // The update thread runs before the polling thread asks whether it does.
  if (asynchronous) {
    m_updateThreadRunning = true;
    m_updateThread = std::thread(SignalUpdateThread, this);
  }
  StartPolling();
  eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::Init OK\n");
  return true;
}

void cAmbModbusSubsystem::Terminate() {
  // Threads are started only after the serial context was stored, so without one there is nothing
  // to stop here.
  if (m_serialContext != nullptr) {
    // Besides the threads, m_stop ends the retry loop in ReadRegisters after the attempt in
    // progress, which shortens the wait in the joins below.
    m_stop = true;
    m_probeTermination = true;
    if (m_updateThread.joinable()) {
      {
        // Under the mutex the thread waits with, so the wake-up is not lost.
        Hold entry(m_signal_entry_mutex);
        m_updateWakeUp.notify_all();
      }
      m_updateThread.join();
    }
    m_updateThreadRunning = false;
    {
      // Both joins come before m_lock and the bus mutex are taken. A thread waiting for one of
      // those locks could never finish while this one held it and waited for the thread.
      std::lock_guard<std::mutex> probe(m_probeThreadMutex);
      // Again: a pass started while the update thread ended must stop too.
      m_probeTermination = true;
      if (m_probeThread.joinable()) m_probeThread.join();
    }
    std::lock_guard<amb::cAmbRecursiveLock> lock(m_lock);
    Hold bus(m_busMutex);
    Hold serial(m_serialAttributeMutex);
    // With both threads joined and all three locks held, no exchange can still be using a context
    // that is freed here.
    FreeContext(m_serialContext);
    for (TcpInterface& entry : m_tcpInterfaces) FreeContext(entry.Context);
    m_tcpInterfaces.clear();
    m_initOk = false;
  }
  // Runs even if Init never succeeded. The locks taken above are already released at this point.
  cAmbLocalSubsystem::Terminate();
}

// ---------------------------------------------------------------------------
// Interface and slave selection (bus mutex held)
// ---------------------------------------------------------------------------
bool cAmbModbusSubsystem::SetInterface(uint32_t interfaceIndex, modbus_t** context) {
  // Interfaces from kFirstTcpInterface on have their own context and need no switching; 0 to 3
  // share the serial context behind two select lines. The mutex is recursive, so callers that
  // already hold it can lock it again. A TCP entry without a context yields a null context and
  // false.
  Hold bus(m_busMutex);
  if (interfaceIndex >= kFirstTcpInterface && interfaceIndex - kFirstTcpInterface < m_tcpInterfaces.size()) {
    modbus_t* ctx = m_tcpInterfaces[interfaceIndex - kFirstTcpInterface].Context;
    if (context != nullptr) *context = ctx;
    m_currentInterface = static_cast<int32_t>(interfaceIndex);
    return ctx != nullptr;
  }
  if (interfaceIndex > 3 || !m_select0 || !m_select1 || m_serialContext == nullptr) return false;
  // Already selected and unchanged: the lines and port settings are left alone. Interface 0 has no
  // attributes, hence the separate test before indexing with interfaceIndex - 1.
  if (static_cast<int32_t>(interfaceIndex) == m_currentInterface &&
      (interfaceIndex == 0 || !m_settingsChanged[interfaceIndex - 1])) {
    if (context != nullptr) *context = m_serialContext;
    return true;
  }
  const bool line0 = m_select0->GpioSet((interfaceIndex & 1) != 0 ? 1 : 0);
  const bool line1 = m_select1->GpioSet((interfaceIndex & 2) != 0 ? 1 : 0);
  const bool selected = line0 && line1;
  if (interfaceIndex != 0) {
    Hold serial(m_serialAttributeMutex);
    m_settingsChanged[interfaceIndex - 1] = false;
    // The three interfaces share one port but may differ in speed and framing, so switching
    // between them also means reconfiguring the port.
    const SerialAttributes& a = m_serialAttributes[interfaceIndex - 1];
    if (AmbModbusSerialReconfigure(m_serialContext, a.Baud, a.Parity, a.DataBits, a.StopBits, a.Ascii) != 0) {
      eal_log(EAL_ZONE_ERROR, "cAmbModbusSubsystem::SetInterface: Failed to update RTU port settings for interface %d\n",
              static_cast<int>(interfaceIndex));
      return false;
    }
  }
  // Only a multiplexer that was really switched counts as selected: the next
  // exchange tries again instead of talking to whatever is still selected.
  if (selected) m_currentInterface = static_cast<int32_t>(interfaceIndex);
  if (context != nullptr) *context = m_serialContext;
  return selected;
}

bool cAmbModbusSubsystem::SetSlaveAddress(int32_t address, modbus_t* context) {
  Hold bus(m_busMutex);
  // A change of slave is preceded by a pause of 300 ms. It is left out after a time-out, when the
  // response time has already gone by without an answer.
  if (address != m_lastSlaveAddress && !(!m_lastExchangeSucceeded && m_lastError == ETIMEDOUT)) {
    eal_log(EAL_ZONE_VERBOSE, "SetSlaveAddress: delaying for %d ms\n", kSlaveChangePauseMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(kSlaveChangePauseMs));
  }
  // ExpectLateReply takes the slave from this member, so it must be set before the exchange
  // starts.
  m_lastSlaveAddress = address;
  if (context == nullptr) return false;
  // Must come before the request is sent: afterwards a late reply could no longer be told from the
  // new one.
  DropLateReply(address, context);
  return modbus_set_slave(context, address) == 0;
}

// The serial port's time-out serves as the measure for how long a late reply may take. Without a
// serial context it is zero.
std::chrono::microseconds cAmbModbusSubsystem::SerialResponseTimeout() {
  uint32_t sec = 0, usec = 0;
  if (m_serialContext != nullptr) modbus_get_response_timeout(m_serialContext, &sec, &usec);
  return std::chrono::seconds(sec) + std::chrono::microseconds(usec);
}

void cAmbModbusSubsystem::ExpectLateReply(Clock::time_point until) {
  // Late replies matter only on the shared serial line, so TCP interfaces and interface 0 are
  // ignored. The key comes from the current selection, which is why this must run before another
  // slave is selected.
  if (m_serialContext == nullptr || m_currentInterface < 1 || m_currentInterface > 3) return;
  Clock::time_point& entry =
      m_lateReplies[DeviceKey(static_cast<uint32_t>(m_currentInterface), m_lastSlaveAddress & 0xFF)];
  // A new map entry starts at the clock's epoch, so the first deadline is taken over; later calls
  // can only extend it.
  if (until > entry) entry = until;
}

void cAmbModbusSubsystem::DropLateReply(int32_t address, modbus_t* context) {
  if (m_lateReplies.empty() || context != m_serialContext) return;
  const Clock::time_point now = Clock::now();
  // Expired deadlines go first, so an entry found below lies in the future and the remaining wait
  // is positive.
  std::erase_if(m_lateReplies, [now](const auto& entry) { return entry.second <= now; });
  // Another slave's late reply carries its own address and is refused; this
  // slave's would be taken for the answer to the request that follows.
  const auto it = m_lateReplies.find(DeviceKey(static_cast<uint32_t>(m_currentInterface), address & 0xFF));
  if (it == m_lateReplies.end()) return;
  const Clock::time_point until = it->second;
  // Removed before draining, so one deadline is waited for once only; a new time-out sets a new
  // one.
  m_lateReplies.erase(it);
  eal_log(EAL_ZONE_VERBOSE, "SetSlaveAddress: waiting %lld ms for late replies of slave %d\n",
          static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()),
          address & 0xFF);
  // With the deadline 300 ms away and a time-out of 500 ms, the two times passed lie 300 ms and
  // 800 ms ahead.
  AmbModbusSerialDrain(context, AmbModbusSerialFrameGap(context), until, until + SerialResponseTimeout());
}

// Replaces the context of a TCP interface by a newly connected one. Serial interfaces and numbers
// beyond the list have nothing to reset and return true; an entry without an address returns
// false. All three locks are held while connecting, so other bus traffic waits.
bool cAmbModbusSubsystem::ResetTcpConnection(uint32_t interfaceIndex) {
  std::lock_guard<amb::cAmbRecursiveLock> lock(m_lock);
  Hold bus(m_busMutex);
  Hold serial(m_serialAttributeMutex);
  if (interfaceIndex < kFirstTcpInterface || interfaceIndex - kFirstTcpInterface >= m_tcpInterfaces.size()) {
    return true;
  }
  TcpInterface& entry = m_tcpInterfaces[interfaceIndex - kFirstTcpInterface];
  if (entry.Address.empty() || entry.Address == "0.0.0.0") {
    entry.Lost = false;
    return false;
  }
  FreeContext(entry.Context);
  // Set before the attempt so that both error returns below leave the interface marked as lost;
  // only a completed connect clears it.
  entry.Lost = true;
  entry.Context = NewTcpContext(entry.Address);
  if (entry.Context == nullptr) return false;
  // After a failed connect the unconnected context stays in the entry. SetInterface still hands it
  // out, and ReadRegisters can connect it when it meets a socket error.
  if (!ConnectTcp(entry.Context)) {
    eal_log(EAL_ZONE_ERROR, "modbus_tcp_connect failed, errno=%d\n", errno);
    return false;
  }
  modbus_set_debug(entry.Context, 1);
  entry.Lost = false;
  eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::ResetTcpConnection: succeeded for interface %d\n",
          static_cast<int>(interfaceIndex));
  return true;
}

// ---------------------------------------------------------------------------
// Register access
// ---------------------------------------------------------------------------
void cAmbModbusSubsystem::NoteExchange(bool succeeded, int error, int32_t* errnoOut) {
  // Keeps the result for LastError and for the pause decision in SetSlaveAddress. It must run with
  // the bus mutex still held and before another selection, because the late-reply entry is filed
  // under the current interface and slave.
  m_lastExchangeSucceeded = succeeded;
  m_lastError = error;
  if (errnoOut != nullptr) *errnoOut = error;
  // A slave slower than the time-out may still answer the last request.
  if (!succeeded && error == ETIMEDOUT) ExpectLateReply(Clock::now() + SerialResponseTimeout());
}

// Waits for the bus mutex and so returns only after an exchange running in another thread has
// finished.
int32_t cAmbModbusSubsystem::LastError() {
  Hold bus(m_busMutex);
  return m_lastError;
}

// `context` must not be null, since it is dereferenced. The caller must hold the bus mutex from
// before this call until its exchange is over, or another thread could switch the line. A failure
// here is reported through errnoOut but does not change LastError.
bool cAmbModbusSubsystem::SelectSlave(const char* caller, uint32_t interfaceIndex, int32_t address,
                                      modbus_t** context, int32_t* errnoOut) {
  if (!SetInterface(interfaceIndex, context)) {
    eal_log(EAL_ZONE_ERROR, "%s: SetInterface failed, errno=%d\n", caller, errno);
    if (errnoOut != nullptr) *errnoOut = errno;
    return false;
  }
  if (!SetSlaveAddress(address, *context)) {
    eal_log(EAL_ZONE_ERROR, "%s: SetSlaveAddress failed, errno=%d\n", caller, errno);
    if (errnoOut != nullptr) *errnoOut = errno;
    return false;
  }
  return true;
}

// Reads up to kReadAttempts times and succeeds when at least one value arrived. The bus mutex
// stays locked through retries, drains and reconnects, so a dead device holds up every other bus
// user for that time; kNoRetry shortens this.
bool cAmbModbusSubsystem::ReadRegisters(uint32_t interfaceIndex, int32_t address, int32_t id, int32_t count,
                                        uint16_t* buffer, int32_t* countRead, uint8_t flags, int32_t* errnoOut) {
  const int ifc = static_cast<int>(interfaceIndex);
  eal_log(EAL_ZONE_VERBOSE, "cAmbModbusSubsystem::ReadRegisters: modbus_read_registers (%d:%d:%d:%d)\n", ifc, address,
          id, count);
  // Refused before the lock is taken; countRead and the result of the last exchange stay as they
  // were.
  if (buffer == nullptr || count < 1) {
    if (errnoOut != nullptr) *errnoOut = EINVAL;
    return false;
  }
  Hold bus(m_busMutex);
  const auto started = Clock::now();
  // Drops bytes left over in the serial receive buffer so they are not read as the start of the
  // coming reply.
  if (m_serialContext != nullptr) modbus_flush(m_serialContext);
  modbus_t* ctx = nullptr;
  if (!SelectSlave("cAmbModbusSubsystem::ReadRegisters", interfaceIndex, address, &ctx, errnoOut)) return false;
  // Splits the register id into wire address and table: 0x10005 gives start 5 and table 1, the
  // input registers.
  const int start = id & 0xFFFF;
  const int table = (id >> 16) & 3;
  const bool tcp = interfaceIndex >= kFirstTcpInterface;
  const bool serial = ctx == m_serialContext;
  int status = -1;
  int error = 0;
  int attempt = 0;
  int timeouts = 0;
  Clock::time_point firstSent;
  for (attempt = 0; attempt < kReadAttempts; ++attempt) {
    eal_log(EAL_ZONE_VERBOSE, "cAmbModbusSubsystem::ReadRegisters: modbus_read_registers (%d:%d:%d:%d) sending request\n",
            ifc, address, id, count);
    // The time of the first request is the base for estimating how slow this slave answers,
    // further down.
    if (attempt == 0) firstSent = Clock::now();
    switch (table) {
      case 0:
        status = modbus_read_registers(ctx, start, count, buffer);
        break;
      case 1:
        status = modbus_read_input_registers(ctx, start, count, buffer);
        break;
      case 2:
        // libmodbus stores one byte per bit, so for tables 2 and 3 the buffer receives `count`
        // bytes: the first two bits share buffer[0]. Callers must read it as bytes.
        status = modbus_read_bits(ctx, start, count, reinterpret_cast<uint8_t*>(buffer));
        break;
      default:
        status = modbus_read_input_bits(ctx, start, count, reinterpret_cast<uint8_t*>(buffer));
        break;
    }
    if (status >= 0) {
      eal_log(EAL_ZONE_VERBOSE, "cAmbModbusSubsystem::ReadRegisters: modbus_read_registers (%d:%d:%d:%d), status=%d\n",
              ifc, address, id, count, status);
      break;
    }
    error = errno;
    eal_log(EAL_ZONE_VERBOSE,
            "cAmbModbusSubsystem::ReadRegisters: modbus_read_registers (%d:%d:%d:%d) failed, status=%d errno=%d\n", ifc,
            address, id, count, status, error);
    if (error == ETIMEDOUT && serial) {
      // The next attempt starts on a quiet line, not inside a late frame.
      ++timeouts;
      const Clock::time_point now = Clock::now();
      AmbModbusSerialDrain(ctx, AmbModbusSerialFrameGap(ctx), now, now + SerialResponseTimeout());
    }
    // kNoRetry stops after the first time-out, while most other errors are still tried again.
    if (error == ETIMEDOUT && (flags & kNoRetry) != 0) break;
    if (m_stop) break;
    if (tcp && error == EMBBADDATA) {
      eal_log(EAL_ZONE_ERROR, "EMBBADDATA on a TCP interface! (%d)\n", ifc);
      break;
    }
    if (tcp && IsTcpSocketError(error)) {
      eal_log(EAL_ZONE_ERROR,
              "cAmbModbusSubsystem::ReadRegisters: errno=%d on a TCP interface (%d), try to recover, attempt %d\n",
              error, ifc, attempt);
      // The same context is reopened after a second's wait, so `ctx` remains valid for the next
      // attempt. If the connect fails without kNoRetry, the loop goes on and the next socket error
      // leads back here.
      modbus_close(ctx);
      std::this_thread::sleep_for(std::chrono::seconds(1));
      if (!ConnectTcp(ctx) && (flags & kNoRetry) != 0) break;
    }
  }
  // A read that succeeds only after a retry keeps the errno of the last failed attempt: errnoOut
  // can be ETIMEDOUT although the method returns true. Callers must go by the return value.
  if (status >= 0 && attempt == 0) error = 0;
  // When all attempts fail the loop leaves 5; the index of the last attempt is 4.
  if (attempt == kReadAttempts) attempt = kReadAttempts - 1;
  modbus_flush(ctx);
  const long long elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  eal_log(EAL_ZONE_VERBOSE,
          "cAmbModbusSubsystem::ReadRegisters: modbus_read_registers (%d:%d:%d:%d) i=%d status=%d, %lld ms\n", ifc,
          address, id, count, attempt, status, elapsed);
  NoteExchange(status > 0, error, errnoOut);
  if (serial && timeouts > 0 && status >= 0) {
    // The reply taken may have answered an earlier attempt: the answers to
    // the later ones may still come, each as late as this one, one after
    // the other when the slave queues them.
    const Clock::time_point now = Clock::now();
    // Example with a time-out of 500 ms: the first attempt times out and a reply arrives 700 ms
    // after the first request, so attempt is 1. The deadline is 700 x 2 + 500 = 1900 ms after the
    // first request, or 1200 ms from now. The cap of five time-outs from now, 2500 ms, does not
    // apply here.
    const auto latency = now - firstSent;
    ExpectLateReply(std::min(firstSent + latency * (attempt + 1) + SerialResponseTimeout(),
                             now + SerialResponseTimeout() * kReadAttempts));
  }
  // Receives libmodbus's result, so it is -1 after a failed exchange.
  if (countRead != nullptr) *countRead = status;
  return status > 0;
}

// A single attempt without retry or reconnect. The table bits of registerAddress are masked off:
// the input registers are read whatever they say.
bool cAmbModbusSubsystem::ReadInputRegisters(uint32_t interfaceIndex, int32_t address, int32_t registerAddress,
                                             int32_t count, uint16_t* buffer, int32_t* countRead, int32_t* errnoOut) {
  if (buffer == nullptr || count < 1) {
    if (errnoOut != nullptr) *errnoOut = EINVAL;
    return false;
  }
  Hold bus(m_busMutex);
  modbus_t* ctx = nullptr;
  if (!SetInterface(interfaceIndex, &ctx)) {
    printf("cAmbModbusSubsystem::ReadInputRegisters: SetInterface failed, errno=%d\n", errno);
    fflush(stdout);
    if (errnoOut != nullptr) *errnoOut = errno;
    return false;
  }
  if (!SetSlaveAddress(address, ctx)) {
    printf("cAmbModbusSubsystem::ReadInputRegisters: SetslaveAddress failed, errno=%d\n", errno);
    fflush(stdout);
    if (errnoOut != nullptr) *errnoOut = errno;
    return false;
  }
  const int status = modbus_read_input_registers(ctx, registerAddress & 0xFFFF, count, buffer);
  const int error = status >= 0 ? 0 : errno;
  printf("cAmbModbusSubsystem::ReadInputRegisters: modbus_read_input_registers, status=%d errno=%d\n", status, error);
  fflush(stdout);
  NoteExchange(status > 0, error, errnoOut);
  if (countRead != nullptr) *countRead = status;
  return status > 0;
}

// Sends once. After a time-out the slave may already have carried out the write, so false does not
// prove that nothing changed.
bool cAmbModbusSubsystem::WriteRegisters(uint32_t interfaceIndex, int32_t address, int32_t id, int32_t count,
                                         const uint16_t* values, int32_t* status, int32_t* errnoOut) {
  Hold bus(m_busMutex);
  const int table = (id >> 16) & 3;
  int result = -1;
  int error = EINVAL;
  // Only holding registers and coils can be written in Modbus. Another table, null values or a
  // count below 1 send nothing and end as a failed exchange with EINVAL.
  if ((table == 0 || table == 2) && values != nullptr && count >= 1) {
    modbus_t* ctx = nullptr;
    if (!SetInterface(interfaceIndex, &ctx)) {
      printf("cAmbModbusSubsystem::WriteRegisters: SetInterface failed, errno=%d\n", errno);
      fflush(stdout);
      if (errnoOut != nullptr) *errnoOut = errno;
      if (status != nullptr) *status = -1;
      return false;
    }
    if (!SetSlaveAddress(address, ctx)) {
      printf("cAmbModbusSubsystem::WriteRegisters: SetSlaveAddress failed, errno=%d\n", errno);
      fflush(stdout);
      if (errnoOut != nullptr) *errnoOut = errno;
      if (status != nullptr) *status = -1;
      return false;
    }
    // For coils `values` is read as one byte per coil, matching the layout that ReadRegisters
    // delivers.
    result = table == 2 ? modbus_write_bits(ctx, id & 0xFFFF, count, reinterpret_cast<const uint8_t*>(values))
                        : modbus_write_registers(ctx, id & 0xFFFF, count, values);
    error = result >= 0 ? 0 : errno;
  }
  NoteExchange(result > 0, error, errnoOut);
  if (status != nullptr) *status = result;
  return result > 0;
}

bool cAmbModbusSubsystem::WriteSingleRegister(uint32_t interfaceIndex, int32_t address, int32_t id, uint16_t value,
                                              int32_t* errnoOut) {
  Hold bus(m_busMutex);
  const int table = (id >> 16) & 3;
  int result = -1;
  int error = EINVAL;
  if (table == 0 || table == 2) {
    modbus_t* ctx = nullptr;
    if (!SelectSlave("cAmbModbusSubsystem::WriteSingleRegister", interfaceIndex, address, &ctx, errnoOut)) return false;
    // A coil takes any non-zero value as on: id 0x20003 with value 7 switches coil 3 on.
    result = table == 2 ? modbus_write_bit(ctx, id & 0xFFFF, value != 0 ? 1 : 0)
                        : modbus_write_register(ctx, id & 0xFFFF, value);
    error = result >= 0 ? 0 : errno;
  }
  // libmodbus returns 1 for a single write that worked. An id of a read-only table also ends up
  // here, with status -1 and EINVAL.
  if (result < 1) {
    eal_log(EAL_ZONE_ERROR,
            "cAmbModbusSubsystem::WriteSingleRegister: modbus_write_register %d/%d, reg %d (%x), status=%d, errno=%d\n",
            static_cast<int>(interfaceIndex), address, id, static_cast<unsigned>(id), result, error);
  }
  NoteExchange(result > 0, error, errnoOut);
  return result > 0;
}

// The coil table is implied: the upper bits are masked off, so 3 and 0x20003 both address coil 3.
bool cAmbModbusSubsystem::WriteSingleRBit(uint32_t interfaceIndex, int32_t address, int32_t coilAddress,
                                          int32_t value, int32_t* errnoOut) {
  Hold bus(m_busMutex);
  modbus_t* ctx = nullptr;
  if (!SelectSlave("cAmbModbusSubsystem::WriteSingleRegister", interfaceIndex, address, &ctx, errnoOut)) return false;
  const int result = modbus_write_bit(ctx, coilAddress & 0xFFFF, value != 0 ? 1 : 0);
  const int error = result >= 0 ? 0 : errno;
  if (result < 1) {
    eal_log(EAL_ZONE_ERROR,
            "cAmbModbusSubsystem::WriteSingleRBit: modbus_write_register %d/%d, reg %d (%x), status=%d, errno=%d\n",
            static_cast<int>(interfaceIndex), address, coilAddress, static_cast<unsigned>(coilAddress), result, error);
  }
  NoteExchange(result > 0, error, errnoOut);
  return result > 0;
}

// ---------------------------------------------------------------------------
// Serial attributes (low-interface operations)
// ---------------------------------------------------------------------------
SaErrorT cAmbModbusSubsystem::SetSerialAttributes(SaHpiSessionIdT, SaHpiUint32T Interface,
                                                  const SaHpiTextBufferT* Attributes) {
  if (Attributes == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  const std::string text = HpiTextBufferString(*Attributes);
  const bool hasNul = text.find('\0') != std::string::npos;
  if (Interface >= 1 && Interface <= 3) {
    SerialAttributes parsed;
    // The parser would take empty text as all defaults and would stop at an embedded NUL, ignoring
    // the rest, so both are refused beforehand.
    if (text.empty() || hasNul || !ParseSerialAttributes(text.c_str(), parsed)) {
      eal_log(EAL_ZONE_ERROR, "cAmbModbusSubsystem::SetSerialAttributes: invalid attribute string: \"%s\"\n",
              Printable(text).c_str());
      return SA_ERR_HPI_INVALID_PARAMS;
    }
    std::lock_guard<amb::cAmbRecursiveLock> lock(m_lock);
    Hold serial(m_serialAttributeMutex);
    m_serialAttributes[Interface - 1] = parsed;
    // The port is not touched here. The flag makes SetInterface reconfigure it at the next use,
    // even if this interface is already the selected one.
    m_settingsChanged[Interface - 1] = true;
    return SA_OK;
  }
  if (Interface < kFirstTcpInterface || Interface > kLastTcpInterface) return SA_ERR_HPI_NOT_PRESENT;
  if (!IsIpv4(text)) {
    eal_log(EAL_ZONE_ERROR, "cAmbModbusSubsystem::SetNetworkAttributes: invalid IP address: \"%s\"\n",
            Printable(text).c_str());
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  const size_t index = Interface - kFirstTcpInterface;
  if (text != "0.0.0.0") {
    eal_log(EAL_ZONE_INFO, "modbus_tcp_connect: connecting to the device at %s\n", text.c_str());
    {
      Hold serial(m_serialAttributeMutex);
      // Setting the address that is already stored leaves the existing connection alone.
      if (index < m_tcpInterfaces.size() && m_tcpInterfaces[index].Address == text) return SA_OK;
    }
    // Connecting can take long, so it is done before any lock is taken; until then the new context
    // belongs to this call alone.
    modbus_t* ctx = NewTcpContext(text);
    if (ctx != nullptr && !ConnectTcp(ctx)) {
      eal_log(EAL_ZONE_ERROR, "modbus_tcp_connect failed, errno=%d\n", errno);
      FreeContext(ctx);
    } else if (ctx != nullptr) {
      eal_log(EAL_ZONE_INFO, "modbus_tcp_connect: connect successful\n");
    }
    std::lock_guard<amb::cAmbRecursiveLock> lock(m_lock);
    // The bus mutex guarantees that no exchange is using the old context when it is freed.
    Hold bus(m_busMutex);
    Hold serial(m_serialAttributeMutex);
    if (m_tcpInterfaces.size() <= index) m_tcpInterfaces.resize(index + 1);
    TcpInterface& entry = m_tcpInterfaces[index];
    FreeContext(entry.Context);
    entry.Context = ctx;
    entry.Address = text;
    // A failed connect still stores the address and returns SA_OK. FreeContext has set ctx to
    // null, so the entry is marked as lost and ResetTcpConnection can try again.
    entry.Lost = ctx == nullptr;
    if (ctx != nullptr) modbus_set_debug(ctx, 1);
    return SA_OK;
  }
  std::lock_guard<amb::cAmbRecursiveLock> lock(m_lock);
  {
    // The inner scope releases these two locks before the devices are forgotten, while m_lock
    // stays held to the end.
    Hold bus(m_busMutex);
    Hold serial(m_serialAttributeMutex);
    if (index >= m_tcpInterfaces.size()) return SA_ERR_HPI_NOT_PRESENT;
    TcpInterface& entry = m_tcpInterfaces[index];
    eal_log(EAL_ZONE_INFO, "Disconnecting channel %d, context=%p\n", static_cast<int>(Interface),
            static_cast<void*>(entry.Context));
    FreeContext(entry.Context);
    // The entry is emptied, not erased, since erasing it would shift the numbers of the interfaces
    // behind it.
    entry.Address.clear();
    entry.Lost = false;
  }
  return ForgetInterfaceDevices(Interface) ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}

bool cAmbModbusSubsystem::ForgetInterfaceDevices(uint32_t interfaceIndex) {
  // Keys are (interface << 8) + slave address; interfaces above 255 do not
  // fit in bits 8-15, so the whole upper part is compared.
  auto onInterface = [interfaceIndex](uint32_t key) { return (key >> 8) == interfaceIndex; };
  // Keys are collected first because erasing inside the loops would invalidate their iterators.
  // Slave 5 on interface 9 has key 2309, and 2309 >> 8 is 9. A key found in both maps is listed
  // twice; its second round finds nothing left to delete.
  std::vector<uint32_t> keys;
  for (const auto& [key, id] : m_rememberedIds) {
    if (onInterface(key)) keys.push_back(key);
  }
  std::lock_guard<std::recursive_mutex> config(cAmbConfig::Mutex());
  cAmbModbusDeviceMapConfig& stored = g_AmbConfig.ModbusDeviceMap;
  for (const auto& [key, id] : stored.Devices) {
    if (onInterface(key)) keys.push_back(key);
  }
  for (uint32_t key : keys) {
    auto it = stored.Devices.find(key);
    const auto mine = m_rememberedIds.find(key);
    // Resource ids are the device id plus kGlobalIdBase: device 3 has resource 2003. The stored id
    // takes precedence over the remembered one. This must precede the erasures, which invalidate
    // both iterators.
    if (it != stored.Devices.end()) g_AmbConfig.DeleteResourceConfig(it->second + kGlobalIdBase);
    else if (mine != m_rememberedIds.end()) g_AmbConfig.DeleteResourceConfig(mine->second + kGlobalIdBase);
    m_rememberedIds.erase(key);
    m_rememberedTags.erase(key);
    m_rememberedDrivers.erase(key);
    stored.Devices.erase(key);
    stored.Types.erase(key);
    stored.Names.erase(key);
  }
  // Without a configuration directory there is nothing to write, which counts as success. If
  // saving fails, the entries are already gone from memory.
  return g_AmbConfig.Directory().empty() || g_AmbConfig.SaveModbusDeviceMap();
}

SaErrorT cAmbModbusSubsystem::GetSerialAttributes(SaHpiSessionIdT, SaHpiUint32T Interface,
                                                  SaHpiTextBufferT* Attributes) {
  if (Attributes == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::string text;
  {
    Hold serial(m_serialAttributeMutex);
    if (Interface >= 1 && Interface <= 3) {
      text = FormatAttributes(m_serialAttributes[Interface - 1]);
    } else if (Interface >= kFirstTcpInterface && Interface - kFirstTcpInterface < m_tcpInterfaces.size()) {
      const size_t index = Interface - kFirstTcpInterface;
      text = m_tcpInterfaces[index].Address;
      // An empty entry is reported as empty text while a later interface has an address, and as
      // not present otherwise. A caller counting up until "not present" thus still reaches the
      // interfaces behind a gap.
      if (text.empty()) {
        bool later = false;
        for (size_t i = index + 1; i < m_tcpInterfaces.size(); ++i) later = later || !m_tcpInterfaces[i].Address.empty();
        if (!later) return SA_ERR_HPI_NOT_PRESENT;
      }
    } else {
      return SA_ERR_HPI_NOT_PRESENT;
    }
  }
  // An HPI text buffer holds at most 255 bytes of data.
  TextBufferSet(Attributes, SAHPI_TL_TYPE_TEXT, SAHPI_LANG_ENGLISH, std::min<size_t>(text.size(), 255), text.data());
  return SA_OK;
}

// Hands out a copy made under the mutex, so the fields belong together. `out` is untouched when
// the interface is not 1 to 3.
bool cAmbModbusSubsystem::GetSerialAttributes(SerialAttributes& out, uint32_t interfaceIndex) {
  if (interfaceIndex < 1 || interfaceIndex > 3) return false;
  Hold serial(m_serialAttributeMutex);
  out = m_serialAttributes[interfaceIndex - 1];
  return true;
}

// False for interface 0 and for TCP interfaces, which have no serial attributes.
bool cAmbModbusSubsystem::IsAsciiInterface(uint32_t interfaceIndex) {
  SerialAttributes a;
  return GetSerialAttributes(a, interfaceIndex) && a.Ascii;
}

cAmbModbusSubsystem& AmbModbusSubsystem() {
  // Constructed on the first call, which C++ makes thread-safe, and destroyed at program exit,
  // where the destructor runs Terminate.
  static cAmbModbusSubsystem subsystem;
  return subsystem;
}
