/*
 * Registers the connection types with the runtime and carries player messages in both directions.
 * Outgoing calls start on the PlayerConnection singleton, pass through whatever GetNativeApi
 * returns, and by default end in an internal call made by PlayerConnectionInternal. Incoming
 * messages and connection changes enter through the static callbacks, which find the singleton and
 * raise the events held by its ConnectionEvents. Both directions share the subscription list, so
 * an ID has to be registered before a message for it can reach a listener.
 */
#include "KolviEngine/Networking/PlayerConnectionInternal.h"

#include "KolviEngine/Debug.h"
#include "xk/exception.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/threading.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace KolviEngine::Networking::PlayerConnection;

// clang-format off
XK_BEGIN_INTERFACE(KolviEngine::IPlayerConnectionApi, "KolviEngine.CoreModule.dll", "KolviEngine", "IPlayerConnectionApi", xk::TA_NotPublic)
    XK_METHOD(Initialize, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(DisconnectAll, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(SendMessage, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(TrySendMessage, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(Poll, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(Register, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(Unregister, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(IsConnected, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::PlayerConnectionInternal, "KolviEngine.CoreModule.dll", "KolviEngine", "PlayerConnectionInternal", xk::TA_NotPublic)
    XK_IMPLEMENTS(KolviEngine::IPlayerConnectionApi)
    XK_CTOR()
    XK_METHOD(Initialize, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(IsConnected, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(DisconnectAll, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Poll, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Register, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Unregister, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SendMessage, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(TrySendMessage, xk::MA_Public | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(IsConnectedCall, "KolviEngine.PlayerConnectionInternal::IsConnected()", int32_t())
    XK_INTERNAL_CALL(InitializeCall, "KolviEngine.PlayerConnectionInternal::Initialize()", void())
    XK_INTERNAL_CALL(RegisterInternal, "KolviEngine.PlayerConnectionInternal::RegisterInternal(System.String)", void(Ref<System::String>))
    XK_INTERNAL_CALL(UnregisterInternal, "KolviEngine.PlayerConnectionInternal::UnregisterInternal(System.String)", void(Ref<System::String>))
    XK_INTERNAL_CALL(SendMessageCall, "KolviEngine.PlayerConnectionInternal::SendMessage(System.String,System.Byte[],System.Int32)", void(Ref<System::String>, Ref<xk::Array<uint8_t>>, int32_t))
    XK_INTERNAL_CALL(TrySendMessageCall, "KolviEngine.PlayerConnectionInternal::TrySendMessage(System.String,System.Byte[],System.Int32)", int32_t(Ref<System::String>, Ref<xk::Array<uint8_t>>, int32_t))
    XK_INTERNAL_CALL(PollInternal, "KolviEngine.PlayerConnectionInternal::PollInternal()", void())
    XK_INTERNAL_CALL(DisconnectAllCall, "KolviEngine.PlayerConnectionInternal::DisconnectAll()", void())
XK_END_CLASS()

XK_BEGIN_CLASS(PlayerMessageArgs, "KolviEngine.CoreModule.dll", "KolviEngine.Networking.PlayerConnection", "PlayerMessageArgs", xk::TA_Public)
    XK_FIELD(playerId, xk::FA_Public)
    XK_FIELD(data, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(PlayerMessageEvent, "KolviEngine.CoreModule.dll", "KolviEngine.Networking.PlayerConnection", "PlayerMessageEvent", xk::TA_Public | xk::TA_Serializable)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(PlayerIdEvent, "KolviEngine.CoreModule.dll", "KolviEngine.Networking.PlayerConnection", "PlayerIdEvent", xk::TA_Public | xk::TA_Serializable)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(MessageSubscription, "KolviEngine.CoreModule.dll", "KolviEngine.Networking.PlayerConnection", "MessageSubscription", xk::TA_NotPublic | xk::TA_Serializable)
    XK_FIELD(m_MessageIdText, xk::FA_Private)
    XK_FIELD(m_SubscriberCount, xk::FA_Public)
    XK_FIELD(m_MessageEvent, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(get_MessageId, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_MessageId, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(ConnectionEvents, "KolviEngine.CoreModule.dll", "KolviEngine.Networking.PlayerConnection", "ConnectionEvents", xk::TA_NotPublic | xk::TA_Serializable)
    XK_FIELD(m_Subscriptions, xk::FA_Public)
    XK_FIELD(m_PlayerConnected, xk::FA_Public)
    XK_FIELD(m_PlayerDisconnected, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(AddSubscription, xk::MA_Public)
    XK_METHOD(RemoveSubscriber, xk::MA_Public)
    XK_METHOD(DeliverMessage, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(PlayerConnection, "KolviEngine.CoreModule.dll", "KolviEngine.Networking.PlayerConnection", "PlayerConnection", xk::TA_Public | xk::TA_Serializable)
    XK_STATIC_FIELD(s_NativeApiOverride, xk::FA_Assembly)
    XK_STATIC_FIELD(s_Instance, xk::FA_Private)
    XK_FIELD(m_Events, xk::FA_Private)
    XK_FIELD(m_PlayerIds, xk::FA_Private)
    XK_FIELD(m_Initialized, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_Instance, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_connected, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(OnEnable, xk::MA_Public)
    XK_METHOD(Register, xk::MA_Public)
    XK_METHOD(Unregister, xk::MA_Public)
    XK_METHOD(AddConnectionListener, xk::MA_Public)
    XK_METHOD(AddDisconnectionListener, xk::MA_Public)
    XK_METHOD(Send, xk::MA_Public)
    XK_METHOD(TrySend, xk::MA_Public)
    XK_METHOD(BlockUntilReceived, xk::MA_Public)
    XK_METHOD(DisconnectAll, xk::MA_Public)
    XK_METHOD(MessageCallbackInternal, xk::MA_Private | xk::MA_Static)
    XK_METHOD(ConnectedCallbackInternal, xk::MA_Private | xk::MA_Static)
    XK_METHOD(DisconnectedCallback, xk::MA_Private | xk::MA_Static)
    XK_METHOD(CreateSingleton, xk::MA_Private | xk::MA_Static)
    XK_METHOD(GetNativeApi, xk::MA_Private | xk::MA_Static)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    namespace
    {
        // A default-constructed Guid is the empty one, so comparing with it is the whole test.
        // Both send methods run this first; Register has no such check at this level because
        // PlayerConnection::Register makes its own.
        void RefuseEmptyMessageId(System::Guid messageId)
        {
            if (messageId == System::Guid())
                xk::ThrowArgument("Cannot send a message with an empty message ID.");
        }
    } // namespace

    void PlayerConnectionInternal::Initialize()
    {
        XK_CALL(InitializeCall)();
    }

    bool PlayerConnectionInternal::IsConnected()
    {
        // The internal call is declared with an int32_t result, not a bool, so a nonzero value has
        // to be turned into true here.
        return XK_CALL(IsConnectedCall)() != 0;
    }

    void PlayerConnectionInternal::DisconnectAll()
    {
        XK_CALL(DisconnectAllCall)();
    }

    void PlayerConnectionInternal::Poll()
    {
        XK_CALL(PollInternal)();
    }

    void PlayerConnectionInternal::Register(System::Guid messageId)
    {
        // The ID crosses to the engine as text, and MessageCallbackInternal parses text back into
        // a Guid when a message arrives.
        XK_CALL(RegisterInternal)(messageId.ToString());
    }

    void PlayerConnectionInternal::Unregister(System::Guid messageId)
    {
        XK_CALL(UnregisterInternal)(messageId.ToString());
    }

    void PlayerConnectionInternal::SendMessage(System::Guid messageId, Ref<xk::Array<uint8_t>> data, int32_t playerId)
    {
        // Throws before the ID is turned into text, so an empty one never gets as far as the
        // internal call.
        RefuseEmptyMessageId(messageId);
        XK_CALL(SendMessageCall)(messageId.ToString(), data, playerId);
    }

    bool PlayerConnectionInternal::TrySendMessage(System::Guid messageId, Ref<xk::Array<uint8_t>> data,
                                                  int32_t playerId)
    {
        RefuseEmptyMessageId(messageId);
        // Unlike SendMessage, this hands the engine's answer back to the caller. An empty ID still
        // throws instead of giving false.
        return XK_CALL(TrySendMessageCall)(messageId.ToString(), data, playerId) != 0;
    }
} // namespace KolviEngine

namespace KolviEngine::Networking::PlayerConnection
{
    namespace
    {
        constexpr HideFlags kSingletonHideFlags = HideFlags::HideAndDontSave;

        // Makes the same test as RefuseEmptyMessageId but also names the offending parameter.
        // ArgumentException takes the message first and the parameter name second, so the order of
        // the two strings matters.
        void RefuseEmptyId(System::Guid messageId)
        {
            if (messageId == System::Guid())
                xk::Throw(xk::New<System::ArgumentException>(xk::NewStringUtf8("Cannot use an empty message ID."),
                                                             xk::NewStringUtf8("messageId")));
        }
    } // namespace

    // The event exists from construction, so AddSubscription can return it and Register can add a
    // listener to it without a null check. The subscriber count starts at 0 and is raised by
    // AddSubscription.
    void MessageSubscription::ctor()
    {
        m_MessageEvent = xk::New<PlayerMessageEvent>();
    }

    // The ID is stored only as text and parsed again on each call, so a scan over the
    // subscriptions costs one parse per entry visited.
    System::Guid MessageSubscription::get_MessageId()
    {
        return System::Guid::Parse(m_MessageIdText);
    }

    void MessageSubscription::set_MessageId(System::Guid value)
    {
        m_MessageIdText = value.ToString();
    }

    // The list and both events are created together because the other methods and PlayerConnection
    // use them without null checks.
    void ConnectionEvents::ctor()
    {
        m_Subscriptions = xk::New<xk::List<Ref<MessageSubscription>>>();
        m_PlayerConnected = xk::New<PlayerIdEvent>();
        m_PlayerDisconnected = xk::New<PlayerIdEvent>();
    }

    // Compares parsed Guid values, not their text. PlayerConnection relies on the answer to decide
    // when the engine must hear about an ID.
    bool ConnectionEvents::HasSubscription(System::Guid messageId)
    {
        for (int32_t i = 0; i < m_Subscriptions->get_Count(); ++i)
            if (m_Subscriptions->At(i)->get_MessageId() == messageId)
                return true;
        return false;
    }

    // Keeps one entry per message ID, however many callbacks listen to it. Registering two
    // callbacks for the same ID gives one entry with a count of 2, and both calls return the same
    // event.
    Ref<PlayerMessageEvent> ConnectionEvents::AddSubscription(System::Guid messageId)
    {
        Ref<MessageSubscription> found;
        for (int32_t i = 0; i < m_Subscriptions->get_Count() && !found; ++i)
            if (m_Subscriptions->At(i)->get_MessageId() == messageId)
                found = m_Subscriptions->At(i);
        if (!found)
        {
            found = xk::New<MessageSubscription>();
            // The ID is set before the entry joins the list, since scans parse the text of the
            // entries they visit.
            found->set_MessageId(messageId);
            m_Subscriptions->Add(found);
        }
        // Counts calls, not distinct callbacks: adding the same callback twice gives 2, and two
        // removals are then needed before the entry goes away.
        ++found->m_SubscriberCount;
        return found->m_MessageEvent;
    }

    // Gives back one count taken by AddSubscription. An ID without an entry leaves everything
    // unchanged.
    void ConnectionEvents::RemoveSubscriber(System::Guid messageId, Ref<MessageCallback> callback)
    {
        for (int32_t i = 0; i < m_Subscriptions->get_Count(); ++i)
        {
            Ref<MessageSubscription> subscription = m_Subscriptions->At(i);
            if (subscription->get_MessageId() != messageId)
                continue;
            // The count drops for a null callback too; only the listener removal is skipped.
            --subscription->m_SubscriberCount;
            if (callback)
                subscription->m_MessageEvent->RemoveListener(callback);
            // Dropping the entry at zero is what makes HasSubscription return false, which
            // PlayerConnection::Unregister uses as its signal to tell the engine.
            if (subscription->m_SubscriberCount <= 0)
                m_Subscriptions->Remove(subscription);
            // Leaving at once keeps the loop from going on over a list that may just have lost an
            // element. Nothing is missed, as AddSubscription allows one entry per ID.
            return;
        }
    }

    // Works in two passes, first collecting the matching entries and then invoking them. A
    // listener may register or unregister while it runs, which changes m_Subscriptions, so the
    // list must not be walked during the calls.
    void ConnectionEvents::DeliverMessage(System::Guid messageId, Ref<xk::Array<uint8_t>> data, int32_t playerId)
    {
        std::vector<Ref<MessageSubscription>> selected;
        for (int32_t i = 0; i < m_Subscriptions->get_Count(); ++i)
            if (m_Subscriptions->At(i)->get_MessageId() == messageId)
                selected.push_back(m_Subscriptions->At(i));
        if (selected.empty())
        {
            KolviEngine::Debug::LogError(
                System::String::Concat(xk::NewStringUtf8("No actions found for messageId: "), messageId.ToString()));
            return;
        }
        // One args object is shared by all listeners, so a change made by one is seen by those
        // after it. Its data can be null, because MessageCallbackInternal passes null for an empty
        // payload.
        Ref<PlayerMessageArgs> args = xk::New<PlayerMessageArgs>();
        args->playerId = playerId;
        args->data = data;
        for (const Ref<MessageSubscription>& subscription : selected)
            subscription->m_MessageEvent->Invoke(args);
    }

    void PlayerConnection::ctor()
    {
        ScriptableObject::ctor();
        m_Events = xk::New<ConnectionEvents>();
        m_PlayerIds = xk::New<xk::List<int32_t>>();
    }

    // Stores the new object in s_Instance itself, so get_Instance need not. If creation gives
    // null, the flags are skipped and null is stored, and the next get_Instance tries again.
    Ref<PlayerConnection> PlayerConnection::CreateSingleton()
    {
        Ref<PlayerConnection> made = ScriptableObject::CreateInstance<PlayerConnection>();
        if (made.raw())
            made->set_hideFlags(kSingletonHideFlags);
        s_Instance = made;
        return made;
    }

    Ref<PlayerConnection> PlayerConnection::get_Instance()
    {
        // The managed object is the singleton, whatever its native object's state.
        if (!s_Instance.raw())
            return CreateSingleton();
        return s_Instance;
    }

    // Without an override, each call makes a new PlayerConnectionInternal. That loses nothing,
    // since the class has no fields and only forwards. Once s_NativeApiOverride is set, all engine
    // calls made by PlayerConnection go to it instead.
    Ref<KolviEngine::IPlayerConnectionApi> PlayerConnection::GetNativeApi()
    {
        if (s_NativeApiOverride)
            return s_NativeApiOverride;
        // The raw class pointer is converted to its interface base here, before being wrapped in
        // the interface reference.
        return Ref<KolviEngine::IPlayerConnectionApi>(xk::New<KolviEngine::PlayerConnectionInternal>().get());
    }

    bool PlayerConnection::get_connected()
    {
        return GetNativeApi()->IsConnected();
    }

    void PlayerConnection::OnEnable()
    {
        // Makes repeated enabling harmless. The flag is set before the call, so Initialize is not
        // run again on this object even if it throws or leads back here.
        if (m_Initialized)
            return;
        m_Initialized = true;
        GetNativeApi()->Initialize();
    }

    void PlayerConnection::Register(System::Guid messageId, Ref<MessageCallback> callback)
    {
        RefuseEmptyId(messageId);
        // This check has to come before AddSubscription, after which it would always find an
        // entry. The engine therefore hears of an ID only with its first subscriber: two callbacks
        // for one ID make one engine call.
        if (!m_Events->HasSubscription(messageId))
            GetNativeApi()->Register(messageId);
        m_Events->AddSubscription(messageId)->AddListener(callback);
    }

    void PlayerConnection::Unregister(System::Guid messageId, Ref<MessageCallback> callback)
    {
        m_Events->RemoveSubscriber(messageId, callback);
        // Runs after the removal, so the engine keeps the ID while other subscribers remain. With
        // a count of 2, the first Unregister leaves the engine alone and the second reaches it. An
        // ID that had no entry also leads to the engine call.
        if (!m_Events->HasSubscription(messageId))
            GetNativeApi()->Unregister(messageId);
    }

    void PlayerConnection::AddConnectionListener(Ref<PlayerIdCallback> callback)
    {
        // Replays the known players before the listener is attached. With IDs 3 and 7 in the list,
        // the callback gets 3, then 7, and later connections come through the event. If the
        // callback throws during the replay, it is not added.
        for (int32_t i = 0; i < m_PlayerIds->get_Count(); ++i)
            callback->Invoke(m_PlayerIds->At(i));
        m_Events->m_PlayerConnected->AddListener(callback);
    }

    // Has no replay: players that left before this call are not reported.
    void PlayerConnection::AddDisconnectionListener(Ref<PlayerIdCallback> callback)
    {
        m_Events->m_PlayerDisconnected->AddListener(callback);
    }

    void PlayerConnection::Send(System::Guid messageId, Ref<xk::Array<uint8_t>> data)
    {
        RefuseEmptyId(messageId);
        // Send and TrySend both pass a fixed 0 as the player ID, so callers have no say in that
        // argument.
        GetNativeApi()->SendMessage(messageId, data, 0);
    }

    bool PlayerConnection::TrySend(System::Guid messageId, Ref<xk::Array<uint8_t>> data)
    {
        RefuseEmptyId(messageId);
        return GetNativeApi()->TrySendMessage(messageId, data, 0);
    }

    // Waits by polling in a tight loop on the calling thread. The message must come back on this
    // same thread, through MessageCallbackInternal and DeliverMessage, because the flag is a plain
    // bool. Other listeners for the same ID are called as usual. A timeout of zero or less skips
    // polling and returns false.
    bool PlayerConnection::BlockUntilReceived(System::Guid messageId, int32_t timeout)
    {
        // The callback is unregistered before this frame ends; it holds only the flag's address
        // (nothing the collector would have to free).
        bool received = false;
        bool* const flag = &received;
        Ref<MessageCallback> callback =
            xk::MakeDelegate<MessageCallback>([flag](Ref<PlayerMessageArgs>) { *flag = true; });
        Ref<System::Diagnostics::Stopwatch> clock = System::Diagnostics::Stopwatch::StartNew();
        // Must precede the first poll, or an ID with no other subscriber would have its message
        // dropped as unknown. The clock is already running, so registration counts towards the
        // timeout.
        Register(messageId, callback);
        // The time is checked only between polls, so one slow poll can overrun it. With a timeout
        // of 100, a poll that ends at 130 and brings the message still gives true.
        while (clock->get_ElapsedMilliseconds() < timeout && !received)
            GetNativeApi()->Poll();
        // Gives back just the count taken above, so an ID with other subscribers stays registered
        // with the engine.
        Unregister(messageId, callback);
        return received;
    }

    void PlayerConnection::DisconnectAll()
    {
        GetNativeApi()->DisconnectAll();
    }

    // Copies the engine's bytes into a managed array, so listeners can keep the payload without
    // depending on the engine's buffer. With a size of 0 nothing is allocated, `data` is not read
    // and the payload stays null.
    void PlayerConnection::MessageCallbackInternal(void* data, uint64_t size, uint64_t playerId,
                                                   Ref<System::String> messageId)
    {
        Ref<xk::Array<uint8_t>> payload;
        if (size > 0)
        {
            // Array lengths are int32_t, so larger sizes must throw before the cast below. Without
            // this, a size of 4294967297 would be cut to 1.
            if (size > uint64_t(INT64_MAX) || size > uint64_t(INT32_MAX))
                xk::ThrowOverflow();
            payload = xk::Array<uint8_t>::New(int32_t(size));
            std::memcpy(payload->data(), data, size_t(size));
        }
        const System::Guid id = System::Guid::Parse(messageId);
        // The player ID arrives as 64 bits and is narrowed to the 32 bits used by listeners.
        get_Instance()->m_Events->DeliverMessage(id, payload, int32_t(playerId));
    }

    void PlayerConnection::ConnectedCallbackInternal(int32_t playerId)
    {
        Ref<PlayerConnection> instance = get_Instance();
        // Recorded before the event is raised, so a listener that calls AddConnectionListener from
        // its handler has this player included in the replay.
        instance->m_PlayerIds->Add(playerId);
        instance->m_Events->m_PlayerConnected->Invoke(playerId);
    }

    void PlayerConnection::DisconnectedCallback(int32_t playerId)
    {
        Ref<PlayerConnection> instance = get_Instance();
        // Removes by value, not by index, and before the event, so a listener added from a handler
        // is no longer told of this player.
        instance->m_PlayerIds->Remove(playerId);
        instance->m_Events->m_PlayerDisconnected->Invoke(playerId);
    }
} // namespace KolviEngine::Networking::PlayerConnection
