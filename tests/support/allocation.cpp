/*
 * The kernel hooks number each scratch request, decide whether to refuse it and track live blocks
 * in thread-local state that the testsupport functions arm and read, so a test sees only the
 * requests made on its own thread.
 */
#include "allocation.h"

#include <cstddef>
#include <cstdint>

namespace {
thread_local int requests = 0;
thread_local int outstanding = 0;
thread_local int refuse_at = -1;
thread_local bool refused = false;
thread_local std::size_t refuse_above = SIZE_MAX;
thread_local std::size_t largest = 0;
}  // namespace

namespace kernel {
bool TestAllocationRefused(std::size_t bytes) noexcept {
  const int k = requests++;
  if (bytes > largest) largest = bytes;
  // A refusal by size leaves refused false; only the armed k-th request sets it.
  if (bytes > refuse_above) return true;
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
  refuse_above = SIZE_MAX;
  largest = 0;
}
void RefuseRequest(int k) {
  // Relative to the requests already made: after 3 of them, k = 0 refuses request number 3.
  refuse_at = requests + k;
  refused = false;
}
int RequestsMade() { return requests; }
int BlocksOutstanding() { return outstanding; }
bool RefusalHappened() { return refused; }
void RefuseRequestsAbove(std::size_t bytes) { refuse_above = bytes; }
std::size_t LargestRequest() { return largest; }
}  // namespace testsupport
