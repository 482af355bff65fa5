// The native runtime's adapters between the engine's NativeInputSystem and the package: what
// an update callback leaves (or throws) comes back to the back end's record, commands reach
// the back end as their payload, and the callbacks go on and off the engine's side and the
// application's events. Over engine calls of the test's own.
#include "KolviEngine/Application.h"
#include "Scripting/InputRuntimeTestSupport.h"
#include "Scripting/ManagedInputSystem.h"
#include "Scripting/NativeInputRuntime.h"
#include "input/Devices/InputDeviceCommands.h"
#include "input/Devices/InputManager.h"
#include "input/System/InputPackage.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InputLog.h"
#include "xk/icall.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace native_input_runtime_tests
{
    namespace kis = KolviEngine::InputSystem;
    namespace ll = KolviEngine::InputSystem::LowLevel;
    using KolviEngineInternal::Input::NativeInputSystem;
    using KolviEngineInternal::Input::NativeInputUpdateType;

    // What the calls of TestCalls() were given. Those lambdas capture nothing, so their findings
    // go into this global, and SetUp replaces it with a new one so that no test sees another's
    // calls.
    struct EngineSide
    {
        int32_t ioctlDevice = 0;
        int32_t ioctlCode = 0;
        const void* ioctlData = nullptr;
        // Starts at -1 because 0 is a real answer here: a command without a payload reports size
        // 0, which must differ from a call that was never made.
        int32_t ioctlSize = -1;
        std::vector<float> frequencies;
        std::vector<int32_t> updates;
        // Compared by address and not read through, so it may point at an event on a test's stack.
        const void* queued = nullptr;
    };
    EngineSide g_Engine;
    std::vector<std::string> g_Errors;

    // An engine made of constants. The four clock answers differ from one another (12.5, 2.25, 3
    // and 4.5), so a runtime method that asked the wrong clock would return a visibly wrong
    // number.
    kis::NativeInputRuntime::EngineCalls TestCalls()
    {
        kis::NativeInputRuntime::EngineCalls calls{};
        calls.allocateDeviceId = [] { return 41; };
        calls.update = [](NativeInputUpdateType type) { g_Engine.updates.push_back(int32_t(type)); };
        calls.queueInputEvent = [](void* event) { g_Engine.queued = event; };
        // Answers 77, a value the tests use nowhere else, so that DeviceCommand returning 77 shows
        // the back end's answer coming through unchanged.
        calls.ioctl = [](int32_t deviceId, int32_t code, void* data, int32_t size) -> int64_t
        {
            g_Engine.ioctlDevice = deviceId;
            g_Engine.ioctlCode = code;
            g_Engine.ioctlData = data;
            g_Engine.ioctlSize = size;
            return 77;
        };
        calls.setPollingFrequency = [](float hertz) { g_Engine.frequencies.push_back(hertz); };
        calls.currentTime = [] { return 12.5; };
        calls.currentTimeOffsetToRealtimeSinceStartup = [] { return 2.25; };
        calls.unscaledTime = [] { return 3.0f; };
        calls.fixedUnscaledTime = [] { return 4.5f; };
        calls.runInBackground = [] { return true; };
        calls.isBatchMode = [] { return false; };
        calls.screenOrientation = [] { return 3; };
        return calls;
    }

    // The back end's record of one update's events.
    struct NativeRecord
    {
        // The tests pass this record to NotifyUpdate by its address, so the order and width of the
        // fields are a contract with the code that reads it: one pointer, then three 32-bit
        // integers.
        void* eventBuffer;
        int32_t eventCount;
        // Bytes in use, as against the room given by the capacity: three 24-byte events in the
        // 128-byte block make 72 here and 128 there.
        int32_t sizeInBytes;
        int32_t capacityInBytes;
    };

    // Gives the tests a clean engine record, a block of event memory, and an error log that can be
    // compared line by line. Both the engine record and the error list are globals, so the reset
    // in SetUp is what keeps the tests independent.
    class NativeInputRuntimeTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            xk::test::EnsureRuntime();
            g_Engine = EngineSide();
            g_Errors.clear();
            // The plus sign turns the lambda into a plain function pointer, which works because it
            // captures nothing and writes to the global list. The sink it replaces is kept for
            // TearDown.
            m_PreviousSink = kis::InputLog::SetSink(+[](const std::string& message) { g_Errors.push_back(message); });
        }
        // Without this, later tests outside the fixture would go on logging into g_Errors instead
        // of the sink they expect.
        void TearDown() override { kis::InputLog::SetSink(m_PreviousSink); }

        // Three 24-byte events back to back in 128 bytes.
        void FillEvents()
        {
            std::memset(m_Memory, 0, sizeof(m_Memory));
            for (int i = 0; i < 3; ++i)
            {
                // Device ids run 1, 2, 3 and the events begin at offsets 0, 24 and 48. That leaves
                // 56 of the 128 bytes free for an append that still fits.
                ll::InputEvent event = ll::InputEvent::Make(kis::Utilities::FourCC('T', 'E', 'S', 'T'), 24, i + 1, 1.0);
                std::memcpy(m_Memory + 24 * i, &event, sizeof(event));
            }
        }
        // Events are read in place through InputEvent pointers, so the raw bytes need an alignment
        // that suits an event's wider fields.
        alignas(8) uint8_t m_Memory[128] = {};
        kis::InputLog::Sink m_PreviousSink = nullptr;
    };

    // Runs one update per case and compares the record before and after. A callback that returns
    // decides what is left in the record; one that throws leaves it empty, with the error in the
    // log and not in the engine.
    TEST_F(NativeInputRuntimeTest, TheRecordGetsBackWhatTheUpdateCallbackLeavesAndNothingAfterItThrows)
    {
        struct Case
        {
            const char* name;
            int32_t keep;       // events the callback leaves at the front (-1: it throws)
            bool throwsStd;     // a std::exception (else something else)
            int32_t eventCount; // the record afterwards
            int32_t sizeInBytes;
            std::vector<std::string> errors;
        };
        // With 24-byte events, keeping two leaves 2 and 48 in the record. The std::exception case
        // logs two lines, the second being its message; the thrown int has no message to give and
        // logs one.
        const Case cases[] = {
            {"consumes everything", 0, false, 0, 0, {}},
            {"keeps two", 2, false, 2, 48, {}},
            {"throws",
             -1,
             true,
             0,
             0,
             {"runtime_error during event processing of Fixed update; resetting event buffer", "no device 3"}},
            {"throws a managed exception",
             -1,
             false,
             0,
             0,
             {"an exception during event processing of Fixed update; resetting event buffer"}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            g_Errors.clear();
            FillEvents();
            // Made inside the loop, so its destructor runs before the next case begins and before
            // the check after the loop that onUpdate is empty again.
            kis::NativeInputRuntime runtime(TestCalls());
            std::vector<int32_t> seen;
            runtime.set_onUpdate(
                [&](kis::InputUpdateType type, ll::InputEventBuffer& events)
                {
                    // Type and count go into one list, so the expected {2, 3} checks three things:
                    // the callback ran once, for Fixed (2), and saw three events.
                    seen.push_back(int32_t(type));
                    seen.push_back(events.eventCount());
                    if (c.keep < 0 && c.throwsStd)
                        throw std::runtime_error("no device 3");
                    if (c.keep < 0)
                        throw 3;
                    // Count and bytes must agree: the buffer is told both, and both end up in the
                    // record. For keep = 2 that is 48 bytes, for keep = 0 it is none.
                    events.KeepRetained(c.keep, 24 * c.keep);
                });
            NativeRecord record{m_Memory, 3, 72, int32_t(sizeof(m_Memory))};
            // An exception that got out of this call would fail the test here, so the throwing
            // cases also check that the adapter catches both kinds.
            NativeInputSystem::NotifyUpdate(NativeInputUpdateType::Fixed, &record);
            EXPECT_EQ(seen, (std::vector<int32_t>{2, 3}));
            EXPECT_EQ(record.eventCount, c.eventCount);
            EXPECT_EQ(record.sizeInBytes, c.sizeInBytes);
            EXPECT_EQ(record.eventBuffer, m_Memory) << "the back end's memory stays";
            EXPECT_EQ(record.capacityInBytes, int32_t(sizeof(m_Memory)));
            EXPECT_EQ(g_Errors, c.errors);
        }
        EXPECT_EQ(NativeInputSystem::onUpdate.raw(), nullptr) << "a runtime that goes takes its adapter with it";

        // A record that counts events but gives no memory is an update without events: the
        // buffer over it would refuse the count, and that error must not reach the engine.
        {
            kis::NativeInputRuntime runtime(TestCalls());
            std::vector<int32_t> seen;
            runtime.set_onUpdate([&](kis::InputUpdateType, ll::InputEventBuffer& events)
                                 { seen.push_back(events.eventCount()); });
            NativeRecord record{nullptr, 3, 72, 128};
            EXPECT_NO_THROW(NativeInputSystem::NotifyUpdate(NativeInputUpdateType::Dynamic, &record));
            // The callback still runs, once, and sees an empty buffer: an update without events is
            // still an update.
            EXPECT_EQ(seen, std::vector<int32_t>{0});
            // The count of 3 and the 72 bytes are reset as well, so the engine does not meet the
            // same impossible record again on its next update.
            EXPECT_EQ(record.eventCount, 0);
            EXPECT_EQ(record.sizeInBytes, 0);
        }
    }

    // The append needs 72 + 80 = 152 bytes and the back end's block has 128, so the buffer has to
    // move. The record must then name the new memory, with its count, size and capacity.
    TEST_F(NativeInputRuntimeTest, EventsGrownIntoMemoryOfTheCallbacksOwnStayForTheBackEndToFill)
    {
        FillEvents();
        kis::NativeInputRuntime runtime(TestCalls());
        runtime.set_onUpdate(
            [](kis::InputUpdateType, ll::InputEventBuffer& events)
            {
                ll::InputEvent extra = ll::InputEvent::Make(kis::Utilities::FourCC('M', 'O', 'R', 'E'), 80, 9, 1.0);
                // The event's header says 80 bytes, so 80 must really lie behind the pointer given
                // to AppendEvent. The bytes after the header stay zero.
                std::vector<uint8_t> bytes(80);
                std::memcpy(bytes.data(), &extra, sizeof(extra));
                events.AppendEvent(reinterpret_cast<ll::InputEvent*>(bytes.data()));
            });
        NativeRecord record{m_Memory, 3, 72, int32_t(sizeof(m_Memory))};
        NativeInputSystem::NotifyUpdate(NativeInputUpdateType::Dynamic, &record);
        // ASSERT and not EXPECT, since the offsets read below reach up to byte 152 and would run
        // past m_Memory if the record still pointed there.
        ASSERT_NE(record.eventBuffer, static_cast<void*>(m_Memory));
        EXPECT_EQ(record.eventCount, 4);
        EXPECT_EQ(record.sizeInBytes, 152);
        // A lower bound, because how much spare room the buffer takes when it grows is its own
        // affair.
        EXPECT_GE(record.capacityInBytes, 152);
        const auto* events = static_cast<const uint8_t*>(record.eventBuffer);
        // The three old events must have moved over byte for byte, with the new one directly
        // behind them at offset 72.
        EXPECT_EQ(std::memcmp(events, m_Memory, 72), 0);
        EXPECT_EQ(reinterpret_cast<const ll::InputEvent*>(events + 72)->deviceId, 9);
    }

    // A command is an 8-byte header followed by its payload. The back end gets the header's code
    // as a number of its own, and then the address and size of the payload alone.
    TEST_F(NativeInputRuntimeTest, CommandsReachTheBackEndAsTheirPayload)
    {
        kis::NativeInputRuntime runtime(TestCalls());
        struct Case
        {
            int32_t sizeInBytes;
            int32_t payloadSize;
        };
        // Sizes are header plus payload: 8 + 0, 8 + 1, 8 + 4 and 8 + 256. They cover an empty
        // payload, an odd size and one too large for a byte to count.
        for (const Case c : {Case{8, 0}, Case{9, 1}, Case{12, 4}, Case{264, 256}})
        {
            // Owns the bytes for the whole pass; the command pointer below is a view into them and
            // must not outlive it.
            std::unique_ptr<uint8_t[]> record =
                kis::InputDeviceCommand::AllocateNative(kis::Utilities::FourCC('Q', 'E', 'N', 'B'), c.payloadSize);
            auto* command = reinterpret_cast<kis::InputDeviceCommand*>(record.get());
            ASSERT_EQ(command->sizeInBytes, c.sizeInBytes);
            EXPECT_EQ(runtime.DeviceCommand(6, command), 77);
            EXPECT_EQ(g_Engine.ioctlDevice, 6);
            EXPECT_EQ(g_Engine.ioctlCode, kis::Utilities::FourCC('Q', 'E', 'N', 'B').ToInt32());
            // The same memory and not a copy, so that an answer the back end writes into the
            // payload lands in the caller's command.
            EXPECT_EQ(g_Engine.ioctlData, record.get() + 8);
            EXPECT_EQ(g_Engine.ioctlSize, c.payloadSize);
        }
        // A null command is refused with an exception and does not reach the engine call.
        EXPECT_THROW(runtime.DeviceCommand(6, nullptr), kis::ArgumentNullException);
    }

    TEST_F(NativeInputRuntimeTest, TheEngineRunsAnUpdateOnlyWhileTheShouldRunCallbackSaysSo)
    {
        kis::NativeInputRuntime runtime(TestCalls());
        std::vector<int32_t> before;
        runtime.set_onBeforeUpdate([&](kis::InputUpdateType type) { before.push_back(int32_t(type)); });
        runtime.set_onShouldRunUpdate([](kis::InputUpdateType type) { return type != kis::InputUpdateType::Fixed; });
        // Starts false so that the first true must come from the call. It is then still true when
        // Fixed is asked, which shows that a refusal is written too.
        bool run = false;
        NativeInputSystem::ShouldRunUpdate(NativeInputUpdateType::Dynamic, run);
        EXPECT_TRUE(run);
        NativeInputSystem::ShouldRunUpdate(NativeInputUpdateType::Fixed, run);
        EXPECT_FALSE(run);
        // BeforeRender is 4 in both enums, and the adapter passes the number on unchanged.
        NativeInputSystem::NotifyBeforeUpdate(NativeInputUpdateType::BeforeRender);
        EXPECT_EQ(before, std::vector<int32_t>{4});

        // Setting an empty callback takes the adapter off the engine's side altogether, which the
        // two raw() checks confirm.
        runtime.set_onShouldRunUpdate(nullptr);
        runtime.set_onBeforeUpdate(nullptr);
        EXPECT_EQ(NativeInputSystem::onShouldRunUpdate.raw(), nullptr);
        EXPECT_EQ(NativeInputSystem::onBeforeUpdate.raw(), nullptr);
        for (NativeInputUpdateType type :
             {NativeInputUpdateType::Dynamic, NativeInputUpdateType::Fixed, NativeInputUpdateType::BeforeRender})
        {
            // Set back to true on each pass, so the false that follows was written by the call.
            // With nobody to ask, the answer is that no update should run.
            run = true;
            NativeInputSystem::ShouldRunUpdate(type, run);
            EXPECT_FALSE(run) << int32_t(type);
        }
    }

    // Setting a callback again replaces the one before it. Were each set a new subscription, the
    // first callbacks would be heard as well, or the second ones twice.
    TEST_F(NativeInputRuntimeTest, FocusAndQuittingAreHeardThroughOneSubscriptionEach)
    {
        kis::NativeInputRuntime runtime(TestCalls());
        std::vector<std::string> heard;
        runtime.set_onPlayerFocusChanged([&](bool focus) { heard.push_back(focus ? "first on" : "first off"); });
        runtime.set_onPlayerFocusChanged([&](bool focus) { heard.push_back(focus ? "second on" : "second off"); });
        runtime.set_onShutdown([&] { heard.push_back("quit 1"); });
        runtime.set_onShutdown([&] { heard.push_back("quit 2"); });
        KolviEngine::Application::InvokeFocusChanged(false);
        // Raises the quit event without ending the program, which is why it can be raised a second
        // time below.
        KolviEngine::Application::Internal_ApplicationQuit();
        EXPECT_EQ(heard, (std::vector<std::string>{"second off", "quit 2"}));

        runtime.set_onPlayerFocusChanged(nullptr);
        runtime.set_onShutdown(nullptr);
        KolviEngine::Application::InvokeFocusChanged(true);
        KolviEngine::Application::Internal_ApplicationQuit();
        EXPECT_EQ(heard.size(), 2u) << "unsubscribed";

        {
            // Destroyed while its focus callback is still set. The callback refers to a local of
            // this test, so the destructor has to take it off the application's event.
            kis::NativeInputRuntime gone(TestCalls());
            gone.set_onPlayerFocusChanged([&](bool) { heard.push_back("gone"); });
        }
        KolviEngine::Application::InvokeFocusChanged(true);
        EXPECT_EQ(heard.size(), 2u) << "a runtime that goes leaves the event";
    }

    // The manager keeps the polling frequency and hands a valid one to the runtime installed.
    TEST_F(NativeInputRuntimeTest, TheManagersPollingFrequencyIsCheckedAndReachesTheInstalledRuntime)
    {
        kis::NativeInputRuntime runtime(TestCalls());
        kis::InputManager manager;
        EXPECT_EQ(manager.pollingFrequency(), 60.0f);
        manager.set_pollingFrequency(30.0f);
        EXPECT_TRUE(g_Engine.frequencies.empty()) << "no runtime installed yet";
        ll::InputRuntime::Install(&runtime);
        // NaN is in the list because comparisons with it are false: a check written as "refuse
        // when hertz <= 0" would let it through.
        for (const float refused : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
        {
            EXPECT_THROW(manager.set_pollingFrequency(refused), kis::ArgumentException) << refused;
            EXPECT_EQ(manager.pollingFrequency(), 30.0f) << "the old value stays";
        }
        manager.set_pollingFrequency(120.0f);
        // Install keeps the bare address of the runtime, so it is cleared before the local runtime
        // goes.
        ll::InputRuntime::Install(nullptr);
        EXPECT_EQ(manager.pollingFrequency(), 120.0f);
        // One entry: the 30 set before the install was not sent on later, and the refused values
        // did not reach the engine either.
        EXPECT_EQ(g_Engine.frequencies, std::vector<float>{120.0f});
        EXPECT_EQ(runtime.pollingFrequency(), 120.0f);
    }

    // A device added without an id takes the back end's next one; one the back end cannot give
    // (it answers 0, or an id a device already has) comes from the manager's own range.
    TEST_F(NativeInputRuntimeTest, DevicesAddedWithoutAnIdTakeTheBackEndsNextOne)
    {
        // The manager's own ids count down from 0xFFFF, and one is used up just when the back end
        // has nothing to offer: 0xFFFF, then 0xFFFE, then 0xFFFD in this test.
        kis::InputManager manager;
        EXPECT_EQ(manager.AddDevice("Gamepad").deviceId(), 0xFFFF) << "no runtime installed";
        // Kept in a variable because the second runtime below is built from the same calls with
        // another id source.
        kis::NativeInputRuntime::EngineCalls calls = TestCalls();
        kis::NativeInputRuntime runtime(calls);
        ll::InputRuntime::Install(&runtime);
        EXPECT_EQ(manager.AddDevice("Gamepad").deviceId(), 41);
        // The test's engine answers 41 on each request, so the second request runs into an id
        // already in use.
        EXPECT_EQ(manager.AddDevice("Keyboard").deviceId(), 0xFFFE) << "41 is taken";
        EXPECT_EQ(manager.AddDevice("Mouse", {}, 7).deviceId(), 7) << "a given id stays";
        calls.allocateDeviceId = [] { return 0; };
        kis::NativeInputRuntime full(calls);
        // Takes the place of the first runtime directly; the manager asks whichever is installed
        // when a device is added.
        ll::InputRuntime::Install(&full);
        EXPECT_EQ(manager.AddDevice("Gamepad").deviceId(), 0xFFFD) << "the back end is out of ids";
        ll::InputRuntime::Install(nullptr);
    }

    TEST_F(NativeInputRuntimeTest, ClocksAndFactsComeFromTheEngine)
    {
        kis::NativeInputRuntime runtime(TestCalls());
        EXPECT_EQ(runtime.pollingFrequency(), 60.0f);
        runtime.set_pollingFrequency(120.0f);
        EXPECT_EQ(runtime.pollingFrequency(), 120.0f);
        EXPECT_EQ(g_Engine.frequencies, std::vector<float>{120.0f});
        EXPECT_EQ(runtime.currentTime(), 12.5);
        EXPECT_EQ(runtime.currentTimeOffsetToRealtimeSinceStartup(), 2.25);
        // The engine's fixed time of 4.5 plus the offset of 2.25 gives 6.75. The sum is exact in
        // binary, so a plain equality will do.
        EXPECT_EQ(runtime.currentTimeForFixedUpdate(), 4.5 + 2.25) << "the fixed step's time on the input clock";
        EXPECT_EQ(runtime.unscaledGameTime(), 3.0f);
        EXPECT_TRUE(runtime.runInBackground());
        EXPECT_FALSE(runtime.isInBatchMode());
        EXPECT_EQ(runtime.screenOrientation(), 3);
        EXPECT_EQ(runtime.AllocateDeviceId(), 41);
        // Manual is 16, and the engine receives that same number.
        runtime.Update(kis::InputUpdateType::Manual);
        EXPECT_EQ(g_Engine.updates, std::vector<int32_t>{16});
        ll::InputEvent event = ll::InputEvent::Make(kis::Utilities::FourCC('T', 'E', 'S', 'T'), 20, 1, 1.0);
        runtime.QueueEvent(&event);
        // The event goes to the engine by address, without a copy made on the way.
        EXPECT_EQ(g_Engine.queued, &event);

        ll::InputRuntime::Install(&runtime);
        EXPECT_EQ(ll::InputRuntime::instance, &runtime);
        EXPECT_EQ(ll::InputRuntime::currentTimeOffsetToRealtimeSinceStartup, 2.25);
        // time() takes the installed offset away from the stored time, 1.0 - 2.25 = -1.25. The
        // event itself is unchanged, as the 1.0 read after the uninstall shows.
        EXPECT_DOUBLE_EQ(event.time(), 1.0 - 2.25) << "event times in the package's time base";
        ll::InputRuntime::Install(nullptr);
        EXPECT_EQ(ll::InputRuntime::instance, nullptr);
        EXPECT_EQ(event.time(), 1.0);
    }
    // A runtime that notes which callbacks the package sets (+) and takes off (-), in order.
    class RecordingRuntime final : public QuietInputRuntime
    {
      public:
        std::vector<std::string> calls;
        void set_onUpdate(ll::InputUpdateDelegate callback) override
        {
            // Noted before the move: a callback already moved from may test as empty and would be
            // written down as taken off.
            Note("update", callback);
            QuietInputRuntime::set_onUpdate(std::move(callback));
        }
        void set_onBeforeUpdate(BeforeUpdateCallback callback) override
        {
            Note("before-update", callback);
            QuietInputRuntime::set_onBeforeUpdate(std::move(callback));
        }
        void set_onShouldRunUpdate(ShouldRunUpdateCallback callback) override
        {
            Note("should-run", callback);
            QuietInputRuntime::set_onShouldRunUpdate(std::move(callback));
        }
        void set_onDeviceDiscovered(DeviceDiscoveredCallback callback) override
        {
            Note("device-discovered", callback);
            QuietInputRuntime::set_onDeviceDiscovered(std::move(callback));
        }
        void set_onShutdown(ShutdownCallback callback) override
        {
            Note("shutdown", callback);
            QuietInputRuntime::set_onShutdown(std::move(callback));
        }
        void set_onPlayerFocusChanged(FocusChangedCallback callback) override
        {
            Note("focus", callback);
            QuietInputRuntime::set_onPlayerFocusChanged(std::move(callback));
        }
        void set_pollingFrequency(float hertz) override
        {
            // There is no set or unset for a frequency, so the note carries no sign.
            QuietInputRuntime::set_pollingFrequency(hertz);
            calls.push_back("polling");
        }

      private:
        // A template because the callback types differ; all it needs from them is a test for being
        // empty.
        template <class F> void Note(const char* name, const F& callback)
        {
            calls.push_back((callback ? "+" : "-") + std::string(name));
        }
    };

    // The engine's application focus, as this program's own engine call answers it.
    int32_t g_ApplicationFocused = 1;
    int32_t FakeIsFocused()
    {
        return g_ApplicationFocused;
    }

    // The package binds its callbacks in a fixed order and starts from the application's focus;
    // a second runtime takes them over from the first, and uninstalling takes them off.
    TEST_F(NativeInputRuntimeTest, TheCallbacksMoveToTheRuntimeInstalledLastAndComeOffWhenItGoes)
    {
        // A package manager this test makes goes with it: a manager left behind is every later
        // test's current one.
        const bool hadManager = kis::InputPackage::exists();
        // Makes a manager if there is none, so whether one existed has to be asked before this
        // line.
        kis::InputManager& manager = kis::InputPackage::manager();
        // The player's own runtime, when a scene bound it, comes back at the end.
        ll::IInputRuntime* const before = kis::ManagedInputSystem::boundRuntime();
        ll::IInputRuntime* const installed = ll::InputRuntime::instance;
        // Taken off first, so that the install below counts as the first binding, the one that
        // reads the application's focus.
        if (before != nullptr)
            kis::ManagedInputSystem::UninstallFrom(*before);
        const bool hadFocus = manager.hasFocus();
        xk::AddInternalCall("KolviEngine.Application::get_isFocused()", reinterpret_cast<const void*>(&FakeIsFocused));
        g_ApplicationFocused = 0;
        const bool focused = false;
        // The opposite of what the application will answer, so that a focus taken from the
        // application shows up as a change.
        manager.TakeApplicationFocus(!focused);
        RecordingRuntime first, second;
        kis::ManagedInputSystem::InstallOn(first);
        EXPECT_EQ(manager.hasFocus(), focused) << "the application's focus as the first runtime is bound";
        // before-update is not among the callbacks set, though it is among those taken off later.
        // The frequency comes last and equals the manager's.
        EXPECT_EQ(first.calls,
                  (std::vector<std::string>{"+update", "+device-discovered", "+focus", "+should-run", "polling"}));
        EXPECT_EQ(first.pollingFrequency(), manager.pollingFrequency());

        // The manager now says focused while the application still answers 0. Reading the
        // application again for the second runtime would turn this back to false and fail the
        // check.
        manager.TakeApplicationFocus(!focused);
        first.calls.clear();
        kis::ManagedInputSystem::InstallOn(second);
        EXPECT_EQ(manager.hasFocus(), !focused) << "a later runtime leaves the focus as reported";
        // The first runtime loses its callbacks as the second is bound, so one update is not
        // processed through two back ends.
        EXPECT_EQ(first.calls, (std::vector<std::string>{"-update", "-before-update", "-device-discovered", "-focus",
                                                         "-should-run"}));
        EXPECT_FALSE(first.onUpdate());
        EXPECT_TRUE(second.onUpdate());

        kis::ManagedInputSystem::UninstallFrom(first);
        EXPECT_TRUE(second.onUpdate()) << "not the bound runtime: nothing";
        // Installed by hand as the global runtime, so that the uninstall below has something to
        // clear.
        ll::InputRuntime::Install(&second);
        second.calls.clear();
        kis::ManagedInputSystem::UninstallFrom(second);
        // The order differs from the takeover above: here device-discovered comes off ahead of
        // before-update.
        EXPECT_EQ(second.calls, (std::vector<std::string>{"-update", "-device-discovered", "-before-update", "-focus",
                                                          "-should-run"}));
        EXPECT_EQ(ll::InputRuntime::instance, nullptr) << "the global runtime cleared with it";
        kis::InputDeviceCommand command{kis::Utilities::FourCC('T', 'E', 'S', 'T')};
        EXPECT_THROW(manager.DeviceCommandForRecord(1, command), kis::ArgumentNullException)
            << "commands have no back end left";
        manager.TakeApplicationFocus(hadFocus);
        if (before != nullptr)
            kis::ManagedInputSystem::InstallOn(*before);
        // Follows InstallOn, so the global runtime ends up as it was found whatever the binding
        // did to it.
        ll::InputRuntime::Install(installed);
        if (!hadManager)
            kis::InputPackage::Shutdown();
    }

    // Nothing detaches the back end when the package shuts down, so its callbacks must find the
    // package gone rather than make a fresh manager on the next frame.
    TEST_F(NativeInputRuntimeTest, ARuntimeStillBoundAfterShutdownMakesNoNewManager)
    {
        const bool hadManager = kis::InputPackage::exists();
        ll::IInputRuntime* const before = kis::ManagedInputSystem::boundRuntime();
        if (before != nullptr)
            kis::ManagedInputSystem::UninstallFrom(*before);
        xk::AddInternalCall("KolviEngine.Application::get_isFocused()", reinterpret_cast<const void*>(&FakeIsFocused));
        RecordingRuntime runtime;
        kis::ManagedInputSystem::InstallOn(runtime);
        // The runtime still holds its callbacks after this, just as a back end would that nobody
        // told of the shutdown.
        kis::InputPackage::Shutdown();

        ll::InputEventBuffer events;
        // Called through the runtime's own copies, the way a back end would on its next frame.
        // None of the four may bring the package back.
        runtime.onUpdate()(kis::InputUpdateType::Dynamic, events);
        runtime.onDeviceDiscovered()(7, R"({"product":"Late"})");
        runtime.onPlayerFocusChanged()(false);
        EXPECT_FALSE(runtime.onShouldRunUpdate()(kis::InputUpdateType::Dynamic)) << "no package: no update to run";
        EXPECT_FALSE(kis::InputPackage::exists()) << "the back end's callbacks made a new manager";

        // Must work without a package too: the runtime is a local and is about to go, while it is
        // still the bound one.
        kis::ManagedInputSystem::UninstallFrom(runtime);
        if (before != nullptr)
            kis::ManagedInputSystem::InstallOn(*before);
        if (!hadManager)
            kis::InputPackage::Shutdown();
    }
} // namespace native_input_runtime_tests
