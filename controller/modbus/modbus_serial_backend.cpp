/*
 * Carries Modbus over a serial port, in RTU or ASCII framing, by giving a libmodbus RTU context
 * its own table of operations. AmbModbusNewSerial creates the context, proves that the declared
 * structures fit the library, and attaches a SerialState holding one table per framing. From then
 * on the libmodbus core calls through the table in use to build, send, receive and check frames,
 * and setting the slave or re-configuring the port decides which table that is. The exported
 * functions that take a context find their state through its backend pointer, so apart from a null
 * check in AmbModbusSerialIsAscii they need a context made here.
 */
#include "controller/modbus/modbus_serial_backend.h"

#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include <modbus/modbus-rtu.h>

#include "common/eal_log.h"

// libmodbus 3.1's backend interface. Debian ships no private headers, so the
// two records the core reads are declared here; AmbModbusNewSerial checks the
// layout against the library before it attaches anything.
extern "C" {

// What the core hands to the response builders. Serial frames carry no transaction id, so only the
// slave and the function are used here.
struct AmbModbusSft {
  int slave;
  int function;
  int t_id;
};

// The library calls through these pointers by their position, so the order and the types of the
// members are a binary contract: nothing may be added, removed or moved.
struct AmbModbusBackend {
  unsigned int backend_type;
  unsigned int header_length;
  unsigned int checksum_length;
  unsigned int max_adu_length;
  int (*set_slave)(modbus_t* ctx, int slave);
  int (*build_request_basis)(modbus_t* ctx, int function, int addr, int nb, uint8_t* req);
  int (*build_response_basis)(AmbModbusSft* sft, uint8_t* rsp);
  int (*prepare_response_tid)(const uint8_t* req, int* req_length);
  int (*send_msg_pre)(uint8_t* req, int req_length);
  ssize_t (*send)(modbus_t* ctx, const uint8_t* req, int req_length);
  int (*receive)(modbus_t* ctx, uint8_t* req);
  ssize_t (*recv)(modbus_t* ctx, uint8_t* rsp, int rsp_length);
  int (*check_integrity)(modbus_t* ctx, uint8_t* msg, const int msg_length);
  int (*pre_check_confirmation)(modbus_t* ctx, const uint8_t* req, const uint8_t* rsp, int rsp_length);
  int (*connect)(modbus_t* ctx);
  void (*close)(modbus_t* ctx);
  int (*flush)(modbus_t* ctx);
  int (*select)(modbus_t* ctx, fd_set* rset, struct timeval* tv, int msg_length);
  void (*free)(modbus_t* ctx);
};

// Laid over the library's opaque modbus_t by Raw, so each member must sit at the library's own
// offset. LayoutMatches tests this on every new context.
struct AmbModbusContext {
  int slave;
  int s;
  int debug;
  int error_recovery;
  struct timeval response_timeout;
  struct timeval byte_timeout;
  struct timeval indication_timeout;
  const AmbModbusBackend* backend;
  void* backend_data;
};

extern const AmbModbusBackend _modbus_rtu_backend;
// The core's frame reader. It calls back into the select, recv and check_integrity entries of the
// table in use.
int _modbus_receive_msg(modbus_t* ctx, uint8_t* msg, int msg_type);

}  // extern "C"

