// A trace recording what a manager processes, and its replay into a manager: frame by frame,
// all at once and by time, with device mappings and devices made from the trace's
// descriptions. The runtime's clock is the test's.
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputRuntimeClock.h"
#include "input/Traces/InputEventReplay.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InputLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace input_replay_tests
{
    using namespace KolviEngine::InputSystem;
    using namespace KolviEngine::InputSystem::LowLevel;

    // The time that the installed clock returns. It is a global because the clock's function
    // captures nothing. Tests assign to it to move the runtime's time, and nothing else advances
    // it.
    double g_Now = 0.0;
    // Points to the running test's error list while the log sink is installed, and is null between
    // tests. The sink captures nothing, so it reaches the list through this pointer.
    std::vector<std::string>* g_Errors = nullptr;

    // The listener added in SetUp writes each processed event into seen as short text, and Update
    // returns what one update added. Tests therefore fill a trace, start a replay and compare the
    // strings of the updates that follow.
    class ReplayTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Some tests move the clock, so each one starts again from 100. The expected strings
            // below count on that value.
            g_Now = 100.0;
            InputRuntimeClock::Install([] { return g_Now; }, [] { return 0.0; });
            // Set before the sink is installed, because the sink uses the pointer without checking
            // it.
            g_Errors = &errors;
            m_PreviousSink = InputLog::SetSink([](const std::string& message) { g_Errors->push_back(message); });
            manager.AddEventListener(
                [this](InputEventPtr event, InputDevice*)
                {
                    // Frame markers are left out because Describe reads the first byte after the
                    // base header, and the markers built here end with that header.
                    if (event.type() != EventType::kFrameBegin)
                        seen.push_back(Describe(event));
                });
        }
        void TearDown() override
        {
            // The order mirrors SetUp: the earlier sink goes back first, so no message can reach
            // the test's sink once the pointer is null.
            InputLog::SetSink(m_PreviousSink);
            g_Errors = nullptr;
            InputRuntimeClock::Install(nullptr, nullptr);
        }

        // "device:fill@time" of an event whose payload bytes all read `fill`.
        static std::string Describe(InputEventPtr event)
        {
            const uint8_t fill = reinterpret_cast<const uint8_t*>(event.data())[InputEvent::kBaseEventSize];
            char text[64];
            std::snprintf(text, sizeof(text), "%d:%d@%.2f", event.deviceId(), fill, event.internalTime());
            return text;
        }
        // A 24-byte "TEST" event of a device with a fill byte, or a frame marker.
        static std::vector<uint8_t> Event(uint16_t device, uint8_t fill, double time,
                                          FourCC type = FourCC(u'T', u'E', u'S', u'T'))
        {
            const uint32_t size = type == EventType::kFrameBegin ? InputEvent::kBaseEventSize : 24;
            // All bytes get the fill first and the header is copied over the front afterwards, so
            // the fill remains in the payload.
            std::vector<uint8_t> bytes(size, fill);
            InputEvent header = InputEvent::Make(type, size, device, time);
            // The fill also serves as the event id, which lets a test check that a recorded event
            // has kept its own id after a replay.
            header.SetEventId(fill);
            std::memcpy(bytes.data(), &header, sizeof(header));
            return bytes;
        }
        static void Record(InputEventTrace& trace, const std::vector<uint8_t>& bytes)
        {
            trace.RecordEvent(*reinterpret_cast<const InputEvent*>(bytes.data()));
        }
        static std::vector<uint8_t> Marker() { return Event(0, 0, 0, EventType::kFrameBegin); }
        // One update without runtime events; what it processed.
        std::vector<std::string> Update()
        {
            // Clearing first makes the result that of this update alone. The buffer passed is
            // empty, so whatever is seen was queued beforehand or by a running replay.
            seen.clear();
            manager.Update(InputUpdateType::Dynamic, InputEventBuffer());
            return seen;
        }

        InputManager manager;
        std::vector<std::string> seen;
        std::vector<std::string> errors;

      private:
        InputLog::Sink m_PreviousSink = nullptr;
    };

    TEST_F(ReplayTest, ATraceRecordsWhatTheManagerProcessesAndWritesItBack)
    {
        Keyboard& keyboard = dynamic_cast<Keyboard&>(manager.AddDevice("Keyboard"));
        InputEventTrace trace;
        trace.Enable(manager);
        std::vector<uint8_t> state(keyboard.stateBlock().alignedSizeInBytes(), 0);
        // One bit is set so that the state is not all zero. A payload that was lost or left blank
        // would then differ from it in the comparison below.
        state[0] = 0x02;
        InputEventBuffer events;
        const uint32_t size = StateEvent::kStateOffset + uint32_t(state.size());
        InputEvent* event = events.AllocateEvent(size);
        *event = InputEvent::Make(StateEvent::Type, size, keyboard.deviceId(), 100.0);
        reinterpret_cast<StateEvent*>(event)->stateFormat = keyboard.stateBlock().format;
        std::memcpy(reinterpret_cast<StateEvent*>(event)->state(), state.data(), state.size());
        manager.Update(InputUpdateType::Dynamic, events);
        trace.Disable();
        // The same events are processed again after Disable. Had the trace still been listening,
        // it would hold more than the two events counted below.
        manager.Update(InputUpdateType::Dynamic, events);

        // A frame marker, then the state event, with the keyboard's description; nothing after.
        ASSERT_EQ(trace.eventCount(), 2);
        const InputEvent* walked = nullptr;
        // The walk starts from a null pointer, and each call moves it to the next recorded event.
        ASSERT_TRUE(trace.GetNextEvent(walked));
        EXPECT_EQ(walked->type, EventType::kFrameBegin);
        ASSERT_TRUE(trace.GetNextEvent(walked));
        ASSERT_EQ(walked->sizeInBytes, size);
        // The comparison covers header and payload, so time, device and state format have to be
        // recorded as they were processed.
        EXPECT_EQ(std::memcmp(walked, event, size), 0);
        ASSERT_EQ(trace.deviceInfos().size(), 1u);
        EXPECT_EQ(trace.deviceInfos()[0].layout, "Keyboard");
        EXPECT_EQ(trace.deviceInfos()[0].stateFormat, keyboard.stateBlock().format);

        // Written and read back, the trace gives the same events.
        InputEventTrace copy;
        const std::vector<uint8_t> file = trace.WriteTo();
        copy.ReadFrom(file.data(), file.size());
        std::vector<std::vector<uint8_t>> a, b;
        // Starting from null, the loop ends when the trace has no further event. The bytes are
        // copied out because the two traces keep their events at different addresses and only the
        // contents can be equal.
        for (const InputEvent* e = nullptr; trace.GetNextEvent(e);)
            a.emplace_back(reinterpret_cast<const uint8_t*>(e), reinterpret_cast<const uint8_t*>(e) + e->sizeInBytes);
        for (const InputEvent* e = nullptr; copy.GetNextEvent(e);)
            b.emplace_back(reinterpret_cast<const uint8_t*>(e), reinterpret_cast<const uint8_t*>(e) + e->sizeInBytes);
        EXPECT_EQ(a, b);
        EXPECT_EQ(copy.deviceInfos()[0].layout, "Keyboard");
    }

    TEST_F(ReplayTest, TheDeviceFilterComesBeforeTheFilterCallback)
    {
        Keyboard& keyboard = dynamic_cast<Keyboard&>(manager.AddDevice("Keyboard"));
        struct Row
        {
            const char* name;
            // Zero stands for no filter. Any other value is the id of the one device whose events
            // may pass.
            int32_t deviceFilter;
            // The types the callback is asked about, and what the trace then holds.
            std::vector<std::string> asked;
            int64_t recorded;
        } rows[] = {
            {"no device filter", 0, {"FRME", "STAT"}, 2},
            {"the keyboard", keyboard.deviceId(), {"FRME", "STAT"}, 2},
            // Only the frame marker gets past the filter of another device.
            {"another device", keyboard.deviceId() + 100, {"FRME"}, 1},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.name);
            InputEventTrace trace;
            trace.deviceId = row.deviceFilter;
            std::vector<std::string> asked;
            // The callback accepts whatever it is shown. An event missing from its list was
            // therefore held back before the callback was asked, not by it.
            trace.onFilterEvent = [&asked](const InputEvent& event, InputDevice*)
            {
                asked.push_back(event.type.ToString());
                return true;
            };
            trace.Enable(manager);
            std::vector<uint8_t> state(keyboard.stateBlock().alignedSizeInBytes(), 0);
            InputEventBuffer events;
            const uint32_t size = StateEvent::kStateOffset + uint32_t(state.size());
            InputEvent* event = events.AllocateEvent(size);
            *event = InputEvent::Make(StateEvent::Type, size, keyboard.deviceId(), 100.0);
            reinterpret_cast<StateEvent*>(event)->stateFormat = keyboard.stateBlock().format;
            std::memcpy(reinterpret_cast<StateEvent*>(event)->state(), state.data(), state.size());
            // One update brings the trace one frame marker and one state event, which is where the
            // counts of 2, and of 1 for the marker alone, come from.
            manager.Update(InputUpdateType::Dynamic, events);
            trace.Disable();
            EXPECT_EQ(asked, row.asked);
            EXPECT_EQ(trace.eventCount(), row.recorded);
        }
    }

    TEST_F(ReplayTest, FrameByFramePlaysEachRecordedFrameInItsOwnUpdate)
    {
        struct Case
        {
            const char* name;
            // 0 stands for a frame marker, other numbers for an event of device 7 with that fill.
            std::vector<int> recording;
            // What each update has to deliver, in order. An empty inner list is an update in which
            // the replay plays no event but still moves on by a frame.
            std::vector<std::vector<std::string>> updates;
        };
        // Each event is recorded 0.25 s after its frame's marker: replayed, it keeps that
        // distance from the update's time (100); without a marker it takes the update's time.
        const Case cases[] = {
            {"three frames", {0, 1, 2, 0, 3, 0}, {{"7:1@100.25", "7:2@100.25"}, {"7:3@100.25"}, {}}},
            {"an empty frame", {0, 0, 1, 0}, {{}, {"7:1@100.25"}, {}}},
            // Each empty frame is one update: the replay keeps the recording's pace.
            {"three empty frames", {0, 0, 0, 1}, {{}, {}, {"7:1@100.25"}}},
            {"no markers", {1, 2}, {{"7:1@100.00", "7:2@100.00"}}},
        };
        for (const Case& c : cases)
        {
            InputEventTrace trace;
            trace.Enable();
            // The first marker adds 1 before it is recorded, so it lies at 6.0 and its events at
            // 6.25. Without a marker they lie at 5.25. The -1 means that no event has been
            // recorded yet.
            double frameTime = 5.0, firstEventTime = -1;
            for (int item : c.recording)
            {
                if (item == 0)
                    Record(trace, Event(0, 0, frameTime += 1.0, EventType::kFrameBegin));
                else
                {
                    Record(trace, Event(7, uint8_t(item), frameTime + 0.25));
                    if (firstEventTime < 0)
                        firstEventTime = frameTime + 0.25;
                }
            }
            int finished = 0;
            ReplayController replay(trace, manager);
            // The callback is set before the replay starts, so it cannot miss the end. The replay
            // then advances inside the manager's updates, not in this call.
            replay.SetFinishedCallback([&] { ++finished; }).PlayFrameByFrame();
            for (size_t u = 0; u < c.updates.size(); ++u)
            {
                EXPECT_EQ(Update(), c.updates[u]) << c.name << " update " << u;
                // The replay has to finish with the last listed update and no sooner. A recording
                // that ends in a marker therefore needs one more update for that final, empty
                // frame.
                EXPECT_EQ(replay.isFinished(), u + 1 == c.updates.size()) << c.name << " update " << u;
            }
            EXPECT_EQ(finished, 1) << c.name;
            // The recording keeps its own times, ids and devices.
            const InputEvent* first = nullptr;
            // The condition does all the work: it steps over the leading markers and stops at the
            // first real event.
            while (trace.GetNextEvent(first) && first->type == EventType::kFrameBegin)
            {
            }
            ASSERT_NE(first, nullptr) << c.name;
            EXPECT_EQ(first->deviceId, 7) << c.name;
            // A replay restamps what it plays: the first case delivers its first event at 100.25.
            // The recording must still say 6.25, or a second replay would start from changed
            // times.
            EXPECT_EQ(double(first->internalTime), firstEventTime) << c.name;
            EXPECT_EQ(first->eventId(), 1u) << c.name;
        }
    }

    // A frame's marker places its events only while that frame plays: once restarted, events
    // played in recorded order take the runtime's time again, however the run before ended.
    TEST_F(ReplayTest, AfterAFrameByFrameRunARestartedReplayStampsTheRuntimesTime)
    {
        enum class Then
        {
            PlayAll,
            PlayNext,
            FrameByFrame,
        };
        const std::pair<const char*, Then> rows[] = {
            {"all at once", Then::PlayAll},
            {"one by one", Then::PlayNext},
            {"frame by frame, before the first marker", Then::FrameByFrame},
        };
        for (const auto& [what, then] : rows)
        {
            SCOPED_TRACE(what);
            g_Now = 100.0;
            InputEventTrace trace;
            trace.Enable();
            // This event comes before any marker, so there is no frame to measure it from and it
            // takes the update's own time.
            Record(trace, Event(7, 1, 5.75));
            Record(trace, Event(0, 0, 6.0, EventType::kFrameBegin));
            // Recorded 0.25 after the marker at 6.0, this is replayed at 100.25 while the clock
            // stands at 100.
            Record(trace, Event(7, 2, 6.25));
            Record(trace, Event(0, 0, 7.0, EventType::kFrameBegin));
            ReplayController replay(trace, manager);
            replay.PlayFrameByFrame();
            EXPECT_EQ(Update(), (std::vector<std::string>{"7:1@100.00"}));
            EXPECT_EQ(Update(), (std::vector<std::string>{"7:2@100.25"}));
            // The third update plays only the closing marker. The run thus ends with a marker as
            // the last thing played, the state that must not leak into the next run.
            Update();
            ASSERT_TRUE(replay.isFinished());

            // Moving the clock makes leftovers visible: a time kept from the first run would show
            // as 100, and a marker still in force would put the second event at 103.25.
            g_Now = 103.0;
            replay.Restart();
            if (then == Then::PlayAll)
                replay.PlayAll();
            else if (then == Then::PlayNext)
                replay.PlayNext().PlayNext();
            else
                replay.PlayFrameByFrame();
            // PlayAll and PlayNext have queued their events by now and this update only processes
            // them. In the frame-by-frame row the update itself does the playing.
            const std::vector<std::string> played = Update();
            EXPECT_FALSE(played.empty());
            EXPECT_EQ(played.front(), "7:1@103.00");
            // Played frame by frame, the first update holds only the event before the marker, so
            // the full list is compared for the other two ways.
            if (then != Then::FrameByFrame)
            {
                EXPECT_EQ(played, (std::vector<std::string>{"7:1@103.00", "7:2@103.00"}));
            }
        }
    }

    TEST_F(ReplayTest, ByTimestampsKeepsTheRecordedSpacing)
    {
        InputEventTrace trace;
        trace.Enable();
        // The later event is recorded first on purpose. Playing by time has to go by the
        // timestamps, so the event at 10.0 is delivered before the one at 10.5.
        Record(trace, Event(7, 2, 10.5));
        Record(trace, Event(7, 1, 10.0));
        ReplayController replay(trace, manager);
        replay.PlayByTimestamps();
        EXPECT_EQ(Update(), (std::vector<std::string>{"7:1@100.00"}));
        // The events lie 0.5 apart and the first one played at 100, so the second is due at 100.5.
        // Halfway there an update must deliver nothing, and the replay must not count as finished.
        g_Now = 100.25;
        EXPECT_EQ(Update(), (std::vector<std::string>{}));
        EXPECT_FALSE(replay.isFinished());
        g_Now = 100.5;
        EXPECT_EQ(Update(), (std::vector<std::string>{"7:2@100.50"}));
        Update();
        EXPECT_TRUE(replay.isFinished());
        EXPECT_EQ(replay.eventsPlayed(), 2);
    }

    TEST_F(ReplayTest, AllAtOnceNextAndDeviceMappings)
    {
        InputEventTrace trace;
        trace.Enable();
        Record(trace, Event(5, 1, 1.0));
        Record(trace, Marker());
        Record(trace, Event(6, 2, 2.0));
        ASSERT_TRUE(trace.enabled());
        // The controller is returned by an owning pointer, kept here for the whole test, while the
        // trace stays with the test and is only referred to.
        const std::unique_ptr<ReplayController> made = trace.Replay(manager);
        ReplayController& replay = *made;
        EXPECT_FALSE(trace.enabled()) << "a replay stops the recording";
        EXPECT_EQ(&replay.trace(), &trace);
        // Mapping the same pair twice leaves one entry. Mapping 6 to 8 and then to itself removes
        // the entry again, so only 5 to 9 is left.
        replay.MapDevice(5, 9).MapDevice(5, 9).MapDevice(6, 8).MapDevice(6, 6);
        EXPECT_EQ(replay.deviceIdMap(), (std::vector<std::pair<int32_t, int32_t>>{{5, 9}}));
        replay.PlayAll();
        // The replay is finished before any update has run: PlayAll only queues the events, and
        // the next update delivers them.
        EXPECT_TRUE(replay.isFinished());
        EXPECT_EQ(Update(), (std::vector<std::string>{"9:1@100.00", "6:2@100.00"}));
        replay.Restart();
        // The second call passes over the marker to reach the event of device 6. The count is thus
        // 3 after two calls: event, marker, event.
        replay.PlayNext().PlayNext();
        EXPECT_EQ(replay.eventsPlayed(), 3) << "the marker stepped over counts";
        // This changes the counter but not the position in the recording, so PlayNext still finds
        // nothing left and throws.
        replay.SetEventsPlayed(0);
        EXPECT_EQ(replay.eventsPlayed(), 0);
        EXPECT_THROW(replay.PlayNext(), InvalidOperationException);
        InputEventTrace empty;
        ReplayController none(empty, manager);
        EXPECT_THROW(none.PlayNext(), InvalidOperationException);

        // By the devices, whose ids are mapped.
        InputDevice& first = manager.AddDevice("Gamepad");
        InputDevice& second = manager.AddDevice("Gamepad");
        // The overload for devices ends up in the same table of ids, and mapping a device to
        // itself drops the entry there too.
        none.MapDevice(&first, &second);
        EXPECT_EQ(none.deviceIdMap(),
                  (std::vector<std::pair<int32_t, int32_t>>{{first.deviceId(), second.deviceId()}}));
        none.MapDevice(&first, &first);
        EXPECT_TRUE(none.deviceIdMap().empty());
        EXPECT_THROW(none.MapDevice(nullptr, &first), ArgumentNullException);
        EXPECT_THROW(none.MapDevice(&first, nullptr), ArgumentNullException);
    }

    TEST_F(ReplayTest, DevicesMadeOnDemandNeverReplaceAKnownLayout)
    {
        const std::string pad = R"({"name": "ReplayPad", "controls": [{"name": "fire", "layout": "Button"}]})";
        // A layout that carries a built-in name but has only a control called x. If it ever
        // replaced the real mouse, the search for leftButton at the end would fail.
        const std::string claimsMouse = R"({"name": "Mouse", "controls": [{"name": "x", "layout": "Button"}]})";
        struct Case
        {
            const char* name;
            std::string layout;
            std::string json;
            // Whether a new device is expected. When it is not, the event still has to be played,
            // under its recorded id 40.
            bool created;
        };
        const Case cases[] = {
            {"a built-in layout", "Mouse", "", true},
            {"a new layout carried as JSON", "ReplayPad", pad, true},
            {"an unknown layout without JSON", "NoSuchPad", "", false},
            {"JSON naming a built-in layout", "Fake", claimsMouse, false},
            {"JSON that does not read", "Broken", "{\"name\": ", false},
        };
        for (const Case& c : cases)
        {
            errors.clear();
            InputEventTrace recorded;
            recorded.Enable();
            InputEventTrace::DeviceInfo info;
            info.deviceId = 40;
            info.layout = c.layout;
            info.m_FullLayoutJson = c.json;
            // The description goes in together with the event, which gives the replay a layout to
            // build the device from. The temporary byte vector lives until the end of this
            // statement, so the pointer is valid for the call.
            recorded.RecordEvent(*reinterpret_cast<const InputEvent*>(Event(40, 1, 1.0).data()), &info);
            // Counted before the controller exists, so it serves as the base both for the device
            // the replay adds and for its removal.
            const size_t before = manager.devices().size();
            {
                // The inner block ends the controller's life before the devices are counted a
                // second time.
                ReplayController replay(recorded, manager);
                // The mapping has to come first, since events are given their device ids as they
                // are played.
                replay.MapAllDevicesToNewInstances().PlayAll();
                const std::vector<std::string> played = Update();
                ASSERT_EQ(played.size(), 1u) << c.name;
                EXPECT_EQ(replay.createdDevices().size(), c.created ? 1u : 0u) << c.name;
                // The text starts with the device id. With a created device it must no longer
                // start with "40:", which shows that the event was sent to the new instance.
                EXPECT_EQ(played[0].rfind("40:", 0) != 0, c.created) << c.name << ": " << played[0];
                EXPECT_EQ(manager.devices().size(), before + (c.created ? 1 : 0)) << c.name;
            }
            // The created device goes with the controller; the built-in mouse is still the mouse.
            EXPECT_EQ(manager.devices().size(), before) << c.name;
            EXPECT_NE(manager.layouts()
                          .FindOrLoadLayout(Utilities::InternedString("Mouse"))
                          ->FindControl(Utilities::InternedString("leftButton")),
                      nullptr)
                << c.name;
        }
    }
} // namespace input_replay_tests
