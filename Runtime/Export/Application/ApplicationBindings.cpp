// Internal calls of KolviEngine.Application and KolviEngine.Screen, and the log forwarder
// that hands engine log entries to the managed Application.CallLogCallback.
#include "Runtime/Export/ExportBindings.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/Misc/ApplicationPlatform.h"
#include "Runtime/Misc/CommandLine.h"
#include "Runtime/Misc/EngineVersion.h"
#include "Runtime/PlayerLoop/PlayerFrameServices.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <string>

namespace
{
    // Adapts the static members of three managed classes, Application, Cursor and Screen, to
    // engine functions, managers and the shell service. Each adapter fetches its source at the
    // time of the call and keeps no state of its own. Flags cross the boundary as 32-bit integers
    // and text as managed strings, while a missing manager or missing settings yields zero, empty
    // text or no action. RegisterApplicationBindings at the end ties every adapter to its managed
    // name, and has to run before scripts use those members.
    ScriptingStringPtr NewString(const core::string& text)
    {
        return ScriptingStringNewLength(text.c_str(), text.size());
    }

    // Passes the request and its exit code to the input manager, which records both. A later call
    // replaces the code, so Quit(3) followed by Quit(0) leaves 0. Without an input manager the
    // request is dropped.
    void Application_Quit(int32_t exitCode)
    {
        if (InputManager* input = GetInputManagerPtr())
            input->QuitApplication(exitCode);
    }

    // The engine's bool is widened to exactly 1 or 0, the form that all flag getters here return.
    int32_t Application_get_isPlaying()
    {
        return IsPlaying() ? 1 : 0;
    }

    int32_t Application_get_isFocused()
    {
        return GetApplicationFocus() ? 1 : 0;
    }

    int32_t Application_get_platform()
    {
        return GetRuntimePlatform();
    }

    // Reads the engine's answer, not a value stored by a script: the setter below discards its
    // argument, so setting true and reading back changes nothing.
    int32_t Application_get_runInBackground()
    {
        return GetRunInBackground() ? 1 : 0;
    }

    // The platform decides; this one never runs in the background.
    void Application_set_runInBackground(int32_t) {}

    int32_t Application_get_isBatchMode()
    {
        return IsBatchmode() ? 1 : 0;
    }

    ScriptingStringPtr Application_get_dataPath()
    {
        return NewString(GetApplicationDataPath());
    }

    ScriptingStringPtr Application_get_streamingAssetsPath()
    {
        return NewString(GetStreamingAssetsPath());
    }

    // Reading this can touch the disk, because a missing folder is created, parents included. When
    // it cannot be created the script receives an empty string, not null.
    ScriptingStringPtr Application_get_persistentDataPath()
    {
        return NewString(GetPersistentDataPath());
    }

    // Also answers a string object when the platform offers no caches folder.
    ScriptingStringPtr Application_get_temporaryCachePath()
    {
        return NewString(GetTemporaryCachePath());
    }

    ScriptingStringPtr Application_get_kolviVersion()
    {
        // ScriptingStringNew measures a C string, so a null version is answered with a null
        // managed string before it gets there. This differs from the getters that fall back to
        // empty text.
        const char* version = GetEngineVersion();
        return version != nullptr ? ScriptingStringNew(version) : nullptr;
    }

    ScriptingStringPtr Application_get_productName()
    {
        // The settings object may not be loaded yet; the name is then empty instead of null.
        PlayerSettings* settings = GetPlayerSettingsOrNull();
        return NewString(settings != nullptr ? settings->GetProductName() : core::string());
    }

    // Does for the shell's std::string what NewString does for core::string. The length is passed
    // along, so the text does not end at the first zero byte.
    ScriptingStringPtr StdString(const std::string& text)
    {
        return ScriptingStringNewLength(text.c_str(), text.size());
    }

    ScriptingStringPtr Application_get_identifier()
    {
        return StdString(ShellServices::Get().ApplicationIdentifier());
    }

    // A bundle that names no version of its own carries the player settings' one.
    ScriptingStringPtr Application_get_version()
    {
        std::string version;
        // The returned flag decides, not the text: true with an empty version would hand out that
        // empty version. With false the local is ignored; for instance, settings holding "4.5"
        // then give "4.5".
        if (ShellServices::Get().ApplicationVersion(version))
            return StdString(version);
        PlayerSettings* settings = GetPlayerSettingsOrNull();
        return NewString(settings != nullptr ? settings->GetBundleVersion() : core::string());
    }

