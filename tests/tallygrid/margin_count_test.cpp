// Gail-Mantel approximate count of tables with fixed margins.
#include <gtest/gtest.h>

#include "table_fixture.h"
#include "tallygrid.h"

namespace {

using tallytest::ByRows;
using tallytest::Table;
using tallytest::Transposed;

TEST(GailMantel, WorkedTables) {
  // D from reference_exact_test.py; exact counts by enumeration: 11, 3, 7, 55.
  struct Case { Table t; double result; } cases[] = {
      {ByRows(2, 2, {5, 5, 5, 5}), 11},             // D = 10.79, the exact count
      {ByRows(2, 2, {1, 1, 1, 1}), 4},              // D = 3.11
      {ByRows(2, 3, {2, 1, 0, 0, 1, 2}), 8},        // D = 7.62; s = 2, long margins (2, 2, 2)
      {ByRows(3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}), 62},  // D = 61.26
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GailMantel(c.t.data(), c.t.R, c.t.C), c.result) << c.t.R << "x" << c.t.C;
    EXPECT_EQ(GailMantel(Transposed(c.t).data(), c.t.C, c.t.R), c.result) << "transposed";
  }
}

// Cells are not truncated: only the margins matter.
TEST(GailMantel, UsesMarginsOnly) {
  const Table t = ByRows(2, 3, {1.5, 1.0, 0.5, 0.5, 1.0, 1.5});  // margins (3, 3), (2, 2, 2)
  EXPECT_EQ(GailMantel(t.data(), 2, 3), 8.0);
}

// One row or one column: exactly one table has these margins.
TEST(GailMantel, SingleRowOrColumnIsOneTable) {
  const Table row = ByRows(1, 4, {3, 0, 2, 8});
  EXPECT_EQ(GailMantel(row.data(), 1, 4), 1.0);
  EXPECT_EQ(GailMantel(row.data(), 4, 1), 1.0);
  EXPECT_EQ(GailMantel(row.data(), 1, 1), 1.0);
}

}  // namespace
