#pragma once
// The benchmarks' GL ES contexts rasterise in software, as the headless player does. Call
// before the context is made (the driver reads the environment when it loads). Main thread.
#include "bench/support/BenchOnce.h"

#include <cstdlib>

namespace kolvi::bench
{
    // A timed run compiles its own shaders, the driver's disk cache off, so its figures do not
    // depend on what ran on the machine before it. Run once as a test (KOLVI_BENCH_ONCE), a
    // benchmark checks memory, not time: it keeps the cache its environment names (the test
    // registration gives the build's shared one), and every program no longer compiles the
    // same shaders cold under the sanitizer.
    inline void UseSoftwareRasteriser()
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        if (!RunOnce())
            setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    }
} // namespace kolvi::bench
