// The processor probe of the suite: every accelerated routine takes its lane
// width from here.
#include "kernel/lanes.h"

namespace kernel {

bool LanesSupported(Lanes width) {
  switch (width) {
    case Lanes::kOne: return true;
#if defined(KERNEL_LANES_TWO)
    case Lanes::kTwo: return true;
#endif
#if defined(KERNEL_LANES_FOUR)
    // The runtime's processor description is filled in before any export
    // can run, so reading it needs no initialisation and no state of ours.
    case Lanes::kFour: return __builtin_cpu_supports("avx2") != 0;
#endif
    default: return false;
  }
}

Lanes WidestLanes() {
  if (LanesSupported(Lanes::kFour)) return Lanes::kFour;
  if (LanesSupported(Lanes::kTwo)) return Lanes::kTwo;
  return Lanes::kOne;
}

}  // namespace kernel
