/*
 * Pins down the binary contract of input events and of the buffers that store them back to back. A
 * fixture replaces the runtime clock with fixed values, so expected times are exact numbers. The
 * first tests build single events and read them back through typed views and InputEventPtr; the
 * later ones put events into InputEventBuffer, then grow, compact, walk and clone it. Two sizes
 * recur throughout: a record is at least 20 bytes, and it occupies its size rounded up to a
 * multiple of four while its header keeps the unrounded size. An allocation may move a buffer's
 * storage, so the tests fetch bufferPtr() again afterwards.
 */
#include "input/Devices/InputManager.h"
#include "input/Events/InputEventBuffer.h"
#include "input/Events/InputRuntimeClock.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InputLog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace input_event_tests
{
    using namespace KolviEngine::InputSystem;
    using namespace KolviEngine::InputSystem::LowLevel;

    // Kept at namespace scope so the clock lambdas can read them without a capture. The lambdas
    // read them on each call, so a value set after Install takes effect too.
    double g_Now = 0.0;
    double g_Offset = 0.0;

    class InputEventTest : public ::testing::Test
    {
      protected:
        // Runs before each test, so a test that changed the clock values could not leak them into
        // the next one.
        void SetUp() override
        {
            g_Now = 40.0;
            g_Offset = 2.5;
            InputRuntimeClock::Install([] { return g_Now; }, [] { return g_Offset; });
        }
        // Installing null functions takes the fake clock out again, so it does not outlive the
        // test.
        void TearDown() override { InputRuntimeClock::Install(nullptr, nullptr); }
    };

    // State and delta events made from a device or a control carry its current state, its
    // format and the time now; the device must be added.
    TEST_F(InputEventTest, StateAndDeltaEventsAreMadeFromAnAddedDevicesCurrentState)
    {
        InputManager manager;
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        InputEventPtr eventPtr;
        // The returned vector is the storage and eventPtr is set to view the event in it, so bytes
        // has to stay alive as long as eventPtr is used.
        std::vector<uint8_t> bytes = StateEvent::From(&pad, eventPtr);
        ASSERT_TRUE(eventPtr.valid());
        EXPECT_TRUE(eventPtr.IsA<StateEvent>());
        // The 24 bytes in front of the state are the 20-byte header and the 4-byte state format.
        EXPECT_EQ(bytes.size(), 24u + pad.stateBlock().alignedSizeInBytes());
        EXPECT_EQ(eventPtr.sizeInBytes(), bytes.size());
        EXPECT_EQ(eventPtr.deviceId(), pad.deviceId());
        EXPECT_DOUBLE_EQ(double(eventPtr.internalTime()), 40.0) << "now";
        EXPECT_EQ(StateEvent::From(eventPtr)->stateFormat, pad.stateBlock().format);
        // currentStatePtr() is the base of a larger state block, so the device's byteOffset is
        // added to reach its own state before comparing.
        EXPECT_EQ(std::memcmp(StateEvent::From(eventPtr)->state(),
                              static_cast<const uint8_t*>(pad.currentStatePtr()) + pad.stateBlock().byteOffset,
                              pad.stateBlock().alignedSizeInBytes()),
                  0);

        // A one-bit control at bit 13 of its byte: two bytes of delta.
        ASSERT_EQ(pad.selectButton->stateBlock().bitOffset, 13u);
        bytes = DeltaStateEvent::From(pad.selectButton, eventPtr);
        // 20 header bytes, 4 for the format, 4 for the offset and 2 of state make 30. Bits 0 to 13
        // are 14 bits, which round up to two bytes.
        EXPECT_EQ(bytes.size(), 30u);
        EXPECT_TRUE(eventPtr.IsA<DeltaStateEvent>());
        // The offset is counted from the device's root and not from the start of the shared state
        // memory, so it stays meaningful wherever the device's state is placed.
        EXPECT_EQ(DeltaStateEvent::From(eventPtr)->stateOffset, pad.selectButton->stateOffsetRelativeToDeviceRoot());
        EXPECT_EQ(DeltaStateEvent::From(eventPtr)->stateFormat, pad.stateBlock().format);

        EXPECT_THROW(StateEvent::From(static_cast<const InputDevice*>(nullptr), eventPtr), ArgumentNullException);
        EXPECT_THROW(DeltaStateEvent::From(static_cast<const InputControl*>(nullptr), eventPtr), ArgumentNullException);
        // pad is still used after this, so the checks below rely on removal leaving the device
        // object alive while the manager exists.
        manager.RemoveDevice(pad);
        EXPECT_THROW(StateEvent::From(&pad, eventPtr), ArgumentException) << "not added";
        EXPECT_THROW(DeltaStateEvent::From(pad.selectButton, eventPtr), ArgumentException);
    }

    // The header holds the exact size, and the step to the next event rounds it up to four: 21 and
    // 23 both step 24 bytes, while 20 and 24 step by themselves.
    TEST_F(InputEventTest, TheNextEventStartsAtTheRoundedSize)
    {
        alignas(8) uint8_t memory[64] = {};
        InputEvent* event = reinterpret_cast<InputEvent*>(memory);
        for (uint32_t size : {21u, 24u, 20u, 23u})
        {
            SCOPED_TRACE(size);
            event->sizeInBytes = uint16_t(size);
            EXPECT_EQ(reinterpret_cast<uint8_t*>(InputEvent::GetNextInMemory(event)) - memory, int(AlignTo4(size)));
        }
        // The size field is 16 bits wide, so 65536 would wrap to 0. It is refused before anything
        // is written, which is why the 23 from the last loop turn is still there.
        EXPECT_THROW(event->SetSizeInBytes(65536), ArgumentException);
        EXPECT_EQ(event->sizeInBytes, 23);
    }

    // The id takes 31 bits and the handled flag the remaining one. 0x7FFFFFFF sets every id bit,
    // so an overlap in either direction would show up in one of the reads.
    TEST_F(InputEventTest, IdAndHandledShareOneWordWithoutDisturbingEachOther)
    {
        InputEvent event = InputEvent::Make(EventType::kState, 24, 1, 0.0);
        event.SetEventId(0x7FFFFFFF);
        event.SetHandled(true);
        EXPECT_EQ(event.eventId(), 0x7FFFFFFFu);
        EXPECT_TRUE(event.handled());
        event.SetEventId(5);
        EXPECT_TRUE(event.handled());
        event.SetHandled(false);
        EXPECT_EQ(event.eventId(), 5u);
    }

    // With the offset at 2.5, an internal time of 10.0 reads as 7.5, and setting 1.0 stores 3.5.
    // The constructor functions take internal time, whereas time() and SetTime() convert.
    TEST_F(InputEventTest, TimeIsTheInternalTimeLessTheRuntimesOffset)
    {
        InputEvent event = InputEvent::Make(EventType::kText, 24, 1, 10.0);
        EXPECT_DOUBLE_EQ(event.time(), 7.5);
        event.SetTime(1.0);
        EXPECT_DOUBLE_EQ(double(event.internalTime), 3.5);
        // A negative time stamps the runtime's clock, which already runs in the internal base.
        EXPECT_DOUBLE_EQ(double(DeviceConfigurationEvent::Create(1, -1.0).baseEvent.internalTime), 40.0);
        // Zero is an ordinary time and is stored as given; only a negative value asks for the
        // clock.
        EXPECT_DOUBLE_EQ(double(DeviceConfigurationEvent::Create(1, 0.0).baseEvent.internalTime), 0.0);
    }

    TEST_F(InputEventTest, TypedAccessChecksTheKind)
    {
        // A code point above 0xFFFF shows that the character field holds a whole UTF-32 value and
        // not a single UTF-16 unit.
        TextEvent text = TextEvent::Create(3, U'\U0001F600', 1.0);
        EXPECT_EQ(text.baseEvent.sizeInBytes, 24);
        EXPECT_EQ(TextEvent::From(&text.baseEvent)->character, 0x1F600);
        EXPECT_THROW(StateEvent::From(&text.baseEvent), InvalidCastException);
        EXPECT_THROW(StateEvent::From(InputEventPtr()), ArgumentNullException);
        InputEventPtr pointer(&text.baseEvent);
        // A text event carries neither a state format nor a state offset, so asking for them
        // throws instead of reading its payload as if it were state.
        EXPECT_THROW(pointer.stateFormat(), InvalidOperationException);
        EXPECT_THROW(pointer.stateOffset(), InvalidOperationException);

        // A null pointer answers queries with neutral values, so a loop can call Next() and test
        // valid() without a guard. Writing the handled flag or reading a state format has no
        // sensible answer and throws.
        InputEventPtr null;
        EXPECT_FALSE(null.valid());
        EXPECT_EQ(null.sizeInBytes(), 0u);
        EXPECT_EQ(null.type(), FourCC());
        EXPECT_FALSE(null.IsA(TextEvent::Type));
        EXPECT_FALSE(null.Next().valid());
        EXPECT_THROW(null.SetHandled(true), InvalidOperationException);
        EXPECT_THROW(null.stateFormat(), InvalidOperationException);
    }

    TEST_F(InputEventTest, CompositionsOverSixtyFourUnitsAreCut)
    {
        const std::u16string shortText = u"abc";
        const std::u16string longText(100, u'x');
        const IMECompositionEvent event = IMECompositionEvent::Create(1, shortText, 0.0);
        // The event has one fixed size whatever the text: a 20-byte header and 64 two-byte units
        // make 148, and 4 more bytes bring it to 152. Three characters therefore cost as much as
        // sixty-four.
        EXPECT_EQ(event.baseEvent.sizeInBytes, 152);
        EXPECT_EQ(event.compositionString.Count(), 3);
        EXPECT_EQ(event.compositionString[2], u'c');
        std::u16string walked;
        for (const char16_t unit : event.compositionString)
            walked += unit;
        EXPECT_EQ(walked, shortText);
        // Index 3 lies inside the fixed storage but past the three units in use; the bound is
        // Count() and not the capacity.
        EXPECT_THROW(event.compositionString[3], ArgumentOutOfRangeException);
        const IMECompositionEvent cut = IMECompositionEvent::Create(1, longText, 0.0);
        EXPECT_EQ(cut.compositionString.Count(), 64);
        EXPECT_EQ(cut.compositionString.ToString(), std::u16string(64, u'x'));
        EXPECT_EQ(IMECompositionEvent::Create(1, u"", 0.0).compositionString.Count(), 0);
    }

    // The copy has equal bytes at another address, which tells the two comparisons apart. Changing
    // only the character leaves the headers identical, so the second Equals has to look at the
    // payload.
    TEST_F(InputEventTest, EqualsComparesBytesWhileTheOperatorComparesAddresses)
    {
        TextEvent a = TextEvent::Create(1, U'a', 1.0);
        TextEvent b = a;
        InputEventPtr pa(&a.baseEvent), pb(&b.baseEvent);
        EXPECT_TRUE(pa.Equals(pb));
        EXPECT_FALSE(pa == pb);
        b.character = 'b';
        EXPECT_FALSE(pa.Equals(pb));
        EXPECT_FALSE(pa.Equals(InputEventPtr()));
    }

    // ---- Event buffers ----

    TEST_F(InputEventTest, AnOwningBufferGrowsGeometricallyAndKeepsItsEvents)
    {
        InputEventBuffer buffer;
        // The second argument sets how much room is made: 24 bytes are used out of 2048. The
        // returned pointer is written through before the next allocation, since growth could leave
        // it dangling.
        InputEvent* first = buffer.AllocateEvent(24, 2048);
        EXPECT_EQ(buffer.capacityInBytes(), 2048);
        EXPECT_EQ(buffer.sizeInBytes(), 24);
        EXPECT_EQ(buffer.eventCount(), 1);
        *reinterpret_cast<TextEvent*>(first) = TextEvent::Create(9, U'q', 1.0);

        TextEvent odd = TextEvent::Create(2, U'z', 1.0);
        // An event of 21 bytes occupies 24, so the use grows from 24 to 48, yet its own header
        // still says 21.
        odd.baseEvent.sizeInBytes = 21;
        buffer.AppendEvent(&odd.baseEvent);
        EXPECT_EQ(buffer.sizeInBytes(), 48);
        EXPECT_EQ(InputEventPtr(buffer.bufferPtr()).Next().sizeInBytes(), 21u);

        // Fills the buffer to the brim: 48, 1048, then 2048 bytes in use. The next 1000 bytes no
        // longer fit, which forces the growth checked below.
        while (buffer.sizeInBytes() + 1000 <= buffer.capacityInBytes())
            buffer.AllocateEvent(1000);
        const int64_t before = buffer.capacityInBytes();
        buffer.AllocateEvent(1000);
        EXPECT_GT(buffer.capacityInBytes(), before);
        EXPECT_EQ(TextEvent::From(buffer.bufferPtr())->character, 'q') << "grown storage keeps the bytes";

        // 20 bytes is the smallest size accepted, the header alone with no payload.
        EXPECT_THROW(buffer.AllocateEvent(19), ArgumentException);
        EXPECT_NO_THROW(buffer.AllocateEvent(20));
        EXPECT_THROW(buffer.AppendEvent(nullptr), ArgumentNullException);

        // The header's own limit: the buffer makes room, then the size is refused before the
        // event counts.
        InputEventBuffer empty;
        EXPECT_THROW(empty.AllocateEvent(65536), ArgumentException);
        EXPECT_EQ(empty.eventCount(), 0);
        EXPECT_EQ(empty.sizeInBytes(), 0);
        EXPECT_GE(empty.capacityInBytes(), 65536);
        // 65535 is the largest size the header can hold. It rounds up to 65536 in the buffer, and
        // the refused call before it leaves the buffer fit for use.
        EXPECT_NO_THROW(empty.AllocateEvent(65535));
        EXPECT_EQ(empty.eventCount(), 1);
    }

    // The arguments are the memory, the event count, the bytes in use and the capacity, where -1
    // stands for a value not known. A known use with an unknown capacity is rejected, but a
    // capacity of 0 is accepted and kept as given.
    TEST_F(InputEventTest, ForeignMemoryBuffersFollowTheirArguments)
    {
        alignas(8) uint8_t memory[128] = {};
        InputEvent* events = reinterpret_cast<InputEvent*>(memory);
        EXPECT_THROW(InputEventBuffer(nullptr, 1, 24, 24), ArgumentException);
        EXPECT_THROW(InputEventBuffer(events, 1, 100, -1), ArgumentException);
        InputEventBuffer zeroCapacity(events, 0, 100, 0);
        EXPECT_EQ(zeroCapacity.capacityInBytes(), 0);
        EXPECT_EQ(zeroCapacity.sizeInBytes(), 100);

        InputEventBuffer unknown(events, 2, -1, -1);
        EXPECT_TRUE(unknown.Contains(memory));
        // With no known end, only the lower bound can be tested, so any address from the start
        // upwards counts as contained.
        EXPECT_TRUE(unknown.Contains(memory + 100000));
        EXPECT_FALSE(unknown.Contains(memory - 1));
        unknown.Reset();
        // Reset clears the event count but leaves an unknown size unknown rather than turning it
        // into 0.
        EXPECT_EQ(unknown.sizeInBytes(), -1);
        EXPECT_EQ(unknown.eventCount(), 0);
        // A size not given counts as no bytes in use when the buffer grows: the new event
        // starts its own memory, and nothing is written before it or into the borrowed bytes.
        unknown.AllocateEvent(24)->type = EventType::kText;
        EXPECT_TRUE(unknown.ownsMemory());
        EXPECT_EQ(unknown.sizeInBytes(), 24);
        EXPECT_EQ(unknown.eventCount(), 1);
        EXPECT_EQ(unknown.bufferPtr()->type, EventType::kText);
        EXPECT_EQ(unknown.bufferPtr()->sizeInBytes, 24u);
        EXPECT_TRUE(std::all_of(std::begin(memory), std::end(memory), [](uint8_t b) { return b == 0; }));

        InputEventBuffer borrowed(events, 1, 24, 128);
        // Dispose leaves a borrowing buffer as it was, because the memory is not its own to
        // release.
        borrowed.Dispose();
        EXPECT_EQ(borrowed.eventCount(), 1);
        EXPECT_EQ(borrowed.sizeInBytes(), 24);
        // Growing past the borrowed memory moves to memory of its own.
        for (int i = 0; i < 10; ++i)
            borrowed.AllocateEvent(24);
        // Use starts at 24 of 128 bytes. Four more events reach 120; the fifth would need 144 and
        // triggers the move.
        EXPECT_TRUE(borrowed.ownsMemory());
        EXPECT_NE(reinterpret_cast<uint8_t*>(borrowed.bufferPtr()), memory);
    }

    // A buffer over a byte array borrows it: the array stays the caller's, even once the
    // buffer grows into memory of its own.
    TEST_F(InputEventTest, AByteArrayBufferBorrowsTheArray)
    {
        // An empty array cannot hold the one event claimed, while an empty array with a count of
        // zero is a valid empty buffer.
        EXPECT_THROW(InputEventBuffer(std::span<uint8_t>(), 1), ArgumentException);
        const InputEventBuffer none(std::span<uint8_t>(), 0);
        EXPECT_EQ(none.capacityInBytes(), 0);
        EXPECT_EQ(none.sizeInBytes(), 0);

        std::vector<uint8_t> array(48, 0);
        EXPECT_THROW(InputEventBuffer(array, 1, 49), ArgumentOutOfRangeException);
        const TextEvent text = TextEvent::Create(4, U'k', 1.0);
        std::memcpy(array.data(), &text, sizeof(text));
        // Without a size the full 48 bytes count as used, although only the first 24 hold a
        // written event, so there is no free room left for appending.
        InputEventBuffer whole(array, 1);
        EXPECT_EQ(whole.sizeInBytes(), 48) << "no size given: the whole array";
        EXPECT_EQ(whole.capacityInBytes(), 48);
        EXPECT_FALSE(whole.ownsMemory());
        EXPECT_EQ(reinterpret_cast<uint8_t*>(whole.bufferPtr()), array.data());
        whole.Dispose();
        EXPECT_EQ(whole.eventCount(), 1);

        // Here 24 bytes are free. The first allocation fills the array exactly to 48; the second
        // would need 72, so the buffer copies its events to its own memory and the first one is
        // still readable there.
        InputEventBuffer used(array, 1, 24);
        EXPECT_EQ(used.sizeInBytes(), 24);
        used.AllocateEvent(24);
        EXPECT_FALSE(used.ownsMemory()) << "room left in the array";
        used.AllocateEvent(24);
        EXPECT_TRUE(used.ownsMemory());
        EXPECT_EQ(TextEvent::From(used.bufferPtr())->character, 'k');
        EXPECT_EQ(array.size(), 48u);
    }

    // Both cursors start at the front; the read cursor moves past each event, and the write cursor
    // moves only when one is kept, so kept events slide down over dropped ones. Keeping the second
    // and fourth, of 21 and 22 bytes, puts devices 2 and 4 at offsets 0 and 24 and leaves the
    // write cursor at 48.
    TEST_F(InputEventTest, AnInPlacePassKeepsChosenEventsCompactedAtTheFront)
    {
        InputEventBuffer buffer;
        const uint32_t sizes[] = {24, 21, 28, 22, 20};
        for (int i = 0; i < 5; ++i)
        {
            InputEvent* event = buffer.AllocateEvent(sizes[i]);
            event->type = EventType::kText;
            event->deviceId = uint16_t(i + 1);
        }
        InputEvent* read = buffer.bufferPtr();
        InputEvent* write = buffer.bufferPtr();
        int32_t retained = 0;
        int32_t remaining = buffer.eventCount();
        for (int i = 0; i < 5; ++i)
            buffer.AdvanceToNextEvent(read, write, retained, remaining, i == 1 || i == 3);
        EXPECT_EQ(retained, 2);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(write) - reinterpret_cast<uint8_t*>(buffer.bufferPtr()), 24 + 24);
        EXPECT_EQ(buffer.bufferPtr()->deviceId, 2);
        EXPECT_EQ(InputEventPtr(buffer.bufferPtr()).Next().deviceId(), 4);
    }

    // The walk steps by the last size while sizes repeat: every change of size, up or down,
    // in runs or alone, must still land on the next event.
    TEST_F(InputEventTest, AWalkVisitsEveryEventWhateverTheSizesBeforeIt)
    {
        // Sizes such as 21 and 24 differ but share a step of 24, while others change the step
        // itself. For 52, 52, 20, 52, 52 the events start at 0, 52, 104, 124 and 176; reusing the
        // old step after the 20 would land at 156.
        const std::vector<std::vector<uint32_t>> cases = {
            {24},
            {52, 52, 52, 52},
            {21, 24, 24, 21, 21},
            {52, 52, 20, 52, 52},
            {20, 1000, 20, 20},
            {23, 22, 21, 20, 24},
            {28, 28, 28, 65, 28},
        };
        for (const std::vector<uint32_t>& sizes : cases)
        {
            SCOPED_TRACE(testing::PrintToString(sizes));
            InputEventBuffer buffer;
            std::vector<int64_t> offsets;
            for (size_t i = 0; i < sizes.size(); ++i)
            {
                InputEvent* event = buffer.AllocateEvent(sizes[i]);
                event->type = EventType::kText;
                event->deviceId = uint16_t(i + 1);
                // Offsets are recorded instead of pointers, because a later allocation may move
                // the storage and leave earlier pointers stale.
                offsets.push_back(reinterpret_cast<uint8_t*>(event) - reinterpret_cast<uint8_t*>(buffer.bufferPtr()));
            }
            std::vector<int64_t> walkedOffsets;
            std::vector<int32_t> devices;
            for (InputEventPtr event : buffer)
            {
                walkedOffsets.push_back(reinterpret_cast<uint8_t*>(event.data()) -
                                        reinterpret_cast<uint8_t*>(buffer.bufferPtr()));
                devices.push_back(event.deviceId());
            }
            EXPECT_EQ(walkedOffsets, offsets);
            ASSERT_EQ(devices.size(), sizes.size());
            for (size_t i = 0; i < devices.size(); ++i)
                EXPECT_EQ(devices[i], int32_t(i + 1));
        }
    }

    std::vector<std::string> g_Logged;

    // Sizes in the headers drive the walk, so a bad one must stop it before the damaged event is
    // handed out. Events before the bad one are still visited.
    TEST_F(InputEventTest, AWalkEndsAtAnEventSmallerThanItsHeader)
    {
        // The sink is shared by the whole process, so the previous one is kept and put back. The
        // check in between is an EXPECT, which does not leave the function on failure, so the
        // restore is still reached.
        InputLog::Sink previous = InputLog::SetSink([](const std::string& m) { g_Logged.push_back(m); });
        g_Logged.clear();
        InputEventBuffer buffer;
        buffer.AllocateEvent(24)->type = EventType::kText;
        buffer.AllocateEvent(24)->type = EventType::kText;
        buffer.AllocateEvent(24)->type = EventType::kText;
        // A corrupt second record: size 0 would make the walk stand still forever.
        InputEventPtr(buffer.bufferPtr()).Next()->sizeInBytes = 0;
        int walked = 0;
        for (InputEventPtr event : buffer)
        {
            (void)event;
            ++walked;
        }
        EXPECT_EQ(walked, 1);
        // A second walk over the same damaged buffer gives the message another chance to appear.
        for (InputEventPtr event : buffer)
            (void)event;
        InputLog::SetSink(previous);
        // At most one rather than exactly one: an earlier walk in the same process may already
        // have used up the single message.
        EXPECT_LE(g_Logged.size(), 1u) << "logged once per process";

        // A record claiming more bytes than the buffer uses ends the walk as well.
        InputEventBuffer overlong;
        overlong.AllocateEvent(24)->type = EventType::kText;
        overlong.bufferPtr()->sizeInBytes = 4000;
        walked = 0;
        for (InputEventPtr event : overlong)
        {
            (void)event;
            ++walked;
        }
        // The first event claims 4000 bytes where 24 are in use, so not even that one is visited.
        EXPECT_EQ(walked, 0);
    }

    // The clone gets storage of its own with the same capacity, not just the bytes in use. Equals
    // then confirms the content, since the two addresses differ.
    TEST_F(InputEventTest, CloneCopiesTheWholeArray)
    {
        InputEventBuffer buffer;
        *reinterpret_cast<TextEvent*>(buffer.AllocateEvent(24)) = TextEvent::Create(4, U'k', 2.0);
        InputEventBuffer clone = buffer.Clone();
        EXPECT_NE(clone.bufferPtr(), buffer.bufferPtr());
        EXPECT_EQ(clone.capacityInBytes(), buffer.capacityInBytes());
        EXPECT_EQ(clone.eventCount(), 1);
        EXPECT_TRUE(InputEventPtr(clone.bufferPtr()).Equals(buffer.bufferPtr()));
    }
} // namespace input_event_tests
