/*
 * Runs the managed NativeInputSystem against a fake back end, made of free functions registered as
 * its internal calls that write into one global record. Calls going out are checked by reading
 * that record afterwards. Calls coming in are made by invoking the Notify methods and
 * ShouldRunUpdate directly, with delegates that append to a shared log. Registration happens once
 * per process, while the record, the log and the static callbacks are reset before each test, so a
 * test has to install the callbacks it needs itself.
 */
#include "KolviEngineInternal/Input/NativeInputSystem.h"
#include "xk/embed/xenkap.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace native_input_system_tests
{
    using KolviEngineInternal::Input::NativeInputSystem;
    using KolviEngineInternal::Input::NativeInputUpdateType;
    using xk::Ref;

    // The back end's side of the internal calls, as the tests play it.
    struct FakeBackEnd
    {
        std::vector<int32_t> discoveryFlags;
        std::vector<int32_t> updates;
        // Holds the address alone, so a test must compare it while the queued event is still in
        // scope.
        void* queuedEvent = nullptr;
        float pollingFrequency = 0.0f;
        // The allocator post-increments this, so after a reset the first id handed out is 7 and
        // the next is 8.
        int32_t nextDeviceId = 7;
    };
    FakeBackEnd g_BackEnd;

    // The flag crosses as a 32-bit integer, and each one is kept in order so that a test can check
    // that setting a callback is followed by clearing it.
    void FakeSetHasDeviceDiscoveredCallback(int32_t value)
    {
        g_BackEnd.discoveryFlags.push_back(value);
    }
    double FakeCurrentTime()
    {
        // This value and the 2.25 below are exact in binary, so the tests can compare doubles for
        // equality.
        return 12.5;
    }
    double FakeTimeOffset()
    {
        return 2.25;
    }
    int32_t FakeAllocateDeviceId()
    {
        return g_BackEnd.nextDeviceId++;
    }
    void FakeQueueInputEvent(void* event)
    {
        g_BackEnd.queuedEvent = event;
    }
    int64_t FakeIOCTL(int32_t deviceId, int32_t code, void*, int32_t size)
    {
        // Folds the arguments into one number so that a swapped or lost one shows: device 2, code
        // 30 and size 4 give 2 * 1000 + 30 + 4 = 2034. The data pointer takes no part.
        return int64_t(deviceId) * 1000 + code + size;
    }
    void FakeSetPollingFrequency(float hertz)
    {
        g_BackEnd.pollingFrequency = hertz;
    }
    void FakeUpdate(int32_t updateType)
    {
        g_BackEnd.updates.push_back(updateType);
    }

    // The native record the back end passes to NotifyUpdate.
    struct EventBufferRecord
    {
        // NotifyUpdate gets this record through an untyped pointer and writes to its fields, so
        // the order and width of the fields are part of the contract.
        void* eventBuffer;
        int32_t eventCount;
        int32_t sizeInBytes;
        int32_t capacityInBytes;
    };

    // Shared by the callbacks of a test, so it shows the order in which they ran as well as their
    // arguments.
    std::vector<std::string> g_Calls;

    class NativeInputSystemApi : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            xk::test::EnsureRuntime();
            // The initializer of a function-local static runs once, so the names are registered by
            // the first test and reused by the rest.
            static const bool s_Registered = []
            {
                const std::string p = "KolviEngineInternal.Input.NativeInputSystem::";
                xk::AddInternalCall((p + "set_hasDeviceDiscoveredCallback").c_str(),
                                    (const void*)&FakeSetHasDeviceDiscoveredCallback);
                xk::AddInternalCall((p + "get_currentTime").c_str(), (const void*)&FakeCurrentTime);
                xk::AddInternalCall((p + "get_currentTimeOffsetToRealtimeSinceStartup").c_str(),
                                    (const void*)&FakeTimeOffset);
                xk::AddInternalCall((p + "AllocateDeviceId").c_str(), (const void*)&FakeAllocateDeviceId);
                xk::AddInternalCall((p + "QueueInputEvent").c_str(), (const void*)&FakeQueueInputEvent);
                xk::AddInternalCall((p + "IOCTL").c_str(), (const void*)&FakeIOCTL);
                xk::AddInternalCall((p + "SetPollingFrequency").c_str(), (const void*)&FakeSetPollingFrequency);
                xk::AddInternalCall((p + "Update").c_str(), (const void*)&FakeUpdate);
                return true;
            }();
            (void)s_Registered;
            g_BackEnd = FakeBackEnd();
            g_Calls.clear();
            // These fields are static and outlive a test. A delegate left in place would run in
            // the next test, possibly with references to locals that are gone.
            NativeInputSystem::onUpdate = nullptr;
            NativeInputSystem::onBeforeUpdate = nullptr;
            NativeInputSystem::onShouldRunUpdate = nullptr;
            // Cleared through the field, not the setter, because the setter also calls the back
            // end and would add a flag to the record just reset.
            NativeInputSystem::s_OnDeviceDiscoveredCallback = nullptr;
        }
    };

    TEST_F(NativeInputSystemApi, WithoutCallbacksNoUpdateRunsAndQueuedEventsAreDropped)
    {
        // Starts as true so that the false below proves the method writes its answer even without
        // a callback.
        bool run = true;
        NativeInputSystem::ShouldRunUpdate(NativeInputUpdateType::Dynamic, run);
        EXPECT_FALSE(run);

        int events[4] = {};
        // Three events in 64 bytes: without a callback the count and size drop to 0, while the
        // buffer pointer and the capacity stay as they were.
        EventBufferRecord record{events, 3, 64, 8192};
        NativeInputSystem::NotifyUpdate(NativeInputUpdateType::Dynamic, &record);
        EXPECT_EQ(record.eventCount, 0);
        EXPECT_EQ(record.sizeInBytes, 0);
        EXPECT_EQ(record.eventBuffer, events);
        EXPECT_EQ(record.capacityInBytes, 8192);

        // No record and no callback: dropping the events reaches through a null pointer.
        EXPECT_THROW(NativeInputSystem::NotifyUpdate(NativeInputUpdateType::Dynamic, nullptr),
                     xk::Thrown<System::NullReferenceException>);
        EXPECT_NO_THROW(NativeInputSystem::NotifyBeforeUpdate(NativeInputUpdateType::Fixed));
        EXPECT_NO_THROW(NativeInputSystem::NotifyDeviceDiscovered(1, xk::NewStringUtf8("{}")));
    }

    TEST_F(NativeInputSystemApi, TheCallbacksReceiveWhatTheBackEndPasses)
    {
        NativeInputSystem::onShouldRunUpdate = xk::MakeDelegate<NativeInputSystem::ShouldRunUpdateCallback>(
            [](NativeInputUpdateType type)
            {
                g_Calls.push_back("should " + std::to_string(int(type)));
                return type != NativeInputUpdateType::Fixed;
            });
        NativeInputSystem::onBeforeUpdate = xk::MakeDelegate<NativeInputSystem::BeforeUpdateCallback>(
            [](NativeInputUpdateType type) { g_Calls.push_back("before " + std::to_string(int(type))); });
        NativeInputSystem::onUpdate = xk::MakeDelegate<NativeInputSystem::UpdateCallback>(
            [](NativeInputUpdateType type, void* buffer)
            {
                g_Calls.push_back("update " + std::to_string(int(type)));
                static_cast<EventBufferRecord*>(buffer)->eventCount = 1; // keeps one event
            });

        // Before each call the variable holds the opposite of the expected answer, so a call that
        // wrote nothing would fail the check.
        bool run = false;
        NativeInputSystem::ShouldRunUpdate(NativeInputUpdateType::BeforeRender, run);
        EXPECT_TRUE(run);
        NativeInputSystem::ShouldRunUpdate(NativeInputUpdateType::Fixed, run);
        EXPECT_FALSE(run);
        NativeInputSystem::NotifyBeforeUpdate(NativeInputUpdateType::Dynamic);
        // The callback changes the count from 2 to 1 and leaves the size. Finding 48 afterwards
        // shows that NotifyUpdate does not adjust the record once a callback has handled it.
        EventBufferRecord record{nullptr, 2, 48, 8192};
        NativeInputSystem::NotifyUpdate(NativeInputUpdateType::Dynamic, &record);
        EXPECT_EQ(record.eventCount, 1);
        EXPECT_EQ(record.sizeInBytes, 48) << "the callback decides what stays";
        EXPECT_EQ(g_Calls, (std::vector<std::string>{"should 4", "should 2", "before 1", "update 1"}));
    }

    TEST_F(NativeInputSystemApi, TheDiscoveryCallbackSetterTellsTheBackEnd)
    {
        std::string seen;
        // The delegate refers to a local string, so it must be removed before this test returns,
        // which the null assignment below does.
        NativeInputSystem::set_onDeviceDiscovered(xk::MakeDelegate<NativeInputSystem::DeviceDiscoveredCallback>(
            [&seen](int32_t id, Ref<System::String> descriptor)
            { seen = std::to_string(id) + " " + std::to_string(descriptor->get_Length()); }));
        // The unescaped descriptor has 16 characters, hence the "3 16" expected below.
        NativeInputSystem::NotifyDeviceDiscovered(3, xk::NewStringUtf8("{\"type\":\"Mouse\"}"));
        EXPECT_EQ(seen, "3 16");
        NativeInputSystem::set_onDeviceDiscovered(nullptr);
        EXPECT_EQ(NativeInputSystem::get_onDeviceDiscovered().raw(), nullptr);
        // Stops the test before the index below, since size() - 2 is unsigned and would wrap with
        // fewer than two entries.
        ASSERT_GE(g_BackEnd.discoveryFlags.size(), 2u);
        EXPECT_EQ(g_BackEnd.discoveryFlags[g_BackEnd.discoveryFlags.size() - 2], 1);
        EXPECT_EQ(g_BackEnd.discoveryFlags.back(), 0);
    }

    TEST_F(NativeInputSystemApi, ThePackagesCallsReachTheBackEnd)
    {
        EXPECT_EQ(NativeInputSystem::get_currentTime(), 12.5);
        EXPECT_EQ(NativeInputSystem::get_currentTimeOffsetToRealtimeSinceStartup(), 2.25);
        EXPECT_EQ(NativeInputSystem::AllocateDeviceId(), 7);
        EXPECT_EQ(NativeInputSystem::AllocateDeviceId(), 8);
        int event = 0;
        NativeInputSystem::QueueInputEvent(&event);
        EXPECT_EQ(g_BackEnd.queuedEvent, &event);
        EXPECT_EQ(NativeInputSystem::IOCTL(2, 30, nullptr, 4), 2034);
        NativeInputSystem::SetPollingFrequency(120.0f);
        EXPECT_EQ(g_BackEnd.pollingFrequency, 120.0f);
        NativeInputSystem::Update(NativeInputUpdateType::Fixed);
        EXPECT_EQ(g_BackEnd.updates, std::vector<int32_t>{2});
    }

    // The engine calls ShouldRunUpdate by name with the boolean's cell as the second argument.
    TEST_F(NativeInputSystemApi, ShouldRunUpdateAnswersThroughTheCallersCell)
    {
        NativeInputSystem::onShouldRunUpdate =
            xk::MakeDelegate<NativeInputSystem::ShouldRunUpdateCallback>([](NativeInputUpdateType) { return true; });
        xk::ClassInfo* klass = xk::ClassOf<NativeInputSystem>();
        xk::MethodInfo* method = xk_class_find_method(klass, "ShouldRunUpdate", 2, 0, nullptr);
        ASSERT_NE(method, nullptr);
        // The argument array holds addresses of values, not the values, so both locals must
        // outlive the invocation. The target is null because the method is static.
        int32_t type = 1;
        // One byte wide, like the managed boolean, and initially 0, so the 1 read back must have
        // been written through the pointer.
        uint8_t cell = 0;
        void* args[2] = {&type, &cell};
        void* exception = nullptr;
        xk_runtime_invoke(method, nullptr, args, &exception);
        EXPECT_EQ(exception, nullptr);
        EXPECT_EQ(cell, 1);
    }
} // namespace native_input_system_tests
