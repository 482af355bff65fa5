/*
 * Exercises the input back end through its public calls, with a recording implementation of the
 * managed side and a fake device. A typical test builds raw event records with MakeEvent, queues
 * them and runs one update with Deliver. The update calls RecordingManagedSide, which walks the
 * buffer it is handed, copies each event out and writes back how much it consumed; the assertions
 * then compare those copies with what was queued. The fixture gives each test a fresh
 * InputSystemState, so device ids start at 1 and no event carries over from another test.
 */
#include "Modules/Input/InputSystem.h"

#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Event records hold their type as a raw 32-bit code while the enum is scoped, so the casts
    // are made once here and the tests compare plain integers.
    constexpr uint32_t kStat = uint32_t(InputEventType::kState);
    constexpr uint32_t kDelta = uint32_t(InputEventType::kDelta);
    constexpr uint32_t kRemoved = uint32_t(InputEventType::kDeviceRemoved);
    constexpr uint32_t kConfig = uint32_t(InputEventType::kDeviceConfiguration);
    constexpr uint32_t kText = uint32_t(InputEventType::kText);

    // One event as the managed side saw it. The bytes are a copy, because the update's buffer may
    // be refilled or moved by later queue calls, long before the assertions read them.
    struct DeliveredEvent
    {
        uint32_t type;
        uint16_t size;
        uint16_t deviceId;
        uint32_t eventId;
        int32_t offset; // within the delivered buffer
        std::vector<uint8_t> bytes;
    };

    // Records what the update hands over and consumes every event unless told to keep them.
    class RecordingManagedSide : public InputSystemManagedSide
    {
      public:
        bool runUpdates = true;
        bool keepEvents = false;
        std::vector<std::pair<int32_t, std::string>> discovered;
        std::vector<DeliveredEvent> events;
        std::vector<std::string> calls;
        // Copied on entry to NotifyUpdate, before any field is changed, so it shows the pointer,
        // capacity and counts the update handed over and not what was handed back.
        NativeInputEventBuffer lastBuffer;
        // Memory of the managed side's own handed back after the call, holding
        // replacementCount events in its first replacementSize bytes.
        void* replacementBuffer = nullptr;
        int32_t replacementCapacity = 0;
        int32_t replacementCount = 0;
        int32_t replacementSize = 0;

        bool ShouldRunUpdate(NativeInputUpdateType) override
        {
            calls.push_back("ShouldRunUpdate");
            return runUpdates;
        }
        void NotifyDeviceDiscovered(int32_t deviceId, const core::string& descriptor) override
        {
            calls.push_back("NotifyDeviceDiscovered");
            discovered.emplace_back(deviceId, descriptor.c_str());
        }
        void NotifyBeforeUpdate(NativeInputUpdateType) override { calls.push_back("NotifyBeforeUpdate"); }
        void NotifyUpdate(NativeInputUpdateType, NativeInputEventBuffer* buffer) override
        {
            calls.push_back("NotifyUpdate");
            lastBuffer = *buffer;
            const uint8_t* data = static_cast<const uint8_t*>(buffer->eventBuffer);
            int32_t offset = 0;
            // Walks the records the way a reader of this buffer has to: the header gives the
            // unpadded size, and the next record starts at the following multiple of 4. After a
            // 22-byte record at offset 0, (0 + 22 + 3) & ~3 gives 24. The copy stops at the
            // declared size, so padding is not part of the bytes compared later.
            for (int32_t i = 0; i < buffer->eventCount; ++i)
            {
                const uint8_t* record = data + offset;
                const uint16_t size = InputEventRecord::Size(record);
                events.push_back(DeliveredEvent{InputEventRecord::Type(record), size,
                                                InputEventRecord::DeviceId(record), InputEventRecord::EventId(record),
                                                offset, std::vector<uint8_t>(record, record + size)});
                offset = (offset + size + 3) & ~3;
            }
            // Returning with the count and size untouched tells the update that nothing was
            // consumed, so the same events stay buffered and come again.
            if (keepEvents)
                return;
            // Zero in both fields reports everything as consumed. They are cleared before the
            // replacement case below, which then sets its own values for the events it leaves.
            buffer->eventCount = 0;
            buffer->sizeInBytes = 0;
            if (replacementBuffer != nullptr)
            {
                buffer->eventBuffer = replacementBuffer;
                buffer->capacityInBytes = replacementCapacity;
                buffer->eventCount = replacementCount;
                buffer->sizeInBytes = replacementSize;
            }
        }
    };

    // Builds a record that declares `size` bytes. The storage is at least one header long even for
    // smaller sizes, because WriteHeader fills a whole header: a size of 7 gives a 20-byte vector
    // whose header says 7. The payload follows i * 7 modulo 256, which repeats only every 256
    // bytes, so data copied from a wrong offset shows up: a shift of 996 bytes changes each value
    // by 60.
    std::vector<uint8_t> MakeEvent(uint32_t type, uint16_t size, uint16_t deviceId = 1, double time = 0.5)
    {
        std::vector<uint8_t> event(std::max<size_t>(size, InputEventRecord::kHeaderSize), 0);
        InputEventRecord::WriteHeader(event.data(), type, size, deviceId, time);
        for (size_t i = InputEventRecord::kHeaderSize; i < event.size(); ++i)
            event[i] = uint8_t(i * 7);
        return event;
    }

    class InputSystemTest : public ::testing::Test
    {
      protected:
        void SetUp() override { state.SetManagedSide(&managed); }
        void Deliver() { state.Update(NativeInputUpdateType::kDynamic); }

        // Declared before `state` and therefore destroyed after it, so the pointer given to
        // SetManagedSide stays valid for as long as the back end exists.
        RecordingManagedSide managed;
        InputSystemState state;
    };

    // A device whose answers are easy to recognise: IOCTL returns twice the size it is given, so a
    // routed call with 8 returns 16 and cannot be mistaken for the -1 of a device without a
    // handler. `polling` has to be set before registration, which is when the back end asks.
    class FakeDevice : public InputDeviceCallbacks
    {
      public:
        bool polling = false;
        // Atomic because Poll runs on the polling thread while the test reads the count from its
        // own.
        std::atomic<int> polls{0};
        uint32_t lastCode = 0;
        int64_t IOCTL(uint32_t code, void*, int32_t size) override
        {
            lastCode = code;
            return size * 2;
        }
        void Poll() override { polls.fetch_add(1); }
        bool WantsPolling() override { return polling; }
    };

    // The hook is a plain function without a context argument, so the captured text has to live in
    // a global. Messages are appended, hence a test clears it before installing the hook.
    std::string g_Console;
    int CaptureConsole(int, const char* format, va_list args)
    {
        char buffer[1024];
        // vsnprintf cuts a message at 1023 characters and still terminates it, so an overlong one
        // is captured shortened.
        vsnprintf(buffer, sizeof(buffer), format, args);
        g_Console += buffer;
        return 0;
    }

    TEST_F(InputSystemTest, StateEventsAboveOneKilobyteArriveAsDeltaChunksWithOwnIds)
    {
        // The 2500 bytes are a 20-byte header, a 4-byte format and 2476 bytes of state. A delta
        // chunk spends 28 bytes on header, format and offset, which leaves 996 of its 1024 for
        // state. The chunks therefore start at 0, 996 and 1992, and the last carries 2476 - 1992 =
        // 484 bytes, 512 in total.
        std::vector<uint8_t> event = MakeEvent(kStat, 2500, 3);
        InputEventRecord::Write<uint32_t>(event.data(), InputEventRecord::kStateFormatOffset,
                                          MakeFourCC('G', 'P', 'A', 'D'));
        ASSERT_TRUE(state.QueueEvent(event.data()));
        Deliver();

        ASSERT_EQ(managed.events.size(), 3u);
        const uint32_t expectedOffsets[] = {0, 996, 1992};
        const uint16_t expectedSizes[] = {1024, 1024, 512};
        std::set<uint32_t> ids;
        for (size_t i = 0; i < 3; ++i)
        {
            const DeliveredEvent& chunk = managed.events[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(chunk.type, kDelta);
            EXPECT_EQ(chunk.size, expectedSizes[i]);
            EXPECT_EQ(chunk.deviceId, 3);
            // Each chunk repeats the format of the original event, so a reader can interpret it
            // without having seen the others.
            EXPECT_EQ(InputEventRecord::Read<uint32_t>(chunk.bytes.data(), InputEventRecord::kStateFormatOffset),
                      MakeFourCC('G', 'P', 'A', 'D'));
            const uint32_t offset =
                InputEventRecord::Read<uint32_t>(chunk.bytes.data(), InputEventRecord::kDeltaOffsetOffset);
            EXPECT_EQ(offset, expectedOffsets[i]);
            // Compares the chunk's payload with the slice of the original state that its offset
            // names. Together with the checked sizes and offsets this proves the chunks cover the
            // state without gap or overlap.
            EXPECT_TRUE(std::equal(chunk.bytes.begin() + InputEventRecord::kDeltaStateOffset, chunk.bytes.end(),
                                   event.begin() + InputEventRecord::kStateOffset + offset));
            ids.insert(chunk.eventId);
        }
        EXPECT_EQ(ids.size(), 3u);
    }

    TEST_F(InputSystemTest, RecordSizesOutsideTheLimitsAreRefusedWithoutTouchingTheRecord)
    {
        struct Case
        {
            uint32_t type;
            uint16_t size;
            bool accepted;
        };
        // Both sides of each limit: 1024 and 20 are the largest and smallest sizes accepted, 1025
        // and 19 the nearest ones refused. The 12-byte state event shows that the exemption from
        // the upper limit does not lift the lower one.
        const Case cases[] = {
            {kText, 1024, true}, {kText, 1025, false}, {kText, 20, true}, {kText, 19, false},
            {kText, 8, false},   {kText, 7, false},    {kText, 0, false}, {kStat, 12, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.size);
            // A record of its declared size followed by guard bytes; a refused short record keeps
            // its bytes past the size.
            std::vector<uint8_t> event = MakeEvent(c.type, c.size);
            event.resize(std::max<size_t>(event.size(), 24), 0xEE);
            const std::vector<uint8_t> before = event;
            EXPECT_EQ(state.QueueEvent(event.data()), c.accepted);
            // An accepted record is expected to change, since its id is written into it, so the
            // comparison applies to refused ones.
            if (!c.accepted)
            {
                EXPECT_EQ(event, before);
            }
        }
        Deliver();
        EXPECT_EQ(managed.events.size(), 2u);
    }

    TEST_F(InputSystemTest, MainThreadEventsStartAtFourByteBoundaries)
    {
        std::vector<uint8_t> first = MakeEvent(kText, 22);
        std::vector<uint8_t> second = MakeEvent(kText, 20);
        state.QueueEvent(first.data());
        state.QueueEvent(second.data());
        // The first record takes 22 bytes and the second starts at 24, so the used length is 24 +
        // 20 = 44: padding between events counts towards it.
        EXPECT_EQ(state.GetBufferedBytes(), 44);
        Deliver();
        ASSERT_EQ(managed.events.size(), 2u);
        EXPECT_EQ(managed.events[1].offset, 24);
        EXPECT_EQ(managed.lastBuffer.capacityInBytes, InputSystemState::kInitialBufferSize);
    }

    // Every size a queue call takes, back to back in one update: each copy holds the record's
    // bytes with its id, in the caller's record too, and no copy spills into its neighbour.
    TEST_F(InputSystemTest, EveryRecordSizeArrivesByteForByteWithItsId)
    {
        std::vector<std::vector<uint8_t>> records;
        // Sizes 20 to 1024 make 1005 records. The size also serves as device id and seeds the
        // payload, so neighbouring records differ in content and a byte that spilled from one into
        // the next would be noticed.
        for (uint32_t size = InputEventRecord::kHeaderSize; size <= InputEventRecord::kMaxEventSize; ++size)
        {
            std::vector<uint8_t> record = MakeEvent(kText, uint16_t(size), uint16_t(size));
            for (size_t i = InputEventRecord::kHeaderSize; i < record.size(); ++i)
                record[i] = uint8_t(size + i * 13);
            ASSERT_TRUE(state.QueueEvent(record.data()));
            records.push_back(std::move(record));
        }
        Deliver();
        ASSERT_EQ(managed.events.size(), records.size());
        std::set<uint32_t> ids;
        for (size_t i = 0; i < records.size(); ++i)
        {
            SCOPED_TRACE(records[i].size());
            // The local record was moved into the list after QueueEvent had written its id, so
            // full equality also proves that the delivered copy and the caller's record carry the
            // same id.
            EXPECT_EQ(managed.events[i].bytes, records[i]);
            EXPECT_NE(InputEventRecord::EventId(records[i].data()), 0u);
            ids.insert(InputEventRecord::EventId(records[i].data()));
        }
        EXPECT_EQ(ids.size(), records.size());
    }

    TEST_F(InputSystemTest, TheBufferGrowsAndKeepsEveryEvent)
    {
        // 20 records of 1000 bytes need 20000 bytes against an initial 8192, so the buffer has to
        // grow while it already holds events. The device ids 1 to 20 show that those events
        // survive the move and keep their order.
        for (int i = 0; i < 20; ++i)
        {
            std::vector<uint8_t> event = MakeEvent(kText, 1000, uint16_t(i + 1));
            ASSERT_TRUE(state.QueueEvent(event.data()));
        }
        Deliver();
        ASSERT_EQ(managed.events.size(), 20u);
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(managed.events[size_t(i)].deviceId, i + 1);
        EXPECT_GE(managed.lastBuffer.capacityInBytes, 20 * 1000);
    }

    // The usable length steps by 1024 bytes, but the storage doubles: a burst of events in one
    // update moves the buffer a few times, not once per step (which copied it thousands of times).
    TEST_F(InputSystemTest, ABurstOfEventsMovesTheBufferOnlyAFewTimes)
    {
        std::vector<uint8_t> event = MakeEvent(kText, 52);
        std::set<const uint8_t*> storages{state.GetBufferData()};
        for (int i = 0; i < 40000; ++i)
        {
            ASSERT_TRUE(state.QueueEvent(event.data()));
            storages.insert(state.GetBufferData());
        }
        // The burst needs 40000 * 52 = 2080000 bytes. Doubling from 8192 reaches 2097152 after 8
        // steps, which makes 9 storages with the first; the limit of 12 leaves some slack for the
        // growth policy.
        EXPECT_LE(storages.size(), 12u);
        Deliver();
        ASSERT_EQ(managed.events.size(), 40000u);
        EXPECT_EQ(managed.lastBuffer.capacityInBytes % 1024, 0);
        // The usable length, unlike the storage, follows the need closely: 2080000 rounded up to a
        // multiple of 1024 is 2080768, less than one step above the bytes used.
        EXPECT_LT(managed.lastBuffer.capacityInBytes, 40000 * 52 + 1024);
    }

    TEST_F(InputSystemTest, RegistrationsWaitForTheDiscoveryCallbackAndArriveInOrder)
    {
        EXPECT_EQ(state.RegisterDevice("{\"type\":\"A\"}", nullptr), 1u);
        EXPECT_EQ(state.RegisterDevice("{\"type\":\"B\"}", nullptr), 2u);
        // Without the discovery callback the update still runs but announces nothing. The two
        // registrations stay pending and are delivered later, ahead of the third.
        Deliver();
        EXPECT_TRUE(managed.discovered.empty());

        state.SetHasDeviceDiscoveredCallback(true);
        EXPECT_EQ(state.RegisterDevice("{\"type\":\"C\"}", nullptr), 3u);
        Deliver();
        ASSERT_EQ(managed.discovered.size(), 3u);
        EXPECT_EQ(managed.discovered[0], std::make_pair(1, std::string("{\"type\":\"A\"}")));
        EXPECT_EQ(managed.discovered[2].first, 3);
        const std::vector<std::string> order = {"ShouldRunUpdate",        "NotifyDeviceDiscovered",
                                                "NotifyDeviceDiscovered", "NotifyDeviceDiscovered",
                                                "NotifyBeforeUpdate",     "NotifyUpdate"};
        // Compares the last six calls, since the earlier update left its own in the list. Devices
        // have to be announced after the decision to run and before NotifyBeforeUpdate, so that
        // the managed side knows a device by the time it receives its events.
        EXPECT_EQ(std::vector<std::string>(managed.calls.end() - 6, managed.calls.end()), order);

        managed.discovered.clear();
        // A second update announces nothing, because a registration leaves the pending list once
        // it has been delivered.
        Deliver();
        EXPECT_TRUE(managed.discovered.empty());
    }

    TEST_F(InputSystemTest, AnUpdateThatDoesNotRunKeepsItsEventsForTheNext)
    {
        std::vector<uint8_t> event = MakeEvent(kText, 24);
        state.QueueEvent(event.data());
        managed.runUpdates = false;
        Deliver();
        // The refusal ends the update at once: no further managed method is called, and the queued
        // event waits until an update runs.
        EXPECT_EQ(managed.calls, std::vector<std::string>{"ShouldRunUpdate"});
        managed.runUpdates = true;
        Deliver();
        EXPECT_EQ(managed.events.size(), 1u);
    }

    // Uses a state of its own instead of the fixture, whose SetUp would attach a managed side.
    TEST(InputSystemNoManagedSide, NoUpdateRunsAndEventsStayQueued)
    {
        InputSystemState state;
        std::vector<uint8_t> event = MakeEvent(kText, 24);
        state.QueueEvent(event.data());
        state.Update(NativeInputUpdateType::kDynamic);
        EXPECT_EQ(state.GetBufferedEventCount(), 1);
    }

    TEST_F(InputSystemTest, WhatTheManagedSideLeavesStaysBuffered)
    {
        std::vector<uint8_t> event = MakeEvent(kText, 24);
        state.QueueEvent(event.data());
        managed.keepEvents = true;
        Deliver();
        EXPECT_EQ(state.GetBufferedEventCount(), 1);
        managed.keepEvents = false;
        state.QueueEvent(event.data());
        Deliver();
        // The first update records one event and keeps it; the second hands over that event and
        // the new one, which makes 1 + 2 = 3 recorded.
        EXPECT_EQ(managed.events.size(), 3u) << "the kept event is handed over again, then the new one";
        EXPECT_EQ(state.GetBufferedEventCount(), 0);
    }

    TEST_F(InputSystemTest, AnotherBufferHandedBackIsCopiedAndStaysTheManagedSides)
    {
        // The managed side hands back a block of its own with one event left in it.
        std::vector<uint8_t> external(2048, 0);
        // Device id 3 sets this event apart from the queued ones, which use the default id 1.
        const std::vector<uint8_t> left = MakeEvent(kText, 24, 3);
        std::copy(left.begin(), left.end(), external.begin());
        managed.replacementBuffer = external.data();
        managed.replacementCapacity = int32_t(external.size());
        managed.replacementCount = 1;
        managed.replacementSize = int32_t(left.size());
        state.QueueEvent(MakeEvent(kText, 24).data());
        Deliver();
        // Cleared so that the next update consumes its events normally instead of handing the
        // external block back again.
        managed.replacementBuffer = nullptr;
        EXPECT_NE(state.GetBufferData(), external.data());
        EXPECT_EQ(state.GetBufferedEventCount(), 1);

        // Once the call returned the block is the managed side's to reuse; the module's copy
        // keeps the event, and the new ones follow it.
        std::fill(external.begin(), external.end(), uint8_t(0xEE));
        // With the 24 bytes left over, the three records bring the total to 3024 bytes, more than
        // the 2048 of the external block, so the new events could not have fitted there.
        for (int i = 0; i < 3; ++i)
            state.QueueEvent(MakeEvent(kText, 1000).data());
        managed.events.clear();
        Deliver();
        ASSERT_EQ(managed.events.size(), 4u);
        EXPECT_EQ(managed.events[0].bytes, left);
        EXPECT_EQ(managed.events[0].deviceId, 3);
        EXPECT_EQ(managed.events[1].offset, 24);
        EXPECT_NE(managed.lastBuffer.eventBuffer, static_cast<void*>(external.data()));
    }

    TEST_F(InputSystemTest, DeviceIdsStopAtTheSixteenBitLimit)
    {
        // Takes ids 1 to 65534 through AllocateDeviceId and leaves the last one to RegisterDevice,
        // which shows that both draw from the same sequence.
        for (int i = 1; i < InputSystemState::kMaxDeviceId; ++i)
            ASSERT_EQ(state.AllocateDeviceId(), uint32_t(i));
        EXPECT_EQ(state.RegisterDevice("last", nullptr), 65535u);

        g_Console.clear();
        SetConsoleLogHook(&CaptureConsole);
        EXPECT_EQ(state.RegisterDevice("{\"type\":\"Over\"}", nullptr), 0u);
        // The hook is removed before the assertions, so the later failing registration does not
        // add to the captured text.
        SetConsoleLogHook(nullptr);
        EXPECT_NE(g_Console.find("Couldn't register input device ({\"type\":\"Over\"}); exceeded maximum number of "
                                 "device registrations (65535)"),
                  std::string::npos)
            << g_Console;
        EXPECT_EQ(state.AllocateDeviceId(), 0u);
        EXPECT_EQ(state.RegisterDevice("again", nullptr), 0u);
    }

    TEST_F(InputSystemTest, DeviceEventsNeedAKnownIdAndRemovalForgetsTheHandler)
    {
        FakeDevice device;
        const int32_t id = int32_t(state.RegisterDevice("{}", &device));
        const int32_t bare = int32_t(state.RegisterDevice("{}", nullptr));
        EXPECT_EQ(state.DeviceIOCTL(id, MakeFourCC('Q', 'D', 'S', 'Z'), nullptr, 8), 16);
        EXPECT_EQ(device.lastCode, MakeFourCC('Q', 'D', 'S', 'Z'));
        EXPECT_EQ(state.DeviceIOCTL(bare, 1, nullptr, 8), -1);

        // The known ids are 1 and 2, so the events for 0 and 3 are ignored and only the one for
        // the registered device is queued.
        state.QueueDeviceEvent(kConfig, 0, 1.0);
        state.QueueDeviceEvent(kConfig, bare + 1, 1.0);
        state.QueueDeviceEvent(kConfig, id, 1.0);
        state.RemoveDevice(id, 2.0);
        // Removal forgets the handler but does not take the id out of the valid range, so the
        // second call queues another removal event. That makes three deliveries: one configuration
        // event and two removals.
        state.RemoveDevice(id, 2.0);
        EXPECT_EQ(state.DeviceIOCTL(id, 1, nullptr, 8), -1);
        Deliver();
        ASSERT_EQ(managed.events.size(), 3u);
        EXPECT_EQ(managed.events[0].type, kConfig);
        EXPECT_EQ(managed.events[1].type, kRemoved);
        EXPECT_EQ(managed.events[2].type, kRemoved);
        EXPECT_EQ(InputEventRecord::Time(managed.events[1].bytes.data()), 2.0);
    }

    TEST_F(InputSystemTest, Int32EventsCarryTheirValue)
    {
        state.RegisterDevice("{}", nullptr);
        EXPECT_TRUE(state.QueueInt32Event(kText, 1, 0x263A, 4.5));
        Deliver();
        ASSERT_EQ(managed.events.size(), 1u);
        EXPECT_EQ(managed.events[0].size, 24);
        // The value sits right behind the 20-byte header, which gives the event its 24 bytes.
        EXPECT_EQ(InputEventRecord::Read<int32_t>(managed.events[0].bytes.data(), 20), 0x263A);
        EXPECT_EQ(InputEventRecord::Time(managed.events[0].bytes.data()), 4.5);
    }

    // The main thread queues between its updates while four threads queue through the ring.
    TEST_F(InputSystemTest, EventsFromFourThreadsArriveOnceEachWithUniqueIds)
    {
        constexpr int kThreads = 4;
        // The main thread uses an id one above those of the worker threads, so the sender of each
        // delivered event can be told from its device id.
        constexpr uint16_t kMainThreadDevice = kThreads + 1;
        constexpr int kPerThread = 2000;
        std::atomic<int> accepted{0};
        std::atomic<int> finished{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            threads.emplace_back(
                [&, t]
                {
                    for (int i = 0; i < kPerThread; ++i)
                    {
                        std::vector<uint8_t> event = MakeEvent(kText, 24, uint16_t(t + 1));
                        // The loop counter becomes the payload, so order within one thread can be
                        // checked after delivery. An event refused by a full ring is not tried
                        // again and leaves a gap in the sequence.
                        InputEventRecord::Write<int32_t>(event.data(), 20, i);
                        if (state.QueueEvent(event.data()))
                            accepted.fetch_add(1);
                        else
                            std::this_thread::yield(); // the ring is full until the next update drains it
                    }
                    finished.fetch_add(1);
                });
        }
        int mainThreadEvents = 0;
        // The updates have to go on while the workers run, because nothing else empties the ring:
        // their 8000 events of 24 bytes are 192000 bytes against a capacity of 8192.
        while (finished.load() < kThreads)
        {
            std::vector<uint8_t> event = MakeEvent(kText, 24, kMainThreadDevice);
            InputEventRecord::Write<int32_t>(event.data(), 20, mainThreadEvents);
            if (state.QueueEvent(event.data()))
                accepted.fetch_add(1);
            ++mainThreadEvents;
            Deliver();
        }
        for (std::thread& thread : threads)
            thread.join();
        // Events accepted after the loop's last update are still in the ring. With all workers
        // joined, one more update collects them, and the count below can be exact.
        Deliver();

        EXPECT_EQ(int(managed.events.size()), accepted.load());
        EXPECT_GT(accepted.load(), 0);
        std::set<uint32_t> ids;
        std::vector<int> lastValue(kMainThreadDevice, -1);
        uint32_t lastMainThreadId = 0;
        for (const DeliveredEvent& event : managed.events)
        {
            ids.insert(event.eventId);
            // These two are fatal assertions because the id indexes lastValue below, which has one
            // slot for each of the five senders.
            ASSERT_GE(event.deviceId, 1);
            ASSERT_LE(event.deviceId, kMainThreadDevice);
            // One thread's events keep their order.
            const int value = InputEventRecord::Read<int32_t>(event.bytes.data(), 20);
            // Greater rather than one more, since refused events leave gaps. Starting from -1 lets
            // a first value of 0 pass.
            EXPECT_GT(value, lastValue[event.deviceId - 1]);
            lastValue[event.deviceId - 1] = value;
            if (event.deviceId == kMainThreadDevice)
            {
                EXPECT_GT(event.eventId, lastMainThreadId) << "the main thread's ids rise";
                lastMainThreadId = event.eventId;
            }
        }
        EXPECT_EQ(ids.size(), managed.events.size());
    }

    TEST_F(InputSystemTest, ADeviceThatAsksForPollingIsPolledUntilShutdown)
    {
        FakeDevice device;
        device.polling = true;
        // Both the wish to be polled and the rate are set before registration. At 1000 Hz the two
        // polls awaited below take a few milliseconds rather than the longer spacing of the
        // default 60 Hz.
        state.SetPollingFrequency(1000.0f);
        state.RegisterDevice("{}", &device);
        while (device.polls.load() < 2)
            std::this_thread::yield();
        EXPECT_TRUE(state.IsPollingThreadRunning());
        // The device lives on this function's stack while the state belongs to the fixture and
        // outlives it. The polling thread therefore has to end here, before `device` goes out of
        // scope, or it would call Poll on a destroyed object.
        state.Shutdown();
        EXPECT_EQ(state.GetRunState(), 1);
        const int polls = device.polls.load();
        EXPECT_FALSE(state.IsPollingThreadRunning());
        EXPECT_EQ(device.polls.load(), polls);
    }

    TEST(InputDeviceDescription, IsAFlatObjectWithCapabilitiesAsAString)
    {
        InputDeviceDescription description;
        description.interfaceName = "Linux";
        description.type = "Gamepad";
        description.capabilities = "{\"controllerType\":1}";
        EXPECT_EQ(
            std::string(description.ToJson(false).c_str()),
            "{\"interface\":\"Linux\",\"type\":\"Gamepad\",\"product\":\"\",\"manufacturer\":\"\",\"serial\":\"\","
            "\"version\":\"\"}");
        // The capabilities are JSON themselves but are written as a string member, so their quotes
        // arrive escaped and a reader has to parse that value a second time. The members left
        // unset appear as empty strings in both forms.
        EXPECT_EQ(
            std::string(description.ToJson(true).c_str()),
            "{\"interface\":\"Linux\",\"type\":\"Gamepad\",\"product\":\"\",\"manufacturer\":\"\",\"serial\":\"\","
            "\"version\":\"\",\"capabilities\":\"{\\\"controllerType\\\":1}\"}");
    }

} // namespace