    // An unknown installer comes through as empty text.
    ScriptingStringPtr Application_get_installerName()
    {
        return StdString(ShellServices::Get().InstallerName());
    }

    int32_t Application_get_installMode()
    {
        return ShellServices::Get().InstallMode();
    }

    void Application_OpenURL(ScriptingStringPtr url)
    {
        // The managed string is converted into a named local, so the native text lives until
        // OpenURL returns.
        const core::string text = ScriptingStringToCoreString(url);
        ShellServices::Get().OpenURL(text);
    }

    // The number is handed on as given; no limit is applied at this level.
    void Application_set_targetFrameRate(int32_t framesPerSecond)
    {
        SetTargetFrameRate(framesPerSecond);
    }

    int32_t Application_get_internetReachability()
    {
        return ShellServices::Get().InternetReachability();
    }

    // Starts the request and pairs the native operation with a managed AsyncOperation. It answers
    // null when the shell starts nothing or when no managed object can be made.
    ScriptingObjectPtr Application_RequestUserAuthorization(int32_t mode)
    {
        AsyncOperation* operation = ShellServices::Get().RequestUserAuthorization(mode);
        // No operation means there is no reference to give back, so this path leaves at once.
        if (operation == nullptr)
            return nullptr;
        ScriptingClassPtr klass = GetCoreScriptingClasses().asyncOperation;
        // A missing class and a failed allocation both end as a null object, which lets one branch
        // below clean up for both.
        ScriptingObjectPtr managed = klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
        if (managed == nullptr)
        {
            // The reference that came with the operation has no managed owner on this path, so it
            // is released here; otherwise it would leak.
            operation->Release();
            return nullptr;
        }
        // The managed object keeps the request's reference; its finaliser gives it back.
        ScriptingObjectSetCachedPtr(managed, operation);
        // Completes the link in the other direction, so the native operation can find its managed
        // object.
        operation->SetManagedObject(managed);
        return managed;
    }

    int32_t Application_HasUserAuthorization(int32_t mode)
    {
        // Only state 1 counts as granted; every other state is reported as 0.
        return ShellServices::Get().UserAuthorizationState(mode) == 1 ? 1 : 0;
    }

    void Application_SetLogCallbackDefined(int32_t defined)
    {
        // Any non-zero value switches forwarding on. Repeating it does not add a second
        // registration, so a single removal is enough to end it.
        SetManagedLogCallbackDefined(defined != 0);
    }

    // Looked up on each use instead of being cached, since the manager may be absent. Callers have
    // to handle null.
    ScreenManager* Screen()
    {
        return GetScreenManagerPtr();
    }

    // Without a screen manager the setting is lost, not remembered for later.
    void Cursor_set_visible(int32_t visible)
    {
        if (ScreenManager* screen = Screen())
            screen->SetShowCursor(visible != 0);
    }

    // The mode crosses as a plain number, and 0 also stands for having no screen manager.
    int32_t Cursor_get_lockState()
    {
        return Screen() != nullptr ? Screen()->GetLockCursor() : 0;
    }

    void Cursor_set_lockState(int32_t mode)
    {
        if (ScreenManager* screen = Screen())
            screen->SetLockCursor(mode);
    }

    // A width of 0 can mean that no screen manager exists, so it does not prove that a display was
    // measured.
    int32_t Screen_get_width()
    {
        return Screen() != nullptr ? Screen()->GetWidth() : 0;
    }

    int32_t Screen_get_height()
    {
        return Screen() != nullptr ? Screen()->GetHeight() : 0;
    }

    // Likewise, 0 here covers the case without a screen manager.
    float Screen_get_dpi()
    {
        return Screen() != nullptr ? Screen()->GetDPI() : 0.0f;
    }

    int32_t Screen_GetScreenOrientation()
    {
        return Screen() != nullptr ? Screen()->GetScreenOrientation() : 0;
    }

