// Heap access for Scratch<T>. The test build of the kernel routes every
// request through a hook of the test harness that can refuse it, so that
// each procedure's failure path can be exercised; the shipped build has no
// hook and no state.
#include "kernel/scratch.h"

#include <cstdlib>

#ifdef STATLIBS_ALLOCATION_HOOK
namespace kernel {
// Defined by the test harness: true when this request must fail.
bool TestAllocationRefused(std::size_t bytes) noexcept;
void TestAllocationTaken(void* block) noexcept;
void TestAllocationReleased(void* block) noexcept;
}  // namespace kernel
#endif

namespace kernel {

void* ScratchAllocate(std::size_t bytes) noexcept {
#ifdef STATLIBS_ALLOCATION_HOOK
  if (TestAllocationRefused(bytes)) return nullptr;
#endif
  void* block = std::malloc(bytes != 0 ? bytes : 1);
#ifdef STATLIBS_ALLOCATION_HOOK
  if (block != nullptr) TestAllocationTaken(block);
#endif
  return block;
}

void ScratchRelease(void* block) noexcept {
  if (block == nullptr) return;
#ifdef STATLIBS_ALLOCATION_HOOK
  TestAllocationReleased(block);
#endif
  std::free(block);
}

}  // namespace kernel
