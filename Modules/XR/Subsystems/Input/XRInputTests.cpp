/*
 * Exercises XR input from the plug-in side: a fake provider registers callbacks through the
 * interface table, announces devices, and the resulting state, events and lookups are compared
 * with fixed values. The first tests need no subsystem and check device definitions, the byte
 * layout of device state and its writers. The fixture tests build a subsystem and listeners, then
 * push data through by invoking the engine's update callback, which runs the provider's functions
 * and hands events to recording sinks. Provider functions are plain function pointers, so they
 * share file-level globals that the fixtures reset before a test. The last tests cover the two
 * consumers of the same devices, legacy joysticks and the input package.
 */
#include "Modules/XR/Subsystems/Input/XRInputManager.h"
#include "Modules/XR/Subsystems/Input/XRInputToISX.h"
#include "Modules/XR/Subsystems/Input/XRInputTracking.h"
#include "Modules/XR/XREngineCallbacks.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/PluginInterface/PluginInterfaceRegistry.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
    // Global because the log callback is a plain function pointer with no context argument. An
    // entry has the form "message @file", so a test can check the source a warning names as well
    // as its text.
    std::vector<std::string> g_InputWarnings;
    void KeepInputWarning(const LogEntry& entry, LogType type, bool)
    {
        if (type == kLogTypeWarning)
            g_InputWarnings.push_back(std::string(entry.message) + " @" + entry.file);
    }

    // Captures warnings for as long as the object lives. The list is emptied at construction and
    // not at destruction, so a scope starts from zero and its counts are not affected by warnings
    // an earlier scope collected.
    struct InputWarnings
    {
        InputWarnings() { g_InputWarnings.clear(); }
        ScopedLogCallback callback{&KeepInputWarning};
    };

    // The two sides of the text limit: 127 characters are accepted and 128 refused. They live at
    // namespace scope so that the lambdas below can use them without a capture, which a conversion
    // to a function pointer would not allow.
    const std::string k127(127, 'n');
    const std::string k128(128, 'n');

    TEST(XRInputDefinitionTest, TextsAndRolesAreCheckedAndARejectionChangesNothing)
    {
        // One call on a fresh definition with its expected result. A null warning marks a call
        // that has to succeed silently; otherwise exactly this one warning is expected.
        struct Case
        {
            const char* what;
            int32_t (*call)(KolviXRInputDeviceDefinition&);
            int32_t result;
            const char* warning;
        };
        const Case cases[] = {
            {"name of 127", [](KolviXRInputDeviceDefinition& d) { return d.SetName(k127.c_str()); }, 0, nullptr},
            {"name of 128", [](KolviXRInputDeviceDefinition& d) { return d.SetName(k128.c_str()); }, 2,
             "XRInput Plugin SDK: XRInputDeviceDefinition::SetName Failed. deviceName was invalid."},
            {"null name", [](KolviXRInputDeviceDefinition& d) { return d.SetName(nullptr); }, 2,
             "XRInput Plugin SDK: XRInputDeviceDefinition::SetName Failed. deviceName was invalid."},
            {"role 7", [](KolviXRInputDeviceDefinition& d) { return d.SetRole(7); }, 0, nullptr},
            {"role 8", [](KolviXRInputDeviceDefinition& d) { return d.SetRole(8); }, 2,
             "XRInput Plugin SDK: XRInputDeviceDefinition::SetRole Failed. deviceRole was out of range. See "
             "KolviXRInputDeviceRole."},
            {"maker", [](KolviXRInputDeviceDefinition& d) { return d.SetManufacturer(nullptr); }, 2,
             "XRInput Plugin SDK: XRInputDeviceDefinition::SetManufacturer Failed. manufacturer was invalid."},
            {"serial", [](KolviXRInputDeviceDefinition& d) { return d.SetSerialNumber(k128.c_str()); }, 2,
             "XRInput Plugin SDK: XRInputDeviceDefinition::SetSerialNumber Failed. serialNumber was invalid."},
        };
        for (const Case& c : cases)
        {
            // Both objects are made anew per case, so the warning count belongs to this call and
            // the definition still has its defaults when a rejected call is checked.
            InputWarnings warnings;
            KolviXRInputDeviceDefinition d;
            EXPECT_EQ(c.call(d), c.result) << c.what;
            if (c.warning == nullptr)
            {
                EXPECT_TRUE(g_InputWarnings.empty()) << c.what;
                continue;
            }
            // Asserted rather than expected, because the next statement indexes the first entry.
            ASSERT_EQ(g_InputWarnings.size(), 1u) << c.what;
            EXPECT_EQ(g_InputWarnings[0],
                      std::string(c.warning) + " @Modules/XR/Subsystems/Input/XRInputDeviceDefinition")
                << c.what;
            // A refused setter must leave the whole definition at its defaults, not just the field
            // it was aimed at.
            EXPECT_TRUE(d.deviceName.empty() && d.manufacturer.empty() && d.serialNumber.empty()) << c.what;
            EXPECT_EQ(d.role, kKolviXRInputDeviceRoleUnset) << c.what;
        }
    }

    TEST(XRInputDefinitionTest, FeaturesAreAddedOnlyWhenValid)
    {
        InputWarnings warnings;
        KolviXRInputDeviceDefinition d;
        // Four refusals, and the checks below read their warnings by position, so the order of
        // these calls matters. A custom feature needs a byte size, which AddFeature has no
        // argument for; 129 is one byte over the custom limit of 128.
        EXPECT_EQ(d.AddFeature("custom", kKolviXRInputFeatureTypeCustom), kKolviXRInputFeatureUnset);
        EXPECT_EQ(d.AddFeature("unset", kKolviXRInputFeatureTypeUnset), kKolviXRInputFeatureUnset);
        EXPECT_EQ(d.AddCustomFeature("big", 129), kKolviXRInputFeatureUnset);
        EXPECT_EQ(d.AddFeatureWithUsage(nullptr, kKolviXRInputFeatureTypeAxis1D, "Trigger"), kKolviXRInputFeatureUnset);
        // A refused feature takes no index either, which is why the first accepted one below gets
        // 0.
        EXPECT_TRUE(d.features.empty());
        ASSERT_EQ(g_InputWarnings.size(), 4u);
        EXPECT_NE(g_InputWarnings[0].find("featureType was custom, please use AddCustomFeature."), std::string::npos);
        EXPECT_NE(g_InputWarnings[1].find("Failed.  featureType was out of range."), std::string::npos);
        EXPECT_NE(g_InputWarnings[2].find("Size was too big, max size is 128 bytes."), std::string::npos);
        EXPECT_NE(g_InputWarnings[3].find("AddFeature Failed. The name was invalid."), std::string::npos);

        // A type number the layout gives no bytes to is still accepted and takes an index. The
        // returned values 0 to 4 are positions in the feature list, and the state writers address
        // features by these same positions.
        EXPECT_EQ(d.AddFeature("future", 10), 0u);
        EXPECT_EQ(d.AddCustomFeature("max", 128), 1u);
        EXPECT_EQ(d.AddCustomFeature("none", 0), 2u);
        EXPECT_EQ(d.AddFeatureWithUsage("trigger", kKolviXRInputFeatureTypeAxis1D, "Trigger"), 3u);
        EXPECT_EQ(d.AddFeatureWithUsage("grip", kKolviXRInputFeatureTypeAxis1D, "Trigger"), 4u);
        // The five features have indexes 0 to 4, so 9 names none of them. The call answers 2 and
        // stores nothing, which the failed search for "Grip" confirms two lines further down.
        EXPECT_EQ(d.AddUsage(9, "Grip"), 2);
        // Features 3 and 4 both carry "Trigger"; the search returns the first of them.
        EXPECT_EQ(FindFeatureByUsage(d, XRInputFeatureUsage("Trigger")), 3);
        EXPECT_EQ(FindFeatureByUsage(d, XRInputFeatureUsage("Grip")), int32_t(kKolviXRInputFeatureUnset));
        EXPECT_EQ(GetFeatureType(d, 3), uint32_t(kKolviXRInputFeatureTypeAxis1D));
        // Index 5 is one past the last feature and yields the unset type instead of reading
        // outside the list.
        EXPECT_EQ(GetFeatureType(d, 5), uint32_t(kKolviXRInputFeatureTypeUnset));

        // Offsets are running sums. Type 10 adds 0 bytes, so the 128-byte custom feature also
        // starts at 0; the empty one starts at 128 and adds nothing, so the trigger starts at 128
        // as well. Its 4 bytes put the grip at 132, and the grip's 4 bytes end the data at 136.
        XRInputDeviceState state;
        state.Initialize(d);
        // The type-10 and the empty custom feature take no bytes.
        EXPECT_EQ(state.offsets, (std::vector<uint32_t>{0, 0, 128, 128, 132}));
        EXPECT_EQ(state.dataSize, 136u);
    }

    TEST(XRInputStateTest, LayoutAndWritersFollowTheSlots)
    {
        KolviXRInputDeviceDefinition d;
        d.AddFeature("button", kKolviXRInputFeatureTypeBinary);
        d.AddFeature("trigger", kKolviXRInputFeatureTypeAxis1D);
        d.AddCustomFeature("three", 3);
        d.AddFeature("stick", kKolviXRInputFeatureTypeAxis2D);
        XRInputDeviceEntry entry(d);
        XRInputDeviceState& s = entry.currentState;
        // The button needs one byte at 0, but the float after it is aligned to 4. The custom
        // feature takes bytes 8 to 10 and the stick starts at the next multiple of 4, which is 12;
        // its two floats end at 20. A slot reaches to the next offset, so the button and the
        // custom feature both have 4 bytes of room.
        EXPECT_EQ(s.offsets, (std::vector<uint32_t>{0, 4, 8, 12}));
        EXPECT_EQ(s.dataSize, 20u);
        // The buffer itself starts on a 16-byte boundary, so an offset that is a multiple of 4
        // also gives an address aligned for a float.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(s.data) % 16, 0u);

        const uint8_t bytes[4] = {1, 2, 3, 4};
        struct Write
        {
            const char* what;
            int32_t result;
        };
        // The calls run while the array is filled, and a braced list is evaluated from left to
        // right. Later reads depend on that order: the 2-D write into slot 3 and the time of 42
        // are what the checks below find.
        const Write writes[] = {
            {"custom of 3 into a slot of 4", DeviceState_SetCustomValue(&s, 2, bytes, 3)},
            {"custom of 4", DeviceState_SetCustomValue(&s, 2, bytes, 4)},
            {"custom past the end", DeviceState_SetCustomValue(&s, 9, bytes, 4)},
            {"axis into the binary slot", DeviceState_SetAxis1DValue(&s, 0, 0.5f)},
            {"axis 2D into 8 bytes", DeviceState_SetAxis2DValue(&s, 3, 1.0f, 2.0f)},
            {"axis 3D into 8 bytes", DeviceState_SetAxis3DValue(&s, 3, 1.0f, 2.0f, 3.0f)},
            {"index past the end", DeviceState_SetBinaryValue(&s, 4, true)},
            {"null state", DeviceState_SetBinaryValue(nullptr, 0, true)},
            {"negative time", DeviceState_SetTime(&s, -1)},
            {"time", DeviceState_SetTime(&s, 42)},
        };
        // Matched to the writes by position, so a new write needs its result at the same place
        // here. A custom value has to fill its slot exactly: slot 2 spans 8 to 12, so 4 bytes give
        // 0 and 3 bytes give 1. The other writers need enough room and answer 2 when 12 bytes meet
        // a slot of 8, when the index is out of range, or when the state is null.
        const int32_t expected[] = {1, 0, 1, 0, 0, 2, 2, 2, 2, 0};
        for (size_t i = 0; i < sizeof(writes) / sizeof(writes[0]); ++i)
            EXPECT_EQ(writes[i].result, expected[i]) << writes[i].what;
        // The refused negative time came first, so this shows that the valid write went through
        // after it.
        EXPECT_EQ(s.time, 42);

        float stick[2] = {};
        EXPECT_TRUE(ReadAxis2D(entry, 3, stick));
        EXPECT_EQ(stick[0], 1.0f);
        EXPECT_EQ(stick[1], 2.0f);
        // The sevens are markers. Readers compare the declared type, unlike the writers, which go
        // by room; on a mismatch the reader returns false and leaves the output as it was.
        float wrongType[3] = {7, 7, 7};
        EXPECT_FALSE(ReadAxis3D(entry, 3, wrongType));
        EXPECT_EQ(wrongType[0], 7.0f);
        // A binary slot holding any non-zero byte reads as true.
        EXPECT_EQ(DeviceState_SetDiscreteStateValue(&s, 0, 2u), 0);
        bool pressed = false;
        // The previous write stored the four-byte value 2 in the button's slot, which has room for
        // it because the next feature starts at 4.
        EXPECT_TRUE(ReadBinary(entry, 0, pressed));
        EXPECT_TRUE(pressed);

        // The last feature's slot ends at the data's end: a binary last feature has one byte.
        KolviXRInputDeviceDefinition last;
        last.AddFeature("stick", kKolviXRInputFeatureTypeAxis2D);
        last.AddFeature("button", kKolviXRInputFeatureTypeBinary);
        XRInputDeviceState small;
        small.Initialize(last);
        // The stick covers bytes 0 to 7 and the button byte 8, where the data ends. A float needs
        // 4 bytes and finds 1, so it is refused here, although the same write succeeded above
        // where alignment padding followed the button.
        EXPECT_EQ(DeviceState_SetAxis1DValue(&small, 1, 0.5f), 2);
        EXPECT_EQ(DeviceState_SetBinaryValue(&small, 1, true), 0);
    }

    // A plug-in of the test: devices 5 (a right-hand controller) and 9 (a head-mounted display),
    // whose poses follow a frame counter.
    struct TestProvider
    {
        // The update callback raises both counters by one. Tests compare this one with the number
        // of calls they expect, while the frame counter becomes part of the poses.
        int updates = 0;
        int describes = 0;
        int frame = 0;
        bool headTracked = true;
        std::vector<uint32_t> commands;
    };
    // State of the provider callbacks, kept at file level because they are plain functions. The
    // fixture replaces it with a new value before a test, so counters start at 0 and the head
    // starts tracked.
    TestProvider g_Provider;
    // Set by the fixture's SetUp and null until then. The callbacks below go through it without a
    // check, so they must not run before a fixture has been set up.
    const XRInputSubsystemInterface* g_Table = nullptr;

    void ProviderUpdate(KolviSubsystemHandle, void*)
    {
        ++g_Provider.updates;
        ++g_Provider.frame;
    }
    // The order of the AddFeatureWithUsage calls fixes the feature indexes, and ProviderReadState
    // writes by those indexes, so the two functions must change together. Any id other than 5 is
    // described as the head-mounted display.
    int32_t ProviderDescribe(KolviSubsystemHandle, void*, uint32_t deviceId, KolviXRInputDeviceDefinition* d)
    {
        ++g_Provider.describes;
        if (deviceId == 5)
        {
            g_Table->DeviceDefinition_SetName(d, "Right");
            g_Table->DeviceDefinition_SetRole(d, kKolviXRInputDeviceRoleRightHanded);
            g_Table->DeviceDefinition_AddFeatureWithUsage(d, "position", kKolviXRInputFeatureTypeAxis3D,
                                                          "DevicePosition");
            g_Table->DeviceDefinition_AddFeatureWithUsage(d, "rotation", kKolviXRInputFeatureTypeRotation,
                                                          "DeviceRotation");
            return 0;
        }
        g_Table->DeviceDefinition_SetName(d, "HMD");
        g_Table->DeviceDefinition_SetRole(d, kKolviXRInputDeviceRoleGeneric);
        // Only a claim by the device. The provider registered in SetUp has a null last callback,
        // so a query at a given time still cannot be answered.
        g_Table->DeviceDefinition_SetCanQueryForDeviceStateAtTime(d, true);
        g_Table->DeviceDefinition_AddFeatureWithUsage(d, "center", kKolviXRInputFeatureTypeRotation,
                                                      "CenterEyeRotation");
        g_Table->DeviceDefinition_AddFeatureWithUsage(d, "head", kKolviXRInputFeatureTypeAxis3D, "DevicePosition");
        g_Table->DeviceDefinition_AddFeatureWithUsage(d, "headRotation", kKolviXRInputFeatureTypeRotation,
                                                      "DeviceRotation");
        g_Table->DeviceDefinition_AddFeatureWithUsage(d, "tracked", kKolviXRInputFeatureTypeBinary, "IsTracked");
        return 0;
    }
    // Writes one device's features by the indexes its description gave them. The frame number goes
    // into the z positions, so a test can tell which update a pose came from: after two updates
    // the hand has z = 2 and the head z = 0.02.
    int32_t ProviderReadState(KolviSubsystemHandle, void*, uint32_t deviceId, uint32_t, XRInputDeviceState* state)
    {
        const float f = float(g_Provider.frame);
        if (deviceId == 5)
        {
            g_Table->DeviceState_SetAxis3DValue(state, 0, 0.25f, 1.0f, f);
            // Deliberately not of unit length, so the tracking test can see it normalised. The
            // zero rotation of the center eye below serves the matching case of a rotation without
            // length.
            g_Table->DeviceState_SetRotationValue(state, 1, 0, 0, 0, 2);
            return 0;
        }
        g_Table->DeviceState_SetRotationValue(state, 0, 0, 0, 0, 0);
        g_Table->DeviceState_SetAxis3DValue(state, 1, 0.0f, 1.6f, 0.01f * f);
        g_Table->DeviceState_SetRotationValue(state, 2, 0, 0, 0, 1);
        g_Table->DeviceState_SetBinaryValue(state, 3, g_Provider.headTracked);
        return 0;
    }
    // Keeps the command codes in arrival order. Its answer of 0 is what callers get back as the
    // result of the command.
    int32_t ProviderCommand(KolviSubsystemHandle, void*, uint32_t command, uint64_t, void*, uint32_t)
    {
        g_Provider.commands.push_back(command);
        return 0;
    }

    // Writes connection and tracking events into one shared list, so tests check the order between
    // the two kinds as well as within them.
    class RecordingSink final : public XRInputManagedSink
    {
      public:
        bool DeliverConnectionEvents(const std::vector<XRConnectionEvent>& events) override
        {
            for (const XRConnectionEvent& e : events)
                lines.push_back(std::string(e.connected ? "connected " : "disconnected ") + std::to_string(e.deviceId));
            return true;
        }
        bool DeliverTrackingEvents(const std::vector<XRTrackingEvent>& events) override
        {
            // Event type and node are printed as numbers. In the expectations below type 0 is a
            // node added, 1 removed, 2 tracking gained and 3 tracking lost, so "tracking 3 node 2
            // id 9 untracked" means that node 2 of device 9 lost tracking.
            for (const XRTrackingEvent& e : events)
                lines.push_back("tracking " + std::to_string(int(e.type)) + " node " + std::to_string(int(e.node)) +
                                " id " + std::to_string(e.uniqueId) + (e.tracked ? " tracked" : " untracked"));
            return true;
        }
        std::vector<std::string> lines;
    };

    // One input subsystem on a fresh registry and fresh listeners, without a manager.
    class XRInputFixture : public ::testing::Test
    {
      protected:
        // The order matters. Globals are reset first, the interface table has to exist before
        // anything is registered through it, and the sink is in place before the listeners that
        // report to it are created. The subsystem comes last, so its devices meet finished
        // listeners.
        void SetUp() override
        {
            g_Provider = TestProvider();
            // Node events are held back until tracking is marked as started. A test that wants
            // them calls MarkStarted itself.
            XRInputTracking::ClearStarted();
            RegisterXRInputProviderInterfaces();
            // A registry may already exist in the test process, and then it is used as it is. If
            // the table cannot be found after registering, the registry is created here, the
            // interfaces are registered again, and TearDown knows that it has to clean up.
            if (GetPluginInterfaceRegistry()->GetInterface(kKolviXRInputInterfaceGUID) == nullptr)
            {
                InitializePluginInterfaceRegistry();
                ownsRegistry = true;
                RegisterXRInputProviderInterfaces();
            }
            g_Table = reinterpret_cast<const XRInputSubsystemInterface*>(
                GetPluginInterfaceRegistry()->GetInterface(kKolviXRInputInterfaceGUID));
            ASSERT_NE(g_Table, nullptr);
            SetXRInputManagedSink(&sink);
            // Fresh listeners: ones an earlier test's XR module left may hold its devices'
            // undelivered events.
            DestroyXRInputListeners();
            CreateXRInputListeners();
            descriptor.id = "Test-Input";
            descriptor.lifecycle.descriptor = &descriptor;
            descriptor.lifecycle.provider = {nullptr, &Succeed, &Succeed, &Succeed, &Succeed};
            // On the heap because some tests shut it down and delete it midway. They then set the
            // pointer to null, which tells TearDown to leave it alone.
            subsystem = new XRInputSubsystem();
            subsystem->descriptor = &descriptor;
            ASSERT_EQ(subsystem->Initialize(), 0);
            const XRInputProvider provider = {nullptr,          &ProviderUpdate, &ProviderDescribe, &ProviderReadState,
                                              &ProviderCommand, nullptr};
            // Registers a provider with all callbacks except the last, the one for state at a
            // given time. Tests may register another for the same subsystem, which takes its
            // place.
            ASSERT_EQ(g_Table->RegisterInputProvider(subsystem->Handle(), &provider), 0);
        }
        // Undoes SetUp from the users to the used: the subsystem goes while the listeners and the
        // subsystem registry still exist. The managed sink is a member of this fixture, so the
        // global pointer to it must be cleared before the fixture is destroyed.
        void TearDown() override
        {
            if (subsystem != nullptr)
            {
                subsystem->Shutdown();
                delete subsystem;
            }
            DestroyXRInputListeners();
            XRInputSubsystemRegistry::Destroy();
            XREngineCallbacks::Destroy();
            SetXRInputManagedSink(nullptr);
            if (ownsRegistry)
                CleanupPluginInterfaceRegistry();
        }
        static KolviSubsystemErrorCode Succeed(KolviSubsystemHandle, void*) { return 0; }
        // One regular engine update. Announced connections and disconnections take effect here,
        // states are read and events reach the sink, so a check made before this call sees the
        // previous frame.
        void Frame() { XREngineCallbacks::Get().update.Invoke(); }

        RecordingSink sink;
        bool ownsRegistry = false;
        XRInputSubsystemDescriptor descriptor;
        XRInputSubsystem* subsystem = nullptr;
    };

    // The registry and what it indexes are counted under the VR label.
    TEST(XRInputRegistryTest, TheRegistrysListsAreCountedUnderTheVRLabel)
    {
        // A fresh registry: one an earlier test left behind may hold room for listeners already,
        // and then adding them allocates less than they take (or nothing, in a repeated pass).
        XRInputSubsystemRegistry::Destroy();
        XRInputSubsystemRegistry& registry = XRInputSubsystemRegistry::Get();
        // Stand-ins: nothing reaches a listener while they are registered.
        std::vector<IXRInputSubsystemListener*> listeners;
        // Made-up addresses from 16 to 4096. Counting from 1 keeps null out, and the step of 16
        // keeps them distinct and aligned like real pointers. They must never be dereferenced.
        for (uintptr_t i = 1; i <= 256; ++i)
            listeners.push_back(reinterpret_cast<IXRInputSubsystemListener*>(i * 16));
        // Read after the registry and the local vector have been built, so the difference below
        // comes from adding listeners.
        const int64_t before = MemoryManager::GetAllocatedBytes(kMemVR);
        for (IXRInputSubsystemListener* listener : listeners)
            registry.AddListener(listener);
        // With 8-byte pointers this is at least 2048 bytes. The check is a lower bound because a
        // growing list may reserve more room than it uses.
        EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemVR) - before,
                  static_cast<int64_t>(256 * sizeof(IXRInputSubsystemListener*)));
        // The made-up pointers are taken out before the registry is destroyed, so none of them is
        // still listed at that point.
        for (IXRInputSubsystemListener* listener : listeners)
            registry.RemoveListener(listener);
        XRInputSubsystemRegistry::Destroy();
    }

    TEST_F(XRInputFixture, AnnouncedDevicesConnectAtTheNextRegularUpdate)
    {
        // The unset id and a null handle are refused with 2. Announcing device 5 twice is accepted
        // both times, yet the checks after the update find one device, one description call and
        // one event.
        EXPECT_EQ(g_Table->DeviceConnected(subsystem->Handle(), kKolviXRInputUnset), 2);
        EXPECT_EQ(g_Table->DeviceConnected(nullptr, 5), 2);
        EXPECT_EQ(g_Table->DeviceConnected(subsystem->Handle(), 5), 0);
        EXPECT_EQ(g_Table->DeviceConnected(subsystem->Handle(), 5), 0);
        // An announcement is just queued. The device appears, and the provider is asked to
        // describe it, at the next regular update.
        EXPECT_TRUE(subsystem->GetDevices().empty());
        // The update before rendering takes no announcement.
        XREngineCallbacks::Get().frameStarted.Invoke();
        EXPECT_TRUE(subsystem->GetDevices().empty());
        Frame();
        ASSERT_EQ(subsystem->GetDevices().size(), 1u);
        EXPECT_EQ(g_Provider.describes, 1);
        EXPECT_EQ(XRInputSubsystemRegistry::Get().GetConnectedDeviceIds(), (XRArray<uint64_t>{5}));
        EXPECT_EQ(sink.lines, (std::vector<std::string>{"connected 5"}));

        // Connected and gone within one frame: both, in order, at the next update.
        g_Table->DeviceConnected(subsystem->Handle(), 9);
        g_Table->DeviceDisconnected(subsystem->Handle(), 9);
        sink.lines.clear();
        Frame();
        EXPECT_EQ(sink.lines, (std::vector<std::string>{"connected 9", "disconnected 9"}));
        // The definition of a device that has gone stays available here after the device itself
        // was removed, so its name can still be looked up.
        ASSERT_NE(GetXRDisconnectedDeviceInfo(), nullptr);
        ASSERT_EQ(GetXRDisconnectedDeviceInfo()->GetDefinitions().size(), 1u);
        EXPECT_EQ(GetXRDisconnectedDeviceInfo()->GetDefinitions()[0].deviceName, "HMD");

        // A whole device id holds the subsystem's slot in the upper 32 bits and the plug-in's own
        // id in the lower ones. Plain 5 is therefore device 5 of slot 0, while the id two lines
        // further down asks for device 5 of slot 3, where no subsystem is registered, and gets 1.
        EXPECT_EQ(XRInputSubsystemRegistry::Get().SendDeviceCommand(7, 5, nullptr, 0), 0);
        EXPECT_EQ(g_Provider.commands, (std::vector<uint32_t>{7}));
        EXPECT_EQ(XRInputSubsystemRegistry::Get().SendDeviceCommand(7, uint64_t(3) << 32 | 5, nullptr, 0), 1);
    }

    TEST_F(XRInputFixture, ProvidersMissingACallbackAreRefused)
    {
        // Lacks the update callback as well as the command callback. The next provider lacks just
        // the update and is accepted, so the missing command is what causes the refusal.
        const XRInputProvider noCommand = {nullptr, nullptr, &ProviderDescribe, &ProviderReadState, nullptr, nullptr};
        EXPECT_EQ(g_Table->RegisterInputProvider(subsystem->Handle(), &noCommand), 2);
        EXPECT_EQ(subsystem->SendDeviceCommand(1, 0, nullptr, 0), 1);
        const XRInputProvider noUpdate = {nullptr,          nullptr, &ProviderDescribe, &ProviderReadState,
                                          &ProviderCommand, nullptr};
        EXPECT_EQ(g_Table->RegisterInputProvider(subsystem->Handle(), &noUpdate), 0);
        g_Table->DeviceConnected(subsystem->Handle(), 9);
        Frame();
        // The provider from SetUp counts its updates. The count stays 0 through a frame because
        // the second registration replaced it.
        EXPECT_EQ(g_Provider.updates, 0);
        ASSERT_EQ(subsystem->GetDevices().size(), 1u);
        // The head set says it can be asked at a time, but the provider has no such callback.
        EXPECT_EQ(subsystem->TryGetDeviceStateAtTime(9, 100), 1);
        // The two failures differ: 2 for an id no device has, against 1 for a known device that
        // cannot answer.
        EXPECT_EQ(subsystem->TryGetDeviceStateAtTime(4, 100), 2);
    }

    TEST_F(XRInputFixture, TrackingNodesFollowThePluginsPoses)
    {
        g_Table->DeviceConnected(subsystem->Handle(), 5);
        g_Table->DeviceConnected(subsystem->Handle(), 9);
        // Has to come before the frame. Otherwise that update would deliver the two connections
        // without the node events expected below.
        XRInputTracking::MarkStarted();
        Frame();
        const XRInputTracking& tracking = *GetXRInputTracking();
        // The controller gives one node and the head-mounted display two: one for its center eye
        // feature and one for its device position and rotation. Nodes stand in the order in which
        // the devices were connected.
        ASSERT_EQ(tracking.GetNodes().size(), 3u);
        EXPECT_EQ(tracking.GetNodes()[0].name, "Right");
        EXPECT_EQ(tracking.GetNodes()[1].name, "HMD - Center Eye");
        EXPECT_EQ(tracking.GetNodes()[2].name, "HMD - Head");
        // Connections go out first, then all added nodes, still untracked, then the gain of
        // tracking. Device 5 has no "IsTracked" feature and counts as tracked all the same.
        EXPECT_EQ(sink.lines,
                  (std::vector<std::string>{"connected 5", "connected 9", "tracking 0 node 5 id 5 untracked",
                                            "tracking 0 node 2 id 9 untracked", "tracking 0 node 3 id 9 untracked",
                                            "tracking 2 node 5 id 5 tracked", "tracking 2 node 2 id 9 tracked",
                                            "tracking 2 node 3 id 9 tracked"}));

        float position[3];
        // One update has run, so the frame counter is 1 and the head's z is 0.01 times 1.
        XRInputTrackingFacade::Get().GetLocalPosition(int32_t(XRNode::kHead), position);
        EXPECT_FLOAT_EQ(position[1], 1.6f);
        EXPECT_FLOAT_EQ(position[2], 0.01f);
        // A second update raises the counter to 2, which the hand reports directly as its z. This
        // shows that the facade follows the newest state and not the one from the connection.
        Frame();
        XRInputTrackingFacade::Get().GetLocalPosition(int32_t(XRNode::kRightHand), position);
        EXPECT_FLOAT_EQ(position[2], 2.0f);
        float rotation[4];
        // (0, 0, 0, 2) comes back normalised; (0, 0, 0, 0) as the identity.
        XRInputTrackingFacade::Get().GetLocalRotation(int32_t(XRNode::kRightHand), rotation);
        EXPECT_EQ(rotation[3], 1.0f);
        XRInputTrackingFacade::Get().GetLocalRotation(int32_t(XRNode::kCenterEye), rotation);
        EXPECT_EQ(rotation[3], 1.0f);

        {
            InputWarnings warnings;
            // Several devices can share this kind of node, so a lookup by node alone has no single
            // answer. It gives zeros and one warning.
            XRInputTrackingFacade::Get().GetLocalPosition(int32_t(XRNode::kGameController), position);
            EXPECT_EQ(position[0] + position[1] + position[2], 0.0f);
            ASSERT_EQ(g_InputWarnings.size(), 1u);
            EXPECT_NE(g_InputWarnings[0].find("with a non-singleton node.  Please use InputTracking.GetNodeStates"),
                      std::string::npos);
        }

        // The head set stops tracking, then goes while untracked.
        sink.lines.clear();
        // The provider reports this through the "IsTracked" feature of device 9. One flag covers
        // the whole device, so the center eye and the head both lose tracking, while the hand of
        // device 5 produces no event.
        g_Provider.headTracked = false;
        Frame();
        EXPECT_EQ(sink.lines,
                  (std::vector<std::string>{"tracking 3 node 2 id 9 untracked", "tracking 3 node 3 id 9 untracked"}));
        // An untracked node has no position to give, so the call returns false.
        EXPECT_FALSE(tracking.GetNodeLocalPosition(XRNode::kHead, position));
        sink.lines.clear();
        g_Table->DeviceDisconnected(subsystem->Handle(), 9);
        Frame();
        // Tracking was already reported lost, so the removal adds no second loss event; the nodes
        // go straight to type 1.
        EXPECT_EQ(sink.lines, (std::vector<std::string>{"disconnected 9", "tracking 1 node 2 id 9 untracked",
                                                        "tracking 1 node 3 id 9 untracked"}));
        // The tracked right hand goes at shutdown: lost, then removed.
        sink.lines.clear();
        // The device is still connected when its subsystem goes. The events are delivered by the
        // frame after the delete, so delivery must not depend on the subsystem object.
        subsystem->Shutdown();
        delete subsystem;
        subsystem = nullptr;
        Frame();
        // Both events still carry the flag "tracked", because the node was tracked when its device
        // disappeared.
        EXPECT_EQ(sink.lines, (std::vector<std::string>{"disconnected 5", "tracking 3 node 5 id 5 tracked",
                                                        "tracking 1 node 5 id 5 tracked"}));
    }

    TEST_F(XRInputFixture, ASecondSubsystemTakesTheNextSlotAndAFreedSlotIsReused)
    {
        // A local object, so it must be shut down before the test returns; its Shutdown is called
        // further down.
        XRInputSubsystem second;
        second.descriptor = &descriptor;
        ASSERT_EQ(second.Initialize(), 0);
        EXPECT_EQ(subsystem->GetRegistryIndex(), 0);
        EXPECT_EQ(second.GetRegistryIndex(), 1);
        const XRInputProvider provider = {nullptr,          &ProviderUpdate, &ProviderDescribe, &ProviderReadState,
                                          &ProviderCommand, nullptr};
        g_Table->RegisterInputProvider(second.Handle(), &provider);
        g_Table->DeviceConnected(second.Handle(), 9);
        Frame();
        // Device 9 of slot 1, which is 4294967296 + 9 = 4294967305. The provider knows the device
        // as 9 alone; the slot is added on the engine's side, and the stored definition carries
        // the combined number.
        const uint64_t id = (uint64_t(1) << 32) | 9;
        ASSERT_NE(XRInputSubsystemRegistry::Get().GetDevice(id), nullptr);
        EXPECT_EQ(XRInputSubsystemRegistry::Get().GetDevice(id)->definition.deviceId, id);
        // The time query takes the whole id: slot 1's device is found.
        EXPECT_EQ(second.TryGetDeviceStateAtTime(id, 5), 1);
        // Frees slot 0 while slot 1 stays in use. The next subsystem gets the lowest free slot, 0,
        // and not 2.
        subsystem->Shutdown();
        XRInputSubsystem third;
        third.descriptor = &descriptor;
        ASSERT_EQ(third.Initialize(), 0);
        EXPECT_EQ(third.GetRegistryIndex(), 0);
        third.Shutdown();
        second.Shutdown();
        // Already shut down above, so it is just deleted here. The null pointer keeps TearDown
        // from shutting it down and deleting it again.
        delete subsystem;
        subsystem = nullptr;
    }

    TEST_F(XRInputFixture, OlderTablesRegisterThroughAdapters)
    {
        // The older tables are registered under identifiers of their own, so a plug-in asking for
        // one of them gets the layout it was built against.
        const auto* v1 = reinterpret_cast<const XRInputSubsystemInterfaceV1*>(
            GetPluginInterfaceRegistry()->GetInterface(kKolviXRInputInterfaceV1GUID));
        const auto* v2 = reinterpret_cast<const XRInputSubsystemInterfaceV2*>(
            GetPluginInterfaceRegistry()->GetInterface(kKolviXRInputInterfaceV2GUID));
        ASSERT_NE(v1, nullptr);
        ASSERT_NE(v2, nullptr);
        // The shared entries are the current table's own.
        EXPECT_EQ(v1->DeviceDefinition_AddFeature, g_Table->DeviceDefinition_AddFeature);
        EXPECT_EQ(v2->DeviceState_SetEyesValue, g_Table->DeviceState_SetEyesValue);
        // The first version of the provider has no field for the state-at-time callback. The
        // adapter has to turn this shorter struct into one the subsystem can use.
        const XRInputProviderV1 old = {nullptr, &ProviderUpdate, &ProviderDescribe, &ProviderReadState,
                                       &ProviderCommand};
        // Taken right before the registration, so the growth measured below comes from the
        // adapter's copies.
        const int64_t vrBefore = MemoryManager::GetAllocatedBytes(kMemVR);
        EXPECT_EQ(v1->RegisterInputProvider(subsystem->Handle(), &old), 0);
        // The subsystem owns both blocks, so the provider struct on the caller's stack need not
        // outlive the registration.
        EXPECT_EQ(subsystem->ownedBlocks.size(), 2u);
        // Both copies are VR memory, as long-lived as the subsystem.
        EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemVR) - vrBefore, static_cast<int64_t>(2 * sizeof(old)));
        v1->DeviceConnected(subsystem->Handle(), 9);
        Frame();
        // One frame, one call: the update reaches the old provider's function through the adapter,
        // and the device below is described the same way.
        EXPECT_EQ(g_Provider.updates, 1);
        ASSERT_EQ(subsystem->GetDevices().size(), 1u);
        EXPECT_EQ(subsystem->GetDevices()[0]->definition.deviceName, "HMD");
        // Device 9 claims to support queries at a time, but a first-version provider has no
        // callback for them, so the answer is 1.
        EXPECT_EQ(subsystem->TryGetDeviceStateAtTime(9, 1), 1);
        EXPECT_EQ(subsystem->SendDeviceCommand(3, 9, nullptr, 0), 0);
        // The adapters also have to refuse a missing provider with the usual 2.
        EXPECT_EQ(v2->RegisterInputProvider(subsystem->Handle(), nullptr), 2);
    }

    TEST_F(XRInputFixture, LegacyInputIsWithdrawnWhileADisablingSubsystemRuns)
    {
        // Set after Initialize and still effective, because the subsystem points to this
        // descriptor and the flag matters at Start. Stop gives legacy input back.
        descriptor.disablesLegacyInput = true;
        ASSERT_EQ(subsystem->Start(), 0);
        EXPECT_FALSE(XRInputSubsystemRegistry::Get().legacyInputEnabled);
        subsystem->Stop();
        EXPECT_TRUE(XRInputSubsystemRegistry::Get().legacyInputEnabled);
    }

    TEST_F(XRInputFixture, EventsWaitUntilTrackingHasStarted)
    {
        g_Table->DeviceConnected(subsystem->Handle(), 5);
        Frame();
        // Only the connection went out: node events wait for the first dispatch after the start.
        EXPECT_EQ(sink.lines, (std::vector<std::string>{"connected 5"}));
    }

    // Controllers for the legacy and input-package listeners: 20 a right hand, 21 a left hand,
    // 22 a device no usage matches, 23 a generic device with "AxisId28" as a 2-D axis.
    struct ControllerValues
    {
        // The two triggers have different values, so a mix-up of left and right shows in the axes.
        // The stick's y is positive, which makes its change of sign on the way to the joystick
        // visible.
        float rightTrigger = 0.5f, leftTrigger = 0.25f;
        bool rightPrimary = true;
        float stick[2] = {0.3f, 0.6f};
    };
    // Read by ControllerReadState on every state read. Tests change it between frames to simulate
    // a trigger moved or a button released; the fixture resets it.
    ControllerValues g_Controllers;

    // As with the first provider, the order of the features is the order of the indexes
    // ControllerReadState writes to. Ids other than 20, 21 and 22 are described as the generic
    // device.
    int32_t ControllerDescribe(KolviSubsystemHandle, void*, uint32_t id, KolviXRInputDeviceDefinition* d)
    {
        switch (id)
        {
        case 20:
            g_Table->DeviceDefinition_SetName(d, "Right Hand");
            g_Table->DeviceDefinition_SetSerialNumber(d, "R-1");
            g_Table->DeviceDefinition_SetRole(d, kKolviXRInputDeviceRoleRightHanded);
            g_Table->DeviceDefinition_AddFeatureWithUsage(d, "trigger", kKolviXRInputFeatureTypeAxis1D, "Trigger");
            g_Table->DeviceDefinition_AddFeatureWithUsage(d, "primary", kKolviXRInputFeatureTypeBinary,
                                                          "PrimaryButton");
            break;
        case 21:
            g_Table->DeviceDefinition_SetName(d, "Left Hand");
            g_Table->DeviceDefinition_SetRole(d, kKolviXRInputDeviceRoleLeftHanded);
            g_Table->DeviceDefinition_AddFeatureWithUsage(d, "trigger", kKolviXRInputFeatureTypeAxis1D, "Trigger");
            g_Table->DeviceDefinition_AddFeatureWithUsage(d, "stick", kKolviXRInputFeatureTypeAxis2D, "Primary2DAxis");
            break;
        case 22:
            g_Table->DeviceDefinition_SetName(d, "Puck");
            g_Table->DeviceDefinition_AddFeatureWithUsage(d, "x", kKolviXRInputFeatureTypeAxis1D, "Unknown");
            break;
        default:
            g_Table->DeviceDefinition_SetName(d, "Generic");
            g_Table->DeviceDefinition_AddFeatureWithUsage(d, "last", kKolviXRInputFeatureTypeAxis2D, "AxisId28");
            break;
        }
        return 0;
    }
    // Writes nothing for device 22, whose feature keeps the value it already had, and still
    // reports success.
    int32_t ControllerReadState(KolviSubsystemHandle, void*, uint32_t id, uint32_t, XRInputDeviceState* s)
    {
        if (id == 20)
        {
            g_Table->DeviceState_SetAxis1DValue(s, 0, g_Controllers.rightTrigger);
            g_Table->DeviceState_SetBinaryValue(s, 1, g_Controllers.rightPrimary);
        }
        else if (id == 21)
        {
            g_Table->DeviceState_SetAxis1DValue(s, 0, g_Controllers.leftTrigger);
            g_Table->DeviceState_SetAxis2DValue(s, 1, g_Controllers.stick[0], g_Controllers.stick[1]);
        }
        else if (id == 23)
            g_Table->DeviceState_SetAxis2DValue(s, 0, 0.7f, 0.8f);
        return 0;
    }

    // Stands in for the legacy joystick system. Axes keep just their latest value, while button
    // calls are kept as a list, because the tests check how often and in which order a button is
    // set.
    class RecordingLegacyInput final : public XRLegacyInputSink
    {
      public:
        // Gives a name its slot at first sight and the same slot from then on. With the devices of
        // the joystick test, "Right Hand" gets 0, "Left Hand" 1 and "Generic" 2.
        int32_t JoystickSlot(const core::string& name) override
        {
            auto it = std::find(names.begin(), names.end(), std::string(name.c_str()));
            if (it != names.end())
                return int32_t(it - names.begin());
            names.push_back(name.c_str());
            return int32_t(names.size() - 1);
        }
        void SetJoystickConnected(const core::string& name, bool connected) override
        {
            this->connected[name.c_str()] = connected;
        }
        void SetJoystickAxis(int32_t joystick, int32_t axis, float value) override { axes[{joystick, axis}] = value; }
        void SetJoystickButton(int32_t joystick, int32_t button, bool pressed) override
        {
            buttons.push_back(std::to_string(joystick) + ":" + std::to_string(button) + (pressed ? " down" : " up"));
        }
        std::vector<std::string> names;
        std::map<std::string, bool> connected;
        std::map<std::pair<int32_t, int32_t>, float> axes;
        std::vector<std::string> buttons;
    };

    class XRInputControllers : public XRInputFixture
    {
      protected:
        // The legacy sink is set before the base SetUp so that it is there when the listeners are
        // created. The provider registered afterwards replaces the one from the base fixture and
        // has no update callback.
        void SetUp() override
        {
            g_Controllers = ControllerValues();
            SetXRLegacyInputSink(&legacy);
            XRInputFixture::SetUp();
            const XRInputProvider provider = {nullptr,          nullptr, &ControllerDescribe, &ControllerReadState,
                                              &ProviderCommand, nullptr};
            ASSERT_EQ(g_Table->RegisterInputProvider(subsystem->Handle(), &provider), 0);
        }
        // Reversed against SetUp: the listeners go first, and then the pointer to the sink they
        // may use is cleared. The sink is a member of this fixture and must not stay registered
        // after it.
        void TearDown() override
        {
            XRInputFixture::TearDown();
            SetXRLegacyInputSink(nullptr);
        }
        RecordingLegacyInput legacy;
    };

    TEST_F(XRInputControllers, HandControllersDriveLegacyJoysticks)
    {
        // The order of connection decides the joystick slots, and with them the joystick numbers
        // used in the checks below.
        for (uint32_t id : {20u, 21u, 22u, 23u})
            g_Table->DeviceConnected(subsystem->Handle(), id);
        Frame();
        // The puck matches no usage: no joystick for it.
        EXPECT_EQ(legacy.names, (std::vector<std::string>{"Right Hand", "Left Hand", "Generic"}));
        ASSERT_NE(GetXRInputManager(), nullptr);
        EXPECT_EQ(GetXRInputManager()->GetDevices().size(), 3u);
        // Joystick numbers are the slots plus 1; both triggers fold into axis 2 of both hands.
        EXPECT_FLOAT_EQ((legacy.axes[{1, 9}]), 0.5f);
        // The right hand's trigger is on axis 9 and the left hand's on axis 8, each under its own
        // joystick. Axis 2 is shared: with 0.5 on the right and 0.25 on the left it reads 0.25 for
        // both hands.
        EXPECT_FLOAT_EQ((legacy.axes[{2, 8}]), 0.25f);
        EXPECT_FLOAT_EQ((legacy.axes[{1, 2}]), 0.25f);
        EXPECT_FLOAT_EQ((legacy.axes[{2, 2}]), 0.25f);
        EXPECT_FLOAT_EQ((legacy.axes[{2, 0}]), 0.3f);
        // The vertical stick axis is negated on its way to the joystick: 0.6 becomes -0.6, while x
        // passes unchanged.
        EXPECT_FLOAT_EQ((legacy.axes[{2, 1}]), -0.6f);
        // Axis ids count from 1 and axis indexes from 0, so "AxisId28" lands on 27. The y of the
        // 2-D feature would follow on 28, and it is dropped.
        EXPECT_FLOAT_EQ((legacy.axes[{3, 27}]), 0.7f);
        // Uses count because operator[] on a map would insert the very entry whose absence is
        // checked.
        EXPECT_EQ(legacy.axes.count({3, 28}), 0u);
        // One button press is reported twice, first for the hand's own joystick 1 and then for
        // joystick 0.
        EXPECT_EQ(legacy.buttons, (std::vector<std::string>{"1:0 down", "0:0 down"}));

        // Held: joystick 1's button is set again, joystick 0's does not change. Released: up once.
        legacy.buttons.clear();
        Frame();
        EXPECT_EQ(legacy.buttons, (std::vector<std::string>{"1:0 down"}));
        legacy.buttons.clear();
        g_Controllers.rightPrimary = false;
        Frame();
        EXPECT_EQ(legacy.buttons, (std::vector<std::string>{"1:0 up", "0:0 up"}));

        g_Table->DeviceDisconnected(subsystem->Handle(), 20);
        Frame();
        EXPECT_FALSE(legacy.connected["Right Hand"]);
        EXPECT_EQ(GetXRInputManager()->GetDevices().size(), 2u);
    }

    TEST_F(XRInputControllers, DevicesReachTheInputPackageWhenTheSettingIsOn)
    {
        InputSystemState input;
        SetInputSystemState(&input);
        // Player settings are shared by the whole test process, so the value is saved here and put
        // back at the end.
        const bool before = GetPlayerSettings().enableNativePlatformBackendsForNewInputSystem;
        GetPlayerSettings().enableNativePlatformBackendsForNewInputSystem = false;
        g_Table->DeviceConnected(subsystem->Handle(), 21);
        Frame();
        // The setting is off while device 21 connects, so it gets no bridge. It gets none later
        // either: after the setting is turned on, the list holds just the bridge of device 20.
        EXPECT_TRUE(GetXRInputToISX()->GetBridges().empty());

        GetPlayerSettings().enableNativePlatformBackendsForNewInputSystem = true;
        g_Table->DeviceConnected(subsystem->Handle(), 20);
        Frame();
        ASSERT_EQ(GetXRInputToISX()->GetBridges().size(), 1u);
        XRToISXDevice& bridge = *GetXRInputToISX()->GetBridges()[0];
        EXPECT_NE(bridge.GetInputDeviceId(), 0);
        // 24 bytes of header, then the trigger's float and the button's byte.
        EXPECT_EQ(bridge.GetEventBuffer().size(), 29u);
        // Creating the bridge may itself queue events, so the checks that follow count from this
        // point and not from zero.
        const int32_t sentAfterConnect = input.GetBufferedEventCount();
        Frame();
        // Unchanged state: nothing more goes out.
        EXPECT_EQ(input.GetBufferedEventCount(), sentAfterConnect);
        g_Controllers.rightTrigger = 0.75f;
        Frame();
        EXPECT_EQ(input.GetBufferedEventCount(), sentAfterConnect + 1);

        uint8_t answer = 0;
        // The query is answered by the bridge itself, which writes 1 into a one-byte buffer. A
        // buffer of 4 bytes has the wrong size and gets -1.
        EXPECT_EQ(bridge.IOCTL(XRToISXDevice::kQueryRuntimeInputDevice, &answer, 1), 1);
        EXPECT_EQ(answer, 1);
        uint32_t wide = 0;
        EXPECT_EQ(bridge.IOCTL(XRToISXDevice::kQueryRuntimeInputDevice, &wide, 4), -1);
        EXPECT_EQ(bridge.IOCTL(XRToISXDevice::kSync, nullptr, 0), 1);
        // The sync sends one more event although the state has not changed since the last frame.
        EXPECT_EQ(input.GetBufferedEventCount(), sentAfterConnect + 2);
        // Anything else goes to the plug-in (which answers 0 here).
        EXPECT_EQ(bridge.IOCTL(0x41424344, nullptr, 0), 1);
        // Neither the query nor the sync shows up here, so the bridge handled those itself; the
        // unknown code arrives unchanged.
        EXPECT_EQ(g_Provider.commands, (std::vector<uint32_t>{0x41424344}));

        // After the next frame the bridge has left the list, so the reference taken from the list
        // above must not be used any more.
        g_Table->DeviceDisconnected(subsystem->Handle(), 20);
        Frame();
        EXPECT_TRUE(GetXRInputToISX()->GetBridges().empty());
        GetPlayerSettings().enableNativePlatformBackendsForNewInputSystem = before;
        // The input state is a local variable, so the global pointer has to be withdrawn before
        // the function returns.
        SetInputSystemState(nullptr);
    }

    TEST(XRInputToISXTest, TheDescriptionCarriesTheWholeDefinition)
    {
        KolviXRInputDeviceDefinition d;
        // The quotes in the name check that text is escaped in the JSON.
        d.SetName("Pad \"A\"");
        d.SetManufacturer("Kolvi");
        // Set directly to cover an id beyond 32 bits: 4294967296 + 7 = 4294967303, which has to
        // appear in the text without losing its upper half.
        d.deviceId = (uint64_t(1) << 32) | 7;
        d.AddFeatureWithUsage("TriggerButton", kKolviXRInputFeatureTypeBinary, "TriggerButton");
        d.AddFeatureWithUsage("Trigger", kKolviXRInputFeatureTypeAxis1D, "Trigger");
        // Copied into a std::string at once, because the temporary behind c_str() is gone after
        // this statement.
        const std::string caps = XRInputCapabilitiesJson(d).c_str();
        // Fields that were never set are written too: an empty serial number and a role of -1.
        // Features that are not custom have the largest 32-bit value, 4294967295, as their custom
        // size. The usage ids are computed from the hash, so this text does not depend on
        // particular hash values.
        const std::string expected =
            "{\"deviceName\":\"Pad \\\"A\\\"\",\"manufacturer\":\"Kolvi\",\"serialNumber\":\"\",\"deviceRole\":-1,"
            "\"deviceId\":4294967303,\"inputFeatures\":[{\"name\":\"TriggerButton\",\"usageHints\":[{\"content\":"
            "\"TriggerButton\",\"id\":" +
            std::to_string(XRInputFeatureUsage("TriggerButton").hash) +
            "}],\"featureType\":1,\"customSize\":4294967295},{\"name\":\"Trigger\",\"usageHints\":[{\"content\":"
            "\"Trigger\",\"id\":" +
            std::to_string(XRInputFeatureUsage("Trigger").hash) +
            "}],\"featureType\":3,\"customSize\":4294967295}],\"CanQueryForDeviceStateAtTime\":false}";
        EXPECT_EQ(caps, expected);
        EXPECT_EQ(std::string(XRDeviceDescription(d).interfaceName.c_str()), "XRInputV1");
    }

    TEST(XRInputToISXTest, TheFirstStateGoesOutOnlyWhenItDiffersFromZeros)
    {
        InputSystemState input;
        SetInputSystemState(&input);
        {
            // The inner block ends before the input state is withdrawn, so the bridge is destroyed
            // while the state it reports to is still set.
            KolviXRInputDeviceDefinition d;
            d.SetName("Pad");
            d.AddFeatureWithUsage("Trigger", kKolviXRInputFeatureTypeAxis1D, "Trigger");
            // Declared before the bridge, which is given a pointer to it. Locals are destroyed in
            // reverse order, so the entry outlives the bridge.
            XRInputDeviceEntry entry(d);
            XRToISXDevice bridge(&entry);
            // The copy of the last state sent starts as zeros, never as whatever the memory held.
            const std::vector<uint8_t>& buffer = bridge.GetEventBuffer();
            // The header is followed by the 4 bytes of the one float feature. The reference shows
            // the bridge's live buffer, so after a send it holds the state that went out.
            ASSERT_EQ(buffer.size(), XRToISXDevice::kHeaderSize + 4);
            EXPECT_TRUE(std::all_of(buffer.begin() + XRToISXDevice::kHeaderSize, buffer.end(),
                                    [](uint8_t b) { return b == 0; }));
            // The baseline is read after the bridge was made, so an event its creation may have
            // queued does not count as a sent state.
            const int32_t before = input.GetBufferedEventCount();
            bridge.SendIfChanged();
            EXPECT_EQ(input.GetBufferedEventCount(), before) << "a zero state is no change";
            const float half = 0.5f;
            // Writes the state directly. The trigger is the first feature, so its float lies at
            // offset 0.
            std::memcpy(entry.currentState.data, &half, sizeof(half));
            bridge.SendIfChanged();
            EXPECT_EQ(input.GetBufferedEventCount(), before + 1);
            float sent = 0;
            // Copied out with memcpy because the buffer is a plain array of bytes. The value
            // behind the header must now be the 0.5 just sent, which also becomes the copy that
            // the next comparison uses.
            std::memcpy(&sent, buffer.data() + XRToISXDevice::kHeaderSize, sizeof(sent));
            EXPECT_EQ(sent, 0.5f);
        }
        SetInputSystemState(nullptr);
    }

} // namespace
