// The number of operator new calls this test program has made so far; the
// program must be built with support/allocation_count.cpp, which counts them.
#pragma once

namespace tr::test {
long AllocationCount();
}  // namespace tr::test
