/*
 * Takes the iOS player's engine from launch through its frames to teardown, as a set of functions
 * the shell calls in order. Process-wide services come first, then the engine without graphics,
 * then the graphics device and input, then the first scene. After that each frame either advances
 * the scene load or runs the player loop, and an exit or quit request ends in the shared teardown.
 * Start-up steps that can fail return false and leave a text behind for the shell. Pause messages
 * reach scripts either directly or through a queued slot that the player loop empties, with
 * file-level flags keeping the two paths from both sending.
 */
#include "PlatformDependent/iPhonePlayer/GlesHelper.h"
#include "PlatformDependent/iPhonePlayer/ShellStartupServices.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"

#include "Modules/KolviAnalytics/KolviAnalyticsModule.h"
#include "Modules/StaticModules/StaticModules.h"
#include "PlatformDependent/iPhonePlayer/ApplicationIdentity.h"
#include "PlatformDependent/iPhonePlayer/AVCaptureAuthorization.h"
#include "PlatformDependent/iPhonePlayer/FullScreenMovie.h"
#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystem.h"
#include "PlatformDependent/iPhonePlayer/GameCenterScriptBindings.h"
#include "PlatformDependent/iPhonePlayer/DisplayScriptBindings.h"
#include "PlatformDependent/iPhonePlayer/NotificationScriptBindings.h"
#include "PlatformDependent/iPhonePlayer/FirstSceneLoad.h"
#include "PlatformDependent/iPhonePlayer/KeyboardOnScreen.h"
#include "PlatformDependent/iPhonePlayer/KolviAppController.h"
#include "PlatformDependent/iPhonePlayer/MetalHelper.h"
#include "PlatformDependent/iPhonePlayer/Notifications.h"
#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"
#include "PlatformDependent/iPhonePlayer/PlatformQueries.h"
#include "PlatformDependent/iPhonePlayer/PlatformRequests.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefsUserDefaults.h"
#include "PlatformDependent/iPhonePlayer/PlayerShellServices.h"
#include "PlatformDependent/iPhonePlayer/ScreenEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/SensorsAndJoysticks.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "platform/hostkit/Bundle.h"
#include "platform/hostkit/UserDefaults.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/GfxDeviceStartup.h"
#include "Runtime/Graphics/Batching/InstancingBatcher.h"
#include "Runtime/Input/InputModule.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/Misc/BootConfigData.h"
#include "Runtime/Misc/CommandLine.h"
#include "Runtime/Misc/EngineVersion.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Player/GfxDeviceSettings.h"
#include "Runtime/PlayerLoop/PlayerFrameServices.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Owned here: created and mounted in InitializeEngineNoGraphics, unmounted and deleted in
    // Shutdown. Null means there is nothing to tear down.
    AssetCatalogFileSystemHandler* s_AssetCatalogFileSystem = nullptr;
    // Started or marked loaded by LoadFirstScene, advanced once per PlayerLoopFrame and abandoned
    // by Shutdown.
    iphone::FirstSceneLoad s_FirstScene;
    // Set when a pause or resume message is queued, so that the next KolviPause changes the state
    // without sending a message of its own. That call clears it again.
    bool s_SkipNextPauseMessage = false;
    // Latches on the first sensor update that gets past the pause and splash checks, and is not
    // cleared afterwards, so the input reset happens once per process.
    bool s_InputResetDone = false;
    // The deferred pause/resume message: 0 none, 1 pause, 2 resume.
    int s_PendingPauseMessage = 0;
    bool s_ManagedExceptionRecorded = false;
    // Heap copies made by strdup and owned by this array; each is freed when the next exception's
    // texts replace it.
    char* s_ManagedExceptionTexts[3] = {};
    const char* const kBranch = "main";

    // The preload manager's work while the first scene loads (its player-loop step runs
    // only once the scene is there).
    void PumpPreloading()
    {
        GetPreloadManager().UpdatePreloading();
    }

    // Only prints a warning; the caller carries on whichever thread it is on.
    void WarnIfNotMainThread()
    {
        if (!Thread::CurrentThreadIsMainThread())
            printf("Warning: Calling KolviPause functions should be done on the main thread!\n");
    }

    // Empty until a start-up step fails, then holds the text of the first failure.
    std::string s_StartupFailure;

    // The shell unwinds from here: the caller returns false and the controller ends the
    // application with exit code 1, so that every owner is torn down in order.
    bool FailStartup(const char* what)
    {
        LogPrintf("   %s\n", what);
        // Only the first failure is kept, as later ones tend to be its consequences. Not
        // overwriting it also keeps the pointer handed out by StartupFailure valid.
        if (s_StartupFailure.empty())
            s_StartupFailure = what;
        // Always false, so a failing step can log, record and leave in one return statement.
        return false;
    }

    // Turns the display list service's callback into the script messages of SendDisplaysChanged.
    class DisplaysChangedMessage : public DisplayListChangeService
    {
      public:
        void DisplayListChanged() override { iphone::SendDisplaysChanged(); }
    };

    // Cameras follow the screen's size and forget display surfaces that go away.
    class CamerasFollowTheScreen : public ReportedScreenSizeService, public DisplaySurfaceReleaseService
    {
      public:
        void ReportedSizeChanged() override { CameraOnScreenSizeChanged(); }
        void SurfaceReleased(RenderSurfaceGLES* color, RenderSurfaceGLES* depth) override
        {
            CameraOnDisplaySurfaceReleased(color, depth);
        }
    };
} // namespace

