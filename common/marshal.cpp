/*
 * Converts records to bytes and back by recursing over descriptor trees, with Encoder and Decoder
 * as mirror images: Value follows the tree and Scalar handles byte order and space. A struct finds
 * the count of a variable array or the discriminator of a union in an earlier element of the same
 * record, so element order matters. Decoding allocates a block per variable array; a failed decode
 * frees them here, while after a success they belong to the caller until MarshalRelease. The API
 * functions at the end choose the request or reply list and cut a reply with a nonzero result down
 * to that result.
 */
#include "common/marshal.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/api_sock.h"
#include "common/eal_log.h"

// The extern declarations in the header give these constants external linkage, which a const at
// namespace scope would not have by itself.
const MarshalType kMarshalVoid{eMarshalVoid};
const MarshalType kMarshalUint8{eMarshalUint8};
const MarshalType kMarshalUint16{eMarshalUint16};
const MarshalType kMarshalUint32{eMarshalUint32};
const MarshalType kMarshalUint64{eMarshalUint64};
const MarshalType kMarshalInt8{eMarshalInt8};
const MarshalType kMarshalInt16{eMarshalInt16};
const MarshalType kMarshalInt32{eMarshalInt32};
const MarshalType kMarshalInt64{eMarshalInt64};
const MarshalType kMarshalFloat32{eMarshalFloat32};
const MarshalType kMarshalFloat64{eMarshalFloat64};

namespace {

// Width of a scalar kind in bytes; -1 for composite or unknown kinds.
int ScalarWidth(uint32_t kind) {
  switch (kind) {
    case eMarshalVoid: return 0;
    case eMarshalUint8:
    case eMarshalInt8: return 1;
    case eMarshalUint16:
    case eMarshalInt16: return 2;
    case eMarshalUint32:
    case eMarshalInt32:
    case eMarshalFloat32: return 4;
    case eMarshalUint64:
    case eMarshalInt64:
    case eMarshalFloat64: return 8;
    default: return -1;
  }
}

// Relies on the enum order: the integer kinds run without a gap from eMarshalUint8 to
// eMarshalInt64, and the float kinds follow them.
bool IsIntegerKind(uint32_t kind) { return kind >= eMarshalUint8 && kind <= eMarshalInt64; }

// The index-th element of a struct's element list, or null.
const MarshalType* ElementAt(const MarshalType* list, size_t index) {
  // The list carries no length; the first record of another kind ends it, so an index past the end
  // yields null.
  for (size_t i = 0; list[i].kind == eMarshalStructElement; ++i) {
    if (i == index) return &list[i];
  }
  return nullptr;
}

const MarshalType* FindCase(const MarshalType* cases, uint32_t value) {
  if (cases == nullptr) return nullptr;
  for (const MarshalType* c = cases; c->kind == eMarshalUnionCase; ++c) {
    // The first match wins. A case without a type is passed over, which makes its value count as
    // unknown.
    if (c->n == value && c->type != nullptr) return c;
  }
  return nullptr;
}

// Reads the count or discriminator of element `index` of the struct at `base`.
bool ReadIndexedInteger(const MarshalType* list, size_t index, size_t own_index,
                        const uint8_t* base, uint32_t& value) {
  // The referenced element must come before the one that uses it. When decoding, only earlier
  // elements have been filled in, so a later one would give a meaningless count. An array at
  // position 2 may refer to 0 or 1, but not to 2 or 3.
  if (index >= own_index) return false;
  const MarshalType* e = ElementAt(list, index);
  if (e == nullptr) return false;
  return GetStructElementIntegerValue(e->type, base + e->n, value);
}

// Keeps used <= space at all times, so that space - used cannot wrap. A failure may leave a
// partial encoding in the output.
struct Encoder {
  uint8_t* out;
  size_t space;
  size_t used = 0;

  bool Put(const uint8_t* bytes_le, size_t n) {
    if (n > space - used) return false;
    std::memcpy(out + used, bytes_le, n);
    used += n;
    return true;
  }

