// Table-driven marshalling of API parameters.
//
// Every record that crosses the API socket is described once by a tree of
// type descriptors; the engine walks such a tree to encode a record from
// memory into a byte stream or to decode it back. Records are encoded element
// by element (never copied as a whole), without padding, little-endian; the
// decoder honours the byte order announced in the message header.
#pragma once

#include <cstddef>
#include <cstdint>

enum MarshalKind : uint32_t {
  eMarshalVoid = 1,
  eMarshalUint8 = 2,
  eMarshalUint16 = 3,
  eMarshalUint32 = 4,
  eMarshalUint64 = 5,
  eMarshalInt8 = 6,
  eMarshalInt16 = 7,
  eMarshalInt32 = 8,
  eMarshalInt64 = 9,
  eMarshalFloat32 = 10,
  eMarshalFloat64 = 11,
  eMarshalArray = 12,
  eMarshalVarArray = 13,
  eMarshalStruct = 14,
  eMarshalStructElement = 15,
  eMarshalUnion = 16,
  eMarshalUnionCase = 17,
  eMarshalUserDefined = 18,
};

struct MarshalType;
// User-defined encoders: return the bytes written / consumed, or -1.
using MarshalCallback = int (*)(const MarshalType* type, const void* data, void* buffer,
                                size_t space, void* user_data);
using DemarshalCallback = int (*)(const MarshalType* type, int token, void* data,
                                  const void* buffer, size_t available, void* user_data);

// One descriptor. Which words mean what depends on the kind:
//   array          n = element count, size = stride, type = element type
//   var array      n = index of the count element, size = stride, type = element type
//   struct         list = element list, size = the record's size in memory
//   struct element n = offset in the record, type = element type
//   union          n = index of the discriminator element, list = case list
//   union case     n = discriminator value, type = case type
//   user-defined   marshaller, demarshaller, user_data
// Element and case lists end with a record of another kind (all zero).
struct MarshalType {
  uint32_t kind = 0;
  size_t n = 0;
  size_t size = 0;
  const MarshalType* type = nullptr;
  const MarshalType* list = nullptr;
  MarshalCallback marshaller = nullptr;
  DemarshalCallback demarshaller = nullptr;
  void* user_data = nullptr;
};

constexpr MarshalType MarshalArrayType(size_t nelems, size_t stride, const MarshalType* element) {
  return MarshalType{eMarshalArray, nelems, stride, element, nullptr};
}
constexpr MarshalType MarshalVarArrayType(size_t count_index, size_t stride,
                                          const MarshalType* element) {
  return MarshalType{eMarshalVarArray, count_index, stride, element, nullptr};
}
constexpr MarshalType MarshalStructType(const MarshalType* elements, size_t memory_size) {
  return MarshalType{eMarshalStruct, 0, memory_size, nullptr, elements};
}
constexpr MarshalType MarshalElement(size_t offset, const MarshalType* type) {
  return MarshalType{eMarshalStructElement, offset, 0, type, nullptr};
}
constexpr MarshalType MarshalUnionType(size_t discriminator_index, const MarshalType* cases) {
  return MarshalType{eMarshalUnion, discriminator_index, 0, nullptr, cases};
}
constexpr MarshalType MarshalCase(uint32_t value, const MarshalType* type) {
  return MarshalType{eMarshalUnionCase, value, 0, type, nullptr};
}
constexpr MarshalType MarshalListEnd() { return MarshalType{}; }

// The shared scalar descriptors.
extern const MarshalType kMarshalVoid;
extern const MarshalType kMarshalUint8;
extern const MarshalType kMarshalUint16;
extern const MarshalType kMarshalUint32;
extern const MarshalType kMarshalUint64;
extern const MarshalType kMarshalInt8;
extern const MarshalType kMarshalInt16;
extern const MarshalType kMarshalInt32;
extern const MarshalType kMarshalInt64;
extern const MarshalType kMarshalFloat32;
extern const MarshalType kMarshalFloat64;

bool IsSimpleType(uint32_t kind);

