// Lane widths of the accelerated loops: which widths this platform's build
// compiles, and which of them the processor runs (the suite's one processor
// probe, in lanes.cpp). Every accelerated routine takes its width from here;
// the vector types its kernels are written in are in lane_vectors.h.
#pragma once

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
// Two lanes (SSE2): every x86-64 processor, and the 32-bit build, which is
// compiled with -msse2.
#define KERNEL_LANES_TWO 1
#endif
#if defined(KERNEL_LANES_TWO) && defined(__x86_64__) && !defined(_WIN32)
// Four lanes (AVX2), chosen at run time where the processor has them.
#define KERNEL_LANES_FOUR 1
#endif

namespace kernel {

enum class Lanes { kOne = 1, kTwo = 2, kFour = 4 };

// Whether this build has loops of the width and the processor runs them.
bool LanesSupported(Lanes width);

// The widest supported width: the one the exports run.
Lanes WidestLanes();

}  // namespace kernel
