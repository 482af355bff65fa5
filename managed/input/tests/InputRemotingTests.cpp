// Remoting between two managers in one process: the sender's remoting hands each message to
// the receiver's as participant 1 (a second pair as participant 2 where a case needs two).
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputEventBuffer.h"
#include "input/Remote/InputRemoting.h"
#include "input/Utilities/InputLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace input_remoting_tests
{
    using namespace KolviEngine::InputSystem;

    // The log sinks here are lambdas without captures, so they reach the running test's list
    // through this pointer. It is set before a sink goes in and cleared after that sink is out; a
    // line logged outside that span would go through null.
    std::vector<std::string>* g_Logged = nullptr;

    // Messages travel synchronously: a change on local reaches sender, whose subscription hands a
    // relabelled copy straight to receiver. A test can therefore look at remote right after acting
    // on local. Input events are the exception: receiver queues them, and remote needs an Update
    // of its own before its controls show them.
    class RemotingTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // The pointer and the sink come before the managers, so a line logged while those are
            // being built already has a list to land in.
            g_Logged = &logged;
            m_PreviousSink = InputLog::SetSink([](const std::string& message) { g_Logged->push_back(message); });
            local = std::make_unique<InputManager>();
            remote = std::make_unique<InputManager>();
            sender = std::make_unique<InputRemoting>(*local);
            receiver = std::make_unique<InputRemoting>(*remote);
            // The returned subscription has to be kept: once it is reset, the observer is no
            // longer called.
            m_Link = sender->Subscribe(
                [this](const RemoteMessage& message)
                {
                    // The message arrives const, so the participant id is changed on a copy. That
                    // id, together with the sender's device id, tells the receiver which mirrored
                    // device is meant.
                    RemoteMessage received = message;
                    received.participantId = 1;
                    // Noted before delivery, so a message the receiver refuses still counts as
                    // sent.
                    sent.push_back(message.type);
                    receiver->ReceiveMessage(received);
                });
        }
        void TearDown() override
        {
            // The link goes first, so nothing sent during the rest of the teardown reaches a
            // half-dismantled receiver. The remotings go before the managers, which they were
            // given by reference.
            m_Link.reset();
            sender.reset();
            receiver.reset();
            remote.reset();
            local.reset();
            // The old sink returns before the pointer is cleared, because the fixture's sink would
            // dereference it.
            InputLog::SetSink(m_PreviousSink);
            g_Logged = nullptr;
        }

        // Lays out a state event by hand: the base header, the state's format code right after it,
        // then the raw state at kStateOffset. The buffer and the size in the header are both
        // kStateOffset + size, so events put one behind another can be walked by their sizes.
        static std::vector<uint8_t> StateEventBytes(InputDevice& device, const void* state, uint32_t size)
        {
            std::vector<uint8_t> bytes(LowLevel::StateEvent::kStateOffset + size);
            // The id is the one in the device's own manager. On the other side the receiver has to
            // translate it to the id of its mirrored device.
            LowLevel::InputEvent header =
                LowLevel::InputEvent::Make(LowLevel::StateEvent::Type, uint32_t(bytes.size()), device.deviceId(), 1.0);
            std::memcpy(bytes.data(), &header, LowLevel::InputEvent::kBaseEventSize);
            const Utilities::FourCC format = device.stateBlock().format;
            std::memcpy(bytes.data() + LowLevel::InputEvent::kBaseEventSize, &format, sizeof(format));
            std::memcpy(bytes.data() + LowLevel::StateEvent::kStateOffset, state, size);
            return bytes;
        }
        // Finds by layout, not by name, and returns the first match or null. With two mirrored
        // devices of one layout it gives the one that comes first in the manager's list.
        InputDevice* RemoteDeviceNamed(const std::string& layout)
        {
            for (InputDevice* device : remote->devices())
                if (device->layout() == layout)
                    return device;
            return nullptr;
        }

        std::unique_ptr<InputManager> local, remote;
        std::unique_ptr<InputRemoting> sender, receiver;
        // Types of the messages that went through the link, in order; tests clear it to look at
        // one step alone.
        std::vector<RemoteMessageType> sent;
        std::vector<std::string> logged;

      private:
        std::unique_ptr<InputRemoting::RemotingSubscription> m_Link;
        InputLog::Sink m_PreviousSink = nullptr;
    };

    TEST_F(RemotingTest, SendingMirrorsDevicesAndEventsButNotRemoteOnes)
    {
        // Added before sending starts, so the mirror found below proves that StartSending
        // announces devices that already exist.
        Gamepad& pad = dynamic_cast<Gamepad&>(local->AddDevice("Gamepad"));
        EXPECT_TRUE(sent.empty()) << "nothing goes out before sending starts";
        sender->StartSending();
        InputDevice* mirrored = RemoteDeviceNamed("Gamepad");
        ASSERT_NE(mirrored, nullptr);
        EXPECT_TRUE(mirrored->remote());
        EXPECT_EQ(mirrored->participantId(), 1);

        GamepadState state;
        // Buttons are one bit each in a shared mask; with South's bit alone set, that control
        // reads 1.0 and the others stay up.
        state.buttons = 1u << uint32_t(GamepadButton::South);
        LowLevel::InputEventBuffer events;
        const std::vector<uint8_t> bytes = StateEventBytes(pad, &state, sizeof(state));
        events.AppendEvent(reinterpret_cast<const LowLevel::InputEvent*>(bytes.data()));
        // Two updates are needed. This one processes the event on local, which makes sender
        // forward it; the one on remote, with an empty buffer of its own, applies what receiver
        // queued.
        local->Update(InputUpdateType::Dynamic, events);
        LowLevel::InputEventBuffer none;
        remote->Update(InputUpdateType::Dynamic, none);
        EXPECT_EQ(dynamic_cast<Gamepad&>(*mirrored).buttonSouth->ReadValue(), 1.0f);

        // The receiving side sends nothing of its remote device back out.
        std::vector<RemoteMessageType> echoed;
        // A second remoting on the receiving manager, with its own observer. It starts after the
        // mirror exists, so its initial list includes that mirror.
        InputRemoting back(*remote);
        auto link = back.Subscribe([&](const RemoteMessage& message) { echoed.push_back(message.type); });
        back.StartSending();
        EXPECT_EQ(echoed, std::vector<RemoteMessageType>{RemoteMessageType::NewDevice}) << "all devices, remote too";
        echoed.clear();
        // Although the mirror was announced at the start, its removal is not sent: changes of
        // remote devices stay on this side. The reference in mirrored is not used after this.
        remote->RemoveDevice(*mirrored);
        EXPECT_TRUE(echoed.empty());

        // The mirror is already gone from remote, so receiver also gets a removal for a device it
        // no longer has and must cope with it.
        local->RemoveDevice(pad);
        EXPECT_EQ(sent.back(), RemoteMessageType::RemoveDevice);
    }

    // A transport may let go of its subscription before or after the remoting goes.
    TEST_F(RemotingTest, ASubscriptionStopsItsObserverAndMayOutliveItsRemoting)
    {
        std::vector<RemoteMessageType> heard;
        auto remoting = std::make_unique<InputRemoting>(*local);
        auto first = remoting->Subscribe([&](const RemoteMessage& message) { heard.push_back(message.type); });
        // Pushes Connect whatever it is given, so a call after its subscription was dropped would
        // show up in heard as a type that was not sent.
        auto second = remoting->Subscribe([&](const RemoteMessage&) { heard.push_back(RemoteMessageType::Connect); });
        second.reset();
        // Send reaches the observers directly; this remoting was never told to start sending.
        remoting->Send(RemoteMessage{0, RemoteMessageType::StopSending, {}});
        EXPECT_EQ(heard, std::vector<RemoteMessageType>{RemoteMessageType::StopSending});
        // Destroyed while first is still held. Going sends nothing, so heard keeps its single
        // entry.
        remoting.reset();
        first.reset(); // reaches no freed remoting
        EXPECT_EQ(heard.size(), 1u);
    }

    // A Connect starts sending only on a remoting made to start on connect; one that sends
    // already answers with every device.
    TEST_F(RemotingTest, AConnectStartsSendingOnlyWhenAskedToAndThenSendsEveryDevice)
    {
        // Two devices, so that a reply with the whole list can be told from a reply with one
        // device.
        local->AddDevice("Gamepad");
        local->AddDevice("Keyboard");
        RemoteMessage connect;
        connect.participantId = 3;
        connect.type = RemoteMessageType::Connect;
        // This sender was built without the second constructor argument, so the Connect leaves it
        // idle.
        sender->ReceiveMessage(connect);
        EXPECT_FALSE(sender->sending());
        EXPECT_TRUE(sent.empty()) << "not asked to start on connect";

        // The second argument asks it to start on connect. It shares local with the idle sender,
        // and its own observer keeps the two outputs apart.
        InputRemoting eager(*local, true);
        std::vector<RemoteMessageType> out;
        auto link = eager.Subscribe([&](const RemoteMessage& message) { out.push_back(message.type); });
        eager.ReceiveMessage(connect);
        EXPECT_TRUE(eager.sending());
        EXPECT_EQ(out, (std::vector<RemoteMessageType>{RemoteMessageType::NewDevice, RemoteMessageType::NewDevice}));
        out.clear();
        // A newly connected peer needs the full list, and peers that already had it get it again.
        // Receivers have to tolerate that, as the duplicates test below shows.
        eager.ReceiveMessage(connect);
        EXPECT_EQ(out.size(), 2u) << "already sending: every device again";
        eager.StopSending();
    }

    // The counterpart of g_Logged for the info sink. The separate list keeps notes apart from the
    // lines in logged.
    std::vector<std::string>* g_Noted = nullptr;

    TEST_F(RemotingTest, LayoutChangesGoOutWhileSendingAndALayoutThatCannotLoadIsNotedNotSent)
    {
        std::vector<std::string> noted;
        g_Noted = &noted;
        const InputLog::Sink previous =
            InputLog::SetInfoSink([](const std::string& line) { g_Noted->push_back(line); });
        local->RegisterControlLayout(R"({"name":"Early","extend":"Gamepad"})");
        EXPECT_TRUE(sent.empty()) << "nothing goes out before sending starts";
        sender->StartSending();
        // Drops whatever starting sent, so the next check sees the new layout's message alone.
        sent.clear();

        // Extends Gamepad with one button at byte 28, bit 0. Registering it while sending is on
        // gives exactly one message.
        local->RegisterControlLayout(R"({"name":"Paddle","extend":"Gamepad","controls":[
            {"name":"paddle","layout":"Button","offset":28,"bit":0}]})");
        EXPECT_EQ(sent, std::vector<RemoteMessageType>{RemoteMessageType::NewLayout});
        ASSERT_TRUE(remote->layouts().HasLayout(InternedString("Paddle")));
        EXPECT_NE(remote->AddDevice("Paddle").TryGetChildControl("paddle"), nullptr)
            << "the peer's layout is the whole merged one";

        sent.clear();
        // Its base is registered nowhere. Registering still succeeds, and the trouble shows when
        // sender tries to load the layout to send it, which gives a note instead of a message.
        local->RegisterControlLayout(R"({"name":"Broken","extend":"Missing"})");
        EXPECT_TRUE(sent.empty());
        ASSERT_EQ(noted.size(), 1u);
        EXPECT_NE(noted[0].find("'Broken'"), std::string::npos);

        // Called directly because nothing is removed from local here. The name is enough for a
        // removal, whereas a new layout has to be loaded first.
        sender->SendLayoutChange("Paddle", InputControlLayoutChange::Removed);
        ASSERT_EQ(sent, std::vector<RemoteMessageType>{RemoteMessageType::RemoveLayout});
        sender->StopSending();
        sent.clear();
        local->RegisterControlLayout(R"({"name":"Late","extend":"Gamepad"})");
        EXPECT_TRUE(sent.empty()) << "nothing goes out once sending stops";
        // Same order as in TearDown: the sink goes back before its pointer is cleared and before
        // noted goes out of scope.
        InputLog::SetInfoSink(previous);
        g_Noted = nullptr;
    }

    // Feeds hand-made payloads straight to receiver, past sender, and reads the space key of the
    // mirrored keyboard to tell whether an event got through.
    TEST_F(RemotingTest, EventsWalkOnlyWhatThePayloadHolds)
    {
        Keyboard& keyboard = dynamic_cast<Keyboard&>(local->AddDevice("Keyboard"));
        sender->StartSending();
        InputDevice* mirrored = RemoteDeviceNamed("Keyboard");
        ASSERT_NE(mirrored, nullptr);
        uint8_t keys[16] = {};
        // One bit for each key: key n sits in byte n / 8 at bit n % 8, so a key numbered 10 would
        // be bit 2 of byte 1. The 16 bytes hold 128 keys.
        keys[int32_t(Key::Space) / 8] = uint8_t(1u << (int32_t(Key::Space) % 8));
        const std::vector<uint8_t> known = StateEventBytes(keyboard, keys, sizeof(keys));
        std::vector<uint8_t> unknown = known;
        const uint16_t otherId = 999;
        // The device id is the two bytes at offset 6 of the event header. This peer has announced
        // no device 999, so the event has no mirror to go to.
        std::memcpy(unknown.data() + 6, &otherId, sizeof(otherId));

        struct Case
        {
            const char* what;
            std::vector<uint8_t> payload;
            bool pressed;
        };
        // The unknown event comes first on purpose: the key can only go down if the walk steps
        // over the dropped event by its size and reaches the known one.
        std::vector<uint8_t> both = unknown;
        both.insert(both.end(), known.begin(), known.end());
        std::vector<uint8_t> tooShort = known;
        const uint16_t underHeader = 12;
        // The event size is the two bytes at offset 4. A walk that accepted 12 would step to a
        // place inside the same header.
        std::memcpy(tooShort.data() + 4, &underHeader, sizeof(underHeader));
        std::vector<uint8_t> pastEnd = known;
        const uint16_t huge = 4000;
        // The payload holds kStateOffset + 16 bytes, so an event claiming 4000 would be read far
        // beyond its end.
        std::memcpy(pastEnd.data() + 4, &huge, sizeof(huge));
        // Ten bytes take in the size and the device id but not the whole header, so the walk must
        // check the bytes left before it reads any field.
        std::vector<uint8_t> truncated(known.begin(), known.begin() + 10);
        const Case cases[] = {
            {"an unknown device's event is dropped, the known one's queued", both, true},
            {"a size under the header ends the walk", tooShort, false},
            {"a size past the payload ends the walk", pastEnd, false},
            {"a header cut short ends the walk", truncated, false},
        };
        uint8_t released[16] = {};
        for (const Case& c : cases)
        {
            // Released first, through the same path.
            RemoteMessage reset{1, RemoteMessageType::NewEvents, StateEventBytes(keyboard, released, sizeof(released))};
            std::memcpy(reset.data.data() + 6, &known[6], 2);
            receiver->ReceiveMessage(reset);
            LowLevel::InputEventBuffer none;
            // Applies the release before the case runs. The first case leaves space pressed, and
            // without this the three cases that expect no press would read that old one.
            remote->Update(InputUpdateType::Dynamic, none);
            // Participant 1 is the one under which the keyboard was announced; device ids are
            // looked up for that participant.
            receiver->ReceiveMessage(RemoteMessage{1, RemoteMessageType::NewEvents, c.payload});
            remote->Update(InputUpdateType::Dynamic, none);
            EXPECT_EQ(dynamic_cast<Keyboard&>(*mirrored).GetChildControl<ButtonControl>("space").isPressed(), c.pressed)
                << c.what;
        }
    }

    // A mirrored device is known by participant and remote id together, and the steps below vary
    // one or the other. They share one manager, so the device counts carry over from step to step.
    TEST_F(RemotingTest, DuplicatesUsagesLayoutsAndDisconnects)
    {
        local->AddDevice("Gamepad");
        sender->StartSending();
        ASSERT_EQ(remote->devices().size(), 1u);
        // The same remote id again from the same participant: logged, nothing made.
        sender->SendAllDevices();
        EXPECT_EQ(remote->devices().size(), 1u);
        EXPECT_FALSE(logged.empty());
        // From another participant it is another device.
        RemoteMessage again{2, RemoteMessageType::NewDevice,
                            InputRemoting::SerializeData(InputRemoting::NewDeviceMsg{
                                "Gamepad", "Gamepad", local->devices()[0]->deviceId(), "{}"})};
        receiver->ReceiveMessage(again);
        EXPECT_EQ(remote->devices().size(), 2u);

        // The sender's id, not the mirror's own. With participant 1 it leads to the first device
        // in remote; participant 2's device has the same remote id and is the second.
        const int32_t id = local->devices()[0]->deviceId();
        receiver->ReceiveMessage(
            RemoteMessage{1, RemoteMessageType::ChangeUsages,
                          InputRemoting::SerializeData(InputRemoting::ChangeUsageMsg{id, {"A", "B"}})});
        // The message is ignored as a whole; the first of the two names is not taken either.
        EXPECT_EQ(remote->devices()[0]->usages().Count(), 0) << "two usages change nothing";
        receiver->ReceiveMessage(
            RemoteMessage{1, RemoteMessageType::ChangeUsages,
                          InputRemoting::SerializeData(InputRemoting::ChangeUsageMsg{id, {"LeftHand"}})});
        ASSERT_EQ(remote->devices()[0]->usages().Count(), 1);

        // A peer's layout is added; one of ours is not replaced.
        const std::string custom = R"({"name":"RemotePad","extend":"Gamepad"})";
        // A layout travels as its plain JSON text, not wrapped in a record as devices and usages
        // are.
        receiver->ReceiveMessage(RemoteMessage{1, RemoteMessageType::NewLayout, {custom.begin(), custom.end()}});
        EXPECT_TRUE(remote->layouts().HasLayout(InternedString("RemotePad")));
        const std::string takeover = R"({"name":"Keyboard","controls":[]})";
        logged.clear();
        receiver->ReceiveMessage(RemoteMessage{1, RemoteMessageType::NewLayout, {takeover.begin(), takeover.end()}});
        EXPECT_EQ(logged.size(), 1u);
        // Had the empty layout replaced ours, the device would not have the controls of a
        // Keyboard. This also adds a third device, one of remote's own, which the last count
        // relies on.
        EXPECT_NE(dynamic_cast<Keyboard*>(&remote->AddDevice("Keyboard")), nullptr);

        // Payloads that are no records are logged and dropped.
        logged.clear();
        receiver->ReceiveMessage(RemoteMessage{1, RemoteMessageType::NewDevice, {'{', 'x'}});
        receiver->ReceiveMessage(RemoteMessage{1, RemoteMessageType(42), {}});
        // Two unusable messages give one line between them, so a dropped message does not always
        // leave a trace in the log.
        EXPECT_EQ(logged.size(), 1u);

        // Of the three devices, the one mirrored for participant 1 goes, which leaves two.
        receiver->ReceiveMessage(RemoteMessage{1, RemoteMessageType::Disconnect, {}});
        EXPECT_EQ(remote->devices().size(), 2u) << "participant 2's device and the keyboard stay";
    }

    TEST_F(RemotingTest, APeerRemovesOnlyTheLayoutsItSent)
    {
        const std::string custom = R"({"name":"RemotePad","extend":"Gamepad"})";
        receiver->ReceiveMessage(RemoteMessage{1, RemoteMessageType::NewLayout, {custom.begin(), custom.end()}});
        ASSERT_TRUE(remote->layouts().HasLayout(InternedString("RemotePad")));
        // The rows run in order on one manager. The first three need RemotePad still registered,
        // the fourth takes it away, and the fifth repeats the request with nothing left to remove.
        struct Row
        {
            int32_t participant;
            const char* layout;
            bool removed;
        };
        // Another participant's layout, one of ours, no name, the peer's own, and it again once gone.
        const Row rows[] = {{2, "RemotePad", false},
                            {1, "Keyboard", false},
                            {1, "", false},
                            {1, "RemotePad", true},
                            {1, "RemotePad", false}};
        // Refusals are notes, not faults.
        const InputLog::Sink previousInfo =
            InputLog::SetInfoSink([](const std::string& message) { g_Logged->push_back(message); });
        for (const Row& row : rows)
        {
            // Taken before the message because a refusal must leave things as they were. Keyboard
            // was there and stays; the empty name was not there and still is not.
            const bool had = remote->layouts().HasLayout(InternedString(row.layout));
            logged.clear();
            const std::string name = row.layout;
            receiver->ReceiveMessage(
                RemoteMessage{row.participant, RemoteMessageType::RemoveLayout, {name.begin(), name.end()}});
            EXPECT_EQ(remote->layouts().HasLayout(InternedString(row.layout)), had && !row.removed)
                << row.participant << " " << row.layout;
            // Tells the last two rows apart: after both the layout is absent, but the real removal
            // logs nothing and the repeated one logs one line.
            EXPECT_EQ(logged.size(), row.removed ? 0u : 1u) << row.participant << " " << row.layout;
        }
        // TearDown puts back the main sink alone, so the info sink is restored here.
        InputLog::SetInfoSink(previousInfo);
        EXPECT_NE(dynamic_cast<Keyboard*>(&remote->AddDevice("Keyboard")), nullptr);
    }

    TEST_F(RemotingTest, PayloadsCarryNamesAsUtf8)
    {
        // The name ends in a character that takes two bytes in UTF-8. The expected text holds
        // those same bytes, not an escape, and carries the description as a nested object, not as
        // a quoted string.
        const InputRemoting::NewDeviceMsg record{"Pad \xC3\xA9", "Gamepad", 7, R"({"product":"x"})"};
        const std::vector<uint8_t> bytes = InputRemoting::SerializeData(record);
        EXPECT_EQ(
            std::string(bytes.begin(), bytes.end()),
            "{\"name\":\"Pad \xC3\xA9\",\"layout\":\"Gamepad\",\"deviceId\":7,\"description\":{\"product\":\"x\"}}");
        const InputRemoting::NewDeviceMsg back = InputRemoting::DeserializeData<InputRemoting::NewDeviceMsg>(bytes);
        EXPECT_EQ(back.name, record.name);
        EXPECT_EQ(back.deviceId, 7);
    }
} // namespace input_remoting_tests
