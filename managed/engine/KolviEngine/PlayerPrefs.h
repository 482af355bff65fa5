#pragma once
// KolviEngine.PlayerPrefs: small values kept between runs in the platform's
// preference store, reached through internal calls. Keys map "@" to "_" (the
// store's rule). Reads of a missing key, or of a key holding another kind, give
// the default. Writes stay in memory until Save (or the platform's own
// synchronisation on pause and shutdown). Main thread only.

#include "xk/exception.h"

namespace KolviEngine
{
    using xk::Ref;

    // Raised by a setter when the store refuses the write.
    class PlayerPrefsWriteException : public System::Exception
    {
        XK_CLASS(PlayerPrefsWriteException, System::Exception)
      public:
        void ctor(Ref<System::String> error) { System::Exception::ctor(error); }
    };

    class PlayerPrefs : public System::Object
    {
        XK_CLASS(PlayerPrefs, System::Object)
      public:
        // Raises PlayerPrefsWriteException when the store refuses the value.
        static void SetInt(Ref<System::String> key, int32_t value);
        static void SetFloat(Ref<System::String> key, float value);
        static void SetString(Ref<System::String> key, Ref<System::String> value);
        static int32_t GetInt(Ref<System::String> key, int32_t defaultValue);
        static int32_t GetInt(Ref<System::String> key);
        static float GetFloat(Ref<System::String> key, float defaultValue);
        // Never null: a null default reads as the empty text.
        static Ref<System::String> GetString(Ref<System::String> key, Ref<System::String> defaultValue);
        static Ref<System::String> GetString(Ref<System::String> key);
        static bool HasKey(Ref<System::String> key);
        // Removes every key of the store (also keys stored by other code), then saves.
        static void DeleteAll();
        static void Save();

      private:
        static bool TrySetInt(Ref<System::String> key, int32_t value);
        static bool TrySetFloat(Ref<System::String> key, float value);
        static bool TrySetSetString(Ref<System::String> key, Ref<System::String> value);
    };
} // namespace KolviEngine
