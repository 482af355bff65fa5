// A state history's records: their layout, the ring dropping the oldest, handles that notice a
// reused slot, and recording a device's control through the manager's state-change monitors.
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputRuntimeClock.h"
#include "input/Processors/InputProcessors.h"
#include "input/State/InputStateHistory.h"
#include "input/State/TypedInputStateHistory.h"
#include "input/Utilities/InputErrors.h"

#include <gtest/gtest.h>

#include <any>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace input_history_tests
{
    using namespace KolviEngine::InputSystem;
    using namespace KolviEngine::InputSystem::LowLevel;

    // Gives each test its own manager with one gamepad, and a clock fixed at zero so that times
    // come only from the test. The private state vector stands for the whole device and lives as
    // long as the test, so successive stick events build on each other.
    class StateHistoryTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            InputRuntimeClock::Install([] { return 0.0; }, [] { return 0.0; });
            // The cast to a reference throws if the layout yields some other device, so a test
            // body never starts with a wrong or null gamepad.
            gamepad = &dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
            m_State.assign(gamepad->stateBlock().alignedSizeInBytes(), 0);
        }
        // Clears the clock also after a test that put in lambdas of its own, so nothing carries
        // over to the next test.
        void TearDown() override { InputRuntimeClock::Install(nullptr, nullptr); }

        // The gamepad's left stick at (x, y), sent in an update of `type` at `time`.
        void SendStick(float x, float y, double time, InputUpdateType type = InputUpdateType::Dynamic)
        {
            // The stick's state is two floats, x then y, at an offset counted from the start of
            // the device's state. Only these eight bytes change, and the event then carries the
            // full device state.
            const uint32_t offset = gamepad->leftStick->stateOffsetRelativeToDeviceRoot();
            std::memcpy(m_State.data() + offset, &x, 4);
            std::memcpy(m_State.data() + offset + 4, &y, 4);
            InputEventBuffer events;
            // A state event is its header followed directly by the state, so the size must cover
            // both before the buffer hands out the memory.
            const uint32_t size = StateEvent::kStateOffset + uint32_t(m_State.size());
            InputEvent* event = events.AllocateEvent(size);
            *event = InputEvent::Make(StateEvent::Type, size, gamepad->deviceId(), time);
            reinterpret_cast<StateEvent*>(event)->stateFormat = gamepad->stateBlock().format;
            std::memcpy(reinterpret_cast<StateEvent*>(event)->state(), m_State.data(), m_State.size());
            // The update handles the event while the local buffer that holds it still exists; the
            // pointer into the buffer is not kept afterwards.
            manager.Update(type, events);
        }

        InputManager manager;
        Gamepad* gamepad = nullptr;

      private:
        std::vector<uint8_t> m_State;
    };

    TEST_F(StateHistoryTest, RecordsAreLaidOutByTheHistorysForm)
    {
        struct Case
        {
            const char* name;
            int32_t stateBytes;
            int32_t extra;
            int32_t header;
        };
        // One control: a 12-byte header; any other form keeps the control's index too.
        InputStateHistory single(manager, gamepad->leftStick);
        InputStateHistory two(manager, std::vector<InputControl*>{gamepad->leftStick, gamepad->rightStick});
        InputStateHistory sized(manager, 10);
        InputStateHistory singleExtra(manager, gamepad->leftStick);
        singleExtra.SetExtraMemoryPerRecord(8);
        // One record is written into each of the three before their sizes are checked, which also
        // provides the records that are indexed below. The sized history reports its record size
        // without holding any.
        for (InputStateHistory* history : {&single, &two, &singleExtra})
            history->RecordStateChange(*gamepad->leftStick, gamepad->leftStick->currentStatePtr(), 1.0);
        EXPECT_EQ(single.bytesPerRecord(), 12 + 8);
        EXPECT_EQ(two.bytesPerRecord(), 16 + 8);
        EXPECT_EQ(singleExtra.bytesPerRecord(), 12 + 8 + 8);
        // A size of 10 keeps 12 state bytes.
        EXPECT_EQ(sized.bytesPerRecord(), 16 + 12);
        InputStateHistory::Record record = singleExtra[0];
        // The state pointer skips the header, and the extra memory begins right after the stick's
        // eight state bytes.
        EXPECT_EQ(static_cast<uint8_t*>(record.GetUnsafeExtraMemoryPtr()) -
                      static_cast<const uint8_t*>(record.GetUnsafeMemoryPtr()),
                  8);
        // Without extra memory the accessor raises instead of returning a pointer past the
        // record's end.
        EXPECT_THROW(single[0].GetUnsafeExtraMemoryPtr(), InvalidOperationException);
        EXPECT_THROW(InputStateHistory(manager, 0), ArgumentException);
        // The cast picks the constructor for a single control, as a bare nullptr has no control
        // type.
        EXPECT_THROW(InputStateHistory(manager, static_cast<InputControl*>(nullptr)), ArgumentNullException);
        // A control the history does not record is refused; one too large for a sized history too.
        EXPECT_THROW(single.RecordStateChange(*gamepad->rightStick, gamepad->currentStatePtr(), 1.0),
                     ArgumentException);
        // Four bytes cannot hold the stick's eight. The refusal happens before a slot is taken, so
        // the count stays at zero.
        InputStateHistory tiny(manager, 4);
        EXPECT_THROW(tiny.RecordStateChange(*gamepad->leftStick, gamepad->currentStatePtr(), 1.0),
                     InvalidOperationException);
        EXPECT_EQ(tiny.Count(), 0);
    }

    TEST_F(StateHistoryTest, AFullRingDropsTheOldestAndItsHandlesGoStale)
    {
        InputStateHistory history(manager, gamepad->leftStick);
        history.SetHistoryDepth(3);
        std::vector<InputStateHistory::Record> handles;
        // All five records are taken from the same state pointer and differ only in their times, 1
        // to 5, so the times tell which ones survive.
        for (int i = 1; i <= 5; ++i)
            handles.push_back(history.RecordStateChange(*gamepad->leftStick, gamepad->currentStatePtr(), double(i)));
        // Depth 3 leaves times 3, 4 and 5. This is an ASSERT because the indexing below would
        // throw on a shorter history.
        ASSERT_EQ(history.Count(), 3);
        EXPECT_EQ(history[0].time(), 3.0);
        EXPECT_EQ(history[2].time(), 5.0);
        EXPECT_EQ(history[0].next().time(), 4.0);
        // Stepping off either end gives an invalid handle, not an exception, so a walk by next or
        // previous can stop on valid().
        EXPECT_FALSE(history[2].next().valid());
        EXPECT_FALSE(history[0].previous().valid());
        // The fourth write reused the first record's slot. The old handle notices this and raises
        // on access, where it could otherwise return the time of record 4.
        EXPECT_FALSE(handles[0].valid());
        EXPECT_THROW(handles[0].time(), InvalidOperationException);
        EXPECT_TRUE(handles[4].valid());
        // An index counts from the oldest record, not by slot: the fifth record sits in the second
        // slot and still has index 2.
        EXPECT_EQ(handles[4].index(), 2);
        EXPECT_THROW(history[3], ArgumentOutOfRangeException);
        // The depth is fixed once records have been written, so it must be set before the first
        // one.
        EXPECT_THROW(history.SetHistoryDepth(10), NotImplementedException);
        // Clearing makes even the newest handle stale, although no later record has taken its
        // slot.
        history.Clear();
        EXPECT_EQ(history.Count(), 0);
        EXPECT_FALSE(handles[4].valid());
    }

    TEST_F(StateHistoryTest, RecordingFollowsTheControlThroughTheManagersUpdates)
    {
        InputStateHistory history(manager, gamepad->leftStick);
        // Limits recording to Dynamic updates, the type that SendStick sends unless told
        // otherwise.
        history.SetUpdateMask(int32_t(InputUpdateType::Dynamic));
        int added = 0;
        history.onRecordAdded = [&](InputStateHistory::Record) { ++added; };
        history.StartRecording();
        // Of the four events two are recorded. The second repeats the same position and so is no
        // change, and the fourth arrives after recording has stopped.
        SendStick(0.5f, 0.0f, 1.0);
        SendStick(0.5f, 0.0f, 1.1);
        SendStick(0.0f, 1.0f, 1.2);
        history.StopRecording();
        SendStick(0.0f, 0.0f, 1.4);
        ASSERT_EQ(history.Count(), 2);
        EXPECT_EQ(added, 2);
        const Vector2 first = history[0].ReadValue<Vector2>();
        const Vector2 second = history[1].ReadValue<Vector2>();
        // Only bounds are checked here, because the stick's dead zone can make the value read
        // differ from the 0.5 that was sent.
        EXPECT_GT(first.x, 0.3f);
        EXPECT_EQ(first.y, 0.0f);
        EXPECT_EQ(second.x, 0.0f);
        EXPECT_GT(second.y, 0.9f);
        EXPECT_EQ(&history[1].control(), gamepad->leftStick);
        EXPECT_EQ(std::any_cast<Vector2>(history[1].ReadValueAsObject()).y, second.y);
        // The text is made of the control's path, the described value and the time, where 1.2
        // prints without padding zeros.
        EXPECT_EQ(history[1].ToString(), "{ control=" + gamepad->leftStick->path() + " value=" +
                                             ProcessorValues::Describe(history[1].ReadValueAsObject()) + " time=1.2 }");
        // A default handle can be printed without raising, unlike reading from a stale one.
        EXPECT_EQ(InputStateHistory::Record().ToString(), "<Invalid>");
        // A copy into another history of the same control keeps the values under a new version.
        InputStateHistory copy(manager, gamepad->leftStick);
        InputStateHistory::Record copied = copy.AddRecord(history[1]);
        EXPECT_EQ(copied.time(), history[1].time());
        EXPECT_EQ(copied.ReadValue<Vector2>().y, second.y);
        // A plain EXPECT_THROW would not show the message, which has to name the type asked for,
        // the control and the type it really gives.
        try
        {
            copied.ReadValue<float>();
            // Reached only if the read wrongly succeeds.
            ADD_FAILURE() << "a stick's record has no float";
        }
        catch (const InvalidOperationException& error)
        {
            const std::string message = error.what();
            for (const char* named : {"'float'", "/leftStick'", "'Vector2'"})
                EXPECT_NE(message.find(named), std::string::npos) << named << " in " << message;
        }
    }
    TEST_F(StateHistoryTest, AHistoryOfAPathRecordsWhatThePathFindsAndEnumeratesFromTheOldest)
    {
        // The wildcard finds both sticks, left before right. A path that matches no control gives
        // an empty history and raises nothing, as the keyboard shows.
        InputStateHistory history(manager, "<Gamepad>/*Stick");
        ASSERT_EQ(history.controls(), (std::vector<InputControl*>{gamepad->leftStick, gamepad->rightStick}));
        EXPECT_TRUE(InputStateHistory(manager, "<Keyboard>/space").controls().empty());
        history.SetHistoryDepth(2);
        for (double time : {1.0, 2.0, 3.0})
            history.RecordStateChange(*gamepad->rightStick, gamepad->currentStatePtr(), time);
        std::vector<double> times;
        // Iteration runs from the oldest record to the newest and hands out handles by value. With
        // depth 2 the record at time 1 is already gone.
        for (InputStateHistory::Record record : history)
        {
            times.push_back(record.time());
            EXPECT_EQ(&record.control(), gamepad->rightStick);
        }
        EXPECT_EQ(times, (std::vector<double>{2.0, 3.0}));
        const InputStateHistory::Record newest = history[1];
        // Disposing empties the history and makes its handles stale, but the object can still be
        // asked for its count and iterated.
        history.Dispose();
        EXPECT_EQ(history.Count(), 0);
        EXPECT_FALSE(newest.valid());
        // A range-based loop stops when its iterators no longer differ, so on a disposed history
        // this comparison must be false from the start.
        EXPECT_EQ(history.begin() != history.end(), false);
    }

    TEST_F(StateHistoryTest, AddingARecordTakesOneVersionAndARefusedCopyLeavesTheRingAsItWas)
    {
        InputStateHistory source(manager, gamepad->leftStick);
        const InputStateHistory::Record recorded =
            source.RecordStateChange(*gamepad->leftStick, gamepad->currentStatePtr(), 1.0);
        // With a depth of 1 the second record overwrites the first, which leaves a handle whose
        // data is gone.
        InputStateHistory stale(manager, gamepad->leftStick);
        stale.SetHistoryDepth(1);
        const InputStateHistory::Record gone =
            stale.RecordStateChange(*gamepad->leftStick, gamepad->currentStatePtr(), 0.5);
        stale.RecordStateChange(*gamepad->leftStick, gamepad->currentStatePtr(), 0.75);
        // These two supply records that the target must refuse: one of a button it does not track,
        // one whose state takes 64 bytes and not 8.
        InputStateHistory wide(manager, std::vector<InputControl*>{gamepad->leftStick, gamepad->buttonSouth});
        InputStateHistory sized(manager, 64);

        // The target is filled to its depth, so any slot claimed too early would destroy the
        // record at time 10. The handle and the version taken here reveal even a claim that is
        // later undone.
        InputStateHistory target(manager, gamepad->leftStick);
        target.SetHistoryDepth(2);
        target.RecordStateChange(*gamepad->leftStick, gamepad->currentStatePtr(), 10.0);
        target.RecordStateChange(*gamepad->leftStick, gamepad->currentStatePtr(), 20.0);
        const InputStateHistory::Record kept = target[0];
        const uint32_t version = target.version();
        struct Row
        {
            const char* name;
            std::function<void()> add;
        };
        // The lambdas run only in the loop below, each against the same full ring. This works
        // because a refused record must leave nothing behind for the next row.
        const Row refused[] = {
            {"an overwritten record", [&] { target.AddRecord(gone); }},
            {"a default handle", [&] { target.AddRecord(InputStateHistory::Record()); }},
            {"a control the history does not record",
             [&] { target.AddRecord(wide.RecordStateChange(*gamepad->buttonSouth, gamepad->currentStatePtr(), 2.0)); }},
            {"another state size",
             [&] { target.AddRecord(sized.RecordStateChange(*gamepad->leftStick, gamepad->currentStatePtr(), 3.0)); }},
        };
        for (const Row& row : refused)
        {
            // The kind of exception is left open here; only the one for the overwritten record is
            // fixed, after the loop.
            EXPECT_ANY_THROW(row.add()) << row.name;
            EXPECT_EQ(target.Count(), 2) << row.name;
            EXPECT_EQ(target.version(), version) << row.name;
            EXPECT_TRUE(kept.valid()) << row.name;
            EXPECT_EQ(target[0].time(), 10.0) << row.name;
        }
        EXPECT_THROW(target.AddRecord(gone), ArgumentException);

        // The ring is full, so the new record pushes out the one at time 10. Order follows
        // insertion and not time: the record at time 1 is now the newest, at index 1, behind the
        // one at time 20.
        const InputStateHistory::Record added = target.AddRecord(recorded);
        EXPECT_EQ(target.version(), version + 1) << "one record, one version";
        EXPECT_EQ(added.time(), 1.0);
        EXPECT_EQ(added.index(), 1);
        EXPECT_FALSE(kept.valid());
        // The oldest record added to its own full ring becomes the newest.
        const InputStateHistory::Record oldest = target[0];
        // The record being copied sits in the very slot that the new one takes, so its data must
        // not be lost when that slot is claimed. Afterwards the order is time 1, then time 20.
        const InputStateHistory::Record moved = target.AddRecord(oldest);
        EXPECT_EQ(moved.time(), 20.0);
        EXPECT_EQ(moved.index(), 1);
        EXPECT_EQ(target[0].time(), 1.0);
        // A fresh history of given controls takes a record of their size before its first one.
        InputStateHistory fresh(manager, gamepad->leftStick);
        EXPECT_EQ(fresh.AddRecord(recorded).time(), 1.0);
    }

    TEST_F(StateHistoryTest, TheUpdateMaskSelectsTheUpdatesWhoseChangesAreRecorded)
    {
        // The manager's mask is set to include the three types that the table uses, before any
        // update of those types is run.
        manager.set_updateMask(int32_t(InputUpdateType::Dynamic) | int32_t(InputUpdateType::Fixed) |
                               int32_t(InputUpdateType::BeforeRender));
        // A bare header without state is enough, since the rows depend only on whether an event is
        // present.
        InputEvent event = InputEvent::Make(StateEvent::Type, sizeof(InputEvent), gamepad->deviceId(), 1.0);
        struct Row
        {
            InputUpdateType update;
            InputUpdateType mask;
            bool withEvent;
            bool recorded;
        };
        // A change is recorded when its update type is in the mask. Dynamic and Fixed also stand
        // in for each other, but only if an event caused the change: Fixed under a Dynamic mask is
        // recorded with an event and dropped without one. BeforeRender gets no such exchange.
        const Row rows[] = {
            {InputUpdateType::Dynamic, InputUpdateType::Dynamic, false, true},
            {InputUpdateType::BeforeRender, InputUpdateType::Dynamic, true, false},
            {InputUpdateType::Fixed, InputUpdateType::Dynamic, true, true},
            {InputUpdateType::Fixed, InputUpdateType::Dynamic, false, false},
            {InputUpdateType::Dynamic, InputUpdateType::Fixed, true, true},
            {InputUpdateType::BeforeRender, InputUpdateType::BeforeRender, false, true},
        };
        for (const Row& row : rows)
        {
            InputEventBuffer none;
            // An empty update serves to set the manager's current update type, which the history
            // compares with its mask in the call below. If it did not take effect the row would
            // mean nothing, hence the ASSERT.
            manager.Update(row.update, none);
            ASSERT_EQ(manager.currentUpdateType(), row.update);
            // A new history for each row lets the count start from zero, so 1 or 0 says directly
            // whether the change was taken.
            InputStateHistory history(manager, gamepad->leftStick);
            history.SetUpdateMask(int32_t(row.mask));
            // The notification is called by hand, without StartRecording, so the row decides
            // whether an event comes with it.
            history.NotifyControlStateChanged(*gamepad->leftStick, 1.0,
                                              row.withEvent ? InputEventPtr(&event) : InputEventPtr(), -1);
            EXPECT_EQ(history.Count(), row.recorded ? 1 : 0) << int(row.update) << " under " << int(row.mask)
                                                             << (row.withEvent ? " with" : " without") << " an event";
        }
    }

    TEST_F(StateHistoryTest, ATypedHistoryTakesOnlyItsValueTypeAndRecordsValuesItIsGiven)
    {
        // What each form of construction accepts.
        struct Case
        {
            const char* name;
            std::function<void()> make;
            bool refused;
        };
        // The size must cover a whole value, eight bytes for the two floats, and seven is refused.
        // In a list of controls every one has to give the history's value type: a single button
        // among sticks refuses the whole list.
        const std::vector<Case> cases = {
            {"exactly a value's bytes", [&] { TypedInputStateHistory<Vector2> h(manager, int32_t(sizeof(Vector2))); },
             false},
            {"a byte short", [&] { TypedInputStateHistory<Vector2> h(manager, int32_t(sizeof(Vector2)) - 1); }, true},
            {"two sticks",
             [&] {
                 TypedInputStateHistory<Vector2> h(manager,
                                                   std::vector<InputControl*>{gamepad->leftStick, gamepad->rightStick});
             },
             false},
            {"a stick and a button",
             [&] {
                 TypedInputStateHistory<Vector2> h(
                     manager, std::vector<InputControl*>{gamepad->leftStick, gamepad->buttonSouth});
             },
             true},
        };
        for (const Case& c : cases)
            if (c.refused)
                EXPECT_THROW(c.make(), ArgumentException) << c.name;
            else
                EXPECT_NO_THROW(c.make()) << c.name;
        try
        {
            TypedInputStateHistory<Vector2> refused(
                manager, std::vector<InputControl*>{gamepad->leftStick, gamepad->buttonSouth});
            ADD_FAILURE() << "a button taken";
        }
        catch (const ArgumentException& error)
        {
            // The message names the control at fault, the full list it came in, and both the type
            // it gives and the type the history holds.
            EXPECT_EQ(std::string(error.what()),
                      "control '" + gamepad->buttonSouth->path() + "' among [" + gamepad->leftStick->path() + ", " +
                          gamepad->buttonSouth->path() +
                          "] gives values of float, which a history of Vector2 cannot record");
        }

        TypedInputStateHistory<Vector2> history(manager,
                                                std::vector<InputControl*>{gamepad->leftStick, gamepad->rightStick});
        // The right stick is recorded first although it is second in the list, so the checks below
        // show that records follow the order of recording and not that of the controls.
        history.RecordStateChange(*gamepad->rightStick, Vector2{0.0f, 1.0f}, 2.5);
        // A negative time takes the clock's.
        InputRuntimeClock::Install([] { return 7.0; }, [] { return 3.0; });
        // Without a time argument the record is stamped with clock minus offset, 7 - 3 = 4. The
        // earlier record keeps the 2.5 it was given.
        history.RecordStateChange(*gamepad->leftStick, Vector2{1.0f, 0.0f});
        ASSERT_EQ(history.Count(), 2);
        EXPECT_EQ(history[0].time(), 2.5);
        EXPECT_EQ(history[1].time(), 4.0);
        EXPECT_EQ(&history[0].control(), gamepad->rightStick);
        EXPECT_EQ(&history[1].control(), gamepad->leftStick);
        EXPECT_FLOAT_EQ(history[0].ReadValue().y, 1.0f);
        EXPECT_FLOAT_EQ(history[1].ReadValue().x, 1.0f);
        // The device's own state is untouched: the value went into a state of its own.
        EXPECT_EQ(gamepad->rightStick->ReadValue().y, 0.0f);
        std::vector<double> times;
        for (TypedInputStateHistory<Vector2>::Record record : history)
            times.push_back(record.time());
        EXPECT_EQ(times, (std::vector<double>{2.5, 4.0}));
        EXPECT_FALSE(history[1].next().valid());
        // Handles reached by different routes compare equal when they refer to the same record.
        EXPECT_TRUE(history[1].previous() == history[0]);
    }

    TEST_F(StateHistoryTest, ATypedRecordHashesByItsHistorySlotAndVersionAndPrintsWhatItHolds)
    {
        TypedInputStateHistory<Vector2> history(manager,
                                                std::vector<InputControl*>{gamepad->leftStick, gamepad->rightStick});
        // Settings such as the depth are reached through the untyped history. Depth 2 makes the
        // third record reuse the first slot, which the table relies on.
        history.untyped().SetHistoryDepth(2);
        // Versions count the history's writes from 1; the third write takes the first slot again. The
        // values are past the sticks' dead zones, so they read back as recorded.
        const TypedInputStateHistory<Vector2>::Record overwritten =
            history.RecordStateChange(*gamepad->leftStick, Vector2{0.25f, 0.0f}, 1.0);
        const TypedInputStateHistory<Vector2>::Record middle =
            history.RecordStateChange(*gamepad->leftStick, Vector2{1.0f, 0.0f}, 2.0);
        const TypedInputStateHistory<Vector2>::Record newest =
            history.RecordStateChange(*gamepad->rightStick, Vector2{0.0f, 1.0f}, 3.5);
        // The hash is taken as unsigned so that the multiplications below wrap around; in a signed
        // int the overflow would be undefined.
        const uint32_t owner = uint32_t(history.GetHashCode());
        struct Row
        {
            const char* name;
            TypedInputStateHistory<Vector2>::Record record;
            uint32_t owner, slotPlusOne, version;
            std::string text;
        };
        // The first and the last record share slot 1 and differ only in version, 1 against 3. A
        // default handle has zero in all three parts, so its hash is zero too.
        const Row rows[] = {
            {"a default handle", {}, 0, 0, 0, "<Invalid>"},
            {"an overwritten record", overwritten, owner, 1, 1, "<Invalid>"},
            {"the middle record", middle, owner, 2, 2,
             "{ control=" + gamepad->leftStick->path() + " value=(1, 0) time=2 }"},
            {"the newest record", newest, owner, 1, 3,
             "{ control=" + gamepad->rightStick->path() + " value=(0, 1) time=3.5 }"},
        };
        for (const Row& row : rows)
        {
            // Multiplication binds before the exclusive or, so the slot is mixed in first, the
            // result is multiplied by 397 again, and the version comes last. An overwritten record
            // keeps its hash even though its text is already invalid.
            EXPECT_EQ(row.record.GetHashCode(), int32_t(((row.owner * 397u) ^ row.slotPlusOne) * 397u ^ row.version))
                << row.name;
            EXPECT_EQ(row.record.ToString(), row.text) << row.name;
        }
        // A handle taken again on the same record is equal and hashes alike.
        EXPECT_TRUE(history[1] == newest);
        EXPECT_EQ(history[1].GetHashCode(), newest.GetHashCode());
        // Same history and same slot, but another version: the hashes must differ, or a stale
        // handle would look like the record that replaced it.
        EXPECT_NE(overwritten.GetHashCode(), newest.GetHashCode());
    }

    // A typed record reaches its state and extra bytes as the untyped record does: the value
    // read from its state is the one recorded, extra bytes only where the history keeps them,
    // and a stale handle raises.
    TEST_F(StateHistoryTest, ATypedRecordGivesItsStateAndExtraMemory)
    {
        TypedInputStateHistory<Vector2> history(manager, *gamepad->leftStick);
        // With a single slot, the next record is bound to overwrite this one, which the last check
        // of the test uses.
        history.untyped().SetHistoryDepth(1);
        const TypedInputStateHistory<Vector2>::Record first =
            history.RecordStateChange(*gamepad->leftStick, Vector2{1.0f, 0.0f}, 1.0);
        EXPECT_EQ(first.GetUnsafeMemoryPtr(), first.untyped().GetUnsafeMemoryPtr());
        float x = 0.0f;
        // The first four bytes are copied out as a float, so this reads the recorded bytes
        // themselves and not a value passed through the stick's processors.
        std::memcpy(&x, first.GetUnsafeMemoryPtr(), sizeof(x));
        EXPECT_EQ(x, 1.0f) << "the stick's x leads its state";
        EXPECT_THROW(first.GetUnsafeExtraMemoryPtr(), InvalidOperationException);

        TypedInputStateHistory<Vector2> withExtra(manager, *gamepad->leftStick);
        // The extra bytes belong to the size of each record, so they are set before the first
        // record is written.
        withExtra.untyped().SetExtraMemoryPerRecord(8);
        const TypedInputStateHistory<Vector2>::Record kept =
            withExtra.RecordStateChange(*gamepad->leftStick, Vector2{0.0f, 1.0f}, 1.0);
        EXPECT_EQ(kept.GetUnsafeExtraMemoryPtr(), kept.untyped().GetUnsafeExtraMemoryPtr());
        // The 8 here is the size of the stick's state, which the extra bytes follow; it only
        // happens to equal the amount of extra memory asked for.
        EXPECT_EQ(static_cast<uint8_t*>(kept.GetUnsafeExtraMemoryPtr()) -
                      static_cast<const uint8_t*>(kept.GetUnsafeMemoryPtr()),
                  8);

        history.RecordStateChange(*gamepad->leftStick, Vector2{0.0f, 1.0f}, 2.0);
        // Raising keeps the old handle from giving out a pointer to the bytes of the record at
        // time 2.
        EXPECT_THROW(first.GetUnsafeMemoryPtr(), InvalidOperationException) << "its slot was taken again";
    }
} // namespace input_history_tests
