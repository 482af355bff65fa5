#pragma once
// KolviEngine.RemoteSettings and KolviEngine.RemoteConfigSettings: the remote settings'
// notices (the "prefs" section of the analytics configuration was updated, a fetch from
// the server is about to start, an update completed), raised as managed events. The engine
// calls the entry points by name on the main thread.
// The getters read the "prefs" section's members natively: a missing key gives the
// default, a member of another kind 0, false or "". GetObject makes a new object of a plain
// class (its constructor run) filled from the section (empty key) or from one member by
// field name; a missing key gives null, a null type raises ArgumentNullException("type"),
// an abstract type or an engine object's ArgumentException. Main thread only.

#include "xk/actions.h"
#include "xk/array.h"
#include "xk/delegate.h"
#include "xk/object.h"
#include "xk/string.h"
#include "xk/type.h"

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

        static bool HasKey(Ref<System::String> key);
        static int32_t GetCount();
        static Ref<xk::Array<Ref<System::String>>> GetKeys();
        static int32_t GetInt(Ref<System::String> key);
        static int32_t GetInt(Ref<System::String> key, int32_t defaultValue);
        static int64_t GetLong(Ref<System::String> key);
        static int64_t GetLong(Ref<System::String> key, int64_t defaultValue);
        static float GetFloat(Ref<System::String> key);
        static float GetFloat(Ref<System::String> key, float defaultValue);
        static bool GetBool(Ref<System::String> key);
        static bool GetBool(Ref<System::String> key, bool defaultValue);
        static Ref<System::String> GetString(Ref<System::String> key);
        static Ref<System::String> GetString(Ref<System::String> key, Ref<System::String> defaultValue);
        static Ref<System::Object> GetObject(Ref<System::Type> type, Ref<System::String> key);
        template <class T> static Ref<T> GetObject(Ref<System::String> key)
        {
            return xk::Cast<T>(GetObject(xk::TypeOf<T>(), key));
        }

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
        void Finalize() override
        {
            Dispose();
            System::Object::Finalize();
        }
        // Called by the engine; a null object raises the null-reference error.
        static void RemoteConfigSettingsUpdated(Ref<RemoteConfigSettings> settings, bool wasLastUpdatedFromServer);
    };

    // Named by the engine's remote configuration objects; scripts reach nothing through it.
    class RemoteConfigSettingsHelper : public System::Object
    {
        XK_CLASS(RemoteConfigSettingsHelper, System::Object)
      public:
        class Tag : public System::Object
        {
            XK_CLASS(Tag, System::Object)
        };
    };
} // namespace KolviEngine
