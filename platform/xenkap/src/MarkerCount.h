#pragma once
// How many threads the collector marks with (its own thread and its helpers). The count is
// fixed when the collector starts, and every helper is started then, so it is chosen once.
#include <cstddef>

namespace xk
{
    // The collector marks with at most this many threads.
    inline constexpr unsigned kMaxMarkers = 16;
    // The least heap worth one more marker: measured on this project's machine, a
    // collection of a 3 MB heap took longer with six markers than with one to three, and a
    // 12 MB heap was fastest with six.
    inline constexpr size_t kHeapBytesPerMarker = size_t(2) << 20;

    // Markers for a process that may run on `usableCpus` processors (its affinity mask,
    // not the machine's whole count: a marker without a processor of its own only waits
    // its turn) with a heap that may grow to `heapLimitBytes` (0: no limit). Always at
    // least one, the collecting thread itself.
    unsigned MarkerCount(unsigned usableCpus, size_t heapLimitBytes);

    // A heap size as the collector reads it from its environment: bytes, or a count with
    // one of the suffixes K, M, G (either case); 0 for anything else.
    size_t HeapSizeFromText(const char* text);

    // The count for this process: the processors it may run on and the collector's heap
    // limit from the environment ("GC_MAXIMUM_HEAP_SIZE"); 0 when "GC_MARKERS" is set,
    // which the collector then follows itself.
    unsigned MarkerCountForThisProcess();

    // The markers of the running collector (1 before its helpers start).
    unsigned RunningMarkerCount();
} // namespace xk
