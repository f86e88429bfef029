// The Shapiro-Wilk tables compiled into the library against their
// machine-readable originals in bellshape/data: every coefficient at its
// packed position and every normalising constant, cell for cell, so the two
// cannot drift apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shapiro_tables.h"

namespace {

// Rows of a CSV file with a header line, each split at commas.
std::vector<std::vector<std::string>> ReadCsv(const std::string& name, std::string* header) {
  const std::string path = std::string(STATLIBS_SOURCE_DIR) + "/bellshape/data/" + name;
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << "cannot open " << path;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, *header);
  if (!header->empty() && header->back() == '\r') header->pop_back();
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> cells;
    std::stringstream fields(line);
    std::string cell;
    while (std::getline(fields, cell, ',')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

TEST(ShapiroWilkTables, RowOffsetsFollowTheRowLengths) {
  // Row n holds floor(n/2) values, so the offset is floor((n-1)^2/4) - 1.
  for (int n = 3; n <= 50; ++n) {
    EXPECT_EQ(bellshape::ShapiroWilkRowOffset(n), (n - 1) * (n - 1) / 4 - 1) << "n = " << n;
  }
  EXPECT_EQ(bellshape::ShapiroWilkRowOffset(6), 5);
  EXPECT_EQ(bellshape::ShapiroWilkRowOffset(50), 599);
}

TEST(ShapiroWilkTables, CoefficientsMatchTheCsvFile) {
  std::string header;
  const auto rows = ReadCsv("shapiro_wilk_coefficients.csv", &header);
  EXPECT_EQ(header, "n,i,a");
  ASSERT_EQ(rows.size(), 624u);
  std::vector<int> seen(bellshape::kShapiroWilkCoefficientCount, 0);
  for (const auto& r : rows) {
    ASSERT_EQ(r.size(), 3u);
    const int n = std::atoi(r[0].c_str());
    const int i = std::atoi(r[1].c_str());
    ASSERT_GE(n, 3);
    ASSERT_LE(n, 50);
    ASSERT_GE(i, 1);
    ASSERT_LE(i, n / 2);
    const int at = bellshape::ShapiroWilkRowOffset(n) + i - 1;
    ++seen[at];
    // Both sides are the double nearest to the same four-decimal number.
    EXPECT_EQ(bellshape::kShapiroWilkCoefficients[at], Number(r[2])) << "n = " << n << ", i = " << i;
  }
  for (int at = 0; at < bellshape::kShapiroWilkCoefficientCount; ++at) {
    EXPECT_EQ(seen[at], 1) << "packed position " << at;
  }
}

TEST(ShapiroWilkTables, NormalisingConstantsMatchTheCsvFile) {
  std::string header;
  const auto rows = ReadCsv("shapiro_wilk_normalising.csv", &header);
  EXPECT_EQ(header, "n,g,delta,epsilon");
  ASSERT_EQ(rows.size(), 48u);
  for (int row = 0; row < 48; ++row) {
    const auto& r = rows[row];
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(std::atoi(r[0].c_str()), row + 3);
    EXPECT_EQ(bellshape::kShapiroWilkG[row], Number(r[1])) << "n = " << row + 3;
    EXPECT_EQ(bellshape::kShapiroWilkDelta[row], Number(r[2])) << "n = " << row + 3;
    EXPECT_EQ(bellshape::kShapiroWilkEpsilon[row], Number(r[3])) << "n = " << row + 3;
  }
}

// Independent of the CSV files: rows n = 3, 4, 5, 10, 20, 50 as published by
// Shapiro and Wilk (1965, table 5, and their S_B constants), and two
// properties of every coefficient row: it strictly decreases, and the full
// antisymmetric weight vector has unit length, 2 sum a_i^2 = 1, up to the
// four-decimal rounding (the largest gap, 7.3e-4, is the published n = 4 row).
TEST(ShapiroWilkTables, PublishedRowsAndUnitLength) {
  struct Row {
    int n;
    double g, delta, epsilon;
    std::vector<double> a;
  };
  const Row published[] = {
      {3, 0.625, 0.386, 0.75, {0.7071}},
      {4, 1.107, 0.714, 0.6297, {0.6872, 0.1677}},
      {5, 1.53, 0.935, 0.5521, {0.6646, 0.2413}},
      {10, 3.262, 1.471, 0.366, {0.5739, 0.3291, 0.2141, 0.1224, 0.0399}},
      {20, 5.153, 1.802, 0.2359,
       {0.4734, 0.3211, 0.2565, 0.2085, 0.1686, 0.1334, 0.1013, 0.0711, 0.0422, 0.0140}},
      {50, 7.677, 2.212, 0.1436,
       {0.3751, 0.2574, 0.2260, 0.2032, 0.1847, 0.1691, 0.1554, 0.1430, 0.1317,
        0.1212, 0.1113, 0.1020, 0.0932, 0.0846, 0.0764, 0.0685, 0.0608, 0.0532,
        0.0459, 0.0386, 0.0314, 0.0244, 0.0174, 0.0104, 0.0035}},
  };
  for (const Row& r : published) {
    EXPECT_EQ(bellshape::kShapiroWilkG[r.n - 3], r.g) << "n = " << r.n;
    EXPECT_EQ(bellshape::kShapiroWilkDelta[r.n - 3], r.delta) << "n = " << r.n;
    EXPECT_EQ(bellshape::kShapiroWilkEpsilon[r.n - 3], r.epsilon) << "n = " << r.n;
    ASSERT_EQ(static_cast<int>(r.a.size()), r.n / 2);
    const double* a = bellshape::kShapiroWilkCoefficients + bellshape::ShapiroWilkRowOffset(r.n);
    for (int i = 0; i < r.n / 2; ++i) EXPECT_EQ(a[i], r.a[i]) << "n = " << r.n << ", i = " << i + 1;
  }
  for (int n = 3; n <= 50; ++n) {
    const double* a = bellshape::kShapiroWilkCoefficients + bellshape::ShapiroWilkRowOffset(n);
    double squares = 0.0;
    for (int i = 0; i < n / 2; ++i) {
      squares += a[i] * a[i];
      if (i > 0) {
        EXPECT_LT(a[i], a[i - 1]) << "n = " << n << ", i = " << i + 1;
      }
    }
    EXPECT_NEAR(2.0 * squares, 1.0, 1e-3) << "n = " << n;
  }
}

}  // namespace
