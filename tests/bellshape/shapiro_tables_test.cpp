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

}  // namespace
