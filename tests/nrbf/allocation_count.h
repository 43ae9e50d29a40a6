// The number of operator new calls this test program has made so far (the
// program counts them, to show which reads and decodes make none).
#pragma once

namespace tr::test {
long AllocationCount();
}  // namespace tr::test
