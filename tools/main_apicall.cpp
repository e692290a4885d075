// amb_apicall: calls one controller API function by name and prints the
// result code and every reply field. A test and diagnostics aid: it speaks
// the wire protocol directly (framing, marshalling and the function table).
//
//   amb_apicall [-S socket] [-s session | -k] FUNCTION [ARG...]
//
// FUNCTION is an API function name (or its id). The ARGs are the request's
// parameters in table order, without the caller's session id: a number
// (decimal, 0x hex, negative; a float for float64 parameters) for a scalar,
// "t:TEXT" for a text buffer, or "x:HEX" with a record's wire bytes.
// For a function that carries a session, a session is opened for the call
// and closed after it, unless -s names one to use instead; -k keeps the
// opened session (its id is printed).
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/amb_platform.h"
#include "common/api_sock.h"
#include "common/api_table.h"

namespace {

// Exit code 2 stands for a command line that cannot be used, here and in main, where nothing has
// been sent yet. Code 1 means a failed exchange or a refused session open.
int Usage() {
  fprintf(stderr,
          "usage: amb_apicall [-S socket] [-s session | -k] FUNCTION [ARG...]\n"
          "  ARG: number (decimal, 0x hex, float) per scalar parameter, t:TEXT for a text\n"
          "       buffer, x:HEX for a record's wire bytes; the session id is not given.\n");
  return 2;
}

const ApiDescriptor* FindByName(const char* name) {
  char* end = nullptr;
  // The number is tried first and must take up the whole text; base 0 reads 0x10 as 16 and 010 as
  // 8. errno is cleared because strtoul sets it only on error, which is how overflow shows.
  errno = 0;
  const unsigned long id = strtoul(name, &end, 0);
  if (errno == 0 && end != name && *end == '\0') return FindApiDescriptor(static_cast<uint32_t>(id));
  for (uint32_t i = kApiFirstId; i <= kApiLastId; ++i) {
    const ApiDescriptor* d = FindApiDescriptor(i);
    if (d != nullptr && d->name != nullptr && strcmp(d->name, name) == 0) return d;
  }
  return nullptr;
}

// Appends one byte for two digits, so "0aff" adds 0a and ff, and an empty text adds nothing. On
// failure the bytes already added stay in `out`, so the caller has to drop it.
bool ParseHex(const char* text, std::vector<uint8_t>& out) {
  const size_t n = strlen(text);
  if (n % 2 != 0) return false;
  for (size_t i = 0; i < n; i += 2) {
    char pair[3] = {text[i], text[i + 1], '\0'};
    char* end = nullptr;
    const unsigned long v = strtoul(pair, &end, 16);
    if (end != pair + 2) return false;
    out.push_back(static_cast<uint8_t>(v));
  }
  return true;
}

// Encodes one request parameter from its command-line text.
bool EncodeArg(const MarshalType* type, const char* arg, std::vector<uint8_t>& out) {
  uint8_t buf[kAmbApiMaxPayload];
  int n = -1;
  // Raw bytes may stand for a parameter of any type, scalars too, and go out as given, so their
  // length has to match the type's wire form.
  if (strncmp(arg, "x:", 2) == 0) return ParseHex(arg + 2, out);
  if (strncmp(arg, "t:", 2) == 0) {
    if (type != &kMarshal_SaHpiTextBufferT) return false;
    SaHpiTextBufferT t{};
    t.DataType = SAHPI_TL_TYPE_TEXT;
    t.Language = SAHPI_LANG_ENGLISH;
    const size_t len = strlen(arg + 2);
    if (len > sizeof t.Data) return false;
    t.DataLength = static_cast<SaHpiUint8T>(len);
    memcpy(t.Data, arg + 2, len);
    n = Marshal(type, &t, buf, sizeof buf);
  } else if (type->kind == eMarshalFloat64 || type->kind == eMarshalFloat32) {
    char* end = nullptr;
    const double d = strtod(arg, &end);
    if (end == arg || *end != '\0') return false;
    const float f = static_cast<float>(d);
    n = type->kind == eMarshalFloat64 ? Marshal(type, &d, buf, sizeof buf)
                                      : Marshal(type, &f, buf, sizeof buf);
  } else if (type->kind >= eMarshalUint8 && type->kind <= eMarshalInt64) {
    char* end = nullptr;
    errno = 0;
    const bool negative = arg[0] == '-';
    const uint64_t u = negative ? static_cast<uint64_t>(strtoll(arg, &end, 0))
                                : static_cast<uint64_t>(strtoull(arg, &end, 0));
    if (errno != 0 || end == arg || *end != '\0') return false;
    // The low bytes of the value, as the scalar's width takes them.
    uint8_t u8 = static_cast<uint8_t>(u);
    uint16_t u16 = static_cast<uint16_t>(u);
    uint32_t u32 = static_cast<uint32_t>(u);
    // Marshal reads as many bytes as the kind is wide. The narrowed copies give it the low bytes
    // whatever the host's byte order: -1 becomes 0xffffffff for a 32-bit parameter, and 300
    // becomes 44 for an 8-bit one.
    const void* src = &u;
    switch (type->kind) {
      case eMarshalUint8: case eMarshalInt8: src = &u8; break;
      case eMarshalUint16: case eMarshalInt16: src = &u16; break;
      case eMarshalUint32: case eMarshalInt32: src = &u32; break;
      default: break;
    }
    n = Marshal(type, src, buf, sizeof buf);
  } else {
    return false;  // a record needs t: or x:
  }
  if (n < 0) return false;
  out.insert(out.end(), buf, buf + n);
  return true;
}

// ---- printing a decoded value, walking its descriptor ----
void Print(const MarshalType* type, const uint8_t* p, std::string& out);

void PrintScalar(uint32_t kind, const uint8_t* p, std::string& out) {
  char text[64];
  // The argument only picks the type. memcpy reads the value without requiring p to be aligned or
  // to point at a real object of that type.
  auto get = [p](auto v) {
    memcpy(&v, p, sizeof v);
    return v;
  };
  switch (kind) {
    case eMarshalUint8: { auto v = get(uint8_t{}); snprintf(text, sizeof text, "%u (0x%x)", v, v); break; }
    case eMarshalUint16: { auto v = get(uint16_t{}); snprintf(text, sizeof text, "%u (0x%x)", v, v); break; }
    case eMarshalUint32: { auto v = get(uint32_t{}); snprintf(text, sizeof text, "%" PRIu32 " (0x%" PRIx32 ")", v, v); break; }
    case eMarshalUint64: { auto v = get(uint64_t{}); snprintf(text, sizeof text, "%" PRIu64 " (0x%" PRIx64 ")", v, v); break; }
    case eMarshalInt8: snprintf(text, sizeof text, "%d", get(int8_t{})); break;
    case eMarshalInt16: snprintf(text, sizeof text, "%d", get(int16_t{})); break;
    case eMarshalInt32: snprintf(text, sizeof text, "%" PRId32, get(int32_t{})); break;
    case eMarshalInt64: snprintf(text, sizeof text, "%" PRId64, get(int64_t{})); break;
    case eMarshalFloat32: snprintf(text, sizeof text, "%g", get(float{})); break;
    case eMarshalFloat64: snprintf(text, sizeof text, "%g", get(double{})); break;
    default: snprintf(text, sizeof text, "?"); break;
  }
  out += text;
}

// `stride` is the distance between elements in memory, not on the wire. Byte elements are run
// together as hex, 0a and ff giving "hex:0aff"; others are printed one by one through Print, which
// may come back here for nested arrays.
void PrintElements(const MarshalType* elem_type, const uint8_t* p, size_t count, size_t stride,
                   std::string& out) {
  if (elem_type->kind == eMarshalUint8 || elem_type->kind == eMarshalInt8) {
    out += "hex:";
    char pair[3];
    for (size_t i = 0; i < count; ++i) {
      snprintf(pair, sizeof pair, "%02x", p[i * stride]);
      out += pair;
    }
    return;
  }
  out += "[";
  for (size_t i = 0; i < count; ++i) {
    if (i != 0) out += ", ";
    Print(elem_type, p + i * stride, out);
  }
  out += "]";
}

void Print(const MarshalType* type, const uint8_t* p, std::string& out) {
  if (type == &kMarshal_SaHpiTextBufferT) {
    SaHpiTextBufferT t;
    memcpy(&t, p, sizeof t);
    char head[80];
    snprintf(head, sizeof head, "{DataType=%u, Language=%u, DataLength=%u, Data=\"",
             static_cast<unsigned>(t.DataType), static_cast<unsigned>(t.Language), t.DataLength);
    out += head;
    for (unsigned i = 0; i < t.DataLength; ++i) {
      const unsigned char c = t.Data[i];
      // Quotes and backslashes are escaped along with unprintable bytes, so that the quoted text
      // can be read back without doubt: a quote prints as \x22, a tab as \x09.
      if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
        out += static_cast<char>(c);
      } else {
        char esc[8];
        snprintf(esc, sizeof esc, "\\x%02x", c);
        out += esc;
      }
    }
    out += "\"}";
    return;
  }
  if (IsSimpleType(type->kind)) {
    PrintScalar(type->kind, p, out);
    return;
  }
  switch (type->kind) {
    case eMarshalArray:
      PrintElements(type->type, p, type->n, type->size, out);
      return;
    case eMarshalStruct: {
      out += "{";
      const MarshalType* elems = type->list;
      // The list ends at the first entry that is not a struct element. For each element, n is its
      // byte offset within the struct in memory.
      for (size_t i = 0; elems != nullptr && elems[i].kind == eMarshalStructElement; ++i) {
        if (i != 0) out += ", ";
        const MarshalType* et = elems[i].type;
        const uint8_t* at = p + elems[i].n;
        uint32_t value = 0;
        if (et->kind == eMarshalVarArray || et->kind == eMarshalUnion) {
          // For a variable array or a union, et->n is the index of the sibling that holds the
          // element count or the selecting value. It must stand earlier in the struct and read as
          // an integer, otherwise the element prints as "?".
          const MarshalType& ref = elems[et->n];
          if (et->n >= i || !GetStructElementIntegerValue(ref.type, p + ref.n, value)) {
            out += "?";
            continue;
          }
        }
        if (et->kind == eMarshalVarArray) {
          const uint8_t* block;
          memcpy(&block, at, sizeof block);
          if (block == nullptr) {
            out += "[]";
          } else {
            PrintElements(et->type, block, value, et->size, out);
          }
        } else if (et->kind == eMarshalUnion) {
          // The cases are searched for the one whose n equals the selector. All cases share the
          // union's offset, so `at` serves whichever is chosen.
          const MarshalType* c = et->list;
          while (c != nullptr && c->kind == eMarshalUnionCase && c->n != value) ++c;
          if (c == nullptr || c->kind != eMarshalUnionCase) {
            out += "?";
          } else {
            Print(c->type, at, out);
          }
        } else {
          Print(et, at, out);
        }
      }
      out += "}";
      return;
    }
    default:
      out += "?";
      return;
  }
}

