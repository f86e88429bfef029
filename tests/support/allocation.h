// Allocation-failure harness for the test build of the kernel.
//
// Every scratch request of the code under test passes through this harness,
// which counts requests and live blocks per thread and can refuse the k-th
// request. ForEachRefusedAllocation runs a call once freely to count its
// requests, then once per request with that request refused, checking after
// each run that every block taken was released.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

namespace testsupport {

void ResetAllocations();          // no refusal armed, counters at zero
void RefuseRequest(int k);        // refuse the k-th request from now (0-based); -1 disarms
int RequestsMade();               // requests since the last reset
int BlocksOutstanding();          // blocks taken and not yet released
bool RefusalHappened();           // whether the armed refusal has fired
// Refuse every request of more than `bytes` (as a machine without that much
// memory would); SIZE_MAX disarms. LargestRequest is the largest byte count
// asked for since the last reset, refused or not.
void RefuseRequestsAbove(std::size_t bytes);
std::size_t LargestRequest();

// Runs call() with each of its scratch requests refused in turn and calls
// check(k) after the run in which request k was refused. Returns the number of
// requests the call makes when nothing is refused.
template <class Call, class Check>
int ForEachRefusedAllocation(Call call, Check check) {
  ResetAllocations();
  call();
  const int requests = RequestsMade();
  EXPECT_EQ(BlocksOutstanding(), 0) << "scratch leaked on the successful path";
  for (int k = 0; k < requests; ++k) {
    ResetAllocations();
    RefuseRequest(k);
    call();
    EXPECT_TRUE(RefusalHappened()) << "request " << k << " was never made";
    EXPECT_EQ(BlocksOutstanding(), 0) << "scratch leaked when request " << k << " failed";
    check(k);
  }
  ResetAllocations();
  return requests;
}

}  // namespace testsupport
