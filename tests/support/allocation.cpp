#include "allocation.h"

#include <cstddef>

namespace {
thread_local int requests = 0;
thread_local int outstanding = 0;
thread_local int refuse_at = -1;
thread_local bool refused = false;
}  // namespace

namespace kernel {
bool TestAllocationRefused(std::size_t) noexcept {
  const int k = requests++;
  if (k == refuse_at) {
    refused = true;
    return true;
  }
  return false;
}
void TestAllocationTaken(void*) noexcept { ++outstanding; }
void TestAllocationReleased(void*) noexcept { --outstanding; }
}  // namespace kernel

namespace testsupport {
void ResetAllocations() {
  requests = 0;
  outstanding = 0;
  refuse_at = -1;
  refused = false;
}
void RefuseRequest(int k) {
  refuse_at = requests + k;
  refused = false;
}
int RequestsMade() { return requests; }
int BlocksOutstanding() { return outstanding; }
bool RefusalHappened() { return refused; }
}  // namespace testsupport