  bool Scalar(uint32_t kind, const void* src) {
    const int width = ScalarWidth(kind);
    if (width < 0) return false;
    uint8_t tmp[8];
    // A void value has no bytes, so src is not read.
    if (width == 0) return true;
    // Values are taken from memory in this machine's order and written
    // little-endian, as the header's flags announce.
    uint64_t v = 0;
    switch (width) {
      case 1: { uint8_t x; std::memcpy(&x, src, 1); v = x; break; }
      case 2: { uint16_t x; std::memcpy(&x, src, 2); v = x; break; }
      case 4: { uint32_t x; std::memcpy(&x, src, 4); v = x; break; }
      case 8: { std::memcpy(&v, src, 8); break; }
    }
    // Shifting makes the result independent of the host's order: the 16-bit value 0x1234 is
    // written as 34 12. Floats take the same path as the raw bits of an integer of equal width.
    for (int i = 0; i < width; ++i) tmp[i] = static_cast<uint8_t>(v >> (8 * i));
    return Put(tmp, static_cast<size_t>(width));
  }

  bool Value(const MarshalType* t, const void* src) {
    if (t == nullptr) return false;
    if (IsSimpleType(t->kind)) return Scalar(t->kind, src);
    const uint8_t* base = static_cast<const uint8_t*>(src);
    switch (t->kind) {
      case eMarshalArray:
        // A fixed array of zero elements is treated as a broken descriptor, unlike a variable
        // array, whose count may be 0.
        if (t->n == 0 || t->type == nullptr) return false;
        for (size_t i = 0; i < t->n; ++i) {
          if (!Value(t->type, base + i * t->size)) return false;
        }
        return true;
      case eMarshalStruct: {
        if (t->list == nullptr) return false;
        for (size_t i = 0; t->list[i].kind == eMarshalStructElement; ++i) {
          const MarshalType& e = t->list[i];
          if (e.type == nullptr) return false;
          const uint8_t* at = base + e.n;
          // The record holds only a pointer to the elements. The count is not written here, since
          // it went out when its own element was encoded.
          if (e.type->kind == eMarshalVarArray) {
            uint32_t count;
            if (!ReadIndexedInteger(t->list, e.type->n, i, base, count)) return false;
            if (e.type->type == nullptr) return false;
            const uint8_t* block;
            std::memcpy(&block, at, sizeof block);
            // A null block is accepted only together with a count of 0.
            if (count != 0 && block == nullptr) return false;
            for (uint32_t k = 0; k < count; ++k) {
              if (!Value(e.type->type, block + k * e.type->size)) return false;
            }
          } else if (e.type->kind == eMarshalUnion) {
            uint32_t disc;
            if (!ReadIndexedInteger(t->list, e.type->n, i, base, disc)) return false;
            // All cases share the same address, and only the one selected is encoded. A
            // discriminator without a case fails the whole record, because the receiver could not
            // tell what follows.
            const MarshalType* c = FindCase(e.type->list, disc);
            if (c == nullptr || !Value(c->type, at)) return false;
          } else if (!Value(e.type, at)) {
            return false;
          }
        }
        return true;
      }
      case eMarshalUserDefined: {
        if (t->marshaller == nullptr) return false;
        // The callback writes straight into the remaining space and reports its size. A negative
        // result, or one larger than that space, is refused before used moves, which keeps the
        // invariant.
        int n = t->marshaller(t, src, out + used, space - used, t->user_data);
        if (n < 0 || static_cast<size_t>(n) > space - used) return false;
        used += static_cast<size_t>(n);
        return true;
      }
      default:
        // Variable arrays and unions outside a struct, stray elements and
        // unknown kinds.
        return false;
    }
  }
};

// Keeps used <= available, as the encoder does for its space. Each entry in blocks is the address
// of a pointer inside a decoded record, not the block itself, so that the pointer can be cleared
// when its block is freed.
struct Decoder {
  int token;
  const uint8_t* in;
  size_t available;
  size_t used = 0;
  std::vector<void**> blocks;  // variable-array pointers filled so far

  bool Scalar(uint32_t kind, void* dst) {
    const int width = ScalarWidth(kind);
    if (width < 0) return false;
    if (width == 0) return true;
    if (static_cast<size_t>(width) > available - used) return false;
    const uint8_t* p = in + used;
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) {
      // Big-endian input has its most significant byte first: for four bytes the shifts are 24,
      // 16, 8, 0, and 00 00 01 02 gives 258. Little-endian input uses 0, 8, 16, 24.
      const int shift = token == kAmbByteOrderBig ? 8 * (width - 1 - i) : 8 * i;
      v |= static_cast<uint64_t>(p[i]) << shift;
    }
    // Narrowing to the exact width before copying puts the right bytes in memory on a host of
    // either order.
    switch (width) {
      case 1: { uint8_t x = static_cast<uint8_t>(v); std::memcpy(dst, &x, 1); break; }
      case 2: { uint16_t x = static_cast<uint16_t>(v); std::memcpy(dst, &x, 2); break; }
      case 4: { uint32_t x = static_cast<uint32_t>(v); std::memcpy(dst, &x, 4); break; }
      case 8: std::memcpy(dst, &v, 8); break;
    }
    used += static_cast<size_t>(width);
    return true;
  }

