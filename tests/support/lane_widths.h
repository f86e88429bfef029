// The lane widths the machine runs, widest first (width one always among
// them), so that a test runs each accelerated routine at each of them.
#pragma once

#include <vector>

#include "kernel/lanes.h"

namespace testsupport {

inline std::vector<kernel::Lanes> SupportedLanes() {
  std::vector<kernel::Lanes> widths;
  for (kernel::Lanes w : {kernel::Lanes::kFour, kernel::Lanes::kTwo, kernel::Lanes::kOne}) {
    if (kernel::LanesSupported(w)) widths.push_back(w);
  }
  return widths;
}

}  // namespace testsupport
