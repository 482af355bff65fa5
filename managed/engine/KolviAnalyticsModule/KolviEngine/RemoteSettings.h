#pragma once
// KolviEngine.RemoteSettings and KolviEngine.RemoteConfigSettings: the remote settings'
// notices (the "prefs" section of the analytics configuration was updated, a fetch from
// the server is about to start, an update completed), raised as managed events. The engine
// calls the entry points by name on the main thread. Main thread only.

#include "xk/actions.h"
#include "xk/delegate.h"
#include "xk/object.h"

#include <cstdint>

namespace KolviEngine
{
    using xk::Ref;

    class RemoteSettings : public System::Object
    {
        XK_CLASS(RemoteSettings, System::Object)
      public:
        class UpdatedHandler : public xk::DelegateOf<void()>
        {
            XK_CLASS(UpdatedHandler, xk::DelegateOf<void()>)
        };
        static inline constinit Ref<UpdatedHandler> Updated;
        static inline constinit Ref<System::Action> BeforeFetchFromServer;
        static inline constinit Ref<System::Action3<bool, bool, int32_t>> Completed;

        static void add_Updated(Ref<UpdatedHandler> handler);
        static void remove_Updated(Ref<UpdatedHandler> handler);
        static void add_BeforeFetchFromServer(Ref<System::Action> handler);
        static void remove_BeforeFetchFromServer(Ref<System::Action> handler);
        static void add_Completed(Ref<System::Action3<bool, bool, int32_t>> handler);
        static void remove_Completed(Ref<System::Action3<bool, bool, int32_t>> handler);

        // Called by the engine.
        static void RemoteSettingsUpdated(bool wasLastUpdatedFromServer);
        static void RemoteSettingsBeforeFetchFromServer();
        static void RemoteSettingsUpdateCompleted(bool wasLastUpdatedFromServer, bool settingsChanged,
                                                  int32_t serverResponse);
    };

    class RemoteConfigSettings : public System::Object
    {
        XK_CLASS(RemoteConfigSettings, System::Object)
      public:
        void* m_Ptr = nullptr;
        Ref<System::Action1<bool>> Updated;

        void Dispose();
        void Finalize() override { Dispose(); }
        // Called by the engine; a null object raises the null-reference error.
        static void RemoteConfigSettingsUpdated(Ref<RemoteConfigSettings> settings, bool wasLastUpdatedFromServer);
    };
} // namespace KolviEngine