namespace iphone
{
    // Installs the platform back ends and reads the configuration before StartEngineRuntime, then
    // adds the camera and graphics device hooks after it. Keep new steps on the side of that call
    // their dependencies need.
    void InitializeRuntime(int argc, const char* const* argv)
    {
        LogPrintf("Built from '%s' branch, Version '%s', Build type '%s', Scripting Backend '%s'\n", kBranch,
                  GetEngineVersionWithRevision(), "Release", "xenkap");
        InstallPlayerPrefsUserDefaults();
        InstallInputBackend();
        InstallShellServices();
        InstallEngineSplashSequence();
        InstallDisplayScriptBindings();
        InstallNotificationScriptBindings();
        InstallGameCenter();
        KolviAnalyticsModule::Install();
        InstallOnScreenKeyboard();
        InstallCaptureAuthorization();
        InstallFullScreenMovie();
        RegisterSettingsBundleDefaults(hk::Bundle::Main(), hk::UserDefaults::Standard());
        // The boot configuration gets the arguments without the program name. With argc 3 it
        // receives argv[1] and argv[2] and a count of 2; with argc 1 the count is 0 and nothing is
        // read from the pointer.
        const char* const* args = argc >= 2 ? argv + 1 : argv;
        int count = argc >= 2 ? argc - 1 : 0;
        if (!GetBootConfig().InitFromFileAndArguments(args, count, "%s/%s/%s", KolviDataBundleDir(), "Data",
                                                      "boot.config"))
        {
            DebugStringToFile("no boot config - using default values", "PlatformDependent/iPhonePlayer/LibEntryPoint",
                              167, kLogMessageFlagLog | kLogMessageFlagDontExtractStacktrace);
            // Without the file, the same arguments are still applied, so command-line overrides
            // work on top of the defaults.
            GetBootConfig().InitFromArguments(args, count);
        }
        // Unlike the boot configuration, this takes the whole argument list, program name
        // included.
        CommandLine::Initialize(argc, argv);
        // The player loop's platform step carries out what platform callbacks queued.
        PlayerLoop::SetStepFunction("EarlyUpdate/DeliverIosPlatformEvents", &DeliverPlatformEvents);
        // Static because the service is handed its address, which has to stay valid after this
        // function returns.
        static DisplaysChangedMessage s_DisplaysChanged;
        DisplayListChangeService::Set(&s_DisplaysChanged);
        // The Metal interfaces native plug-ins look up are published by the runtime start.
        RegisterMetalPluginInterfaces();
        // The engine's start-up reaches this build's modules through their table.
        InstallStaticModules();
        StartEngineRuntime();
        // Cameras follow the screen's size and forget display surfaces that go away.
        static CamerasFollowTheScreen s_CamerasFollowTheScreen;
        // One object serves both interfaces, so size changes and surface releases reach the
        // cameras through the same instance.
        ReportedScreenSizeService::Set(&s_CamerasFollowTheScreen);
        DisplaySurfaceReleaseService::Set(&s_CamerasFollowTheScreen);
        InstallGLESDeviceHooks();
        // The Metal device's hooks answer "no device" unless Metal is chosen at launch.
        InstallMetalDeviceHooks();
    }