  bool Value(const MarshalType* t, void* dst) {
    if (t == nullptr) return false;
    if (IsSimpleType(t->kind)) return Scalar(t->kind, dst);
    uint8_t* base = static_cast<uint8_t*>(dst);
    switch (t->kind) {
      case eMarshalArray:
        if (t->n == 0 || t->type == nullptr) return false;
        for (size_t i = 0; i < t->n; ++i) {
          if (!Value(t->type, base + i * t->size)) return false;
        }
        return true;
      case eMarshalStruct: {
        if (t->list == nullptr) return false;
        for (size_t i = 0; t->list[i].kind == eMarshalStructElement; ++i) {
          const MarshalType& e = t->list[i];
          if (e.type == nullptr) return false;
          uint8_t* at = base + e.n;
          if (e.type->kind == eMarshalVarArray) {
            uint32_t count;
            // Reads the count from the destination record, where an earlier round of this loop has
            // already stored it in host order.
            if (!ReadIndexedInteger(t->list, e.type->n, i, base, count)) return false;
            if (e.type->type == nullptr || e.type->size == 0) return false;
            // Every element takes at least one byte on the wire: a count the
            // payload cannot hold fails before anything is allocated.
            if (count > available - used) return false;
            // An empty array still gets a block of one element, so a successful decode does not
            // depend on what calloc returns for a zero count. Zeroed memory also means nested
            // pointers start out null.
            void* block = std::calloc(count == 0 ? 1 : count, e.type->size);
            if (block == nullptr) return false;
            // The pointer is stored and recorded before the elements are decoded, so a failure
            // halfway through still releases this block.
            std::memcpy(at, &block, sizeof block);
            blocks.push_back(reinterpret_cast<void**>(at));
            uint8_t* b = static_cast<uint8_t*>(block);
            for (uint32_t k = 0; k < count; ++k) {
              if (!Value(e.type->type, b + k * e.type->size)) return false;
            }
          } else if (e.type->kind == eMarshalUnion) {
            uint32_t disc;
            if (!ReadIndexedInteger(t->list, e.type->n, i, base, disc)) return false;
            const MarshalType* c = FindCase(e.type->list, disc);
            if (c == nullptr || !Value(c->type, at)) return false;
          } else if (!Value(e.type, at)) {
            return false;
          }
        }
        return true;
      }
      case eMarshalUserDefined: {
        if (t->demarshaller == nullptr) return false;
        int n = t->demarshaller(t, token, dst, in + used, available - used, t->user_data);
        // A callback may not claim more input than it was offered; otherwise the next available -
        // used would wrap.
        if (n < 0 || static_cast<size_t>(n) > available - used) return false;
        used += static_cast<size_t>(n);
        return true;
      }
      default:
        return false;
    }
  }

  // Used after a failed decode, when counts and discriminators may be incomplete. It therefore
  // goes by the recorded pointers and does not walk the descriptor tree as MarshalRelease does.
  void ReleaseBlocks() {
    // Newest first: a nested block's pointer lies inside its parent's block.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
      void** slot = *it;
      void* block;
      std::memcpy(&block, slot, sizeof block);
      std::free(block);
      block = nullptr;
      std::memcpy(slot, &block, sizeof block);
    }
    blocks.clear();
  }
};

}  // namespace

// A kind outside the enum, such as the 0 that ends a list, is logged and reported as not simple.
// The Value functions then reach their default branch and fail.
bool IsSimpleType(uint32_t kind) {
  if (kind >= eMarshalVoid && kind <= eMarshalFloat64) return true;
  if (kind >= eMarshalArray && kind <= eMarshalUserDefined) return false;
  eal_log(1, "IsSimpleType: invalid type kind %u\n", kind);
  return false;
}

