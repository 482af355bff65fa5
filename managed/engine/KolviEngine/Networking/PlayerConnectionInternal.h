#pragma once
// KolviEngine.PlayerConnectionInternal: the engine's player connection as managed code
// reaches it. The player is never connected: registrations and sends are dropped, polling
// brings nothing in. Message IDs travel as their text; an empty one is refused with
// ArgumentException before a send reaches the engine.

#include "xk/array.h"
#include "xk/string.h"

namespace KolviEngine
{
    using xk::Ref;

    class PlayerConnectionInternal : public System::Object
    {
        XK_CLASS(PlayerConnectionInternal, System::Object)
      public:
        void Initialize();
        bool IsConnected();
        void DisconnectAll();
        void Poll();
        void Register(Ref<System::String> messageId);
        void Unregister(Ref<System::String> messageId);
        void SendMessage(Ref<System::String> messageId, Ref<xk::Array<uint8_t>> data, int32_t playerId);
        bool TrySendMessage(Ref<System::String> messageId, Ref<xk::Array<uint8_t>> data, int32_t playerId);
    };
} // namespace KolviEngine
