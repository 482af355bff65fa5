#include "KolviEngine/Networking/PlayerConnectionInternal.h"

#include "xk/exception.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::PlayerConnectionInternal, "KolviEngine.CoreModule.dll", "KolviEngine", "PlayerConnectionInternal", xk::TA_NotPublic)
    XK_CTOR()
    XK_METHOD(Initialize, xk::MA_Public)
    XK_METHOD(IsConnected, xk::MA_Public)
    XK_METHOD(DisconnectAll, xk::MA_Public)
    XK_METHOD(Poll, xk::MA_Public)
    XK_METHOD(Register, xk::MA_Public)
    XK_METHOD(Unregister, xk::MA_Public)
    XK_METHOD(SendMessage, xk::MA_Public)
    XK_METHOD(TrySendMessage, xk::MA_Public)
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
// clang-format on

namespace KolviEngine
{
    namespace
    {
        void RefuseEmptyMessageId(Ref<System::String> messageId)
        {
            if (System::String::IsNullOrEmpty(messageId))
                xk::ThrowArgument("Cannot send a message with an empty message ID.");
        }
    } // namespace

    void PlayerConnectionInternal::Initialize()
    {
        XK_CALL(InitializeCall)();
    }

    bool PlayerConnectionInternal::IsConnected()
    {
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

    void PlayerConnectionInternal::Register(Ref<System::String> messageId)
    {
        XK_CALL(RegisterInternal)(messageId);
    }

    void PlayerConnectionInternal::Unregister(Ref<System::String> messageId)
    {
        XK_CALL(UnregisterInternal)(messageId);
    }

    void PlayerConnectionInternal::SendMessage(Ref<System::String> messageId, Ref<xk::Array<uint8_t>> data,
                                               int32_t playerId)
    {
        RefuseEmptyMessageId(messageId);
        XK_CALL(SendMessageCall)(messageId, data, playerId);
    }

    bool PlayerConnectionInternal::TrySendMessage(Ref<System::String> messageId, Ref<xk::Array<uint8_t>> data,
                                                  int32_t playerId)
    {
        RefuseEmptyMessageId(messageId);
        return XK_CALL(TrySendMessageCall)(messageId, data, playerId) != 0;
    }
} // namespace KolviEngine
