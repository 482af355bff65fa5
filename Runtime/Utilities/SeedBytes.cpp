/*
 * Asks getrandom for sixteen bytes and, if it stops short, builds them from two chained hashes of
 * the clocks, salt, counter and process id. The counter is the one piece of state kept between
 * calls, and it is atomic because calls may overlap.
 */
#include "Runtime/Utilities/SeedBytes.h"

#include <atomic>
#include <cstring>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

namespace
{
    std::atomic<uint64_t> g_SeedCounter{0};

    // 64-bit FNV-1a, then a final mix so that similar inputs spread.
    uint64_t Mix(uint64_t hash, const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 0x100000001B3ull;
        hash ^= hash >> 33;
        hash *= 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 33;
        return hash;
    }
} // namespace

void FillSeedBytes(uint8_t out[16], const void* salt, size_t saltSize)
{
    size_t filled = 0;
    while (filled < 16)
    {
        // A call may return fewer bytes than asked, so each pass resumes at out + filled.
        const ssize_t n = getrandom(out + filled, 16 - filled, 0);
        if (n <= 0)
            break;
        filled += (size_t)n;
    }
    // After a partial fill the code below overwrites all sixteen bytes.
    if (filled == 16)
        return;

    timespec wall, mono;
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    const uint64_t counter = g_SeedCounter.fetch_add(1, std::memory_order_relaxed);
    const int32_t pid = (int32_t)getpid();
    uint64_t a = Mix(0xCBF29CE484222325ull, &wall, sizeof(wall));
    a = Mix(a, &mono, sizeof(mono));
    uint64_t b = Mix(a, salt, saltSize);
    b = Mix(b, &counter, sizeof(counter));
    b = Mix(b, &pid, sizeof(pid));
    std::memcpy(out, &a, 8);
    std::memcpy(out + 8, &b, 8);
}
