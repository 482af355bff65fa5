// The remote input connection between remoting and a player-connection channel. The channel
// here keeps what was registered with it and what was sent through it; a test plays the peer
// by calling the registered handlers.
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputManager.h"
#include "input/Remote/InputRemoting.h"
#include "input/Remote/RemoteInputPlayerConnection.h"
#include "input/Utilities/InputErrors.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace remote_input_connection_tests
{
    using namespace KolviEngine::InputSystem;
    using MessageId = RemoteInputPlayerConnection::MessageId;

    // Stands in for the transport and calls everything synchronously, so a test can check results
    // right after each call. Handlers are kept and never removed, which means that they can
    // outlast the connection that registered them.
    class RecordingChannel : public RemoteInputPlayerConnection::Channel
    {
      public:
        void RegisterConnection(PlayerHandler handler) override { connected.push_back(std::move(handler)); }
        void RegisterDisconnection(PlayerHandler handler) override { disconnected.push_back(std::move(handler)); }
        void Register(const MessageId& messageId, MessageHandler handler) override
        {
            // Handlers are grouped by identifier, so the map's size counts distinct identifiers
            // and a repeated registration shows up as a longer vector.
            handlers[messageId].push_back(std::move(handler));
        }
        void Send(const MessageId& messageId, const std::vector<uint8_t>& data) override
        {
            // The message is recorded before it is passed on, so the record is complete even while
            // the peer's handlers run. They finish before Send returns.
            sent.emplace_back(messageId, data);
            if (peer != nullptr)
                peer->Deliver(messageId, 1, data);
        }

        void Connect(int32_t playerId)
        {
            for (const PlayerHandler& handler : connected)
                handler(playerId);
        }
        void Disconnect(int32_t playerId)
        {
            for (const PlayerHandler& handler : disconnected)
                handler(playerId);
        }
        // Plays a message arriving from the given player. No check is made that the player ever
        // connected, and an identifier without handlers reaches nobody.
        void Deliver(const MessageId& messageId, int32_t playerId, const std::vector<uint8_t>& data)
        {
            for (const MessageHandler& handler : handlers[messageId])
                handler(playerId, data);
        }

        std::vector<PlayerHandler> connected, disconnected;
        std::map<MessageId, std::vector<MessageHandler>> handlers;
        std::vector<std::pair<MessageId, std::vector<uint8_t>>> sent;
        // What this channel sends arrives there, from player 1.
        RecordingChannel* peer = nullptr;
    };

    // Collects what one subscriber hears. The observer captures this object's address, so it must
    // not be moved or destroyed while the subscription can still call it.
    struct Heard
    {
        std::vector<RemoteMessage> messages;
        InputRemoting::Observer observer()
        {
            return [this](const RemoteMessage& message) { messages.push_back(message); };
        }
        // Reduces the messages to sender and type, in order of arrival, so that a test can compare
        // a whole sequence at once without the payloads.
        std::vector<std::pair<int32_t, RemoteMessageType>> kinds() const
        {
            std::vector<std::pair<int32_t, RemoteMessageType>> result;
            for (const RemoteMessage& message : messages)
                result.emplace_back(message.participantId, message.type);
            return result;
        }
    };

    using Kinds = std::vector<std::pair<int32_t, RemoteMessageType>>;

    TEST(RemoteInputConnection, TheSevenIdentifiersAreDistinctAndTheSameEachTime)
    {
        const auto& ids = RemoteInputPlayerConnection::messageIds();
        // A set drops duplicates, so seven entries mean that no two identifiers are equal.
        EXPECT_EQ(std::set<MessageId>(ids.begin(), ids.end()).size(), 7u);
        // Comparing addresses shows that each call returns the same array, so a reference to it
        // can be kept and indexed, as the tests below do.
        EXPECT_EQ(&RemoteInputPlayerConnection::messageIds(), &ids);
        for (const MessageId& id : ids)
            EXPECT_NE(id, MessageId{});
    }

    TEST(RemoteInputConnection, PlayersConnectOnceAndOnlyConnectedOnesLeave)
    {
        RecordingChannel channel;
        RemoteInputPlayerConnection connection;
        Heard first, second;
        // The subscription must be held in a variable: destroying it ends the subscription, and
        // the observer would then hear nothing.
        const auto firstSubscription = connection.Subscribe(first.observer());
        const auto secondSubscription = connection.Subscribe(second.observer());
        connection.Bind(channel, false);
        channel.Connect(1);
        // The repeated connect and the departure of a player who never joined must both be
        // swallowed. Each subscriber therefore hears one Connect and nothing else up to this
        // point.
        channel.Connect(1);
        channel.Disconnect(2);
        const Kinds connected = {{1, RemoteMessageType::Connect}};
        EXPECT_EQ(first.kinds(), connected);
        EXPECT_EQ(second.kinds(), connected);
        channel.Disconnect(1);
        EXPECT_EQ(first.kinds(), (Kinds{{1, RemoteMessageType::Connect}, {1, RemoteMessageType::Disconnect}}));
        EXPECT_TRUE(connection.connectedIds().empty());
    }

    TEST(RemoteInputConnection, ALateSubscriberHearsEachPlayerAlreadyConnected)
    {
        RecordingChannel channel;
        RemoteInputPlayerConnection connection;
        // Passing true marks player 0 as already connected when binding, without any call from the
        // channel. This is where the 0 in the expected list comes from.
        connection.Bind(channel, true);
        channel.Connect(3);
        Heard late;
        const auto subscription = connection.Subscribe(late.observer());
        // The Connect messages are replayed to the new subscriber, player 0 before player 3.
        // Without the replay it would never learn of players who joined earlier.
        EXPECT_EQ(late.kinds(), (Kinds{{0, RemoteMessageType::Connect}, {3, RemoteMessageType::Connect}}));
        EXPECT_THROW(connection.Subscribe(nullptr), ArgumentNullException);
    }

    TEST(RemoteInputConnection, EachIdentifierArrivesAsItsRemotingType)
    {
        // The order has to match that of messageIds(): entry k is the type that identifier k
        // arrives as.
        const RemoteMessageType expected[] = {
            RemoteMessageType::NewDevice,    RemoteMessageType::NewLayout,    RemoteMessageType::NewEvents,
            RemoteMessageType::RemoveDevice, RemoteMessageType::ChangeUsages, RemoteMessageType::StartSending,
            RemoteMessageType::StopSending,
        };
        RecordingChannel channel;
        RemoteInputPlayerConnection connection;
        connection.Bind(channel, false);
        Heard heard;
        const auto subscription = connection.Subscribe(heard.observer());
        const auto& ids = RemoteInputPlayerConnection::messageIds();
        for (size_t k = 0; k < ids.size(); ++k)
        {
            SCOPED_TRACE(k);
            heard.messages.clear();
            // The first payload byte is the index, so data from another round would be noticed.
            // Player 7 never connected, and the message is passed on all the same.
            channel.Deliver(ids[k], 7, {uint8_t(k), 0xAB});
            ASSERT_EQ(heard.messages.size(), 1u);
            EXPECT_EQ(heard.messages[0].participantId, 7);
            EXPECT_EQ(heard.messages[0].type, expected[k]);
            EXPECT_EQ(heard.messages[0].data, (std::vector<uint8_t>{uint8_t(k), 0xAB}));
        }
    }

    TEST(RemoteInputConnection, OnlyTypesWithAnIdentifierGoOutAndNothingWhileUnbound)
    {
        // The two orders differ: NewDevice goes out under index 0 and NewLayout under 1.
        // StartSending and StopSending have identifiers but are only received, so sending them
        // does nothing.
        const auto& ids = RemoteInputPlayerConnection::messageIds();
        // The identifier index each remoting type goes out under; -1 for none.
        const std::pair<RemoteMessageType, int> rows[] = {
            {RemoteMessageType::Connect, -1},      {RemoteMessageType::Disconnect, -1},
            {RemoteMessageType::NewLayout, 1},     {RemoteMessageType::NewDevice, 0},
            {RemoteMessageType::NewEvents, 2},     {RemoteMessageType::RemoveDevice, 3},
            {RemoteMessageType::RemoveLayout, -1}, {RemoteMessageType::ChangeUsages, 4},
            {RemoteMessageType::StartSending, -1}, {RemoteMessageType::StopSending, -1},
        };
        RecordingChannel channel;
        RemoteInputPlayerConnection connection;
        // Sent before any channel is bound. The message is dropped and not queued, since Bind
        // below does not send it afterwards.
        connection.OnNext(RemoteMessage{0, RemoteMessageType::NewDevice, {1}});
        connection.Bind(channel, false);
        EXPECT_TRUE(channel.sent.empty()) << "a message while unbound is dropped";
        for (const auto& [type, index] : rows)
        {
            SCOPED_TRACE(int(type));
            channel.sent.clear();
            // The channel is given the identifier and the payload only; the participant id 5 does
            // not travel with them.
            connection.OnNext(RemoteMessage{5, type, {9, 8}});
            if (index < 0)
                EXPECT_TRUE(channel.sent.empty());
            else
            {
                ASSERT_EQ(channel.sent.size(), 1u);
                EXPECT_EQ(channel.sent[0].first, ids[size_t(index)]);
                EXPECT_EQ(channel.sent[0].second, (std::vector<uint8_t>{9, 8}));
            }
        }
    }

    TEST(RemoteInputConnection, BindingAgainToTheSameChannelIsHarmlessAndAnotherIsRefused)
    {
        RecordingChannel channel, other;
        RemoteInputPlayerConnection connection;
        EXPECT_FALSE(connection.bound());
        connection.Bind(channel, true);
        // The second call must not register again, or every message would be handled twice. Player
        // 0 also stays in the connected list just once.
        connection.Bind(channel, true);
        EXPECT_EQ(channel.connected.size(), 1u);
        EXPECT_EQ(channel.disconnected.size(), 1u);
        EXPECT_EQ(channel.handlers.size(), 7u);
        EXPECT_EQ(connection.connectedIds(), std::vector<int32_t>{0});
        // The refusal comes before anything is registered, so the other channel is left without
        // handlers.
        EXPECT_THROW(connection.Bind(other, false), InvalidOperationException);
        EXPECT_TRUE(other.handlers.empty());
        connection.OnNext(RemoteMessage{0, RemoteMessageType::NewDevice, {}});
        EXPECT_EQ(channel.sent.size(), 1u) << "the first binding stays";
    }

    TEST(RemoteInputConnection, NeitherSideHasToOutliveTheOther)
    {
        RecordingChannel channel;
        Heard heard;
        // Declared outside the block so that it outlives the connection it came from; its reset
        // further down must not reach into the destroyed object.
        std::unique_ptr<RemoteInputPlayerConnection::Subscriber> subscription;
        {
            RemoteInputPlayerConnection connection;
            connection.Bind(channel, false);
            subscription = connection.Subscribe(heard.observer());
        }
        // The channel's handlers and the subscription outlive the connection: they do nothing.
        channel.Connect(1);
        channel.Deliver(RemoteInputPlayerConnection::messageIds()[0], 1, {});
        subscription.reset();
        EXPECT_TRUE(heard.messages.empty());

        // A subscriber that lets another go while hearing a message: the other is not called.
        RemoteInputPlayerConnection connection;
        // The channel still holds the handlers of the connection destroyed above. Connect(4) calls
        // those as well as the new ones, and only the new connection reacts.
        connection.Bind(channel, false);
        Heard second;
        std::unique_ptr<RemoteInputPlayerConnection::Subscriber> secondSubscription;
        // The lambda captures the variable by reference, so it can release a subscription that is
        // assigned only afterwards. Subscribers are called in the order they subscribed, so the
        // second is gone before its turn.
        const auto first = connection.Subscribe([&](const RemoteMessage&) { secondSubscription.reset(); });
        secondSubscription = connection.Subscribe(second.observer());
        channel.Connect(4);
        EXPECT_TRUE(second.messages.empty());
    }

    // Two managers, each remoting through its own connection over a pair of linked channels:
    // a device added on one side appears on the other, flagged remote.
    TEST(RemoteInputConnection, RemotingThroughAPairOfChannelsMirrorsADevice)
    {
        InputManager local, remote;
        InputRemoting sender(local), receiver(remote);
        RecordingChannel localChannel, remoteChannel;
        // The link runs one way, from local to remote. Whatever goes out through the local channel
        // is delivered at once to the remote one as coming from player 1.
        localChannel.peer = &remoteChannel;
        RemoteInputPlayerConnection localConnection, remoteConnection;
        localConnection.Bind(localChannel, false);
        remoteConnection.Bind(remoteChannel, false);
        // A message passes from sender to localConnection, through localChannel to remoteChannel,
        // then to remoteConnection and receiver, which changes the remote manager. Both
        // subscriptions have to exist before sending starts, or the first messages would be lost.
        const auto outgoing = sender.Subscribe([&](const RemoteMessage& message) { localConnection.OnNext(message); });
        const auto incoming =
            remoteConnection.Subscribe([&](const RemoteMessage& message) { receiver.ReceiveMessage(message); });

        local.AddDevice("Gamepad");
        // The device was added before this call, so starting has to announce devices that already
        // exist as well as later ones. Delivery is synchronous, so the search below needs no
        // waiting.
        sender.StartSending();
        InputDevice* mirrored = nullptr;
        for (InputDevice* device : remote.devices())
            if (device->layout() == "Gamepad")
                mirrored = device;
        ASSERT_NE(mirrored, nullptr);
        EXPECT_TRUE(mirrored->remote());
        // The 1 is the player id that the channel attaches when it passes a message to its peer.
        // It shows that the device is credited to the player who sent it.
        EXPECT_EQ(mirrored->participantId(), 1);
    }
} // namespace remote_input_connection_tests