bool GetStructElementIntegerValue(const MarshalType* element_type, const void* data,
                                  uint32_t& value) {
  if (element_type == nullptr || !IsIntegerKind(element_type->kind)) return false;
  switch (element_type->kind) {
    case eMarshalUint8:
    case eMarshalInt8: { uint8_t x; std::memcpy(&x, data, 1); value = x; return true; }
    case eMarshalUint16: { uint16_t x; std::memcpy(&x, data, 2); value = x; return true; }
    case eMarshalInt16: {
      int16_t x;
      std::memcpy(&x, data, 2);
      value = static_cast<uint32_t>(static_cast<int32_t>(x));
      return true;
    }
    case eMarshalUint32:
    case eMarshalInt32: std::memcpy(&value, data, 4); return true;
    default: {  // 64-bit: the low 32 bits
      uint64_t x;
      std::memcpy(&x, data, 8);
      value = static_cast<uint32_t>(x);
      return true;
    }
  }
}

// A null output is accepted with zero space, which suffices for a value that encodes to no bytes.
// The result is then 0, not an error.
int Marshal(const MarshalType* type, const void* source, void* output, size_t space) {
  if (source == nullptr || (output == nullptr && space != 0)) return -1;
  Encoder e{static_cast<uint8_t*>(output), space, 0};
  if (!e.Value(type, source)) return -1;
  return static_cast<int>(e.used);
}

// Values are packed one after another without padding: a uint8 followed by a uint32 takes 1 + 4 =
// 5 bytes. The values array needs an entry for each type before the null; with an empty list it is
// not read and the result is 0.
int MarshalArray(const MarshalType* const* types, const void* const* values, void* output,
                 size_t space) {
  if (types == nullptr) return -1;
  size_t total = 0;
  for (size_t i = 0; types[i] != nullptr; ++i) {
    int n = Marshal(types[i], values[i], static_cast<uint8_t*>(output) + total, space - total);
    if (n < 0) return -1;
    total += static_cast<size_t>(n);
  }
  return static_cast<int>(total);
}

int Demarshal(int token, const MarshalType* type, void* destination, const void* input,
              size_t available) {
  if (destination == nullptr || (input == nullptr && available != 0)) return -1;
  // Scalar treats every token other than big as little, so an unknown one has to be stopped here.
  if (token != kAmbByteOrderLittle && token != kAmbByteOrderBig) return -1;
  Decoder d{token, static_cast<const uint8_t*>(input), available, 0, {}};
  if (!d.Value(type, destination)) {
    d.ReleaseBlocks();
    return -1;
  }
  // Input left over is not an error; a caller that expects an exact length must compare it with
  // this result.
  return static_cast<int>(d.used);
}

int DemarshalArray(int token, const MarshalType* const* types, void* const* values,
                   const void* input, size_t available) {
  if (types == nullptr) return -1;
  size_t total = 0;
  size_t i = 0;
  for (; types[i] != nullptr; ++i) {
    int n = Demarshal(token, types[i], values[i], static_cast<const uint8_t*>(input) + total,
                      available - total);
    if (n < 0) {
      // Earlier parameters decoded completely: release their blocks too.
      for (size_t k = 0; k < i; ++k) MarshalRelease(types[k], values[k]);
      return -1;
    }
    total += static_cast<size_t>(n);
  }
  return static_cast<int>(total);
}

// Follows the same tree as the decoder and reads counts and discriminators from the record, so
// these must still hold their decoded values. Anything a user-defined decoder allocated is left
// alone. Since freed pointers are nulled, a repeated call skips them.
void MarshalRelease(const MarshalType* t, void* data) {
  if (t == nullptr || data == nullptr) return;
  uint8_t* base = static_cast<uint8_t*>(data);
  switch (t->kind) {
    case eMarshalArray:
      if (t->type == nullptr || IsSimpleType(t->type->kind)) return;
      for (size_t i = 0; i < t->n; ++i) MarshalRelease(t->type, base + i * t->size);
      return;
    case eMarshalStruct:
      if (t->list == nullptr) return;
      for (size_t i = 0; t->list[i].kind == eMarshalStructElement; ++i) {
        const MarshalType& e = t->list[i];
        if (e.type == nullptr) continue;
        uint8_t* at = base + e.n;
        if (e.type->kind == eMarshalVarArray) {
          void* block;
          std::memcpy(&block, at, sizeof block);
          if (block == nullptr) continue;
          uint32_t count = 0;
          // Elements of a simple type own nothing, so the count is needed only for composite ones.
          if (e.type->type != nullptr && !IsSimpleType(e.type->type->kind) &&
              ReadIndexedInteger(t->list, e.type->n, i, base, count)) {
            uint8_t* b = static_cast<uint8_t*>(block);
            // Nested blocks go first, as their pointers are stored inside the block that is freed
            // next.
            for (uint32_t k = 0; k < count; ++k) MarshalRelease(e.type->type, b + k * e.type->size);
          }
          std::free(block);
          block = nullptr;
          std::memcpy(at, &block, sizeof block);
        } else if (e.type->kind == eMarshalUnion) {
          uint32_t disc;
          if (!ReadIndexedInteger(t->list, e.type->n, i, base, disc)) continue;
          // Only the selected case is visited, because the bytes of the union mean something else
          // under any other.
          if (const MarshalType* c = FindCase(e.type->list, disc)) MarshalRelease(c->type, at);
        } else {
          MarshalRelease(e.type, at);
        }
      }
      return;
    default:
      return;
  }
}