// Encodes the value at `source`; returns the bytes written or -1.
int Marshal(const MarshalType* type, const void* source, void* output, size_t space);
// Encodes each value of a null-terminated type list from the matching pointer.
int MarshalArray(const MarshalType* const* types, const void* const* values, void* output,
                 size_t space);
// Decodes into `destination`; returns the bytes consumed or -1. On failure the
// variable-array blocks allocated so far are released and the destination
// must not be used.
int Demarshal(int token, const MarshalType* type, void* destination, const void* input,
              size_t available);
int DemarshalArray(int token, const MarshalType* const* types, void* const* values,
                   const void* input, size_t available);

// Releases the variable-array blocks that decoding allocated in a record and
// nulls their pointers.
void MarshalRelease(const MarshalType* type, void* data);
void MarshalReleaseArray(const MarshalType* const* types, void* const* values);

// Bytes a value of this type takes in memory (scalars, arrays, structs).
size_t MarshalMemorySize(const MarshalType* type);
// Bytes a value takes on the wire when that does not depend on the content,
// else -1 (variable arrays, unions, user-defined types).
long MarshalFixedWireSize(const MarshalType* type);

// Integer value of a struct element used as a count or discriminator; false
// when the element is not an integer.
bool GetStructElementIntegerValue(const MarshalType* element_type, const void* data,
                                  uint32_t& value);

// ---------------------------------------------------------------------------
// API layer: one entry of the API function table.
//
// `inout` pairs a request parameter with the reply parameter that is the same
// C argument (passed by pointer for input and output): request index in the
// low byte, reply index in the high byte, both counted after the session id
// and the result. 0xFFFF ends the list.
constexpr int kApiMaxInOut = 2;
struct ApiDescriptor {
  uint32_t id;
  const char* name;
  bool has_session;  // the request's first parameter is the caller's session id
  const MarshalType* const* request;  // null-terminated, session id included
  const MarshalType* const* reply;    // null-terminated, result included
  uint16_t inout[kApiMaxInOut];
};

constexpr uint32_t kApiFirstId = 1;
constexpr uint32_t kApiLastId = 495;

// The entry of an id from 1 to 495, null for any other id.
const ApiDescriptor* FindApiDescriptor(uint32_t id);

int MarshalRequest(const ApiDescriptor* d, void* buffer, const void* const* params);
int DemarshalRequest(int token, const ApiDescriptor* d, void* const* params, const void* payload,
                     size_t length);
// params[0] is the SaErrorT result; only it is encoded when it is not 0.
int MarshalReply(const ApiDescriptor* d, void* buffer, const void* const* params);
int DemarshalReply(int token, const ApiDescriptor* d, const void* buffer, size_t length,
                   void* const* params);

// Wrappers for one to six parameters given one by one (pointers to each
// parameter's storage, the session id or the result first).
template <typename... P>
int MarshalRequestArgs(const ApiDescriptor* d, void* buffer, const P*... p) {
  static_assert(sizeof...(P) >= 1 && sizeof...(P) <= 6);
  const void* params[] = {static_cast<const void*>(p)...};
  return MarshalRequest(d, buffer, params);
}
template <typename... P>
int DemarshalRequestArgs(int token, const ApiDescriptor* d, const void* payload, size_t length,
                     P*... p) {
  static_assert(sizeof...(P) >= 1 && sizeof...(P) <= 6);
  void* params[] = {static_cast<void*>(p)...};
  return DemarshalRequest(token, d, params, payload, length);
}
template <typename... P>
int MarshalReplyArgs(const ApiDescriptor* d, void* buffer, const P*... p) {
  static_assert(sizeof...(P) >= 1 && sizeof...(P) <= 6);
  const void* params[] = {static_cast<const void*>(p)...};
  return MarshalReply(d, buffer, params);
}
template <typename... P>
int DemarshalReplyArgs(int token, const ApiDescriptor* d, const void* buffer, size_t length,
                   P*... p) {
  static_assert(sizeof...(P) >= 1 && sizeof...(P) <= 6);
  void* params[] = {static_cast<void*>(p)...};
  return DemarshalReply(token, d, buffer, length, params);
}
