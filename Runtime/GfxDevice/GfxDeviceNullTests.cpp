// The null device's own bookkeeping under two threads: with a threaded client the calling
// thread creates buffers (creation is forwarded at once) while the render thread deletes the
// ones it was told to, and both change the device's buffer list.
#include "Runtime/GfxDevice/GfxDeviceNull.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace
{
    // The members of the ring that `member` is linked into (the device's list and its head),
    // walked forwards and backwards; -1 when the two walks disagree or either runs past `limit`
    // (a list broken into another loop never comes back to `member`).
    int RingSize(GfxBuffer* member, int limit)
    {
        int forwards = 1, backwards = 1;
        for (GfxBuffer* b = member->m_ListNext; b != member && forwards <= limit; b = b->m_ListNext)
            ++forwards;
        for (GfxBuffer* b = member->m_ListPrev; b != member && backwards <= limit; b = b->m_ListPrev)
            ++backwards;
        return forwards == backwards && forwards <= limit ? forwards : -1;
    }

    TEST(GfxDeviceNullBuffers, CreatingOnOneThreadWhileAnotherDeletesKeepsTheBufferListWhole)
    {
        constexpr int kBuffers = 100000;
        // Made on the heap: a list broken into a loop could not be walked to destroy it.
        GfxDeviceNull* device = new GfxDeviceNull();
        GfxBufferDesc desc;
        desc.size = 16;
        desc.target = kGfxBufferTargetVertex;
        GfxBuffer* kept = device->CreateBuffer(desc);
        const int before = RingSize(kept, kBuffers); // with the device's own default streams
        ASSERT_GT(before, 1);

        std::mutex handoff;
        std::condition_variable ready;
        std::deque<GfxBuffer*> made;
        bool done = false;
        std::thread deleter(
            [&]
            {
                for (;;)
                {
                    std::unique_lock<std::mutex> lock(handoff);
                    ready.wait(lock, [&] { return done || !made.empty(); });
                    if (made.empty())
                        return;
                    GfxBuffer* buffer = made.front();
                    made.pop_front();
                    lock.unlock();
                    device->DeleteBuffer(buffer);
                }
            });
        for (int i = 0; i < kBuffers; ++i)
        {
            GfxBuffer* buffer = device->CreateBuffer(desc);
            std::lock_guard<std::mutex> lock(handoff);
            made.push_back(buffer);
            ready.notify_one();
        }
        {
            std::lock_guard<std::mutex> lock(handoff);
            done = true;
            ready.notify_one();
        }
        deleter.join();

        // Every buffer the other thread deleted left the list, and the list is one ring again.
        ASSERT_EQ(RingSize(kept, kBuffers), before);
        device->DeleteBuffer(kept);
        delete device;
    }
} // namespace