// Holds one decoded reply. params[0] points at `result` and the others into `storage`, so a Call
// must not be copied or moved once Exchange has filled it.
struct Call {
  int32_t result = 0;
  std::vector<std::vector<uint8_t>> storage;  // one block per reply parameter
  std::vector<void*> params;
};

// Sends one request on a connection of its own and decodes the reply.
bool Exchange(const std::string& socket_path, const ApiDescriptor* d,
              const std::vector<uint8_t>& request, Call& call) {
  cAmbApiClientStreamSock sock;
  if (!sock.ConnectLocal(socket_path)) {
    fprintf(stderr, "amb_apicall: cannot connect to %s\n", socket_path.c_str());
    return false;
  }
  if (!sock.WriteMsg(kAmbApiMsgRequest, d->id, request.data(),
                     static_cast<uint32_t>(request.size()))) {
    fprintf(stderr, "amb_apicall: cannot send the request\n");
    return false;
  }
  static uint8_t buffer[kAmbApiMaxPayload];
  uint8_t type = 0;
  uint32_t id = 0, length = 0;
  int token = 0;
  if (!sock.ReadMsg(type, id, buffer, length, token)) {
    fprintf(stderr, "amb_apicall: no reply\n");
    return false;
  }
  if (type != kAmbApiMsgRequest || id != d->id) {
    fprintf(stderr, "amb_apicall: unexpected reply type %u id %u\n", type, id);
    return false;
  }
  call.params.clear();
  call.storage.clear();
  call.params.push_back(&call.result);
  // reply[0] is the result code, which has its place in call.result, so counting and allocation
  // start at 1.
  size_t count = 1;
  while (d->reply[count] != nullptr) ++count;
  call.storage.resize(count);
  // The size is raised to a multiple of 8 with room to spare: 5 bytes get (5 + 15) & ~7 = 16, 12
  // get 24, and 0 still gets 8, so data() is not null.
  for (size_t j = 1; j < count; ++j) {
    // Storage aligned for any member: whole 8-byte words.
    call.storage[j].assign((MarshalMemorySize(d->reply[j]) + 15) & ~static_cast<size_t>(7), 0);
    call.params.push_back(call.storage[j].data());
  }
  call.params.push_back(nullptr);
  if (DemarshalReply(token, d, buffer, length, call.params.data()) < 0) {
    fprintf(stderr, "amb_apicall: the reply does not decode\n");
    return false;
  }
  return true;
}

