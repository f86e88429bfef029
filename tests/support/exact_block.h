// Inputs for hostile-input tests: special values, an output sentinel, and an
// exact-size heap block of doubles whose every out-of-bounds access the
// address sanitizer reports (also for zero elements).
#pragma once

#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace testsupport {

inline const double kNaN = std::numeric_limits<double>::quiet_NaN();
inline const double kInf = std::numeric_limits<double>::infinity();
inline const double kSubnormal = std::numeric_limits<double>::denorm_min();
constexpr double kUnset = -123.0;  // sentinel in every output before a call

// `n` doubles cycling through `pattern` (or a copy of `values`), with a copy
// kept to tell whether a call changed them.
struct Block {
  Block(const std::vector<double>& pattern, std::size_t n) : size(n), data(new double[n]) {
    for (std::size_t c = 0; c < n; ++c) data[c] = pattern[c % pattern.size()];
    copy.assign(data.get(), data.get() + n);
  }
  explicit Block(const std::vector<double>& values) : Block(values, values.size()) {}

  bool Unchanged() const {
    return size == 0 || std::memcmp(data.get(), copy.data(), size * sizeof(double)) == 0;
  }
  double* get() const { return data.get(); }
  void Snapshot() { copy.assign(data.get(), data.get() + size); }

  std::size_t size;
  std::unique_ptr<double[]> data;
  std::vector<double> copy;
};

}  // namespace testsupport
