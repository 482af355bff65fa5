#include "Runtime/Threads/MultiWriterSingleReaderAtomicCircularBuffer.h"

#include "Runtime/Threads/ThreadTestUtilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

TEST(MultiWriterSingleReaderAtomicCircularBufferTests, MessagesWrapAroundTheRingIntact)
{
    MultiWriterSingleReaderAtomicCircularBuffer ring(64);
    EXPECT_EQ(64u, ring.GetSize());
    char out[64];
    size_t length = 0;
    EXPECT_FALSE(ring.Read(out, sizeof(out), &length));

    // 4 + 20 bytes per message: the third one wraps at the end of the ring.
    for (int round = 0; round < 10; ++round)
    {
        char message[20];
        for (int i = 0; i < 20; ++i)
            message[i] = static_cast<char>(round * 20 + i);
        auto reservation = ring.Reserve(sizeof(message));
        ASSERT_TRUE(reservation) << round;
        ring.Commit(reservation, message, sizeof(message));
        ASSERT_TRUE(ring.Read(out, sizeof(out), &length));
        EXPECT_EQ(20u, length);
        EXPECT_EQ(0, std::memcmp(message, out, 20)) << round;
    }
}

TEST(MultiWriterSingleReaderAtomicCircularBufferTests, FullRingRefusesAndMessagesKeepReservationOrder)
{
    MultiWriterSingleReaderAtomicCircularBuffer ring(64);
    EXPECT_FALSE(ring.Reserve(61)) << "larger than the ring";
    auto a = ring.Reserve(28);
    auto b = ring.Reserve(28);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_FALSE(ring.Reserve(1)) << "the ring is full";

    const char textA[] = "AAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    const char textB[] = "abcdefghijklmnopqrstuvwxyz01";
    struct Args
    {
        MultiWriterSingleReaderAtomicCircularBuffer* ring;
        MultiWriterSingleReaderAtomicCircularBuffer::Reservation* b;
        const char* text;
    } args{&ring, &b, textB};
    Thread writerOfB;
    writerOfB.Run(
        [](void* data) -> void*
        {
            Args* args = static_cast<Args*>(data);
            // Waits until the earlier reservation is published.
            args->ring->Commit(*args->b, args->text, 28);
            return nullptr;
        },
        &args);
    char out[64];
    size_t length = 0;
    EXPECT_FALSE(ring.Read(out, sizeof(out), &length)) << "nothing is published before a";
    ring.Commit(a, textA, 28);
    writerOfB.WaitForExit();

    ASSERT_TRUE(ring.Read(out, sizeof(out), &length));
    EXPECT_EQ(0, std::memcmp(textA, out, 28));
    // A short destination gets the start of the message and its full length.
    char shortOut[8] = {};
    ASSERT_TRUE(ring.Read(shortOut, sizeof(shortOut), &length));
    EXPECT_EQ(28u, length);
    EXPECT_EQ(0, std::memcmp(textB, shortOut, 8));
    EXPECT_FALSE(ring.Read(out, sizeof(out), &length));
    EXPECT_TRUE(ring.Reserve(60)) << "the room is free again";
}

TEST(MultiWriterSingleReaderAtomicCircularBufferTests, ManyWritersOneReaderLoseNothing)
{
    constexpr int kWriters = 4;
    constexpr int kPerWriter = 2000;
    MultiWriterSingleReaderAtomicCircularBuffer ring(8192);
    std::vector<int> lastSeen(kWriters, -1);
    bool inOrder = true;
    int received = 0;
    threadtest::RunOnThreads(kWriters + 1,
                             [&](int index)
                             {
                                 if (index < kWriters)
                                 {
                                     for (int i = 0; i < kPerWriter; ++i)
                                     {
                                         int message[3] = {index, i, index * 1000 + i};
                                         // Messages of varying length exercise the padding.
                                         size_t length = (i % 3 == 0) ? sizeof(int) * 3 : sizeof(int) * 2;
                                         MultiWriterSingleReaderAtomicCircularBuffer::Reservation reservation;
                                         while (!(reservation = ring.Reserve(length)))
                                             Thread::YieldThread();
                                         ring.Commit(reservation, message, length);
                                     }
                                     return;
                                 }
                                 while (received < kWriters * kPerWriter)
                                 {
                                     int message[3] = {};
                                     size_t length = 0;
                                     if (!ring.Read(message, sizeof(message), &length))
                                     {
                                         Thread::YieldThread();
                                         continue;
                                     }
                                     if (message[1] != lastSeen[message[0]] + 1)
                                         inOrder = false;
                                     lastSeen[message[0]] = message[1];
                                     ++received;
                                 }
                             });
    EXPECT_EQ(kWriters * kPerWriter, received);
    EXPECT_TRUE(inOrder);
}
