#pragma once
// KolviEngine.Application: quitting, the process's folders and facts, the target frame
// rate, network reachability, camera/microphone authorisation, and the static events
// through which the engine reports log messages, low memory, focus changes, deep links,
// the request to quit and quitting itself. KolviEngine.BootConfigData: the managed
// handle of the engine's boot configuration.
//
// Threads: the log-message events are raised on any thread that logs and is known to
// the managed runtime (logMessageReceived only for the main thread's messages); their
// add and remove are not safe against concurrent adds. The focus, quit and wants-to-quit
// events are changed lock-free and may be used from any thread. Everything else is
// main-thread only.

#include "KolviEngine/LogType.h"
#include "KolviEngine/YieldInstruction.h"
#include "xk/actions.h"

namespace KolviEngine
{
    using xk::Ref;

    enum class RuntimePlatform : int32_t
    {
        IPhonePlayer = 8,
    };

    enum class NetworkReachability : int32_t
    {
        NotReachable = 0,
        ReachableViaCarrierDataNetwork = 1,
        ReachableViaLocalAreaNetwork = 2,
    };

    // How the application was installed, as the shell determined it once for the process.
    enum class ApplicationInstallMode : int32_t
    {
        Unknown = 0,
        Store = 1,
        DeveloperBuild = 2,
        Adhoc = 3,
        Enterprise = 4,
        Editor = 5,
    };

    enum class UserAuthorization : int32_t
    {
        WebCam = 1,
        Microphone = 2,
    };

    class Application : public System::Object
    {
        XK_CLASS(Application, System::Object)
      public:
        class LowMemoryCallback : public xk::DelegateOf<void()>
        {
            XK_CLASS(LowMemoryCallback, xk::DelegateOf<void()>)
        };
        class LogCallback : public xk::DelegateOf<void(Ref<System::String>, Ref<System::String>, LogType)>
        {
            XK_CLASS(LogCallback, xk::DelegateOf<void(Ref<System::String>, Ref<System::String>, LogType)>)
        };

        static inline constinit Ref<LowMemoryCallback> lowMemory;
        static inline constinit Ref<LogCallback> logHandlers;
        static inline constinit Ref<LogCallback> threadedLogHandlers;
        static inline constinit Ref<System::Action1<bool>> focusChanged;
        static inline constinit Ref<System::Action1<Ref<System::String>>> deepLinkActivated;
        static inline constinit Ref<System::Func1<bool>> wantsToQuit;
        static inline constinit Ref<System::Action> quitting;

        // Records the request; the application ends after the current frame (the shell's
        // quit sequence: OnApplicationQuit, wantsToQuit, quitting, preferences written).
        static void Quit(int32_t exitCode);
        static void Quit();
        static bool get_isPlaying();
        static bool get_isFocused();
        static RuntimePlatform get_platform();
        static bool get_runInBackground();
        // No effect on this platform.
        static void set_runInBackground(bool value);
        static bool get_isBatchMode();
        static bool get_isEditor() { return false; }
        static Ref<System::String> get_dataPath();
        static Ref<System::String> get_streamingAssetsPath();
        // Empty (not null) when the platform folder is unusable.
        static Ref<System::String> get_persistentDataPath();
        static Ref<System::String> get_temporaryCachePath();
        static Ref<System::String> get_kolviVersion();
        static Ref<System::String> get_productName();
        // Who the application is and how it was installed: the bundle identifier, its version
        // (the player settings' when the bundle names none), the installer's name ("Apple Store"
        // for a store build, else empty) and the install mode.
        static Ref<System::String> get_identifier();
        static Ref<System::String> get_version();
        static Ref<System::String> get_installerName();
        static ApplicationInstallMode get_installMode();
        static void OpenURL(Ref<System::String> url);
        static void set_targetFrameRate(int32_t value);
        static NetworkReachability get_internetReachability();
        // Null while another request is pending (the engine logs why).
        static Ref<AsyncOperation> RequestUserAuthorization(UserAuthorization mode);
        static bool HasUserAuthorization(UserAuthorization mode);
        // Obsolete shortcuts: the scene replaces every loaded one.
        static void LoadLevel(Ref<System::String> name);
        static Ref<AsyncOperation> LoadLevelAsync(Ref<System::String> name);

        static void add_logMessageReceived(Ref<LogCallback> handler);
        static void remove_logMessageReceived(Ref<LogCallback> handler);
        static void add_logMessageReceivedThreaded(Ref<LogCallback> handler);
        static void remove_logMessageReceivedThreaded(Ref<LogCallback> handler);
        static void add_focusChanged(Ref<System::Action1<bool>> handler);
        static void remove_focusChanged(Ref<System::Action1<bool>> handler);
        static void add_wantsToQuit(Ref<System::Func1<bool>> handler);
        static void remove_wantsToQuit(Ref<System::Func1<bool>> handler);
        static void add_quitting(Ref<System::Action> handler);
        static void remove_quitting(Ref<System::Action> handler);

        // Called by the engine.
        static void CallLowMemory();
        static void CallLogCallback(Ref<System::String> logString, Ref<System::String> stackTrace, LogType type,
                                    bool invokedOnMainThread);
        // Asks every wantsToQuit handler in order; the first false ends the asking. A
        // handler that throws is logged and counts as not refusing.
        static bool Internal_ApplicationWantsToQuit();
        static void Internal_ApplicationQuit();
        static void InvokeOnBeforeRender();
        static void InvokeFocusChanged(bool focus);
        static void InvokeDeepLinkActivated(Ref<System::String> url);

      private:
        static void SetLogCallbackDefined(bool defined);
    };

    // The before-render callback list: nothing in this system adds entries, so each
    // call runs an empty list under its lock.
    class BeforeRenderHelper : public System::Object
    {
        XK_CLASS(BeforeRenderHelper, System::Object)
      public:
        struct OrderBlock
        {
            XK_STRUCT(OrderBlock)
            int32_t order = 0;
            Ref<System::Action> callback;
        };
        static inline constinit Ref<xk::List<OrderBlock>> s_OrderBlocks;

        static void Invoke();
    };

    class BootConfigData : public System::Object
    {
        XK_CLASS(BootConfigData, System::Object)
      public:
        void* m_Ptr = nullptr;

        // A zero handle raises ArgumentException.
        void ctor(void* nativePtr);
        static Ref<BootConfigData> WrapBootConfigData(void* nativePtr);
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::RuntimePlatform)
XK_ENUM_DECL(KolviEngine::NetworkReachability)
XK_ENUM_DECL(KolviEngine::UserAuthorization)
XK_ENUM_DECL(KolviEngine::ApplicationInstallMode)