    // Returns null while no start-up step has failed. The pointer belongs to this file's string
    // and must not be freed.
    const char* StartupFailure()
    {
        return s_StartupFailure.empty() ? nullptr : s_StartupFailure.c_str();
    }

    // Starts scripting from the bundle's Data/Managed folder, passed as both directory arguments,
    // with a one-entry argument list in place of the real command line. InitializeEngineNoGraphics
    // calls this first.
    bool InitializeManagedRuntime(const char* bundlePath)
    {
        core::string folder = AppendPathName(AppendPathName(bundlePath, "Data").c_str(), "Managed");
        const char* argv[] = {"kolvi-player"};
        if (!InitializeScriptingRuntime(folder.c_str(), folder.c_str(), 1, argv))
            return FailStartup("XENKAP initialization failed");
        return true;
    }

    // Brings up everything that needs no graphics device. A false return can leave earlier steps
    // done, such as the mounted file system handler, which Shutdown then undoes.
    bool InitializeEngineNoGraphics(const char* bundlePath)
    {
        core::string dataFolder = AppendPathName(bundlePath, "Data");
        core::string appFolder(bundlePath);
        if (!InitializeManagedRuntime(bundlePath))
            return false;
        // Mounted before the engine initializes, so that file access during that step can already
        // go through the handler. It must be deleted with the same memory label, as Shutdown does.
        s_AssetCatalogFileSystem = KOLVI_NEW(AssetCatalogFileSystemHandler, kMemPermanent)("res:");
        if (VirtualFileSystem* fs = GetFileSystem())
            fs->MountHandler(s_AssetCatalogFileSystem);
        if (!PlayerInitEngineNoGraphics(dataFolder, appFolder))
            return FailStartup("engine initialization failed");
        KolviApplyScreenSettings();
        // Behind the shell's screen entry points from here on (ScreenEntryPoints.h).
        ScreenManagerIPhone::Create();
        return true;
    }

    // Creates the device, then the engine's graphics, then input. It expects
    // InitializeEngineNoGraphics to have run, since that creates the screen manager used below; a
    // missing manager just skips the blit texture.
    bool InitializeEngineGraphics()
    {
        // The batcher's instancing limits follow the capabilities of the device made next.
        RegisterInstancingCapabilitiesCallback();
        if (!InitializeGfxDevice(KolviSelectedRenderingAPI(), GfxDeviceOptionsFromSettings()))
            return FailStartup("gfx device intialization failed");
        // Made before the engine's graphics start (its texture ID comes from the device).
        if (ScreenManagerIPhone* screen = ScreenManagerIPhone::Get())
            screen->GetLowerResBlitTexture();
        if (!PlayerInitEngineGraphics())
            return FailStartup("gfx intialization failed");
        // Motion sensing is left off only when settings exist and disable the old input manager.
        // Missing settings count as wanting it.
        PlayerSettings* settings = GetPlayerSettingsOrNull();
        if (settings == nullptr || !settings->disableOldInputManagerSupport)
            KolviCoreMotionStart();
        InitInput();
        return true;
    }

    void SendDisplayListToScripts()
    {
        SendDisplayTableToScripts();
    }

    // The table goes out before the notification, so script handlers that react to the update find
    // the new list already in place.
    void SendDisplaysChanged()
    {
        SendDisplayListToScripts();
        SendDisplaysUpdatedToScripts();
    }

