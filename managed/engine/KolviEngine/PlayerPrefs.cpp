/*
 * Forwards preference reads and writes to the engine through internal calls and turns a refused
 * write into a managed exception. A public setter goes through its private TrySet method, which
 * reduces the store's answer to a bool, and raises PlayerPrefsWriteException when that bool is
 * false. Reads have no such failure path: they pass a default down with the key and return what
 * comes back. The class keeps no values of its own, so two reads of one key are two calls into the
 * engine.
 */
#include "KolviEngine/PlayerPrefs.h"

#include "xk/icall.h"
#include "xk/register.h"
#include "xk/string.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::PlayerPrefsWriteException, "KolviEngine.CoreModule.dll", "KolviEngine", "PlayerPrefsWriteException", xk::TA_Public | xk::TA_Serializable)
    XK_CTOR_SIG(void(Ref<System::String>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::PlayerPrefs, "KolviEngine.CoreModule.dll", "KolviEngine", "PlayerPrefs", xk::TA_Public)
    XK_STATIC_METHOD_SIG(TrySetInt, bool(Ref<System::String>, int32_t), xk::MA_Private)
    XK_METHOD(TrySetFloat, xk::MA_Private)
    XK_METHOD(TrySetSetString, xk::MA_Private)
    XK_METHOD(SetInt, xk::MA_Public)
    XK_METHOD(SetFloat, xk::MA_Public)
    XK_METHOD(SetString, xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetInt, int32_t(Ref<System::String>, int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetInt, int32_t(Ref<System::String>), xk::MA_Public)
    XK_METHOD(GetFloat, xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetString, Ref<System::String>(Ref<System::String>, Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetString, Ref<System::String>(Ref<System::String>), xk::MA_Public)
    XK_METHOD(HasKey, xk::MA_Public)
    XK_METHOD(DeleteAll, xk::MA_Public)
    XK_METHOD(Save, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(TrySetInt, "KolviEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)", int32_t(Ref<System::String>, int32_t))
    XK_INTERNAL_CALL(TrySetFloat, "KolviEngine.PlayerPrefs::TrySetFloat(System.String,System.Single)", int32_t(Ref<System::String>, float))
    XK_INTERNAL_CALL(TrySetSetString, "KolviEngine.PlayerPrefs::TrySetSetString(System.String,System.String)", int32_t(Ref<System::String>, Ref<System::String>))
    XK_INTERNAL_CALL(GetInt, "KolviEngine.PlayerPrefs::GetInt(System.String,System.Int32)", int32_t(Ref<System::String>, int32_t))
    XK_INTERNAL_CALL(GetFloat, "KolviEngine.PlayerPrefs::GetFloat(System.String,System.Single)", float(Ref<System::String>, float))
    XK_INTERNAL_CALL(GetString, "KolviEngine.PlayerPrefs::GetString(System.String,System.String)", Ref<System::String>(Ref<System::String>, Ref<System::String>))
    XK_INTERNAL_CALL(HasKey, "KolviEngine.PlayerPrefs::HasKey(System.String)", int32_t(Ref<System::String>))
    XK_INTERNAL_CALL(DeleteAll, "KolviEngine.PlayerPrefs::DeleteAll()", void())
    XK_INTERNAL_CALL(Save, "KolviEngine.PlayerPrefs::Save()", void())
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    // The internal call is registered with an int32_t result, so the answer is compared with 0 to
    // make a bool and any non-zero value counts as accepted. Nothing is raised at this level;
    // SetInt decides what a refusal means.
    bool PlayerPrefs::TrySetInt(Ref<System::String> key, int32_t value)
    {
        return XK_CALL(TrySetInt)(key, value) != 0;
    }

    namespace
    {
        // Shared by the three setters so that a refusal looks the same whatever the value's type.
        // The message names neither the key nor the value, so a caller that wants them in a log
        // has to add them where it catches the exception.
        void RaiseRefusedWrite()
        {
            xk::Throw(xk::New<PlayerPrefsWriteException>(xk::NewStringUtf8("Could not store preference value")));
        }
    } // namespace

    bool PlayerPrefs::TrySetFloat(Ref<System::String> key, float value)
    {
        return XK_CALL(TrySetFloat)(key, value) != 0;
    }

    // The doubled Set is also part of the registered method name and of the internal call's
    // signature string, so a rename here has to be matched in both.
    bool PlayerPrefs::TrySetSetString(Ref<System::String> key, Ref<System::String> value)
    {
        return XK_CALL(TrySetSetString)(key, value) != 0;
    }

    void PlayerPrefs::SetInt(Ref<System::String> key, int32_t value)
    {
        if (!TrySetInt(key, value))
            RaiseRefusedWrite();
    }

    void PlayerPrefs::SetFloat(Ref<System::String> key, float value)
    {
        if (!TrySetFloat(key, value))
            RaiseRefusedWrite();
    }

    void PlayerPrefs::SetString(Ref<System::String> key, Ref<System::String> value)
    {
        if (!TrySetSetString(key, value))
            RaiseRefusedWrite();
    }

    float PlayerPrefs::GetFloat(Ref<System::String> key, float defaultValue)
    {
        return XK_CALL(GetFloat)(key, defaultValue);
    }

    Ref<System::String> PlayerPrefs::GetString(Ref<System::String> key, Ref<System::String> defaultValue)
    {
        return XK_CALL(GetString)(key, defaultValue);
    }

    Ref<System::String> PlayerPrefs::GetString(Ref<System::String> key)
    {
        // Goes through the two-argument overload, so both forms share one internal call and differ
        // just in who picks the default.
        return GetString(key, System::String::Empty);
    }

    int32_t PlayerPrefs::GetInt(Ref<System::String> key, int32_t defaultValue)
    {
        return XK_CALL(GetInt)(key, defaultValue);
    }

    // A result of 0 is ambiguous: it may be a stored 0 or the default for a missing key. Callers
    // that must tell these apart ask HasKey first or pass a default that they never store.
    int32_t PlayerPrefs::GetInt(Ref<System::String> key)
    {
        return GetInt(key, 0);
    }

    bool PlayerPrefs::HasKey(Ref<System::String> key)
    {
        return XK_CALL(HasKey)(key) != 0;
    }

    void PlayerPrefs::DeleteAll()
    {
        XK_CALL(DeleteAll)();
    }

    // Has no result to test, so a caller cannot read from this method whether the values were
    // written out.
    void PlayerPrefs::Save()
    {
        XK_CALL(Save)();
    }
} // namespace KolviEngine
