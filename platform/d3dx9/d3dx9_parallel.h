// A small pool of worker threads for the texture loader's per-texel work (resampling rows,
// encoding DXT blocks): every item is computed on its own, so the bytes do not depend on which
// thread computes them or in which order.
#pragma once

#include <cstddef>
#include <functional>

namespace btdx {

// Calls body(begin, end) over consecutive ranges covering [0, count), on the pool's threads and
// the caller's, and returns when every range is done. Ranges hold `grain` items at least; work
// of one range or less runs on the caller alone.
void ParallelFor(size_t count, size_t grain, const std::function<void(size_t, size_t)>& body);

// The threads that ParallelFor may use, the caller's included (1: everything on the caller).
size_t LoaderThreads();

}  // namespace btdx
