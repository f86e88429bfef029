// Compile-time check of an export's parameter list against its argument
// bytes on the 32-bit target: int and pointer 4 bytes, double 8 bytes. The
// callee of a stdcall function pops exactly these bytes, so a parameter list
// that does not add up is a broken export, and the build refuses it.
#pragma once

#include <type_traits>

#include "statlibs.h"

namespace kernel {

template <class T, class = void>
struct ArgumentBytes32;  // undefined for types that cannot cross the boundary
template <>
struct ArgumentBytes32<double> : std::integral_constant<int, 8> {};
template <>
struct ArgumentBytes32<int> : std::integral_constant<int, 4> {};
template <class T>
struct ArgumentBytes32<T*> : std::integral_constant<int, 4> {};

template <class F>
struct ExportSignature;
template <class R, class... A>
struct ExportSignature<R(STATLIBS_CALL*)(A...)> {
  using Result = R;
  static constexpr int bytes = (0 + ... + ArgumentBytes32<A>::value);
};

enum class ResultKind { Double, Status, None };

template <class R>
constexpr bool ResultMatches(ResultKind kind) {
  return (kind == ResultKind::Double && std::is_same_v<R, double>) ||
         (kind == ResultKind::Status && std::is_same_v<R, int>) ||
         (kind == ResultKind::None && std::is_void_v<R>);
}

}  // namespace kernel
