#pragma once
// The player connection: messages named by a GUID with a byte payload between a running
// player and a development tool, and events as peers connect and disconnect.
//   - IPlayerConnectionApi / PlayerConnectionInternal: the engine's side, reached through
//     internal calls that are inert here: the player is never connected, registrations and
//     sends are dropped, polling brings nothing in. GUIDs travel as their hyphenated text;
//     an empty one is refused before a send reaches the engine.
//   - PlayerConnection: the hidden singleton that keeps the managed subscriptions (per GUID,
//     counted), the connected player IDs and the connection events, and forwards every
//     operation to the engine's side. The engine calls its three static entry points by
//     name. Main thread; nothing is locked.

#include "KolviEngine/Events/KolviAction.h"
#include "KolviEngine/Events/KolviEvent.h"
#include "KolviEngine/ScriptableObject.h"
#include "xk/array.h"
#include "xk/collections.h"
#include "xk/corlib.h"
#include "xk/string.h"

namespace KolviEngine
{
    using xk::Ref;

    class IPlayerConnectionApi
    {
        XK_INTERFACE(IPlayerConnectionApi)
      public:
        virtual void Initialize() = 0;
        virtual void DisconnectAll() = 0;
        virtual void SendMessage(System::Guid messageId, Ref<xk::Array<uint8_t>> data, int32_t playerId) = 0;
        virtual bool TrySendMessage(System::Guid messageId, Ref<xk::Array<uint8_t>> data, int32_t playerId) = 0;
        virtual void Poll() = 0;
        virtual void Register(System::Guid messageId) = 0;
        virtual void Unregister(System::Guid messageId) = 0;
        virtual bool IsConnected() = 0;
    };

    class PlayerConnectionInternal : public System::Object, public IPlayerConnectionApi
    {
        XK_CLASS(PlayerConnectionInternal, System::Object)
      public:
        void Initialize() override;
        bool IsConnected() override;
        void DisconnectAll() override;
        void Poll() override;
        void Register(System::Guid messageId) override;
        void Unregister(System::Guid messageId) override;
        void SendMessage(System::Guid messageId, Ref<xk::Array<uint8_t>> data, int32_t playerId) override;
        bool TrySendMessage(System::Guid messageId, Ref<xk::Array<uint8_t>> data, int32_t playerId) override;
    };
} // namespace KolviEngine

namespace KolviEngine::Networking::PlayerConnection
{
    class PlayerMessageArgs : public System::Object
    {
        XK_CLASS(PlayerMessageArgs, System::Object)
      public:
        int32_t playerId = 0;
        Ref<xk::Array<uint8_t>> data;
    };

    using MessageCallback = Events::KolviAction1<Ref<PlayerMessageArgs>>;
    using PlayerIdCallback = Events::KolviAction1<int32_t>;

    class PlayerMessageEvent : public Events::KolviEvent1<Ref<PlayerMessageArgs>>
    {
        XK_CLASS(PlayerMessageEvent, Events::KolviEvent1<Ref<PlayerMessageArgs>>)
    };

    class PlayerIdEvent : public Events::KolviEvent1<int32_t>
    {
        XK_CLASS(PlayerIdEvent, Events::KolviEvent1<int32_t>)
    };

    class MessageSubscription : public System::Object
    {
        XK_CLASS(MessageSubscription, System::Object)
      public:
        Ref<System::String> m_MessageIdText;
        int32_t m_SubscriberCount = 0;
        Ref<PlayerMessageEvent> m_MessageEvent;

        void ctor();
        System::Guid get_MessageId();
        void set_MessageId(System::Guid value);
    };

    class ConnectionEvents : public System::Object
    {
        XK_CLASS(ConnectionEvents, System::Object)
      public:
        Ref<xk::List<Ref<MessageSubscription>>> m_Subscriptions;
        Ref<PlayerIdEvent> m_PlayerConnected;
        Ref<PlayerIdEvent> m_PlayerDisconnected;

        void ctor();
        Ref<PlayerMessageEvent> AddSubscription(System::Guid messageId);
        void RemoveSubscriber(System::Guid messageId, Ref<MessageCallback> callback);
        // A message nobody subscribed to is logged as an error and dropped.
        void DeliverMessage(System::Guid messageId, Ref<xk::Array<uint8_t>> data, int32_t playerId);
        bool HasSubscription(System::Guid messageId);
    };

    class PlayerConnection : public KolviEngine::ScriptableObject
    {
        XK_CLASS(PlayerConnection, KolviEngine::ScriptableObject)
      public:
        static inline constinit Ref<KolviEngine::IPlayerConnectionApi> s_NativeApiOverride;
        static inline constinit Ref<PlayerConnection> s_Instance;

        Ref<ConnectionEvents> m_Events;
        Ref<xk::List<int32_t>> m_PlayerIds;
        bool m_Initialized = false;

        void ctor();
        static Ref<PlayerConnection> get_Instance();
        bool get_connected();
        void OnEnable();
        // An empty GUID raises ArgumentException naming "messageId".
        void Register(System::Guid messageId, Ref<MessageCallback> callback);
        void Unregister(System::Guid messageId, Ref<MessageCallback> callback);
        // Called at once for each player already connected, then on each connection.
        void AddConnectionListener(Ref<PlayerIdCallback> callback);
        void AddDisconnectionListener(Ref<PlayerIdCallback> callback);
        void Send(System::Guid messageId, Ref<xk::Array<uint8_t>> data);
        bool TrySend(System::Guid messageId, Ref<xk::Array<uint8_t>> data);
        // Polls until the message arrives or `timeout` milliseconds have passed.
        bool BlockUntilReceived(System::Guid messageId, int32_t timeout);
        void DisconnectAll();

        static void MessageCallbackInternal(void* data, uint64_t size, uint64_t playerId,
                                            Ref<System::String> messageId);
        static void ConnectedCallbackInternal(int32_t playerId);
        static void DisconnectedCallback(int32_t playerId);

      private:
        static Ref<PlayerConnection> CreateSingleton();
        static Ref<KolviEngine::IPlayerConnectionApi> GetNativeApi();
    };
} // namespace KolviEngine::Networking::PlayerConnection
