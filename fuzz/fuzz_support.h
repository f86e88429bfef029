// Shared machinery of the fuzz targets: turns fuzz bytes into the arguments
// of one export and checks the calling contract around the call.
//
//   - Values: any double, drawn from special values (NaN, infinities, zeros,
//     the extremes of the double range, subnormals), from a small set of
//     ordinary values (so that ties and repeated cells are common) or taken
//     bit for bit from the input.
//   - Input arrays: exact-size heap blocks (the address sanitizer reports any
//     access beyond them) with a copy that the call must leave unchanged.
//   - Output arrays and out-pointers: the documented elements between guard
//     elements of a fixed bit pattern that the call must not overwrite.
//   - A failed check prints what broke and aborts, which libFuzzer records as
//     a crash together with the input that caused it.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

#define FUZZ_CHECK(condition, ...)                                              \
  do {                                                                          \
    if (!(condition)) {                                                         \
      std::fprintf(stderr, "contract broken: %s (%s:%d): ", #condition, __FILE__, \
                   __LINE__);                                                   \
      std::fprintf(stderr, __VA_ARGS__);                                        \
      std::fprintf(stderr, "\n");                                               \
      std::abort();                                                             \
    }                                                                           \
  } while (0)

namespace fuzzsupport {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : fdp_(data, size) {}

  // Which of `count` exports (or variants) to call.
  int Pick(int count) { return fdp_.ConsumeIntegralInRange<int>(0, count - 1); }
  int Int(int lo, int hi) { return fdp_.ConsumeIntegralInRange<int>(lo, hi); }
  bool Bool() { return fdp_.ConsumeBool(); }

  // Any double.
  double Value() {
    static const double kSpecial[] = {
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        0.0,
        -0.0,
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::epsilon(),
        1e300,
        1e-300,
        2147483647.0,
        2147483648.0,
        9007199254740992.0,
    };
    static const double kOrdinary[] = {0.0, 1.0, 2.0, 3.0, 5.0, -1.0, 0.5, 10.0, 100.0, 1.5, 7.0, 1e6};
    switch (fdp_.ConsumeIntegralInRange<int>(0, 7)) {
      case 0:
        return kSpecial[fdp_.ConsumeIntegralInRange<std::size_t>(0, std::size(kSpecial) - 1)];
      case 1:
      case 2:
      case 3:
        return kOrdinary[fdp_.ConsumeIntegralInRange<std::size_t>(0, std::size(kOrdinary) - 1)];
      case 4:
        return static_cast<double>(fdp_.ConsumeIntegralInRange<int>(-3, 40));
      case 5:
        return fdp_.ConsumeFloatingPointInRange<double>(-10.0, 10.0);
      default: {
        const std::uint64_t bits = fdp_.ConsumeIntegral<std::uint64_t>();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        // One NaN only: no input carries the payloads that mark the guard
        // elements and unwritten outputs, so no call can copy them there.
        return std::isnan(v) ? std::numeric_limits<double>::quiet_NaN() : v;
      }
    }
  }

  // A non-negative count-like double: whole, fractional or special, with
  // magnitude at most `limit` unless it is NaN or infinite.
  double Count(double limit) {
    switch (fdp_.ConsumeIntegralInRange<int>(0, 5)) {
      case 0: {
        const double v = Value();
        return std::isfinite(v) && std::fabs(v) > limit ? std::fmod(v, limit) : v;
      }
      case 1:
        return fdp_.ConsumeFloatingPointInRange<double>(0.0, limit);
      default:
        return static_cast<double>(fdp_.ConsumeIntegralInRange<int>(0, 12));
    }
  }

  FuzzedDataProvider& provider() { return fdp_; }

 private:
  FuzzedDataProvider fdp_;
};

// An input array of exactly n doubles that the call must not change.
class In {
 public:
  template <class Fill>
  In(std::size_t n, Fill fill) : size_(n), data_(new double[n]) {
    for (std::size_t k = 0; k < n; ++k) data_[k] = fill(k);
    copy_.assign(data_.get(), data_.get() + n);
  }
  double* get() const { return data_.get(); }
  double operator[](std::size_t k) const { return data_[k]; }
  std::size_t size() const { return size_; }
  void CheckUnchanged(const char* what) const {
    FUZZ_CHECK(size_ == 0 || std::memcmp(data_.get(), copy_.data(), size_ * sizeof(double)) == 0,
               "%s changed an input array", what);
  }

 private:
  std::size_t size_;
  std::unique_ptr<double[]> data_;
  std::vector<double> copy_;
};

// Output room of n elements of T between guard elements. Every element starts
// as `initial`; the guards hold a bit pattern no export writes.
template <class T>
class Out {
 public:
  static constexpr std::size_t kGuard = 4;
  explicit Out(std::size_t n, T initial = Sentinel()) : size_(n), data_(new T[n + 2 * kGuard]) {
    for (std::size_t k = 0; k < n + 2 * kGuard; ++k) data_[k] = Guard();
    for (std::size_t k = 0; k < n; ++k) data_[kGuard + k] = initial;
  }
  T* get() const { return data_.get() + kGuard; }
  T& operator[](std::size_t k) const { return data_[kGuard + k]; }
  T& operator*() const { return data_[kGuard]; }
  std::size_t size() const { return size_; }
  void CheckGuards(const char* what) const {
    for (std::size_t k = 0; k < kGuard; ++k) {
      FUZZ_CHECK(Same(data_[k], Guard()), "%s wrote %zu elements before an output", what, kGuard - k);
      FUZZ_CHECK(Same(data_[kGuard + size_ + k], Guard()), "%s wrote past an output of %zu", what,
                 size_);
    }
  }
  // The initial value of every output element: for doubles a NaN payload
  // that no arithmetic produces (inputs hold only the default NaN), so an
  // element still holding it was not written, whatever the export computes.
  static T Sentinel() {
    if constexpr (std::is_same_v<T, double>) return Bits(0x7ff4beef0000c0deULL);
    else return static_cast<T>(-12345);
  }
  // Whether element k still holds its initial sentinel.
  bool Unwritten(std::size_t k) const { return Same((*this)[k], Sentinel()); }

 private:
  static T Guard() {
    if constexpr (std::is_same_v<T, double>) return Bits(0x7ff4dead0bad0badULL);
    else return static_cast<T>(0x5a5a5a5a);
  }
  static double Bits(std::uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

 public:
  static bool Same(T a, T b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

 private:

  std::size_t size_;
  std::unique_ptr<T[]> data_;
};

inline bool IsProbability(double p) { return std::isnan(p) || (p >= 0.0 && p <= 1.0); }

inline void CheckProbability(double p, const char* what) {
  FUZZ_CHECK(IsProbability(p), "%s gave probability %.17g", what, p);
}

// A probability output that may also be left holding its sentinel.
inline void CheckProbabilityOrLeft(double p, const char* what) {
  FUZZ_CHECK(IsProbability(p) || Out<double>::Same(p, Out<double>::Sentinel()),
             "%s gave probability %.17g", what, p);
}

inline void CheckStatus(int status, std::initializer_list<int> allowed, const char* what) {
  for (int a : allowed)
    if (status == a) return;
  FUZZ_CHECK(false, "%s returned undocumented status %d", what, status);
}

inline std::size_t Cells(long long a, long long b) {
  return a > 0 && b > 0 ? static_cast<std::size_t>(a) * static_cast<std::size_t>(b) : 0;
}

}  // namespace fuzzsupport
