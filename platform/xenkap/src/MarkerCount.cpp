/*
 * Chooses how many threads the collector marks with, from the processors open to this process and
 * the heap limit in its environment. The processor count gives the first figure, a heap limit can
 * only lower it, and the result stays between one and kMaxMarkers. Reading the system is kept
 * apart from the arithmetic, which depends on its arguments alone.
 */
#include "MarkerCount.h"

#include "Gc.h"

#include <cstdlib>
#include <sched.h>
#include <unistd.h>

namespace xk
{
    size_t HeapSizeFromText(const char* text)
    {
        // strtoull itself would skip leading spaces and accept a minus sign, turning "-1" into a
        // huge number, so a digit must come first.
        if (text == nullptr || *text < '0' || *text > '9')
            return 0;
        char* end = nullptr;
        size_t bytes = size_t(std::strtoull(text, &end, 10));
        if (*end == '\0')
            return bytes;
        // One suffix letter at most: "64M" gives 67108864, "64MB" gives 0.
        if (end[1] != '\0')
            return 0;
        switch (*end)
        {
        case 'K':
        case 'k':
            return bytes << 10;
        case 'M':
        case 'm':
            return bytes << 20;
        case 'G':
        case 'g':
            return bytes << 30;
        default:
            return 0;
        }
    }

    unsigned MarkerCount(unsigned usableCpus, size_t heapLimitBytes)
    {
        size_t markers = usableCpus > 0 ? usableCpus : 1;
        if (heapLimitBytes > 0)
        {
            // With eight processors and a 6 MB limit this yields three markers; a limit under 2 MB
            // still yields one.
            const size_t byHeap = heapLimitBytes / kHeapBytesPerMarker;
            if (byHeap < markers)
                markers = byHeap > 0 ? byHeap : 1;
        }
        return unsigned(markers < kMaxMarkers ? markers : kMaxMarkers);
    }

    unsigned MarkerCountForThisProcess()
    {
        if (std::getenv("GC_MARKERS") != nullptr)
            return 0;
        unsigned cpus = 0;
        cpu_set_t mask;
        CPU_ZERO(&mask);
        if (sched_getaffinity(0, sizeof mask, &mask) == 0)
            cpus = unsigned(CPU_COUNT(&mask));
        if (cpus == 0)
        {
            const long online = sysconf(_SC_NPROCESSORS_ONLN);
            cpus = online > 0 ? unsigned(online) : 1;
        }
        const char* limit = std::getenv("GC_MAXIMUM_HEAP_SIZE");
        return MarkerCount(cpus, limit != nullptr ? HeapSizeFromText(limit) : 0);
    }

    unsigned RunningMarkerCount()
    {
        return unsigned(GC_get_parallel()) + 1;
    }
} // namespace xk