namespace {

constexpr int kMsgIndication = 0;
constexpr int kRtuHeaderLength = 1;
constexpr int kRtuChecksumLength = 2;
constexpr int kRtuMaxAdu = 256;
// ASCII lengths count the half-decoded form the core sees: the colon and the slave make 2, and the
// LRC byte, CR and LF make 3.
constexpr int kAsciiHeaderLength = 2;
constexpr int kAsciiChecksumLength = 3;
// The core reads replies into a 260-byte buffer. The largest ASCII frame is
// ':' + slave + 253 bytes of PDU + LRC, CR, LF = 258 bytes half-decoded; a
// larger limit would let a bad byte count run past the core's buffer.
constexpr int kAsciiMaxAdu = 258;
// Device majors of the Unix 98 pty slaves.
constexpr unsigned kFirstPtyMajor = 136;
constexpr unsigned kLastPtyMajor = 143;

struct SerialState;

// A descriptor with a way back to the context's own state.
struct Descriptor {
  // Must stay the first member: State turns the context's backend pointer straight into a
  // Descriptor pointer, which is valid only at offset zero.
  AmbModbusBackend backend;
  SerialState* state;
};

// One per context, created by AmbModbusNewSerial and deleted by Free. Both descriptors point back
// at this object, so it must not be copied or moved once they are filled.
struct SerialState {
  Descriptor rtu;
  Descriptor ascii;
  const AmbModbusBackend* original = nullptr;  // libmodbus's RTU backend, frees the context
  std::string device;
  int baud = 9600;
  char parity = 'N';
  int dataBits = 8;
  int stopBits = 1;
  bool configuredAscii = false;  // the framing of the last re-configuration
  unsigned char asciiFlag = 0;   // the framing in use: 0 RTU, else ASCII
  // The port's earlier settings, which Close puts back. They mean something only while haveOldTios
  // is true.
  struct termios oldTios {};
  bool haveOldTios = false;
};

AmbModbusContext* Raw(modbus_t* ctx) { return reinterpret_cast<AmbModbusContext*>(ctx); }

std::chrono::microseconds Duration(const struct timeval& tv) {
  return std::chrono::seconds(tv.tv_sec) + std::chrono::microseconds(tv.tv_usec);
}

// Splits a duration into whole seconds and the remainder, so 1234567 microseconds become 1 s and
// 234567 us. Callers pass values that are not negative.
struct timeval Timeval(std::chrono::microseconds d) {
  struct timeval tv {};
  tv.tv_sec = static_cast<time_t>(d.count() / 1000000);
  tv.tv_usec = static_cast<suseconds_t>(d.count() % 1000000);
  return tv;
}
// Valid only while the backend pointer leads into one of our descriptors: after the first
// UseFraming and until Free puts the library's table back.
SerialState* State(modbus_t* ctx) { return reinterpret_cast<const Descriptor*>(Raw(ctx)->backend)->state; }

void Log(modbus_t* ctx, int zone, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Log(modbus_t* ctx, int zone, const char* format, ...) {
  // Nothing is written unless debugging is switched on in the context. The prefix joins the format
  // string, not the arguments, so the argument order is unchanged.
  if (Raw(ctx)->debug == 0) return;
  std::string text = "[libmodbus] ";
  text += format;
  va_list args;
  va_start(args, format);
  eal_vlog(zone, text.c_str(), args);
  va_end(args);
}

// Changes the flag and the table together, so that what AmbModbusSerialIsAscii reports always
// matches the functions the core will call.
void UseFraming(SerialState* st, AmbModbusContext* raw, unsigned char flag) {
  st->asciiFlag = flag;
  raw->backend = flag != 0 ? &st->ascii.backend : &st->rtu.backend;
}

speed_t SpeedOf(int baud, bool* known) {
  static const struct {
    int baud;
    speed_t speed;
  } kRates[] = {{110, B110},       {300, B300},       {600, B600},       {1200, B1200},
                {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},
                {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400},
                {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
                {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
                {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000}};
  // termios takes speed codes, not numbers, so the rate must be found in the table. An unlisted
  // rate yields B9600 with *known false, and BuildTios then warns and carries on.
  for (const auto& r : kRates) {
    if (r.baud == baud) {
      *known = true;
      return r.speed;
    }
  }
  *known = false;
  return B9600;
}

// Builds the termios of the state's settings as opening does; false when the
// speed cannot be set.
bool BuildTios(modbus_t* ctx, const SerialState* st, struct termios* tios) {
  // Starting from zero rather than from the port's present settings leaves every flag off that is
  // not set below, including the translation of CR to LF on input, which would spoil both
  // framings.
  memset(tios, 0, sizeof *tios);
  bool known = false;
  const speed_t speed = SpeedOf(st->baud, &known);
  if (!known) Log(ctx, EAL_ZONE_WARNING, "Unknown baud rate %d for %s (B9600 used)\n", st->baud, st->device.c_str());
  if (cfsetispeed(tios, speed) < 0 || cfsetospeed(tios, speed) < 0) return false;
  // CREAD turns the receiver on; CLOCAL ignores the modem control lines, so a line without carrier
  // detect still works.
  tios->c_cflag |= (CREAD | CLOCAL);
  // The size is a multi-bit field, so the old value has to be cleared before one of the CS values
  // is or-ed in.
  tios->c_cflag &= ~CSIZE;
  switch (st->dataBits) {
    case 5:
      tios->c_cflag |= CS5;
      break;
    case 6:
      tios->c_cflag |= CS6;
      break;
    case 7:
      tios->c_cflag |= CS7;
      break;
    // Any count other than 5, 6 or 7 is taken as 8 data bits.
    default:
      tios->c_cflag |= CS8;
      break;
  }
  // Any value other than 1 selects two stop bits.
  if (st->stopBits == 1) {
    tios->c_cflag &= ~CSTOPB;
  } else {
    tios->c_cflag |= CSTOPB;
  }
  if (st->parity == 'N') {
    tios->c_cflag &= ~PARENB;
    tios->c_iflag &= ~INPCK;
  } else {
    tios->c_cflag |= PARENB;
    // Reached for any parity except 'N': 'E' gives even and everything else odd. The exported
    // functions let only 'N', 'E' and 'O' through.
    if (st->parity == 'E') {
      tios->c_cflag &= ~PARODD;
    } else {
      tios->c_cflag |= PARODD;
    }
    tios->c_iflag |= INPCK;
  }
  // Frames are binary, so the terminal must not interpret them: line mode would hold bytes back
  // until a line end, echo would send replies back onto the bus, and software flow control would
  // swallow the data bytes 0x11 and 0x13.
  tios->c_lflag &= ~(ICANON | ECHO | ECHOE | ISIG);
  tios->c_iflag &= ~(IXON | IXOFF | IXANY);
  tios->c_oflag &= ~OPOST;
  // With both at 0 a read returns at once with whatever has arrived. All waiting is done with
  // select, where the time-outs apply.
  tios->c_cc[VMIN] = 0;
  tios->c_cc[VTIME] = 0;
  return true;
}

// Applies the port settings. A pty (the simulated board's line) keeps no
// parity, and the C library answers EINVAL when parity was the only change
// asked although everything else was applied: there that answer is taken as
// success, as the RS-485 settings' ENOTTY is.
int ApplyTios(modbus_t* ctx, int fd, const struct termios& tios) {
  if (tcsetattr(fd, TCSANOW, &tios) == 0) return 0;
  // Kept because fstat may overwrite errno before the decision below, and the caller must see the
  // error of tcsetattr.
  const int saved = errno;
  struct stat st {};
  const bool pty = fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= kFirstPtyMajor &&
                   major(st.st_rdev) <= kLastPtyMajor;
  if (saved == EINVAL && pty) {
    Log(ctx, EAL_ZONE_WARNING, "The pty %s keeps no parity\n", State(ctx)->device.c_str());
    return 0;
  }
  errno = saved;
  return -1;
}

// ---- operations shared by both framings ----

int SetSlave(modbus_t* ctx, int value) {
  // The value packs two things: the low byte is the address and the next byte the framing
  // selector. So 5 means slave 5 in the configured framing, while 0x0105 means slave 5 in ASCII.
  const int slave = value & 0xFF;
  const unsigned char selector = static_cast<unsigned char>((value >> 8) & 0xFF);
  // 247 is the highest unit address in Modbus; 0, the broadcast address, is accepted. A refused
  // value changes neither the slave nor the framing.
  if (value < 0 || slave > 247) {
    errno = EINVAL;
    return -1;
  }
  AmbModbusContext* raw = Raw(ctx);
  SerialState* st = State(ctx);
  raw->slave = slave;
  // Every exchange sets its slave: a plain address uses the interface's
  // configured framing, the selector bits ask for ASCII.
  UseFraming(st, raw, selector != 0 ? selector : (st->configuredAscii ? 1 : 0));
  return 0;
}

int Connect(modbus_t* ctx) {
  AmbModbusContext* raw = Raw(ctx);
  SerialState* st = State(ctx);
  Log(ctx, EAL_ZONE_INFO, "Opening %s at %d bauds (%c, %d, %d)\n", st->device.c_str(), st->baud, st->parity,
      st->dataBits, st->stopBits);
  // O_NDELAY keeps the open from waiting for a carrier and leaves the descriptor non-blocking;
  // O_NOCTTY stops the port from becoming the controlling terminal; O_CLOEXEC keeps it out of
  // programs started later.
  raw->s = open(st->device.c_str(), O_RDWR | O_NOCTTY | O_NDELAY | O_EXCL | O_CLOEXEC);
  if (raw->s == -1) {
    const int saved = errno;
    Log(ctx, EAL_ZONE_ERROR, "Can't open the device %s (%s)\n", st->device.c_str(), strerror(saved));
    errno = saved;
    return -1;
  }
  // Must come before the new settings are applied, or Close would restore our own settings instead
  // of those found.
  st->haveOldTios = tcgetattr(raw->s, &st->oldTios) == 0;
  struct termios tios;
  if (!BuildTios(ctx, st, &tios) || ApplyTios(ctx, raw->s, tios) < 0) {
    const int saved = errno;
    close(raw->s);
    // Marks the port as closed, so that a later Close does not close a descriptor number that may
    // by then belong to something else.
    raw->s = -1;
    errno = saved;
    return -1;
  }
  return 0;
}

void Close(modbus_t* ctx) {
  AmbModbusContext* raw = Raw(ctx);
  SerialState* st = State(ctx);
  if (raw->s != -1) {
    // The old settings need the open descriptor, so they go back before it is closed.
    if (st->haveOldTios) tcsetattr(raw->s, TCSANOW, &st->oldTios);
    close(raw->s);
    raw->s = -1;
  }
}

// Discards both the input not yet read and the output not yet sent.
int Flush(modbus_t* ctx) { return tcflush(Raw(ctx)->s, TCIOFLUSH); }

int Select(modbus_t* ctx, fd_set* rset, struct timeval* tv, int) {
  const int s = Raw(ctx)->s;
  int rc;
  while ((rc = select(s + 1, rset, nullptr, nullptr, tv)) == -1) {
    if (errno != EINTR) return -1;
    Log(ctx, EAL_ZONE_ERROR, "A non blocked signal was caught in select\n");
    // After an interrupted select the contents of the set are undefined, so it is rebuilt before
    // waiting again.
    FD_ZERO(rset);
    FD_SET(s, rset);
  }
  if (rc == 0) {
    // select reports a time-out as 0 without an error; the core expects -1 with ETIMEDOUT.
    errno = ETIMEDOUT;
    return -1;
  }
  return rc;
}

void Free(modbus_t* ctx) {
  SerialState* st = State(ctx);
  AmbModbusContext* raw = Raw(ctx);
  // libmodbus's own backend frees its data and the context.
  raw->backend = st->original;
  // The state holds the table in use, so the library's table has to be back in the context before
  // this. The context itself goes last, through that table.
  delete st;
  raw->backend->free(ctx);
}

// Waits for a request, as a slave does; replies to our own requests are read by the core itself.
int Receive(modbus_t* ctx, uint8_t* req) { return _modbus_receive_msg(ctx, req, kMsgIndication); }

int PreCheckConfirmation(modbus_t* ctx, const uint8_t* req, const uint8_t* rsp, int) {
  // In RTU the first byte is the slave address, and a broadcast request accepts any responder. In
  // ASCII it is the colon on both sides, and AsciiCheckIntegrity compares the address instead.
  if (req[0] != rsp[0] && req[0] != MODBUS_BROADCAST_ADDRESS) {
    Log(ctx, EAL_ZONE_ERROR, "The responding slave %d isn't the requested slave %d\n", rsp[0], req[0]);
    errno = EMBBADSLAVE;
    return -1;
  }
  return 0;
}

// ---- RTU framing ----

int RtuBuildRequest(modbus_t* ctx, int function, int addr, int nb, uint8_t* req) {
  // Addresses and counts go high byte first. Slave 5, function 3, address 0x0102 and count 2 give
  // 05 03 01 02 00 02; the checksum is added later by the send_msg_pre entry.
  req[0] = static_cast<uint8_t>(Raw(ctx)->slave);
  req[1] = static_cast<uint8_t>(function);
  req[2] = static_cast<uint8_t>(addr >> 8);
  req[3] = static_cast<uint8_t>(addr & 0xFF);
  req[4] = static_cast<uint8_t>(nb >> 8);
  req[5] = static_cast<uint8_t>(nb & 0xFF);
  return 6;
}

int RtuBuildResponse(AmbModbusSft* sft, uint8_t* rsp) {
  rsp[0] = static_cast<uint8_t>(sft->slave);
  rsp[1] = static_cast<uint8_t>(sft->function);
  return 2;
}

// Takes the checksum off the request's length. With no transaction id in a serial frame, the id
// returned is 0.
int RtuPrepareResponseTid(const uint8_t*, int* length) {
  *length -= kRtuChecksumLength;
  return 0;
}

int RtuSendMsgPre(uint8_t* req, int length) {
  // AmbModbusCrc16 returns its bytes already swapped, so writing the high byte first puts them on
  // the line in Modbus order. The buffer needs room for two more bytes.
  const unsigned short crc = AmbModbusCrc16(req, length);
  req[length++] = static_cast<uint8_t>(crc >> 8);
  req[length++] = static_cast<uint8_t>(crc & 0xFF);
  return length;
}

ssize_t RtuSend(modbus_t* ctx, const uint8_t* req, int length) { return write(Raw(ctx)->s, req, length); }

ssize_t RtuRecv(modbus_t* ctx, uint8_t* rsp, int length) { return read(Raw(ctx)->s, rsp, length); }

// Returns the length for a good frame, 0 for one addressed to another slave, which is ignored
// without an error, and -1 with EMBBADCRC for a damaged one.
int RtuCheckIntegrity(modbus_t* ctx, uint8_t* msg, const int length) {
  const int slave = msg[0];
  if (slave != Raw(ctx)->slave && slave != MODBUS_BROADCAST_ADDRESS) {
    Log(ctx, EAL_ZONE_ERROR, "Request for slave %d ignored (not %d)\n", slave, Raw(ctx)->slave);
    return 0;
  }
  if (length < 2) {
    errno = EMBBADCRC;
    return -1;
  }
  const unsigned short calculated = AmbModbusCrc16(msg, length - 2);
  // Joined high byte first to match the swapped order that AmbModbusCrc16 returns.
  const unsigned short received = static_cast<unsigned short>((msg[length - 2] << 8) | msg[length - 1]);
  if (calculated == received) return length;
  Log(ctx, EAL_ZONE_ERROR, "CRC received 0x%0X != CRC calculated 0x%0X\n", received, calculated);
  // Drops what is left of the damaged frame, but only if the context was set to recover from
  // protocol errors.
  if (Raw(ctx)->error_recovery & MODBUS_ERROR_RECOVERY_PROTOCOL) Flush(ctx);
  errno = EMBBADCRC;
  return -1;
}

// ---- ASCII framing ----

int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int AsciiBuildRequest(modbus_t* ctx, int function, int addr, int nb, uint8_t* req) {
  // The frame stays half-decoded in memory: a colon followed by the same binary bytes as in RTU.
  // AsciiSend turns them into hex digits only when writing.
  req[0] = ':';
  return 1 + RtuBuildRequest(ctx, function, addr, nb, req + 1);
}

int AsciiBuildResponse(AmbModbusSft* sft, uint8_t* rsp) {
  rsp[0] = ':';
  return 1 + RtuBuildResponse(sft, rsp + 1);
}

int AsciiPrepareResponseTid(const uint8_t*, int* length) {
  *length -= kAsciiChecksumLength;
  return 0;
}

int AsciiSendMsgPre(uint8_t* req, int length) {
  // The LRC covers everything after the colon, hence the offset and the shorter count. Three bytes
  // are appended in all, and the buffer must have room for them.
  req[length] = length > 1 ? AmbModbusLrc(req + 1, length - 1) : 0;
  req[length + 1] = '\r';
  req[length + 2] = '\n';
  return length + 3;
}

ssize_t AsciiSend(modbus_t* ctx, const uint8_t* req, int length) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string line;
  line.reserve(static_cast<size_t>(length) * 2);
  for (int i = 0; i < length; ++i) {
    // The colon, CR and LF go out as they are, and every byte between as two hex digits. The frame
    // 05 03 01 02 00 02 with LRC F3 is 10 bytes in memory and is sent as ":050301020002F3" plus CR
    // and LF, 17 characters.
    const bool framing = i == 0 || i >= length - 2;
    if (framing) {
      line += static_cast<char>(req[i]);
    } else {
      line += kHex[req[i] >> 4];
      line += kHex[req[i] & 0x0F];
    }
  }
  Log(ctx, EAL_ZONE_INFO, "ASCII sending: %s\n", line.substr(0, line.size() >= 2 ? line.size() - 2 : 0).c_str());
  const ssize_t n = write(Raw(ctx)->s, line.data(), line.size());
  if (n <= 0) return n;
  // Converts characters written back into half-decoded bytes, since the core counts in those: 17
  // characters give (17 - 3) / 2 + 3 = 10.
  return (n - 3) / 2 + 3;
}

// Waits for one character for at most the byte time-out (the response
// time-out when the byte time-out is 0); -1 when none came.
int ReadChar(modbus_t* ctx) {
  AmbModbusContext* raw = Raw(ctx);
  struct timeval tv = raw->byte_timeout;
  if (tv.tv_sec == 0 && tv.tv_usec == 0) tv = raw->response_timeout;
  fd_set rset;
  int rc;
  do {
    // select changes the set it is given, so it is filled anew on every pass.
    FD_ZERO(&rset);
    FD_SET(raw->s, &rset);
    rc = select(raw->s + 1, &rset, nullptr, nullptr, &tv);
  } while (rc == -1 && errno == EINTR);
  if (rc <= 0) return -1;
  unsigned char c = 0;
  return read(raw->s, &c, 1) == 1 ? c : -1;
}

// Delivers one half-decoded byte per call, whatever length was asked for; the core keeps calling
// until its frame is complete. Returns 0 when no character, or only the first of a pair, could be
// read.
ssize_t AsciiRecv(modbus_t* ctx, uint8_t* rsp, int) {
  unsigned char c = 0;
  if (read(Raw(ctx)->s, &c, 1) != 1) return 0;
  // Framing characters pass through undecoded and count as one byte each, which is what the ASCII
  // header and checksum lengths rely on.
  if (c == ':' || c == '\r' || c == '\n') {
    rsp[0] = c;
    return 1;
  }
  const int high = HexValue(c);
  const int second = ReadChar(ctx);
  if (second < 0) return 0;
  const int low = HexValue(second);
  if (high < 0 || low < 0) {
    // Not a hex digit: the frame is as bad as one with a wrong LRC. The
    // rest of the line is dropped so that the next attempt starts clean.
    Log(ctx, EAL_ZONE_ERROR, "Invalid hex digit in ASCII frame: 0x%02X 0x%02X\n", c, second);
    // A peer that keeps sending without a line feed is dropped for at most
    // one response time-out: the exchange must not hold the bus longer.
    const auto limit = std::chrono::steady_clock::now() + Duration(Raw(ctx)->response_timeout);
    // Starts with the character already taken, so if that was the line feed nothing more is read
    // and the following frame is left alone.
    int rest = second;
    while (rest >= 0 && rest != '\n' && std::chrono::steady_clock::now() < limit) rest = ReadChar(ctx);
    if (Raw(ctx)->error_recovery & MODBUS_ERROR_RECOVERY_PROTOCOL) Flush(ctx);
    errno = EMBBADCRC;
    return -1;
  }
  // Two digits make one byte: '4' and 'F' give (4 << 4) | 15 = 0x4F.
  rsp[0] = static_cast<uint8_t>((high << 4) | low);
  return 1;
}

int AsciiCheckIntegrity(modbus_t* ctx, uint8_t* msg, const int length) {
  if (length < 1 || msg[0] != ':') {
    Log(ctx, EAL_ZONE_INFO, "No leading colon.\n");
    return 0;
  }
  if (length < 2) return 0;
  const int slave = msg[1];
  if (slave != Raw(ctx)->slave && slave != MODBUS_BROADCAST_ADDRESS) {
    Log(ctx, EAL_ZONE_ERROR, "Request for slave %d ignored (not %d)\n", slave, Raw(ctx)->slave);
    return 0;
  }
  if (length == 3) return length;
  // Slave up to and including the LRC; CR and LF follow it.
  unsigned char sum = 0;
  // The LRC is the negated sum of the bytes before it, so a good frame adds up to 0 modulo 256: 05
  // + 03 + 01 + 02 + 00 + 02 is 0x0D, and adding F3 gives 0x100.
  for (int i = 1; i < length - 2; ++i) sum = static_cast<unsigned char>(sum + msg[i]);
  // Five bytes is the least that holds the colon, slave, LRC, CR and LF.
  if (length >= 5 && sum == 0) return length;
  Log(ctx, EAL_ZONE_ERROR, "LRC received %0X != 0\n", static_cast<unsigned char>(-sum));
  if (Raw(ctx)->error_recovery & MODBUS_ERROR_RECOVERY_PROTOCOL) Flush(ctx);
  errno = EMBBADCRC;
  return -1;
}

// Builds the operation table for one framing. Port handling is common to both; only building,
// sending, receiving and checking differ.
AmbModbusBackend Table(bool ascii) {
  AmbModbusBackend b{};
  b.backend_type = _modbus_rtu_backend.backend_type;
  // The core works out the expected reply size from these lengths. A reply with two registers has
  // 6 bytes of PDU, so it waits for 1 + 6 + 2 = 9 bytes in RTU and 2 + 6 + 3 = 11 in ASCII.
  b.header_length = ascii ? kAsciiHeaderLength : kRtuHeaderLength;
  b.checksum_length = ascii ? kAsciiChecksumLength : kRtuChecksumLength;
  b.max_adu_length = ascii ? kAsciiMaxAdu : kRtuMaxAdu;
  b.set_slave = SetSlave;
  b.build_request_basis = ascii ? AsciiBuildRequest : RtuBuildRequest;
  b.build_response_basis = ascii ? AsciiBuildResponse : RtuBuildResponse;
  b.prepare_response_tid = ascii ? AsciiPrepareResponseTid : RtuPrepareResponseTid;
  b.send_msg_pre = ascii ? AsciiSendMsgPre : RtuSendMsgPre;
  b.send = ascii ? AsciiSend : RtuSend;
  b.receive = Receive;
  b.recv = ascii ? AsciiRecv : RtuRecv;
  b.check_integrity = ascii ? AsciiCheckIntegrity : RtuCheckIntegrity;
  b.pre_check_confirmation = PreCheckConfirmation;
  b.connect = Connect;
  b.close = Close;
  b.flush = Flush;
  b.select = Select;
  b.free = Free;
  return b;
}

// The fields this backend relies on, compared with what libmodbus's own
// accessors report for a fresh RTU context.
bool LayoutMatches(modbus_t* ctx) {
  AmbModbusContext* raw = Raw(ctx);
  // Must run while the library's own table is still attached. The backend pointer sits near the
  // end of the structure, so a shift in the members before it tends to show here first.
  if (raw->backend != &_modbus_rtu_backend || raw->backend_data == nullptr) return false;
  if (_modbus_rtu_backend.header_length != kRtuHeaderLength ||
      _modbus_rtu_backend.checksum_length != kRtuChecksumLength ||
      _modbus_rtu_backend.max_adu_length != kRtuMaxAdu) {
    return false;
  }
  uint32_t sec = 0, usec = 0;
  if (modbus_get_response_timeout(ctx, &sec, &usec) != 0 || raw->response_timeout.tv_sec != static_cast<time_t>(sec) ||
      raw->response_timeout.tv_usec != static_cast<suseconds_t>(usec)) {
    return false;
  }
  uint32_t byteSec = 0, byteUsec = 0;
  if (modbus_get_byte_timeout(ctx, &byteSec, &byteUsec) != 0) return false;
  // Writes an unusual value through the library and looks for it at our offset; a default of 0
  // could match by chance. The time-outs are put back afterwards.
  if (modbus_set_byte_timeout(ctx, 0, 123457) != 0 || raw->byte_timeout.tv_usec != 123457) return false;
  if (modbus_set_indication_timeout(ctx, 0, 7) != 0 || raw->indication_timeout.tv_usec != 7) return false;
  modbus_set_byte_timeout(ctx, byteSec, byteUsec);
  modbus_set_indication_timeout(ctx, 0, 0);
  // Goes through the library's own set_slave, as ours is not attached yet. The slave stays at 17,
  // and AmbModbusNewSerial resets it.
  if (modbus_set_slave(ctx, 17) != 0 || raw->slave != 17) return false;
  // Only a marker number, not an open descriptor, so it is set back to -1 before anything can use
  // it.
  modbus_set_socket(ctx, 1234);
  const bool socketOk = raw->s == 1234;
  modbus_set_socket(ctx, -1);
  modbus_set_debug(ctx, 1);
  const bool debugOk = raw->debug == 1;
  modbus_set_debug(ctx, 0);
  return socketOk && debugOk && raw->debug == 0;
}

}  // namespace

// Two's complement of the byte sum, so that adding the result to the sum gives 0 modulo 256. An
// empty range gives 0.
unsigned char AmbModbusLrc(const unsigned char* bytes, int count) {
  unsigned char sum = 0;
  for (int i = 0; i < count; ++i) sum = static_cast<unsigned char>(sum + bytes[i]);
  return static_cast<unsigned char>(-sum);
}

unsigned short AmbModbusCrc16(const unsigned char* bytes, int count) {
  unsigned short crc = 0xFFFF;
  for (int i = 0; i < count; ++i) {
    crc ^= bytes[i];
    // Bit by bit, lowest bit first, with 0xA001, the bit-reversed Modbus polynomial.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<unsigned short>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  // The low byte of the register goes first on the line.
  return static_cast<unsigned short>(((crc & 0xFF) << 8) | (crc >> 8));
}

// Creates the context without opening the port. The caller owns it and releases it with
// modbus_free, which reaches Free and so deletes the state too. On failure the result is null.
modbus_t* AmbModbusNewSerial(const char* device, int baud, char parity, int dataBits, int stopBits) {
  if (device == nullptr || *device == '\0') {
    eal_log(EAL_ZONE_ERROR, "[libmodbus] The device string is empty\n");
    errno = EINVAL;
    return nullptr;
  }
  if (baud == 0) {
    eal_log(EAL_ZONE_ERROR, "[libmodbus] The baud rate value must not be zero\n");
    errno = EINVAL;
    return nullptr;
  }
  if (parity != 'N' && parity != 'E' && parity != 'O') {
    errno = EINVAL;
    return nullptr;
  }
  modbus_t* ctx = modbus_new_rtu(device, baud, parity, dataBits, stopBits);
  if (ctx == nullptr) return nullptr;
  if (!LayoutMatches(ctx)) {
    eal_log(EAL_ZONE_ERROR, "[libmodbus] Unexpected context layout of libmodbus %s\n", LIBMODBUS_VERSION_STRING);
    // The library's table is still in place here, so this frees the context without needing a
    // SerialState.
    modbus_free(ctx);
    errno = ENOTSUP;
    return nullptr;
  }
  SerialState* st = new (std::nothrow) SerialState;
  if (st == nullptr) {
    modbus_free(ctx);
    errno = ENOMEM;
    return nullptr;
  }
  st->rtu = {Table(false), st};
  st->ascii = {Table(true), st};
  // Has to be saved before UseFraming replaces the pointer, because Free needs it to release the
  // context.
  st->original = Raw(ctx)->backend;
  st->device = device;
  st->baud = baud;
  st->parity = parity;
  st->dataBits = dataBits;
  st->stopBits = stopBits;
  AmbModbusContext* raw = Raw(ctx);
  // Clears the slave left by the layout check; one must be set before the first exchange.
  raw->slave = -1;
  UseFraming(st, raw, 0);
  return ctx;
}

int AmbModbusSerialReconfigure(modbus_t* ctx, int baud, char parity, int dataBits, int stopBits, bool ascii) {
  AmbModbusContext* raw = Raw(ctx);
  SerialState* st = State(ctx);
  st->configuredAscii = ascii;
  // Done before the comparison below, so the framing changes even when the port settings stay the
  // same and the port is not touched.
  UseFraming(st, raw, ascii ? 1 : 0);
  if (baud == st->baud && parity == st->parity && dataBits == st->dataBits && stopBits == st->stopBits) return 0;
  if (parity != 'E' && parity != 'N' && parity != 'O') {
    Log(ctx, EAL_ZONE_ERROR, "Incorrect parity value: '%c'!\n", parity);
    return -1;
  }
  // Stored before the check for an open port: on a closed one the call fails with EBADF, but the
  // next Connect already uses the new settings.
  st->baud = baud;
  st->parity = parity;
  st->dataBits = dataBits;
  st->stopBits = stopBits;
  Log(ctx, EAL_ZONE_INFO, "RTU: updating to %d baud, parity %c, %d data bits, %d stop bits, ascii=%d\n", baud, parity,
      dataBits, stopBits, ascii ? 1 : 0);
  Log(ctx, EAL_ZONE_INFO, "Changing port settings on %s: %d bauds (%c, %d, %d)\n", st->device.c_str(), baud, parity,
      dataBits, stopBits);
  if (raw->s == -1) {
    errno = EBADF;
    return -1;
  }
  st->haveOldTios = tcgetattr(raw->s, &st->oldTios) == 0;
  struct termios tios;
  if (!BuildTios(ctx, st, &tios)) {
    Log(ctx, EAL_ZONE_ERROR, "Cannot set baud rate %d for %s\n", baud, st->device.c_str());
    return -1;
  }
  if (tcsetattr(raw->s, TCSANOW, &tios) < 0) {
    close(raw->s);
    // After a refused change the port is closed, and it must be connected again before the next
    // exchange.
    raw->s = -1;
    return -1;
  }
  return 0;
}

std::chrono::microseconds AmbModbusSerialFrameGap(modbus_t* ctx) {
  constexpr long long kMinimumUs = 1750;
  const int baud = State(ctx)->baud;
  // 9600 baud gives 38500000 / 9600 = 4010 us. At 115200 the result would be 334 us, so the
  // minimum of 1750 us applies. Multiplying first keeps the precision of the integer division.
  const long long us = baud > 0 ? 3500LL * 11 * 1000 / baud : kMinimumUs;  // 3.5 characters of 11 bits
  return std::chrono::microseconds(us > kMinimumUs ? us : kMinimumUs);
}

// Reads and drops input until the line has been silent for `quiet` and `notBefore` has passed, or
// until `limit`. Each byte that arrives starts the wait again. Returns the number of bytes
// dropped, 0 for a closed port.
int AmbModbusSerialDrain(modbus_t* ctx, std::chrono::microseconds quiet, std::chrono::steady_clock::time_point notBefore,
                         std::chrono::steady_clock::time_point limit) {
  using Clock = std::chrono::steady_clock;
  const int s = Raw(ctx)->s;
  int dropped = 0;
  while (s >= 0) {
    const Clock::time_point now = Clock::now();
    if (now >= limit) break;
    // Once `notBefore` has passed the difference is negative and `quiet` wins. With `notBefore` 5
    // ms away, `quiet` 2 ms and `limit` 3 ms away, the wait is 5 ms cut to 3 ms.
    auto wait = std::max(std::chrono::duration_cast<std::chrono::microseconds>(notBefore - now), quiet);
    wait = std::min(wait, std::chrono::duration_cast<std::chrono::microseconds>(limit - now));
    struct timeval tv = Timeval(wait);
    fd_set rset;
    FD_ZERO(&rset);
    FD_SET(s, &rset);
    const int rc = select(s + 1, &rset, nullptr, nullptr, &tv);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) break;
    if (rc == 0) {
      // Quiet for the whole wait: done once `notBefore` is behind us.
      if (Clock::now() >= notBefore) break;
      continue;
    }
    unsigned char buffer[256];
    const ssize_t n = read(s, buffer, sizeof buffer);
    // The descriptor is non-blocking, so a read may find nothing even after select reported input;
    // that is no reason to stop.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    dropped += static_cast<int>(n);
  }
  if (dropped > 0) Log(ctx, EAL_ZONE_INFO, "Dropped %d bytes that arrived outside an exchange\n", dropped);
  return dropped;
}

// A null context counts as not ASCII. The answer follows the framing in use, which the last set
// slave may have switched away from the configured one.
bool AmbModbusSerialIsAscii(modbus_t* ctx) { return ctx != nullptr && State(ctx)->asciiFlag != 0; }
