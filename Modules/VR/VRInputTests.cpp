/*
 * Tests drive a VRInput and the process-wide VRInputSubsystem against a fake back end that lives
 * in one global. Each test puts node and controller records into that global; UpdateNodes and
 * UpdateControllers pull them in through the callbacks of a VRDeviceContext. The results are read
 * back from the published entries, the registry listener's event list, the recorded back end calls
 * and the captured log. The fixture resets the global and refills the context before each test,
 * and destroys the subsystem afterwards, so that no entry carries over. Callbacks a test adds to
 * the context are set before MakeInput.
 */
#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRHapticBuffers.h"
#include "Modules/VR/VRInput.h"
#include "Modules/VR/VRInputSubsystem.h"
#include "Modules/VR/VRModule.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // What a fake legacy back end reports, and what it was told.
    struct VRInputBackEnd
    {
        // The records stay set between updates, so a node counts as reported at each UpdateNodes
        // until the test changes or clears the list.
        std::vector<TrackedNodeState> nodes;
        std::vector<ControllerState> controllers;
        // Pairs of event code and argument as the back end received them; a recenter command for
        // device 3 adds {kRecenter, 3}.
        std::vector<std::pair<int, intptr_t>> events;
        int resets = 0;
        int trackedTransforms = 0;
        bool describeTwoAxesFirst = false;
    };
    // Global because the context's callbacks are plain function pointers and these signatures
    // carry no user data to find a fixture through.
    VRInputBackEnd g_VRInputBackEnd;

    // Copies at most count records and leaves the remaining slots as the caller prepared them. A
    // test that shortens the list therefore relies on the caller having marked its records unused
    // before the call.
    void VRInputFillNodes(void* nodes, int count)
    {
        auto* out = static_cast<TrackedNodeState*>(nodes);
        for (size_t i = 0; i < g_VRInputBackEnd.nodes.size() && int(i) < count; ++i)
            out[i] = g_VRInputBackEnd.nodes[i];
    }
    // Works like the node callback: the caller's capacity bounds the copy, and slots beyond the
    // list are not written.
    void VRInputFillControllers(void* controllers, int count)
    {
        auto* out = static_cast<ControllerState*>(controllers);
        for (size_t i = 0; i < g_VRInputBackEnd.controllers.size() && int(i) < count; ++i)
            out[i] = g_VRInputBackEnd.controllers[i];
    }
    void VRInputRecordEvent(int code, intptr_t argument)
    {
        g_VRInputBackEnd.events.push_back({code, argument});
    }
    void VRInputTrackingReset()
    {
        ++g_VRInputBackEnd.resets;
    }
    void VRInputTrackTransform(uint32_t, void*, void*)
    {
        ++g_VRInputBackEnd.trackedTransforms;
    }
    // A back end describing its controllers itself: one two-axis stick, then a button.
    void VRInputDescribe(uint32_t, void* definition)
    {
        // The order of the AddFeature calls fixes the indices that the test reads: Stick is
        // feature 0 and Trigger is feature 1.
        auto* d = static_cast<KolviXRInputDeviceDefinition*>(definition);
        d->AddFeature("Stick", kKolviXRInputFeatureTypeAxis2D);
        d->AddFeature("Trigger", kKolviXRInputFeatureTypeBinary);
    }

    // Builds on an unused record and overrides what a reported node needs. Passing
    // kVRNodeKindUnused as the kind gives a record that has an id and a pose but must still make
    // no device.
    TrackedNodeState VRTestNode(int kind, int id, Vector3f position, const char* name = "Node")
    {
        TrackedNodeState node = MakeUnusedTrackedNode();
        std::strncpy(node.name, name, sizeof(node.name) - 1);
        node.nodeType = kind;
        node.uniqueId = id;
        // Only position and rotation are flagged as available; the velocities and accelerations
        // are not offered.
        node.availableData = kVRNodePosition | kVRNodeRotation;
        node.position[0] = position.x;
        node.position[1] = position.y;
        node.position[2] = position.z;
        node.tracked = 1;
        return node;
    }
    // Makes a controller with no controls at all. A test then writes the axes and buttons it
    // wants, and just those count as present.
    ControllerState VRTestController(const char* name, int id)
    {
        ControllerState c;
        // Zeroing first also terminates the name, because strncpy below writes at most all but the
        // last byte.
        std::memset(&c, 0, sizeof(c));
        std::strncpy(c.name, name, sizeof(c.name) - 1);
        c.deviceId = id;
        for (float& axis : c.axes)
            axis = kVRAbsentAxis;
        // Absent is not the same as released: a button set to 0 exists and reads as not pressed,
        // while one left at this marker gets no feature.
        std::memset(c.buttons, kVRAbsentButton, sizeof(c.buttons));
        return c;
    }

    VRDeviceContext VRInputContext()
    {
        VRDeviceContext context;
        // Callbacks that are not assigned below stay null. Tests switch on haptics or a
        // self-described controller by filling in those fields.
        std::memset(&context, 0, sizeof(context));
        context.hmdDeviceId = 100;
        context.UpdateTrackingNodes = &VRInputFillNodes;
        context.UpdateControllerStates = &VRInputFillControllers;
        context.OnEvent = &VRInputRecordEvent;
        context.OnTrackingReset = &VRInputTrackingReset;
        context.OnTrackTransform = &VRInputTrackTransform;
        return context;
    }

    // Listens to the XR input registry as the engine's consumers do.
    class VRInputListener final : public IXRInputSubsystemListener
    {
      public:
        // The call stands in the constructor body, where events is already constructed and this
        // class's overrides are in effect, so connections reported during the call are recorded.
        VRInputListener() { ReplayConnectedDevices(); }
        void OnDeviceConnected(XRInputDeviceEntry* entry) override { events.push_back("+" + Name(entry)); }
        void OnDeviceDisconnected(XRInputDeviceEntry* entry) override { events.push_back("-" + Name(entry)); }
        void OnUpdate(uint32_t) override {}
        // Returns a copy of the name, so the event list stays readable after the subsystem has
        // dropped the entry.
        static std::string Name(XRInputDeviceEntry* entry) { return entry->definition.deviceName.c_str(); }
        std::vector<std::string> events;
    };

    // Lists the names in feature index order, so comparing the vectors checks the positions as
    // well as the set of features.
    std::vector<std::string> FeatureNames(const KolviXRInputDeviceDefinition& d)
    {
        std::vector<std::string> names;
        for (const XRInputFeature& f : d.features)
            names.push_back(f.name.c_str());
        return names;
    }

    // Static storage outlives a single test, which is why SetUp clears it.
    std::vector<std::string>& VRInputLogged()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    void KeepVRInputLog(const LogEntry& entry, LogType, bool)
    {
        VRInputLogged().push_back(entry.message);
    }

    class VRInputFixture : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            RegisterObjectModelClasses();
            RegisterTransformModule();
            g_VRInputBackEnd = VRInputBackEnd();
            VRInputLogged().clear();
            // Assigned in place: m_Haptics already holds the address of this member from its
            // construction.
            m_Context = VRInputContext();
        }
        void TearDown() override
        {
            // The VRInput goes first, while the transforms it may still track, the context and the
            // haptics all exist.
            m_Input.reset();
            // Destroys in reverse order of creation. The test-and-decrement lets the unsigned
            // index reach 0 without wrapping and skips an empty list.
            for (size_t i = m_Made.size(); i-- > 0;)
                GameObjectUtility::DestroyObjectHighLevel(m_Made[i]);
            VRInputSubsystem::Destroy();
        }
        // A second call constructs the new VRInput before the assignment destroys the old one, and
        // destroying one empties the shared subsystem. A test that needs several must reset
        // m_Input between them.
        VRInput& MakeInput()
        {
            m_Input = std::make_unique<VRInput>(nullptr, &m_Context, &m_Haptics);
            return *m_Input;
        }
        // Records the object for TearDown. A test that destroys it earlier must also take it out
        // of m_Made, or it would be destroyed twice.
        Transform* MakeTransform(Vector3f position)
        {
            GameObject* go = GameObjectUtility::CreateGameObject("Tracked", "Transform", nullptr);
            m_Made.push_back(go);
            Transform* transform = go->QueryComponent<Transform>();
            transform->SetLocalPosition(position);
            return transform;
        }
        // Returns the first entry with that name, or null. The subsystem owns the entry, so the
        // pointer dies when the entry is pruned or the subsystem shuts down.
        VRInputDeviceEntry* EntryNamed(const char* name)
        {
            for (const auto& entry : VRInputSubsystem::Get().GetEntries())
                if (entry->device.definition.deviceName == name)
                    return entry.get();
            return nullptr;
        }

        // Declaration order matters: m_Haptics takes the address of m_Context, and m_Input points
        // to both, so it is declared after them and destroyed before them.
        VRDeviceContext m_Context;
        VRHapticBuffers m_Haptics{&m_Context};
        std::unique_ptr<VRInput> m_Input;
        std::vector<GameObject*> m_Made;
        ScopedLogCallback m_Log{&KeepVRInputLog};
    };

    void ExpectVector(const Vector3f& expected, const Vector3f& actual)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-5f);
        EXPECT_NEAR(expected.y, actual.y, 1e-5f);
        EXPECT_NEAR(expected.z, actual.z, 1e-5f);
    }

    // Follows the entries from registration through the first report and pruning to shutdown.
    TEST_F(VRInputFixture, TheHeadSetConnectsAtOnceAndNodesConnectWhenFirstReportedUntilTheyStop)
    {
        VRInputListener listener;
        MakeInput();
        VRInputSubsystem& subsystem = VRInputSubsystem::Get();
        ASSERT_GE(subsystem.GetProviderIndex(), 0);
        ASSERT_EQ(listener.events, std::vector<std::string>{"+HMD"});
        const VRInputDeviceEntry* hmd = EntryNamed("HMD");
        ASSERT_NE(hmd, nullptr);
        // The four pose groups of six usages make 24 features; tracking state and is-tracked bring
        // them to 26.
        EXPECT_EQ(hmd->device.definition.features.size(), 26u);
        // The slot is widened before the shift because shifting a 32-bit value by 32 is undefined.
        // In slot 1, for example, the id would be 4294967296 + 100 = 4294967396.
        EXPECT_EQ(hmd->device.definition.deviceId, (uint64_t(subsystem.GetProviderIndex()) << 32) | 100u);
        EXPECT_EQ(hmd->poseGroups[VRInputSubsystem::kGroupCenterEye][0], 20);
        // The first lookup takes the bare back end id, the second the full 64-bit id, whose high
        // half is masked off. Both must give the same definition object.
        EXPECT_EQ(subsystem.GetDeviceDefinition(100), &hmd->device.definition);
        EXPECT_EQ(subsystem.GetDeviceDefinitionById(hmd->device.definition.deviceId), &hmd->device.definition);
        EXPECT_EQ(subsystem.GetDeviceDefinition(101), nullptr);

        // A record not in use makes no device; the hand does, and its pose lands in its state.
        g_VRInputBackEnd.nodes = {VRTestNode(kVRNodeKindUnused, 5, Vector3f(1, 1, 1)),
                                  VRTestNode(2, 100, Vector3f(0, 1.6f, 0), "Center Eye"),
                                  VRTestNode(4, 7, Vector3f(0.2f, 1.2f, 0.3f), "Left Hand")};
        // The node update has to come first: a controller update prunes only when a node update
        // went before it.
        m_Input->UpdateNodes();
        m_Input->UpdateControllers();
        EXPECT_EQ(listener.events, (std::vector<std::string>{"+HMD", "+Left Hand"}));
        float centre[3] = {};
        ASSERT_TRUE(ReadAxis3D(hmd->device, 20, centre)) << "the centre eye's record reached the head set";
        EXPECT_FLOAT_EQ(centre[1], 1.6f);
        const VRInputDeviceEntry* hand = EntryNamed("Left Hand");
        ASSERT_NE(hand, nullptr);
        float position[3] = {};
        ASSERT_TRUE(ReadAxis3D(hand->device, uint32_t(hand->poseGroups[VRInputSubsystem::kGroupDevice][0]), position));
        EXPECT_FLOAT_EQ(position[1], 1.2f);
        bool tracked = false;
        ASSERT_TRUE(ReadBinary(hand->device, uint32_t(hand->isTracked), tracked));
        EXPECT_TRUE(tracked);

        // Neither the hand nor the head set is reported any more: both go at the next pruning.
        g_VRInputBackEnd.nodes.clear();
        // With an empty list this writes neither entry. The controller update that follows removes
        // both, so hmd and hand dangle from then on and must not be read again.
        m_Input->UpdateNodes();
        m_Input->UpdateControllers();
        EXPECT_EQ(listener.events, (std::vector<std::string>{"+HMD", "+Left Hand", "-HMD", "-Left Hand"}));

        // Destroying the VRInput shuts the subsystem down but does not destroy it, so the
        // reference remains valid and shows no devices and a provider index of -1.
        m_Input.reset();
        EXPECT_TRUE(subsystem.GetDeviceIds().empty());
        EXPECT_EQ(subsystem.GetProviderIndex(), -1);
    }

    TEST_F(VRInputFixture, ControllerAxesAndButtonsFillTheFeaturesInOrder)
    {
        struct Case
        {
            const char* name;
            bool backEndDescribes;
            std::vector<std::string> features;
        };
        // In the default list the present axes come first, then the present buttons, then the pose
        // and tracking features. Absent controls take no index, so Axis2 is feature 1, Button1 is
        // 2 and Button3 is 3.
        const Case cases[] = {
            {"default lists",
             false,
             {"Axis0", "Axis2", "Button1", "Button3", "Position", "Rotation", "Velocity", "AngularVelocity",
              "Acceleration", "AngularAcceleration", "TrackingState", "IsTracked"}},
            {"two axes first", true, {"Stick", "Trigger"}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            m_Context.RegisterInputFeatures = c.backEndDescribes ? &VRInputDescribe : nullptr;
            MakeInput();
            ControllerState pad = VRTestController("Pad", 9);
            pad.axes[0] = 0.25f;
            pad.axes[2] = -0.5f;
            pad.buttons[1] = 1;
            pad.buttons[3] = 0;
            g_VRInputBackEnd.controllers = {pad};
            m_Input->UpdateControllers();
            const VRInputDeviceEntry* entry = EntryNamed("Pad");
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(FeatureNames(entry->device.definition), c.features);
            if (!c.backEndDescribes)
            {
                float second = 0.0f;
                ASSERT_TRUE(ReadAxis1D(entry->device, 1, second));
                EXPECT_FLOAT_EQ(second, -0.5f);
                // Each variable starts at the opposite of its expected value, so a read that wrote
                // nothing would fail the checks.
                bool pressed = false, released = true;
                ASSERT_TRUE(ReadBinary(entry->device, 2, pressed));
                ASSERT_TRUE(ReadBinary(entry->device, 3, released));
                EXPECT_TRUE(pressed);
                EXPECT_FALSE(released);
            }
            else
            {
                // The first two present axes (0 and 2) go into the stick.
                float stick[2] = {};
                ASSERT_TRUE(ReadAxis2D(entry->device, 0, stick));
                EXPECT_FLOAT_EQ(stick[0], 0.25f);
                EXPECT_FLOAT_EQ(stick[1], -0.5f);
                bool trigger = false;
                // Trigger takes the first present button, Button1, which is pressed. Button3 finds
                // no feature left, and its value goes nowhere.
                ASSERT_TRUE(ReadBinary(entry->device, 1, trigger));
                EXPECT_TRUE(trigger);
            }
            // A controller reported every frame stays while no node update prunes.
            m_Input->UpdateControllers();
            EXPECT_NE(EntryNamed("Pad"), nullptr);
            // Drops the "Pad" entry so that the next case builds its definition afresh, and avoids
            // two VRInputs existing at once in MakeInput.
            m_Input.reset();
        }
    }

    TEST_F(VRInputFixture, DeviceCommandsCheckTheirSizesAndReachTheHaptics)
    {
        MakeInput();
        VRInputSubsystem& subsystem = VRInputSubsystem::Get();
        // Holds the largest command, 8 header bytes plus 4096 samples, which is 4104, with 8 bytes
        // to spare.
        std::vector<uint8_t> buffer(8 + kVRHapticCommandMaxSamples + 8, 0);
        auto setWord = [&](size_t at, uint32_t value) { std::memcpy(buffer.data() + at, &value, 4); };
        struct Case
        {
            const char* name;
            uint32_t command;
            uint32_t size;
            // Written at byte 4 of the buffer, where a haptic buffer command carries its sample
            // count.
            uint32_t length;
            VRInputCommandStatus expected;
        };
        const Case cases[] = {
            // The fake device has no haptic capabilities: the haptic commands are not handled.
            {"capabilities without haptics", uint32_t(VRInputCommand::kHapticCapabilities), 20, 0,
             VRInputCommandStatus::kNotHandled},
            {"capabilities of the wrong size", uint32_t(VRInputCommand::kHapticCapabilities), 16, 0,
             VRInputCommandStatus::kNotHandled},
            {"buffer of 4096 bytes instead of 4104", uint32_t(VRInputCommand::kHapticBuffer), 4096, 10,
             VRInputCommandStatus::kNotHandled},
            {"recenter", uint32_t(VRInputCommand::kRecenter), 0, 0, VRInputCommandStatus::kHandled},
            {"unknown", 0x41424344, 4, 0, VRInputCommandStatus::kNotHandled},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            setWord(4, c.length);
            // No entry has id 3, yet recenter is handled: it needs no device, only passes the id
            // on as the event's argument.
            EXPECT_EQ(subsystem.HandleDeviceCommand(3, c.command, buffer.data(), c.size), c.expected);
        }
        // Exactly one event also shows that neither the set-up nor the commands that were not
        // handled reached OnEvent.
        ASSERT_EQ(g_VRInputBackEnd.events.size(), 1u);
        EXPECT_EQ(g_VRInputBackEnd.events[0], (std::pair<int, intptr_t>{int(VRDeviceEvent::kRecenter), 3}));
    }

    std::vector<std::vector<uint8_t>> g_VRInputSentBuffers;
    bool VRInputHapticCapabilities(uint32_t, void* out)
    {
        VRHapticCapabilities c{};
        c.channelCount = 1;
        c.supportsBuffer = 1;
        c.bufferFrequencyHz = 320;
        // Differs from what the capabilities command answers: the test expects 4096 there, so this
        // 64 must not come through.
        c.bufferMaxSize = 64;
        c.bufferOptimalSize = 40;
        std::memcpy(out, &c, sizeof(c));
        return true;
    }
    void VRInputHapticSend(uint32_t, uint32_t, const uint8_t* bytes, uint32_t length)
    {
        // Copies the bytes, so the record does not depend on how long the caller's buffer lives.
        g_VRInputSentBuffers.emplace_back(bytes, bytes + length);
    }

    TEST_F(VRInputFixture, AHapticBufferCommandLongerThanItsSamplesIsRefusedAndNothingIsSent)
    {
        m_Context.GetHapticCapabilities = &VRInputHapticCapabilities;
        m_Context.SendHapticBuffer = &VRInputHapticSend;
        // SetUp does not touch this global, so the test has to clear it itself.
        g_VRInputSentBuffers.clear();
        MakeInput();
        ControllerState pad = VRTestController("Pad", 9);
        pad.buttons[0] = 0;
        g_VRInputBackEnd.controllers = {pad};
        m_Input->UpdateControllers(); // registers the pad with the haptics
        VRInputSubsystem& subsystem = VRInputSubsystem::Get();

        VRHapticCapabilities capabilities{};
        ASSERT_EQ(subsystem.HandleDeviceCommand(9, uint32_t(VRInputCommand::kHapticCapabilities), &capabilities, 20),
                  VRInputCommandStatus::kHandled);
        // Callers are told the limit of the buffer command, not the back end's own 64.
        EXPECT_EQ(capabilities.bufferMaxSize, kVRHapticCommandMaxSamples);

        // The command has a fixed size of 4104 bytes however many samples are used: channel at
        // byte 0, sample count at byte 4, samples from byte 8.
        std::vector<uint8_t> command(8 + kVRHapticCommandMaxSamples, 7);
        const uint32_t channel = 0, tooLong = 5000, length = 3;
        std::memcpy(command.data(), &channel, 4);
        std::memcpy(command.data() + 4, &tooLong, 4);
        // The command size is right, but the count of 5000 exceeds the 4096 samples it can hold,
        // hence kBadLength rather than kNotHandled.
        EXPECT_EQ(subsystem.HandleDeviceCommand(9, uint32_t(VRInputCommand::kHapticBuffer), command.data(),
                                                uint32_t(command.size())),
                  VRInputCommandStatus::kBadLength);
        std::memcpy(command.data() + 4, &length, 4);
        EXPECT_EQ(subsystem.HandleDeviceCommand(9, uint32_t(VRInputCommand::kHapticBuffer), command.data(),
                                                uint32_t(command.size())),
                  VRInputCommandStatus::kHandled);
        // The first word selects the channel; the 99s are placeholders for the reply, so the 0
        // expected in the second word must have been written by the command.
        uint32_t state[3] = {0, 99, 99};
        ASSERT_EQ(subsystem.HandleDeviceCommand(9, uint32_t(VRInputCommand::kHapticChannelState), state, 12),
                  VRInputCommandStatus::kHandled);
        EXPECT_EQ(state[1], 0u);
        EXPECT_GE(state[2], 3u);
        EXPECT_TRUE(g_VRInputSentBuffers.empty()); // samples are fed at the next haptic update
    }

    TEST_F(VRInputFixture, NodeQueriesTakeTheFirstRecordAndTheTrackedTransformsBasePose)
    {
        VRInput& input = MakeInput();
        std::vector<TrackedNodeState> states;
        input.GetNodeStates(states);
        EXPECT_TRUE(states.empty()) << "a reset leaves 20 records not in use";

        // Two records share the centre eye kind. Position queries use the first, at z 0.1, while
        // the eye view matrix uses the last, at z 0.5.
        g_VRInputBackEnd.nodes = {VRTestNode(0, 1, Vector3f(-0.032f, 0, 0)), VRTestNode(1, 1, Vector3f(0.032f, 0, 0)),
                                  VRTestNode(2, 1, Vector3f(0, 0, 0.1f)), VRTestNode(2, 1, Vector3f(0, 0, 0.5f))};
        input.UpdateNodes();
        input.GetNodeStates(states);
        ASSERT_EQ(states.size(), 4u);
        EXPECT_EQ(states[0].nodeType, 0);
        EXPECT_EQ(states[1].nodeType, 1);
        EXPECT_EQ(states[2].nodeType, 2);
        // The distance between the two eye records: 0.032 - (-0.032) = 0.064.
        EXPECT_FLOAT_EQ(input.GetEyeSeparation(), 0.064f);

        Transform* head = MakeTransform(Vector3f(0, 1, 0));
        const int32_t id = head->GetInstanceID();
        input.TrackTransform(id);
        EXPECT_EQ(g_VRInputBackEnd.trackedTransforms, 1);
        // The base pose saved at tracking, (0, 1, 0), is combined with the node's (0, 0, 0.1). Id
        // 0 names no tracked transform, so the next query gives the node's pose alone.
        ExpectVector(Vector3f(0, 1, 0.1f), input.GetNodeLocalPosition(2, id));
        ExpectVector(Vector3f(0, 0, 0.1f), input.GetNodeLocalPosition(2, 0));

        // The left eye relative to the last centre eye (z 0.5, not the first's 0.1), carried by
        // the transform: it stands at (-0.032, 1, -0.5), so the world point (0, 1, 0) lies 0.032
        // to its right and 0.5 ahead (view space looks down -z).
        const Matrix4x4f view = input.GetEyeViewMatrix(0, id);
        // The point minus the eye is (0, 1, 0) - (-0.032, 1, -0.5) = (0.032, 0, 0.5); view space
        // flips z, which gives -0.5.
        ExpectVector(Vector3f(0.032f, 0, -0.5f), view.MultiplyPoint3(Vector3f(0, 1, 0)));

        // Several-of-a-kind nodes are refused with a warning, every call.
        ExpectVector(Vector3f(0, 0, 0), input.GetNodeLocalPosition(6, id));
        ExpectVector(Vector3f(0, 0, 0), input.GetNodeLocalPosition(6, id));
        const Quaternionf turn = input.GetNodeLocalRotation(7, id);
        EXPECT_EQ(turn.w, 1.0f);
        int warnings = 0;
        for (const std::string& line : VRInputLogged())
            warnings += line.find("with a non-singleton node") != std::string::npos ? 1 : 0;
        // Two position queries and one rotation query were refused, one warning each.
        EXPECT_EQ(warnings, 3);
    }

    TEST_F(VRInputFixture, TrackingATransformTwiceKeepsTheFirstPoseAndResetPutsItBack)
    {
        VRInput& input = MakeInput();
        // Creating the input may already have reset the tracker, so the later check counts from
        // here instead of from zero.
        const int resetsAtStart = g_VRInputBackEnd.resets;
        Transform* camera = MakeTransform(Vector3f(1, 2, 3));
        const int32_t id = camera->GetInstanceID();
        input.TrackTransform(id);
        camera->SetLocalPosition(Vector3f(5, 5, 5));
        // The transform now stands at (5, 5, 5). Saving that pose would lose the one to put back,
        // so the second call must leave the saved (1, 2, 3) alone.
        input.TrackTransform(id);
        ExpectVector(Vector3f(1, 2, 3), input.GetTrackedTransformPose(id).position);
        input.UntrackTransform(id);
        ExpectVector(Vector3f(1, 2, 3), camera->GetLocalPosition());
        EXPECT_EQ(input.GetTrackedTransformCount(), 0u);

        // A reset restores what still exists and skips a transform destroyed meanwhile.
        Transform* gone = MakeTransform(Vector3f(0, 0, 0));
        // Untracking moved the camera back to (1, 2, 3), so that is the pose saved again here.
        input.TrackTransform(id);
        input.TrackTransform(gone->GetInstanceID());
        camera->SetLocalPosition(Vector3f(9, 9, 9));
        // The last object made is gone's; popping it keeps TearDown from destroying it a second
        // time.
        GameObjectUtility::DestroyObjectHighLevel(m_Made.back());
        m_Made.pop_back();
        input.Reset();
        ExpectVector(Vector3f(1, 2, 3), camera->GetLocalPosition());
        EXPECT_EQ(input.GetTrackedTransformCount(), 0u);
        EXPECT_EQ(g_VRInputBackEnd.resets, resetsAtStart + 1);
        // The pose of a transform never tracked is the shared default.
        ExpectVector(Vector3f(0, 0, 0), input.GetTrackedTransformPose(12345).position);
    }

    TEST_F(VRInputFixture, WithoutAnXRInputDeviceTheTrackingFacadeAsksTheTracker)
    {
        VRInput& input = MakeInput();
        g_VRInputBackEnd.nodes = {VRTestNode(2, 1, Vector3f(0, 1.6f, 0.2f))};
        input.UpdateNodes();
        float position[3] = {};
        XRInputTrackingFacade::Get().GetLocalPosition(int32_t(XRNode::kCenterEye), position);
        EXPECT_FLOAT_EQ(position[1], 1.6f);
        EXPECT_EQ(input.GetTracking().GetUpdateCount(), 1);
        m_Input.reset();
        // The array still holds 1.6 from the first query, so reading 0 shows that the facade
        // writes a zero position when no tracker is set.
        XRInputTrackingFacade::Get().GetLocalPosition(int32_t(XRNode::kCenterEye), position);
        EXPECT_FLOAT_EQ(position[1], 0.0f) << "the tracker's slot is cleared when it goes";
    }

} // namespace
