// Tables for the tests, written row by row and stored column-major as the
// library expects.
#pragma once

#include <initializer_list>
#include <vector>

namespace tallytest {

struct Table {
  int R, C;
  std::vector<double> cells;  // column-major
  const double* data() const { return cells.data(); }
};

inline Table ByRows(int R, int C, std::initializer_list<double> rowMajor) {
  Table t{R, C, std::vector<double>(static_cast<size_t>(R) * C)};
  int k = 0;
  for (double v : rowMajor) {
    const int i = k / C, j = k % C;
    t.cells[i + static_cast<size_t>(j) * R] = v;
    ++k;
  }
  return t;
}

inline Table Transposed(const Table& t) {
  Table u{t.C, t.R, std::vector<double>(t.cells.size())};
  for (int i = 0; i < t.R; ++i)
    for (int j = 0; j < t.C; ++j) u.cells[j + static_cast<size_t>(i) * t.C] = t.cells[i + static_cast<size_t>(j) * t.R];
  return u;
}

}  // namespace tallytest
