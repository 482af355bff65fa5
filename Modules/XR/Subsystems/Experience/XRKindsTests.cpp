/*
 * Tests the example, experience and gesture kinds without managed code. The fixture installs a
 * sink that writes each event as a string into a shared list, and the fake provider functions
 * write to the same list, so one comparison checks both content and order. Frames are simulated by
 * invoking the engine callback lists by hand. Two tests also use the plug-in registry, which they
 * set up and clean up themselves if it isn't running.
 */
#include "Modules/XR/Subsystems/Example/XRExampleSubsystem.h"
#include "Modules/XR/Subsystems/Experience/XRExperienceAndGesture.h"
#include "Modules/XR/XREngineCallbacks.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    // Shared by the sink and the provider functions, which are plain functions without a fixture
    // to reach. SetUp clears it for each test.
    std::vector<std::string> g_KindCalls;

    class RecordingKindEvents final : public XRKindEventSink
    {
      public:
        void Invoke(XRSubsystem&, const char* method) override { g_KindCalls.push_back(method); }
        void InvokeGesture(XRSubsystem&, XRGestureEventType type, const void* payload, uint32_t size) override
        {
            // The text holds type, size and first payload byte: a tapped event starting with 7
            // becomes "gesture 16 56 7".
            g_KindCalls.push_back("gesture " + std::to_string(int(type)) + " " + std::to_string(size) + " " +
                                  std::to_string(int(static_cast<const uint8_t*>(payload)[0])));
        }
    };

    KolviSubsystemErrorCode KindSucceed(KolviSubsystemHandle, void*)
    {
        return 0;
    }

    // Pairs a subsystem with a descriptor whose lifecycle functions all succeed, so that Start and
    // Stop work without a plug-in. The descriptor is declared first and so destroyed last, which
    // keeps the subsystem's pointer to it valid throughout.
    template <class Subsystem, class Descriptor> struct KindUnderTest
    {
        KindUnderTest()
        {
            descriptor.id = "kind";
            descriptor.lifecycle = {&descriptor, {nullptr, &KindSucceed, &KindSucceed, &KindSucceed, &KindSucceed}};
            subsystem.descriptor = &descriptor;
        }
        Descriptor descriptor;
        Subsystem subsystem;
    };

    class XRKindsTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            g_KindCalls.clear();
            SetXRKindEventSink(&events);
        }
        void TearDown() override
        {
            // The sink is a member of the fixture and dies with it, so the production sink must be
            // back before then. Destroying the callbacks keeps registrations from reaching the
            // next test.
            SetXRKindEventSink(nullptr);
            XREngineCallbacks::Destroy();
        }
        RecordingKindEvents events;
    };

    int32_t ProviderRecord(KolviSubsystemHandle, void*, const ExampleRecord*)
    {
        g_KindCalls.push_back("record");
        return 5;
    }
    int32_t ProviderValueV1(KolviSubsystemHandle, void* userData, uint64_t value)
    {
        // The address of g_KindCalls serves as a recognisable userData: " own data" is added only
        // if the pointer came through the adapters unchanged.
        g_KindCalls.push_back("value " + std::to_string(value) + (userData == &g_KindCalls ? " own data" : ""));
        return 6;
    }

    std::string g_KindConsole;
    int KeepKindConsole(int, const char* format, va_list args)
    {
        char text[1024];
        // Text beyond 1023 characters would be cut; the output expected below is far shorter.
        vsnprintf(text, sizeof(text), format, args);
        g_KindConsole += text;
        return 0;
    }

    TEST_F(XRKindsTest, ExampleProvidersKeepWhatANewRecordLeavesOut)
    {
        KindUnderTest<XRExampleSubsystem, XRExampleSubsystemDescriptor> k;
        XRExampleSubsystem& s = k.subsystem;
        EXPECT_EQ(s.RegisterExampleProvider(nullptr), 2);
        const KolviXRExampleProvider first = {nullptr, &ProviderRecord, nullptr};
        ASSERT_EQ(s.RegisterExampleProvider(&first), 0);
        // An entirely null record still succeeds, so whatever answers afterwards must come from
        // the first registration or the defaults: 5 from ProviderRecord and 0 from the default
        // value function.
        const KolviXRExampleProvider second = {nullptr, nullptr, nullptr};
        ASSERT_EQ(s.RegisterExampleProvider(&second), 0);
        EXPECT_EQ(s.GetProvider().ProcessRecord(&s, nullptr, nullptr), 5) << "the earlier function 1 stays";
        EXPECT_EQ(s.GetProvider().ProcessValue(&s, nullptr, 1), 0) << "the default function 2 stays";
    }

    TEST_F(XRKindsTest, AVersionOneExampleProviderIsReachedThroughTwoAdapters)
    {
        XRExampleSubsystemDescriptor prototype;
        prototype.RegisterProviderInterface();
        bool ownsRegistry = false;
        // A null answer right after registering means that no registry is running. The test then
        // starts one, registers again and remembers to clean it up at the end.
        if (GetPluginInterfaceRegistry()->GetInterface(kKolviXRExampleInterfaceV1GUID) == nullptr)
        {
            InitializePluginInterfaceRegistry();
            ownsRegistry = true;
            prototype.RegisterProviderInterface();
        }
        auto* v1 = reinterpret_cast<IKolviXRExampleV1*>(
            GetPluginInterfaceRegistry()->GetInterface(kKolviXRExampleInterfaceV1GUID));
        ASSERT_NE(v1, nullptr);
        KindUnderTest<XRExampleSubsystem, XRExampleSubsystemDescriptor> k;
        XRExampleSubsystem& s = k.subsystem;
        // The record function is left null on purpose, to show that the gap passes through both
        // wrappings.
        const KolviXRExampleProviderV1 old = {&g_KindCalls, nullptr, &ProviderValueV1};
        ASSERT_EQ(v1->RegisterExampleProvider(&s, &old), 0);
        // One block holds the V1 record and the other the V2 record built from it.
        EXPECT_EQ(s.ownedBlocks.size(), 2u);
        EXPECT_EQ(s.GetProvider().ProcessRecord(&s, s.GetProvider().userData, nullptr), 0) << "still the default";
        // The call enters the V2 pass-through with the V2 copy, then the V1 pass-through with the
        // V1 copy, and ends in ProviderValueV1 with the plug-in's own pointer, the value 77 and
        // the answer 6.
        EXPECT_EQ(s.GetProvider().ProcessValue(&s, s.GetProvider().userData, 77), 6);
        EXPECT_EQ(g_KindCalls, (std::vector<std::string>{"value 77 own data"}));

        SetConsoleLogHook(&KeepKindConsole);
        g_KindConsole.clear();
        v1->LogExampleValues(&s, "tag");
        EXPECT_EQ(v1->LogExampleValues(&s, nullptr), 2);
        SetConsoleLogHook(nullptr);
        // The name is empty because the descriptor has no plug-in, and the string is empty because
        // theString is null.
        EXPECT_EQ(g_KindConsole, "[tag] name: \ntheBool:0\ntheFloat:0.000000\ntheString:\ntheDouble:0.000000\n\n");
        if (ownsRegistry)
            CleanupPluginInterfaceRegistry();
    }

    // What a subsystem keeps for its plug-in (the copies of older provider records, the play
    // area's boundary) is counted under the VR label and given back with the subsystem.
    TEST_F(XRKindsTest, WhatAKindKeepsForItsPluginIsCountedUnderTheVRLabel)
    {
        XRExampleSubsystemDescriptor prototype;
        prototype.RegisterProviderInterface();
        bool ownsRegistry = false;
        if (GetPluginInterfaceRegistry()->GetInterface(kKolviXRExampleInterfaceV1GUID) == nullptr)
        {
            InitializePluginInterfaceRegistry();
            ownsRegistry = true;
            prototype.RegisterProviderInterface();
        }
        auto* v1 = reinterpret_cast<IKolviXRExampleV1*>(
            GetPluginInterfaceRegistry()->GetInterface(kKolviXRExampleInterfaceV1GUID));
        ASSERT_NE(v1, nullptr);

        // make and keep are plain function pointers, which works because the lambdas assigned to
        // them capture nothing. bytes is the least growth that keep must cause.
        struct Case
        {
            const char* what;
            XRSubsystem* (*make)();
            void (*keep)(XRSubsystem& subsystem, IKolviXRExampleV1& v1);
            int64_t bytes;
        };
        const Case cases[] = {
            {"two provider copies", []() -> XRSubsystem* { return new XRExampleSubsystem(); },
             [](XRSubsystem& s, IKolviXRExampleV1& table)
             {
                 // The V1 route is used because it makes two copies, hence at least 2 * 24 = 48
                 // bytes.
                 const KolviXRExampleProviderV1 old = {nullptr, nullptr, &ProviderValueV1};
                 EXPECT_EQ(table.RegisterExampleProvider(&s, &old), 0);
             },
             2 * 24},
            {"a boundary of 100 points", []() -> XRSubsystem* { return new XRExperienceSubsystem(); },
             [](XRSubsystem& s, IKolviXRExampleV1&)
             {
                 KolviXRVector3* points = nullptr;
                 EXPECT_EQ(static_cast<XRExperienceSubsystem&>(s).AllocateBoundaryPoints(&s, 100, &points), 0);
             },
             100 * static_cast<int64_t>(sizeof(KolviXRVector3))},
        };
        for (const Case& c : cases)
        {
            XRSubsystem* subsystem = c.make();
            // Measured after the subsystem exists, so the growth checked next comes from keep
            // alone. It is a lower bound, as the count may include more than the bytes asked for.
            const int64_t before = MemoryManager::GetAllocatedBytes(kMemVR);
            c.keep(*subsystem, *v1);
            EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemVR) - before, c.bytes) << c.what;
            delete subsystem;
            // Strictly less, not equal: deleting must give back the kept memory and also the
            // subsystem object, which was already counted in before.
            EXPECT_LT(MemoryManager::GetAllocatedBytes(kMemVR), before) << c.what;
        }
        if (ownsRegistry)
            CleanupPluginInterfaceRegistry();
    }

    TEST_F(XRKindsTest, ExperienceNoticesBecomeOneEventEachAFrame)
    {
        KindUnderTest<XRExperienceSubsystem, XRExperienceSubsystemDescriptor> k;
        XRExperienceSubsystem& s = k.subsystem;
        // A notice while stopped is not this run's.
        s.NotifyBoundaryChanged();
        ASSERT_EQ(s.Start(), 0);
        XREngineCallbacks::Get().framePostPresent.Invoke();
        EXPECT_TRUE(g_KindCalls.empty());
        // Boundary is raised twice and before the type notice, yet the result holds one of each
        // with the type first: the flags keep neither count nor order.
        s.NotifyBoundaryChanged();
        s.NotifyBoundaryChanged();
        s.NotifyExperienceTypeChanged();
        XREngineCallbacks::Get().framePostPresent.Invoke();
        EXPECT_EQ(g_KindCalls, (std::vector<std::string>{"InvokeExperienceTypeChanged", "InvokeBoundaryChanged"}));

        KolviXRVector3* points = nullptr;
        EXPECT_EQ(s.AllocateBoundaryPoints(&s, 4, &points), 0);
        ASSERT_NE(points, nullptr);
        EXPECT_EQ(s.GetBoundaryPoints().size(), 4u);
        // points still holds the result of the previous call, so the request is refused and the
        // four points remain.
        EXPECT_EQ(s.AllocateBoundaryPoints(&s, 2, &points), 2) << "*out must be null on entry";
        EXPECT_EQ(s.GetBoundaryPoints().size(), 4u);
        KolviXRVector3* none = nullptr;
        EXPECT_EQ(s.AllocateBoundaryPoints(&s, 0, &none), 0);
        EXPECT_TRUE(s.GetBoundaryPoints().empty());
        // The address of an unrelated int acts as a foreign allocator. none is still null after
        // the zero-count call, so only the allocator check can cause this refusal.
        int other = 0;
        EXPECT_EQ(s.AllocateBoundaryPoints(&other, 1, &none), 2);
        // A provider missing a function is refused, the defaults stay.
        const KolviXRExperienceProvider partial = {nullptr, nullptr, nullptr, nullptr};
        EXPECT_EQ(s.RegisterExperienceProvider(&partial), 2);
        EXPECT_EQ(s.GetProvider().GetExperienceType(&s, nullptr, nullptr), 1);
        s.Stop();
        // The notice sets its flag, but Stop has removed the frame callback, so the list stays at
        // the two events from before.
        s.NotifyExperienceTypeChanged();
        XREngineCallbacks::Get().framePostPresent.Invoke();
        EXPECT_EQ(g_KindCalls.size(), 2u) << "a stopped subsystem dispatches nothing";
        s.Shutdown();
    }

    int g_GestureUpdates = 0;
    void CountGestureUpdate(KolviSubsystemHandle, void*)
    {
        ++g_GestureUpdates;
        g_KindCalls.push_back("update");
    }

    TEST_F(XRKindsTest, GesturesPostedAnywhereArriveAfterTheProvidersUpdate)
    {
        KindUnderTest<XRGestureSubsystem, XRGestureSubsystemDescriptor> k;
        XRGestureSubsystem& s = k.subsystem;
        // Only Update is given; the other three functions keep their defaults.
        const KolviXRGestureProvider provider = {nullptr, nullptr, nullptr, nullptr, &CountGestureUpdate};
        ASSERT_EQ(s.RegisterGestureProvider(&provider), 0);
        KolviXRGestureTappedEvent tap = {};
        tap.bytes[0] = 7;
        KolviXRGestureNavigationEvent navigate = {};
        navigate.bytes[0] = 9;
        // Posted before the start: delivered in the first frame after it.
        EXPECT_EQ(s.Post(XRGestureEventType::kTapped, &tap, sizeof(tap)), 0);
        EXPECT_EQ(s.Post(XRGestureEventType::kNavigation, &navigate, sizeof(navigate)), 0);
        ASSERT_EQ(s.Start(), 0);
        XREngineCallbacks::Get().earlyUpdate.Invoke();
        // "update" comes first although both gestures were posted before the start, and the
        // gestures follow in posting order.
        EXPECT_EQ(g_KindCalls, (std::vector<std::string>{"update", "gesture 16 56 7", "gesture 4 72 9"}));

        // 4096 bytes of 84-byte messages: a full ring drops posts but still answers 0.
        g_KindCalls.clear();
        int posted = 0;
        // Each post puts an 80-byte entry in the ring. With 84 bytes per message, at most 48 fit
        // into 4096 (48 * 84 = 4032), so many of the 100 are dropped.
        for (int i = 0; i < 100; ++i)
            posted += s.Post(XRGestureEventType::kTapped, &tap, sizeof(tap)) == 0 ? 1 : 0;
        EXPECT_EQ(posted, 100);
        XREngineCallbacks::Get().earlyUpdate.Invoke();
        // With nothing dropped there would be 101 calls, one update and 100 gestures. Fewer than
        // 101 proves a drop, and more than 1 proves that some gestures still arrived.
        EXPECT_LT(g_KindCalls.size(), 101u);
        EXPECT_GT(g_KindCalls.size(), 1u);
        s.Stop();
    }

} // namespace
