#pragma once
// The link between input remoting and the player-connection channel: what arrives over the
// channel (a peer connecting or leaving, a message under one of seven identifiers) becomes a
// remoting message for the subscribers, and the remoting messages it observes go back out over
// the channel under their identifier. Types without an identifier, and everything while no
// channel is bound, are dropped. Thread of the input updates.
//
// Neither side has to outlive the other: the handlers it gives the channel and the
// subscriptions it hands out do nothing once it is gone.

#include "input/Remote/InputRemoting.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace KolviEngine::InputSystem
{
    class RemoteInputPlayerConnection
    {
      public:
        using MessageId = std::array<uint8_t, 16>;

        // The channel's side: what the connection registers with it and sends through it.
        class Channel
        {
          public:
            using PlayerHandler = std::function<void(int32_t playerId)>;
            using MessageHandler = std::function<void(int32_t playerId, const std::vector<uint8_t>& data)>;
            virtual ~Channel() = default;
            virtual void RegisterConnection(PlayerHandler handler) = 0;
            virtual void RegisterDisconnection(PlayerHandler handler) = 0;
            virtual void Register(const MessageId& messageId, MessageHandler handler) = 0;
            virtual void Send(const MessageId& messageId, const std::vector<uint8_t>& data) = 0;
        };

        // Removes its observer from the connection when it goes (nothing once the connection
        // is gone).
        class Subscriber
        {
          public:
            ~Subscriber();
            Subscriber(const Subscriber&) = delete;
            Subscriber& operator=(const Subscriber&) = delete;

          private:
            friend class RemoteInputPlayerConnection;
            Subscriber(RemoteInputPlayerConnection& owner, int32_t id);
            std::weak_ptr<RemoteInputPlayerConnection*> m_Owner;
            int32_t m_Id;
        };

        // The seven identifiers, both ends' (the first five carry remoting types 3, 2, 4, 5
        // and 7 both ways; the last two, received only, 8 and 9).
        static const std::array<MessageId, 7>& messageIds();

        RemoteInputPlayerConnection();
        ~RemoteInputPlayerConnection();
        RemoteInputPlayerConnection(const RemoteInputPlayerConnection&) = delete;
        RemoteInputPlayerConnection& operator=(const RemoteInputPlayerConnection&) = delete;

        // Nothing when bound to this channel already; InvalidOperationException when bound to
        // another (the first binding stays). A channel already connected counts as player 0
        // connecting.
        void Bind(Channel& channel, bool alreadyConnected);
        // ArgumentNullException for an empty observer. The new observer hears a connect
        // message at once for each player already connected.
        std::unique_ptr<Subscriber> Subscribe(InputRemoting::Observer observer);
        // The observer side: a remoting message to send over the channel.
        void OnNext(const RemoteMessage& message);

        bool bound() const { return m_Connection != nullptr; }
        const std::vector<int32_t>& connectedIds() const { return m_ConnectedIds; }

      private:
        void OnConnected(int32_t playerId);
        void OnDisconnected(int32_t playerId);
        void SendToSubscribers(const RemoteMessage& message);

        Channel* m_Connection = nullptr;
        std::vector<int32_t> m_ConnectedIds;
        std::vector<std::pair<int32_t, InputRemoting::Observer>> m_Subscribers;
        int32_t m_NextSubscriber = 1;
        // Held by the handlers and subscriptions: empty once the connection is gone.
        std::shared_ptr<RemoteInputPlayerConnection*> m_Self;
    };
} // namespace KolviEngine::InputSystem