void MarshalReleaseArray(const MarshalType* const* types, void* const* values) {
  if (types == nullptr) return;
  for (size_t i = 0; types[i] != nullptr; ++i) MarshalRelease(types[i], values[i]);
}

// Gives 0 for kinds without a size of their own here, such as variable arrays and unions.
size_t MarshalMemorySize(const MarshalType* t) {
  if (t == nullptr) return 0;
  const int width = ScalarWidth(t->kind);
  if (width >= 0) return static_cast<size_t>(width);
  if (t->kind == eMarshalArray) return t->n * t->size;
  if (t->kind == eMarshalStruct) return t->size;
  return 0;
}

// Adds up element sizes without padding, so it can be less than the memory size: a uint8 and an
// array of four uint16 give 1 + 4 * 2 = 9. One element of variable size anywhere below makes the
// whole result -1.
long MarshalFixedWireSize(const MarshalType* t) {
  if (t == nullptr) return -1;
  const int width = ScalarWidth(t->kind);
  if (width >= 0) return width;
  if (t->kind == eMarshalArray) {
    long e = MarshalFixedWireSize(t->type);
    return e < 0 ? -1 : e * static_cast<long>(t->n);
  }
  if (t->kind == eMarshalStruct && t->list != nullptr) {
    long total = 0;
    for (const MarshalType* e = t->list; e->kind == eMarshalStructElement; ++e) {
      long s = MarshalFixedWireSize(e->type);
      if (s < 0) return -1;
      total += s;
    }
    return total;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// API layer

int MarshalRequest(const ApiDescriptor* d, void* buffer, const void* const* params) {
  if (d == nullptr) return -1;
  return MarshalArray(d->request, params, buffer, kAmbApiMaxPayload);
}

int DemarshalRequest(int token, const ApiDescriptor* d, void* const* params, const void* payload,
                     size_t length) {
  if (d == nullptr) return -1;
  return DemarshalArray(token, d->request, params, payload, length);
}

int MarshalReply(const ApiDescriptor* d, void* buffer, const void* const* params) {
  if (d == nullptr || params == nullptr || params[0] == nullptr) return -1;
  // Copied out bytewise, so params[0] need only point to four readable bytes, whatever its
  // declared type.
  int32_t result;
  std::memcpy(&result, params[0], sizeof result);
  if (result != 0) return Marshal(&kMarshalInt32, params[0], buffer, kAmbApiMaxPayload);
  // The result is the first entry of the reply list, so it is encoded again here with the rest and
  // needs no separate step.
  return MarshalArray(d->reply, params, buffer, kAmbApiMaxPayload);
}

int DemarshalReply(int token, const ApiDescriptor* d, const void* buffer, size_t length,
                   void* const* params) {
  if (d == nullptr || params == nullptr || params[0] == nullptr) return -1;
  int32_t result;
  // An int32 consumes exactly four bytes. If they are not there, -1 is stored as the result, so
  // that the caller does not find an old value in it.
  if (Demarshal(token, &kMarshalInt32, &result, buffer, length) != 4) {
    result = -1;
    std::memcpy(params[0], &result, sizeof result);
    return -1;
  }
  std::memcpy(params[0], &result, sizeof result);
  // An error reply ends after its result; the other output parameters are left as the caller set
  // them.
  if (result != 0) return 4;
  // Starts again at the beginning of the buffer, because the reply list includes the result. The
  // returned length therefore counts those four bytes once.
  return DemarshalArray(token, d->reply, params, buffer, length);
}