    // Scripts get the display list before the scene starts, so it is there when the scene's own
    // code first runs.
    void LoadFirstScene()
    {
        SendDisplayListToScripts();
        // A VR device shows its own splash in the headset, behind which it loads the scene.
        if (!SplashSequenceEnabled() || XRService::Get().Device() != nullptr)
        {
            // No splash phase has to be waited for here, so the scene is started without deferral
            // and marked loaded at once, and no operation is tracked.
            PlayerStartFirstScene(false);
            s_FirstScene.MarkLoaded();
        }
        else
        {
            // Activation is held back until the splash sequence leaves its logo phase
            // (PlayerLoopFrame); a VR device starting the scene itself gives no operation.
            s_FirstScene.Start(PlayerStartFirstScene(true));
        }
        if (HasGfxDevice())
            GetGfxDevice().BeginFrameStats();
    }

    bool IsFirstSceneLoaded()
    {
        return s_FirstScene.IsLoaded();
    }

    // Adapter for a callback that passes a pointer, which is ignored. It always runs the frame
    // with batch mode off, so rendering stays enabled.
    void PlayerLoopFrameEntry(void*, int b)
    {
        PlayerLoopFrame(0, b);
    }

    void PlayerLoopFrame(int batchMode, int b)
    {
        CommandLine::SetBatchMode(batchMode != 0);
        // Rendering is the inverse of batch mode: a batchMode of 0 renders, any other value does
        // not.
        SetRenderThisFrame(batchMode == 0);
        // Until the first scene is ready, Advance is given the preload pump, because the player
        // loop that normally does that work is not running yet.
        if (s_FirstScene.Advance(&PumpPreloading) == FirstSceneLoad::kRunPlayerLoop)
        {
            // The time manager's start and end bracket the whole pass, so everything in the loop
            // belongs to one time frame.
            TimeManagerFrameStart();
            PlayerLoop::RunPass();
            TimeManagerFrameEnd();
        }
        else
        {
            // While the scene is still loading, the frame is only rendered, without a player loop
            // pass.
            PlayerRenderFrame(true);
        }
        // Checked after the frame's work, so the engine is never torn down in the middle of a
        // pass. The return keeps a simultaneous quit request from running Shutdown a second time.
        if (ExitRequested())
        {
            Shutdown();
            KolviQuit();
            return;
        }
        if (QuitRequested())
        {
            // Quitting stops the frames by destroying the display link, where an exit request
            // above goes on to KolviQuit.
            Shutdown();
            KolviDestroyDisplayLink();
        }
    }

    void SetFocus(int focused)
    {
        SetApplicationFocus(focused != 0, false);
    }

    void HandleMemoryWarning()
    {
        PlayerLowMemory();
    }

    // Only state 2 counts as paused here, whereas UpdateSensorsAndJoysticks stops on any nonzero
    // state.
    bool IsPlayerPaused()
    {
        return GetPlayerPause() == 2;
    }

    // Defers the pause message to DeliverPlatformEvents instead of sending it now. For example,
    // this call stores 1, a following KolviPause(1) sets state 2 silently, and the next delivery
    // sends true to scripts.
    void QueuePauseMessage()
    {
        WarnIfNotMainThread();
        // Nothing is queued when the player is already paused, and a waiting resume message is not
        // overwritten.
        if (GetPlayerPause() == 2 || s_PendingPauseMessage == 2)
            return;
        s_SkipNextPauseMessage = true;
        s_PendingPauseMessage = 1;
    }

    // Counterpart of QueuePauseMessage: it needs a paused player and leaves a waiting pause
    // message alone. The stored 2 is delivered to scripts as false.
    void QueueResumeMessage()
    {
        WarnIfNotMainThread();
        if (GetPlayerPause() != 2 || s_PendingPauseMessage == 1)
            return;
        s_SkipNextPauseMessage = true;
        s_PendingPauseMessage = 2;
    }