// Frees the blocks that hold the decoded variable arrays, so it comes after the values are
// printed. With a nonzero result the reply values are neither printed nor released.
void Release(const ApiDescriptor* d, Call& call) {
  if (call.result == 0) MarshalReleaseArray(d->reply, call.params.data());
}

std::vector<uint8_t> SessionBytes(SaHpiSessionIdT sid) {
  uint8_t buf[4];
  Marshal(&kMarshalUint32, &sid, buf, sizeof buf);
  return std::vector<uint8_t>(buf, buf + 4);
}

}  // namespace

int main(int argc, char** argv) {
  // Lines reach a shared output (2>&1) in the order they were written.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string socket_path = amb::SysPath("/tmp/AmbrelController");
  long given_session = -1;
  bool keep = false;
  int opt;
  // The leading + stops option parsing at the function name, so a negative argument such as -5
  // after it is not taken for an option.
  while ((opt = getopt(argc, argv, "+S:s:k")) != -1) {
    switch (opt) {
      case 'S': socket_path = optarg; break;
      case 's': given_session = strtol(optarg, nullptr, 0); break;
      case 'k': keep = true; break;
      default: return Usage();
    }
  }
  if (optind >= argc) return Usage();
  const ApiDescriptor* d = FindByName(argv[optind]);
  if (d == nullptr) {
    fprintf(stderr, "amb_apicall: unknown API function %s\n", argv[optind]);
    return 2;
  }
  // Where the function carries a session, request[0] is the session id and the user's arguments
  // start at request[1]. With three request parameters the command line must then give two.
  const int first = d->has_session ? 1 : 0;
  size_t nreq = 0;
  while (d->request[nreq] != nullptr) ++nreq;
  const int nargs = argc - optind - 1;
  if (static_cast<size_t>(nargs + first) != nreq) {
    fprintf(stderr, "amb_apicall: %s takes %zu argument(s), %d given\n", d->name, nreq - first,
            nargs);
    return 2;
  }
  // All arguments are encoded before a session is opened, so a bad one ends the run without
  // leaving anything open on the controller.
  std::vector<uint8_t> body;
  for (size_t i = first; i < nreq; ++i) {
    const char* arg = argv[optind + 1 + static_cast<int>(i) - first];
    if (!EncodeArg(d->request[i], arg, body)) {
      fprintf(stderr, "amb_apicall: argument %zu (%s) does not fit its parameter\n",
              i - first + 1, arg);
      return 2;
    }
  }

  SaHpiSessionIdT session = 0;
  const bool open_session = d->has_session && given_session < 0;
  if (given_session >= 0) session = static_cast<SaHpiSessionIdT>(given_session);
  if (open_session) {
    // Function 1 opens a session and function 2, used below, closes it. The open request's body is
    // a single 32-bit zero, and its first reply value is the new id.
    const ApiDescriptor* open = FindApiDescriptor(1);
    Call c;
    if (!Exchange(socket_path, open, SessionBytes(0), c)) return 1;
    if (c.result != 0) {
      printf("session open: result=%d\n", c.result);
      return 1;
    }
    memcpy(&session, c.storage[1].data(), sizeof session);
    printf("session=%u\n", session);
  }

  std::vector<uint8_t> request;
  if (d->has_session) request = SessionBytes(session);
  request.insert(request.end(), body.begin(), body.end());
  Call call;
  // `ok` only tells that a reply came and decoded. An API error in call.result is printed, and the
  // program still exits with 0.
  const bool ok = Exchange(socket_path, d, request, call);
  if (ok) {
    printf("result=%d\n", call.result);
    for (size_t j = 1; call.result == 0 && d->reply[j] != nullptr; ++j) {
      std::string text;
      Print(d->reply[j], static_cast<const uint8_t*>(call.params[j]), text);
      printf("reply[%zu]=%s\n", j, text.c_str());
    }
    Release(d, call);
  }

  // The close is sent even when the call failed, so that the session does not stay behind. A
  // session named by -s is left alone. A failed close is reported but does not change the exit
  // code.
  if (open_session && !keep) {
    Call c;
    if (Exchange(socket_path, FindApiDescriptor(2), SessionBytes(session), c) && c.result != 0) {
      fprintf(stderr, "amb_apicall: session close: result=%d\n", c.result);
    }
  }
  return ok ? 0 : 1;
}