    // A structure is written through the caller's pointer instead of being returned. Both branches
    // assign it, so the caller never reads unset memory; without a screen manager it receives a
    // default rectangle.
    void Screen_get_safeArea_Injected(Rectf* ret)
    {
        *ret = Screen() != nullptr ? Screen()->GetSafeArea() : Rectf();
    }
} // namespace

// The strings are the keys by which the managed members find their native code, written as
// namespace, class and method. Renaming a member or changing its parameters on one side needs the
// same change on the other.
void RegisterApplicationBindings()
{
    Scripting::RegisterInternalCall("KolviEngine.Application::Quit", &Application_Quit);
    Scripting::RegisterInternalCall("KolviEngine.Application::get_isPlaying", &Application_get_isPlaying);
    Scripting::RegisterInternalCall("KolviEngine.Application::get_isFocused", &Application_get_isFocused);
    Scripting::RegisterInternalCall("KolviEngine.Application::get_platform", &Application_get_platform);
    Scripting::RegisterInternalCall("KolviEngine.Application::get_runInBackground", &Application_get_runInBackground);
    Scripting::RegisterInternalCall("KolviEngine.Application::set_runInBackground", &Application_set_runInBackground);
    Scripting::RegisterInternalCall("KolviEngine.Application::get_isBatchMode", &Application_get_isBatchMode);
    Scripting::RegisterInternalCall("KolviEngine.Application::get_dataPath", &Application_get_dataPath);
    Scripting::RegisterInternalCall("KolviEngine.Application::get_streamingAssetsPath",
                                    &Application_get_streamingAssetsPath);
    Scripting::RegisterInternalCall("KolviEngine.Application::get_persistentDataPath",
                                    &Application_get_persistentDataPath);
    Scripting::RegisterInternalCall("KolviEngine.Application::get_temporaryCachePath",
                                    &Application_get_temporaryCachePath);
    Scripting::RegisterInternalCall("KolviEngine.Application::get_kolviVersion", &Application_get_kolviVersion);
    Scripting::RegisterInternalCall("KolviEngine.Application::get_productName", &Application_get_productName);
    Scripting::RegisterInternalCall("KolviEngine.Application::get_identifier", &Application_get_identifier);
    Scripting::RegisterInternalCall("KolviEngine.Application::get_version", &Application_get_version);
    Scripting::RegisterInternalCall("KolviEngine.Application::get_installerName", &Application_get_installerName);
    Scripting::RegisterInternalCall("KolviEngine.Application::get_installMode", &Application_get_installMode);
    Scripting::RegisterInternalCall("KolviEngine.Application::OpenURL", &Application_OpenURL);
    Scripting::RegisterInternalCall("KolviEngine.Application::set_targetFrameRate", &Application_set_targetFrameRate);
    Scripting::RegisterInternalCall("KolviEngine.Application::SetLogCallbackDefined",
                                    &Application_SetLogCallbackDefined);
    Scripting::RegisterInternalCall("KolviEngine.Application::get_internetReachability",
                                    &Application_get_internetReachability);
    Scripting::RegisterInternalCall("KolviEngine.Application::RequestUserAuthorization",
                                    &Application_RequestUserAuthorization);
    Scripting::RegisterInternalCall("KolviEngine.Application::HasUserAuthorization", &Application_HasUserAuthorization);

    // Cursor is registered along with Screen because its adapters work on the same screen manager.
    Scripting::RegisterInternalCall("KolviEngine.Cursor::set_visible", &Cursor_set_visible);
    Scripting::RegisterInternalCall("KolviEngine.Cursor::get_lockState", &Cursor_get_lockState);
    Scripting::RegisterInternalCall("KolviEngine.Cursor::set_lockState", &Cursor_set_lockState);
    Scripting::RegisterInternalCall("KolviEngine.Screen::get_width", &Screen_get_width);
    Scripting::RegisterInternalCall("KolviEngine.Screen::get_height", &Screen_get_height);
    Scripting::RegisterInternalCall("KolviEngine.Screen::get_dpi", &Screen_get_dpi);
    Scripting::RegisterInternalCall("KolviEngine.Screen::GetScreenOrientation", &Screen_GetScreenOrientation);
    // The suffix belongs to the managed name of the variant that takes an output pointer, so it
    // must stay in the key.
    Scripting::RegisterInternalCall("KolviEngine.Screen::get_safeArea_Injected", &Screen_get_safeArea_Injected);
}