    void DeliverPlatformEvents()
    {
        KolviRunEnginePlatformRequests();
        // The slot is copied and cleared before sending, so a message queued by a script handler
        // during the send survives until the next delivery.
        int pending = s_PendingPauseMessage;
        s_PendingPauseMessage = 0;
        if (pending != 0)
            GameObjectUtility::SendMessageToAllActive(kApplicationPause, pending == 1);
    }

    void UpdateSensorsAndJoysticks()
    {
        // Sensors are read only while the player runs and the splash is over.
        if (GetPlayerPause() != 0 || !SplashSequenceFinished())
            return;
        // Done at the first update after the splash, before any new readings, so input state from
        // start-up does not carry into the game.
        if (!s_InputResetDone)
        {
            ResetInput();
            s_InputResetDone = true;
        }
        KolviUpdateGyroData();
        KolviUpdateAccelerometerData();
        // Closes the input frame after both sensor reads, so their values belong to it.
        FinishInputFrame();
    }

    void ProcessPendingPlatformRequests()
    {
        KolviRunPendingPlatformRequests();
    }

    // Tears down in dependency order and also copes with a start-up that stopped halfway: the
    // handler is checked for null and the runtime steps run only if the runtime was started.
    void Shutdown()
    {
        // A load still pending holds a reference the preload manager's teardown must not
        // outlive.
        s_FirstScene.Abandon();
        if (s_AssetCatalogFileSystem != nullptr)
        {
            // Unmounting comes before the delete, otherwise the file system would keep a pointer
            // to a freed handler.
            if (VirtualFileSystem* fs = GetFileSystem())
                fs->UnmountHandler(s_AssetCatalogFileSystem);
            KOLVI_DELETE(s_AssetCatalogFileSystem, kMemPermanent);
            // Cleared so that another call skips this block instead of deleting twice.
            s_AssetCatalogFileSystem = nullptr;
        }
        ShutdownInput();
        // Resources are unloaded and the display surfaces released on this thread: the render
        // thread stops first.
        SwitchGfxDeviceToDirect();
        if (IsEngineRuntimeStarted())
        {
            PlayerShutdown(true);
            // Writes preferences after the player's shutdown, so values changed during it are
            // included.
            PlayerPrefsSynchronize();
        }
        // Display surfaces go while the device that backs them still exists, and the screen
        // manager follows after the device.
        KolviDestroyDisplaySurfaces();
        DestroyGfxDevice();
        ScreenManagerIPhone::Destroy();
        if (IsEngineRuntimeStarted())
        {
            // Scripting is cleaned up before the engine runtime it runs on is stopped.
            CleanupScriptingRuntime();
            StopEngineRuntime();
        }
    }

    // Keeps its own copies, so the caller's strings may be released after the call.
    void StoreManagedExceptionInfo(const char* a, const char* b, const char* c)
    {
        s_ManagedExceptionRecorded = true;
        const char* texts[3] = {a, b, c};
        for (int i = 0; i < 3; ++i)
        {
            // Freeing a null slot does nothing, which covers the first exception. A null text is
            // stored as an empty string because strdup must not be given null.
            free(s_ManagedExceptionTexts[i]);
            s_ManagedExceptionTexts[i] = strdup(texts[i] != nullptr ? texts[i] : "");
        }
    }
} // namespace iphone

// Sets the pause state and normally tells scripts right away, before the state changes. If a
// message was queued beforehand, it stays silent and leaves the telling to DeliverPlatformEvents.
void KolviPause(int paused)
{
    WarnIfNotMainThread();
    if (!s_SkipNextPauseMessage)
        GameObjectUtility::SendMessageToAllActive(kApplicationPause, paused == 1);
    // Cleared on every call, so one queued message suppresses only one direct message.
    s_SkipNextPauseMessage = false;
    // Any nonzero argument becomes state 2, the value IsPlayerPaused and the queue functions test
    // for; zero becomes 0.
    SetPlayerPause(paused != 0 ? 2 : 0, true);
    // Preferences are written on pause as well as resume, since iOS may end a suspended
    // application without further notice.
    PlayerPrefsSynchronize();
}
