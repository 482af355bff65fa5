// The input recorder on the widget tests' fixture: a pad of its own layout (a record button,
// a play button and an axis, three floats) fed state events; the recorder's change event is
// collected as a list.
#include "KolviEngine/GameObject.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "input/Controls/InputControlPath.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputRuntimeClock.h"
#include "input/Events/InputEventBuffer.h"
#include "input/Recorder/InputRecorder.h"
#include "input/Traces/InputEventReplay.h"
#include "input/Traces/InputEventTrace.h"
#include "input/Utilities/InputErrors.h"
#include "managed/ui/tests/WidgetTestFixture.h"
#include "xk/string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace input_recorder_tests
{
    namespace kis = KolviEngine::InputSystem;
    namespace ll = kis::LowLevel;
    using Recorder = kis::InputRecorder;
    using Change = Recorder::Change;
    using xk::Ref;

    // Three floats at offsets 0, 4 and 8, the order in which Send fills its array. Moving a
    // control here means changing Send and the byte copy in the first test too.
    const char* const kPadLayout = R"({"name":"RecorderPad","format":"RPAD","controls":[
        {"name":"record","layout":"Button","offset":0,"format":"FLT"},
        {"name":"play","layout":"Button","offset":4,"format":"FLT"},
        {"name":"value","layout":"Axis","offset":8,"format":"FLT"}]})";

    // Drives a real manager and recorder by hand: each Send is one event and one update. The
    // recorder begins on an inactive object, so a test can set it up before OnEnable runs.
    class InputRecorderTest : public widget_tests::WidgetTest
    {
      protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            kis::InputRuntimeClock::Install([] { return Now(); }, [] { return 0.0; });
            m_Manager = std::make_unique<kis::InputManager>();
            m_Manager->layouts().RegisterLayout(kPadLayout);
            // Two devices of one layout, so a layout path such as <RecorderPad> matches both while
            // /RecorderPad matches just the first.
            m_Pad = &m_Manager->AddDevice("RecorderPad");
            m_Other = &m_Manager->AddDevice("RecorderPad");
            m_Object = MakePlain("Recorder");
            // Inactive before the script is added, which holds OnEnable back until a test calls
            // SetActive(true).
            m_Object->SetActive(false);
            ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly("Kolvi.InputSystem.Recorder.dll");
            m_Recorder = Ref<Recorder>::FromRaw(
                AddScriptOfClass(m_Object, ScriptingClassFromName(ScriptingRuntime::AssemblyGetImage(assembly),
                                                                  "KolviEngine.InputSystem", "InputRecorder")));
            // The getter creates the event; before that, SendChange has nothing to call. Listening
            // from SetUp on means that no change in a test is missed.
            m_Recorder->get_changeEvent()->AddListener(xk::MakeDelegate<KolviEngine::Events::KolviAction1<Change>>(
                [this](Change change)
                {
                    // Changes of state keep their order in the list, while the changes sent per
                    // event are just counted, as they would swamp comparisons of the list.
                    if (change != Change::EventCaptured && change != Change::EventPlayed)
                        m_Changes.push_back(change);
                    else
                        ++(change == Change::EventCaptured ? m_Captured : m_Played);
                }));
        }
        void TearDown() override
        {
            // Undoes SetUp in reverse: the recorder goes while the manager it hooked still exists,
            // and the clock functions go after the manager that uses them.
            KolviEngine::Object::DestroyImmediate(Ref<KolviEngine::Object>(m_Object));
            m_Manager.reset();
            kis::InputRuntimeClock::Install(nullptr, nullptr);
            WidgetTest::TearDown();
        }
        static Ref<System::String> Text(const char* text) { return xk::NewStringUtf8(text); }
        // The runtime's clock, which each update moves on: replayed events are stamped with it.
        static double& Now()
        {
            static double now = 0;
            return now;
        }

        // One update in which the device reports this state (none: an update without events).
        void Send(float record, float play, float value, kis::InputDevice* device = nullptr)
        {
            device = device != nullptr ? device : m_Pad;
            // Same order as in the layout. The total below is the offset of the state plus 3 * 4 =
            // 12 bytes.
            const float state[3] = {record, play, value};
            const uint32_t total = ll::StateEvent::kStateOffset + uint32_t(sizeof(state));
            // The event is stamped 0.01 ahead because Update moves the clock by that much before
            // the manager runs, so event time and clock agree.
            ll::InputEvent* event = m_Pending.AllocateEvent(total);
            *event = ll::InputEvent::Make(ll::StateEvent::Type, total, device->deviceId(), m_Time + 0.01);
            auto* stateEvent = reinterpret_cast<ll::StateEvent*>(event);
            stateEvent->stateFormat = device->stateBlock().format;
            std::memcpy(stateEvent->state(), state, sizeof(state));
            Update();
        }
        void SendText(char16_t character)
        {
            // A four-byte character code follows the base header. This gives the filter test a
            // device event that is not a state event.
            const uint32_t total = ll::InputEvent::kBaseEventSize + 4;
            ll::InputEvent* event = m_Pending.AllocateEvent(total);
            *event = ll::InputEvent::Make(ll::EventType::kText, total, m_Pad->deviceId(), m_Time + 0.01);
            const int32_t code = character;
            std::memcpy(reinterpret_cast<uint8_t*>(event) + ll::InputEvent::kBaseEventSize, &code, 4);
            Update();
        }
        void Update()
        {
            // The clock moves before the manager runs. The buffer is emptied afterwards, so that
            // the next update does not get the same events again. With an empty buffer, the call
            // still lets a replay advance.
            m_Time += 0.01;
            Now() = m_Time;
            m_Manager->Update(kis::InputUpdateType::Dynamic, m_Pending);
            m_Pending.Reset();
        }
        float Value()
        {
            // Reads the first pad's current state, so it shows what got through to the device,
            // whether sent live or replayed.
            return dynamic_cast<kis::AxisControl*>(kis::InputControlPath::TryFindChild(*m_Pad, "value"))->ReadValue();
        }
        bool RecordHeld()
        {
            return dynamic_cast<kis::ButtonControl*>(kis::InputControlPath::TryFindChild(*m_Pad, "record"))
                ->isPressed();
        }
        // The types of the recorded events, frame markers left out.
        std::vector<kis::Utilities::FourCC> RecordedTypes()
        {
            std::vector<kis::Utilities::FourCC> types;
            // Starting from null walks from the first event; the call moves e on and ends the loop
            // when it returns false.
            for (const ll::InputEvent* e = nullptr; m_Recorder->capture()->GetNextEvent(e);)
                if (e->type != ll::EventType::kFrameBegin)
                    types.push_back(e->type);
            return types;
        }

        std::unique_ptr<kis::InputManager> m_Manager;
        kis::InputDevice* m_Pad = nullptr;
        kis::InputDevice* m_Other = nullptr;
        Ref<KolviEngine::GameObject> m_Object;
        Ref<Recorder> m_Recorder;
        std::vector<Change> m_Changes;
        int32_t m_Captured = 0;
        int32_t m_Played = 0;
        ll::InputEventBuffer m_Pending;
        double m_Time = 1.0;
    };

    TEST_F(InputRecorderTest, TheRecordButtonTogglesCaptureAndItsPressIsHandled)
    {
        m_Recorder->set_recordButtonPath(Text("<RecorderPad>/record"));
        m_Object->SetActive(true);
        // The whole event is handled, so its axis value of 0.25 is dropped along with the press.
        Send(1, 0, 0.25f);
        EXPECT_EQ(m_Changes, (std::vector<Change>{Change::CaptureStarted}));
        EXPECT_TRUE(m_Recorder->get_captureIsRunning());
        EXPECT_FALSE(RecordHeld()) << "the pressing event is handled: the device never sees it";
        Send(0, 0, 0.5f);
        Send(0, 0, 0.75f);
        EXPECT_FLOAT_EQ(Value(), 0.75f);
        Send(1, 0, 0.75f);
        EXPECT_EQ(m_Changes, (std::vector<Change>{Change::CaptureStarted, Change::CaptureStopped}));
        EXPECT_FALSE(m_Recorder->get_captureIsRunning());

        // Only the two releases were recorded (after the marker of each update), never a press.
        EXPECT_EQ(RecordedTypes().size(), 2u);
        for (const ll::InputEvent* e = nullptr; m_Recorder->capture()->GetNextEvent(e);)
            if (e->type == ll::StateEvent::Type)
            {
                float record = 1;
                std::memcpy(&record, reinterpret_cast<const uint8_t*>(e) + ll::StateEvent::kStateOffset, 4);
                EXPECT_EQ(record, 0.0f) << "a press was recorded";
            }
        // Both sides include the frame markers, which is why they are compared with each other and
        // not with 2.
        EXPECT_EQ(m_Captured, m_Recorder->get_eventCount()) << "one change per recorded event";
        Send(0, 0, 0.75f);
        EXPECT_EQ(RecordedTypes().size(), 2u) << "stopped: nothing more is recorded";
    }

    TEST_F(InputRecorderTest, ThePlayButtonReplaysTheRecordedFramesAndStopsARunningReplay)
    {
        m_Recorder->set_playButtonPath(Text("<RecorderPad>/play"));
        m_Object->SetActive(true);
        m_Recorder->StartCapture();
        const float recorded[] = {0.1f, 0.2f, 0.3f, 0.4f};
        for (float value : recorded)
            Send(0, 0, value);
        m_Recorder->StopCapture();
        // Puts the axis back to 0 once the capture is over, so the values seen below must come
        // from the replay.
        Send(0, 0, 0);
        m_Changes.clear();

        Send(0, 1, 0); // the press starts the replay
        EXPECT_EQ(m_Changes, (std::vector<Change>{Change::ReplayStarted}));
        EXPECT_TRUE(m_Recorder->get_replayIsRunning());
        // Each recorded frame in an update of its own, in the recorded order; the last one ends it.
        for (float value : recorded)
        {
            Update();
            EXPECT_FLOAT_EQ(Value(), value);
        }
        EXPECT_EQ(m_Changes, (std::vector<Change>{Change::ReplayStarted, Change::ReplayStopped}));
        // Four device events; the frame markers between them do not count as played.
        EXPECT_EQ(m_Played, 4);
        EXPECT_EQ(m_Recorder->replay(), nullptr) << "a finished replay stops itself";

        // A press while a replay runs stops it; the next press starts one from the start.
        m_Changes.clear();
        // Both events have play at 1 with no release between them. The listener judges the value
        // in each event, so the first starts a replay and the second stops it.
        Send(0, 1, 0);
        Send(0, 1, 0);
        EXPECT_EQ(m_Changes, (std::vector<Change>{Change::ReplayStarted, Change::ReplayStopped}));
        Send(0, 1, 0);
        EXPECT_EQ(m_Changes.back(), Change::ReplayStarted);
        EXPECT_EQ(m_Recorder->get_replayPosition(), 0);
    }

    TEST_F(InputRecorderTest, AValueJustBelowThePressPointDoesNothing)
    {
        m_Recorder->set_recordButtonPath(Text("<RecorderPad>/record"));
        m_Object->SetActive(true);
        const float pressPoint = kis::ButtonControl::globalDefaultButtonPressPoint;
        // The comparison is "at least", so the two cases lie on either side of it: the press point
        // less 0.001 does nothing, and the press point itself starts a capture.
        Send(pressPoint - 0.001f, 0, 0);
        EXPECT_TRUE(m_Changes.empty());
        Send(pressPoint, 0, 0);
        EXPECT_EQ(m_Changes, (std::vector<Change>{Change::CaptureStarted}));
    }

    TEST_F(InputRecorderTest, FiltersKeepWhatTheirSettingsAsk)
    {
        struct Row
        {
            bool stateOnly;
            const char* devicePath;
            size_t recorded; // of: a pad state, a pad text, another pad's state
            bool markers;    // frame markers (events of no device) kept
        };
        // Three events go in per row. The second row loses the text and keeps both states, 3 - 1 =
        // 2; the last also loses the other pad's state, leaving 1. The keyboard row matches
        // neither pad and keeps 0, yet its markers pass because they have no device.
        const Row rows[] = {
            {false, "", 3, true},
            {true, "", 2, false}, // frame markers are no state events
            {false, "<RecorderPad>", 3, true},
            {false, "<Keyboard>", 0, true},
            {true, "/RecorderPad", 1, false},
        };
        m_Object->SetActive(true);
        for (const Row& row : rows)
        {
            // The rows share one trace, so it is emptied before each of them; on the first row
            // there is no trace yet and the call does nothing.
            m_Recorder->ClearCapture();
            m_Recorder->set_recordStateEventsOnly(row.stateOnly);
            m_Recorder->set_devicePath(Text(row.devicePath));
            m_Recorder->StartCapture();
            Send(0, 0, 0.5f);
            SendText(u'x');
            Send(0, 0, 0.5f, m_Other);
            m_Recorder->StopCapture();
            EXPECT_EQ(RecordedTypes().size(), row.recorded) << row.stateOnly << " " << row.devicePath;
            // RecordedTypes leaves markers out but the event count includes them, so a count above
            // row.recorded means that markers were kept.
            EXPECT_EQ(m_Recorder->get_eventCount() > int64_t(row.recorded), row.markers) << row.devicePath;
        }
    }

    TEST_F(InputRecorderTest, StartingAReplayStopsCaptureAndAPausedReplayResumesWhereItWas)
    {
        m_Object->SetActive(true);
        m_Recorder->StartReplay();
        EXPECT_TRUE(m_Changes.empty()) << "no capture: nothing to replay";
        m_Recorder->StartCapture();
        Send(0, 0, 0.25f);
        Send(0, 0, 0.5f);
        // Called during a capture, so the expected list also fixes the order: the capture stops
        // before the replay starts.
        m_Recorder->StartReplay();
        EXPECT_EQ(m_Changes,
                  (std::vector<Change>{Change::CaptureStarted, Change::CaptureStopped, Change::ReplayStarted}));
        Update();
        EXPECT_FLOAT_EQ(Value(), 0.25f);
        m_Recorder->PauseReplay();
        Update();
        Update();
        EXPECT_FLOAT_EQ(Value(), 0.25f) << "paused";
        // The paused controller is reused, so the list stays at three entries and the next update
        // plays 0.5, not 0.25 again.
        m_Recorder->StartReplay();
        EXPECT_EQ(m_Changes.back(), Change::ReplayStarted);
        EXPECT_EQ(m_Changes.size(), 3u) << "resumed, not restarted";
        Update();
        EXPECT_FLOAT_EQ(Value(), 0.5f);
    }

    TEST_F(InputRecorderTest, StartRecordingWhenEnabledWaitsForTheComponentToBeEnabled)
    {
        // The object is still inactive, so the setter just stores the value and OnEnable acts on
        // it later.
        m_Recorder->set_startRecordingWhenEnabled(true);
        EXPECT_FALSE(m_Recorder->get_captureIsRunning());
        m_Object->SetActive(true);
        EXPECT_TRUE(m_Recorder->get_captureIsRunning());
        m_Object->SetActive(false);
        EXPECT_FALSE(m_Recorder->get_captureIsRunning()) << "disabling stops it";
        m_Recorder->set_startRecordingWhenEnabled(false);
        m_Object->SetActive(true);
        EXPECT_FALSE(m_Recorder->get_captureIsRunning());
        m_Recorder->set_startRecordingWhenEnabled(true);
        EXPECT_TRUE(m_Recorder->get_captureIsRunning()) << "set while enabled: starts at once";
    }

    TEST_F(InputRecorderTest, CapturesSaveAndLoadAndABadFileLeavesTheCaptureAsItWas)
    {
        // The seed and the fixture's address go into the name to keep parallel runs out of each
        // other's folder.
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() /
            ("recorder-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(folder);
        const std::string file = (folder / "capture.ievt").string();
        const std::string bad = (folder / "bad.ievt").string();
        m_Object->SetActive(true);
        // Empty and null paths are both refused. Loading checks the path before it makes a trace,
        // which is why capture() is still null afterwards.
        EXPECT_THROW(m_Recorder->SaveCaptureToFile(Text("")), kis::ArgumentNullException);
        EXPECT_THROW(m_Recorder->LoadCaptureFromFile(nullptr), kis::ArgumentNullException);
        EXPECT_EQ(m_Recorder->capture(), nullptr) << "a refused path changes nothing";

        m_Recorder->StartCapture();
        Send(0, 0, 0.25f);
        m_Recorder->StopCapture();
        const int64_t count = m_Recorder->get_eventCount();
        m_Recorder->SaveCaptureToFile(Text(file.c_str()));
        // Emptied so that the count after loading can only have come from the file.
        m_Recorder->ClearCapture();
        EXPECT_EQ(m_Recorder->get_eventCount(), 0);
        m_Recorder->LoadCaptureFromFile(Text(file.c_str()));
        EXPECT_EQ(m_Recorder->get_eventCount(), count);

        // The content is not a trace, so the reader has to refuse it and leave the events already
        // held as they are.
        std::FILE* out = std::fopen(bad.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fputs("XXXX not a trace", out);
        std::fclose(out);
        EXPECT_THROW(m_Recorder->LoadCaptureFromFile(Text(bad.c_str())), ll::InputOutputError);
        EXPECT_EQ(m_Recorder->get_eventCount(), count);
        std::filesystem::remove_all(folder);

        // Played back, the loaded capture gives the recorded value.
        Send(0, 0, 0);
        // Capture is off, so the zero state just sent is not recorded, and 0.25 can only come from
        // the loaded events.
        m_Recorder->StartReplay();
        Update();
        EXPECT_FLOAT_EQ(Value(), 0.25f);
    }
} // namespace input_recorder_tests
