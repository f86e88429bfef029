// The block forms of exp and log against the scalar functions, bit for bit,
// at every lane width the machine runs: arguments over the whole domain
// (random bits), the ends of the common path and the special values, at
// every offset within a block.
#include "kernel/elementary_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "kernel/elementary.h"
#include "lane_widths.h"
#include "same_bits.h"

namespace {

using testsupport::BitIdentical;

std::vector<double> Arguments() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> x = {0.0, -0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(),
                           5e-324, -5e-324, 0x1p-1022, 0x1.fffffffffffffp+1023, 1.0, -1.0};
  // The ends of exp's common path and its thresholds; subnormal logs.
  for (double b : {-707.0, 709.0, 0x1.62e42fefa39efp+9, -745.1332191019412, -746.0, 0x1p-1030}) {
    double up = b, down = b;
    for (int i = 0; i < 4; ++i) {
      x.push_back(up = std::nextafter(up, inf));
      x.push_back(down = std::nextafter(down, -inf));
    }
  }
  std::mt19937_64 random(26);
  std::uniform_real_distribution<double> range(-750.0, 750.0), unit(0.0, 2.0);
  for (int i = 0; i < 60000; ++i) {
    const std::uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    x.push_back(i % 3 == 0 ? v : i % 3 == 1 ? range(random) : unit(random));
  }
  return x;
}

TEST(ElementaryBlocks, SameBitsAsTheScalarFunctions) {
  const std::vector<double> x = Arguments();
  std::vector<double> exps(x.size()), logs(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    exps[i] = kernel::Exp(x[i]);
    logs[i] = kernel::Log(x[i]);
  }
  for (kernel::Lanes lanes : testsupport::SupportedLanes()) {
    for (int offset = 0; offset < 4; ++offset) {  // every start within a block, and short tails
      const int n = static_cast<int>(x.size()) - offset;
      std::vector<double> out(n);
      kernel::Exps(x.data() + offset, n, out.data(), lanes);
      EXPECT_TRUE(BitIdentical(out.data(), exps.data() + offset, n))
          << "exp, " << static_cast<int>(lanes) << " lanes, offset " << offset;
      kernel::Logs(x.data() + offset, n, out.data(), lanes);
      EXPECT_TRUE(BitIdentical(out.data(), logs.data() + offset, n))
          << "log, " << static_cast<int>(lanes) << " lanes, offset " << offset;
    }
    std::vector<double> inPlace(x);  // out may be the argument array
    kernel::Logs(inPlace.data(), static_cast<int>(inPlace.size()), inPlace.data(), lanes);
    EXPECT_TRUE(BitIdentical(inPlace, logs)) << "in place, " << static_cast<int>(lanes) << " lanes";
  }
}

}  // namespace
