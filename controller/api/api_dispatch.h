// Calling the API services object's method of an API id from the
// dispatcher's parameter storage.
//
// The dispatcher keeps one storage object per parameter and hands the method
// a list of pointers to them, in the method's argument order: the session id,
// the request's inputs (input-output parameters excepted) in request order,
// then the reply's outputs in reply order. ApiCall<method> converts that list
// to the method's typed arguments: a pointer argument receives the storage
// address, a scalar argument the value stored there.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "controller/api/hpi_global.h"

// Shape of one method argument, for checking the methods against the table.
struct AmbApiArgInfo {
  bool pointer;   // passed by pointer
  size_t size;    // size of the value or of the pointed-to object
};

using AmbApiInvoker = SaErrorT (*)(cAmbHpiGlobal& services, void* const* args);

struct AmbApiMethod {
  AmbApiInvoker invoke;        // null: no generic method for this id
  const AmbApiArgInfo* args;   // terminated by {false, 0}
  size_t arg_count;
};

namespace amb_api_detail {
template <typename T>
struct Arg {
  static constexpr bool kPointer = false;
  static constexpr size_t kSize = sizeof(T);
  static T Get(void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
};
template <typename T>
struct Arg<T*> {
  static constexpr bool kPointer = true;
  static constexpr size_t kSize = sizeof(T);
  static T* Get(void* p) { return static_cast<T*>(p); }
};
}  // namespace amb_api_detail

template <auto M>
struct ApiCall;

template <typename... A, SaErrorT (cAmbHpiGlobal::*M)(A...)>
struct ApiCall<M> {
  static SaErrorT Invoke(cAmbHpiGlobal& services, void* const* args) {
    return Call(services, args, std::index_sequence_for<A...>{});
  }
  template <size_t... I>
  static SaErrorT Call(cAmbHpiGlobal& services, void* const* args, std::index_sequence<I...>) {
    return (services.*M)(amb_api_detail::Arg<A>::Get(args[I])...);
  }
  static constexpr AmbApiArgInfo kArgs[] = {
      {amb_api_detail::Arg<A>::kPointer, amb_api_detail::Arg<A>::kSize}..., {false, 0}};
  static constexpr AmbApiMethod kMethod{&Invoke, kArgs, sizeof...(A)};
};

// The generic method of an id (null `invoke` for ids the dispatcher answers
// itself or with a call of its own signature); ids 0 to 495.
const AmbApiMethod& FindApiMethod(uint32_t id);
