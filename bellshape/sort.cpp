// Ascending sort used by every test on order statistics.
//
// Introsort (std::sort) under a total order on doubles in which NaN sorts
// after every number: numbers compare by <, any NaN is greater than every
// number, and NaNs are equivalent to one another. That order is a strict weak
// ordering for every input, so sorting data with NaNs is well defined (plain <
// is not a strict weak ordering once NaNs are present, and std::sort may then
// read outside the range). O(n log n) in the worst case, in place, no
// allocation.
#include "internal.h"

#include <algorithm>
#include <cmath>

namespace bellshape {

namespace {

bool NumbersFirstThenNaN(double a, double b) {
  if (std::isnan(a)) return false;   // NaN is never less than anything
  if (std::isnan(b)) return true;    // every number is less than NaN
  return a < b;
}

}  // namespace

void SortAscending(double* values, int n) {
  if (values == nullptr || n <= 1) return;
  std::sort(values, values + n, NumbersFirstThenNaN);
}

}  // namespace bellshape
