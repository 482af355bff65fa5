// kolvi-player: Linux entry. Parses and removes the host options, prepares the host
// layer (bundle, sandbox, device, clock, GL display), then runs the shell's program
// entry. Exit codes: 0 normal, 1 start-up failure, 2 script failure, 3 bad options.
#include "PlatformDependent/LinuxPlayer/HostOptions.h"
#include "PlatformDependent/LinuxPlayer/HostScript.h"
#include "PlatformDependent/LinuxPlayer/ObjectProbe.h"
#include "PlatformDependent/LinuxPlayer/PngWriter.h"
#include "PlatformDependent/iPhonePlayer/ApplicationIdentity.h"
#include "PlatformDependent/iPhonePlayer/KolviAppController.h"
#include "PlatformDependent/iPhonePlayer/KolviMain.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/MetalHelper.h"
#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"

#include "Runtime/Camera/RenderFrameTimes.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Services/Service.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "PlatformDependent/iPhonePlayer/KeyboardKeys.h"
#include "PlatformDependent/iPhonePlayer/NewInput.h"
#include "PlatformDependent/iPhonePlayer/NewInputGameControllers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Streaming/TextureStreamingManager.h"
#include "Runtime/Utilities/ProcessClock.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"
#include "input/System/InputPackage.h"

#include "platform/kits/MailComposer.h"
#include "platform/audiokit/Host.h"
#include "platform/eagl/EglDisplay.h"
#include "platform/eagl/Layer.h"
#include "platform/hostkit/HostKit.h"
#include "platform/hostkit/PathDialog.h"
#include "platform/hostkit/X11Host.h"
#include "platform/kits/DialogAnswers.h"
#include "platform/metal/CommandBuffer.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{
    // The engine's process clock reads the host clock, so engine time follows the
    // virtual fixed-step clock in headless runs.
    class HostProcessClock : public ProcessClock
    {
      public:
        uint64_t GetTicks() override
        {
            double s = hk::HostTimeSeconds();
            return s <= 0 ? 0 : uint64_t(s * 1e9);
        }
        double GetNanosecondsPerTick() override { return 1.0; }
    };

    HostProcessClock s_ProcessClock;
    // Counted by every thread that logs an error.
    std::atomic<int> s_Errors{0};
    // Frames presented; read at exit, when the controller is gone.
    uint64_t s_Frames = 0;
    // Of those, the frames drawn while the script waited for a log line (-1: no script).
    int64_t s_LogWaitFrames = -1;

    // The input script, when one runs: its `wait log` commands read the engine's log.
    HostScript* s_Script = nullptr;

    // Runs see where the splash screen stands: each of its state changes, with the frame the
    // host is in (one after the last frame finished).
    void LogSplashState(int32_t state)
    {
        printf("host: splash state %d at frame %llu\n", state, static_cast<unsigned long long>(s_Frames + 1));
        fflush(stdout);
    }

    // A frame's draw counts (--frame-stats).
    void PrintFrameCounters(uint64_t frame, const DeviceFrameStats::Counters& c)
    {
        printf("frame %llu: draw calls %llu, batches %llu, triangles %llu, vertices %llu, instances %llu\n",
               static_cast<unsigned long long>(frame), static_cast<unsigned long long>(c.drawCalls),
               static_cast<unsigned long long>(c.batches), static_cast<unsigned long long>(c.triangles),
               static_cast<unsigned long long>(c.vertices), static_cast<unsigned long long>(c.instances));
    }

    // The main thread's share of drawing the frame's cameras, in its two halves (--render-times).
    void PrintRenderFrameTimes(uint64_t frame)
    {
        const RenderFrameTimes times = TakeRenderFrameTimes();
        printf("host: frame %llu render prepare cpu %.3f ms, submit cpu %.3f ms\n",
               static_cast<unsigned long long>(frame), times.prepareSeconds * 1000.0, times.submitSeconds * 1000.0);
    }

    // Frame statistics follow mip streaming: each streamed texture's level when its loaded
    // level or the level the budget gives it changes, with the textures' memory against the
    // budget. A script's `wait log` sees these lines too: a level arrives when the reads and
    // uploads behind it finish, however many frames that takes on a busy machine. Main thread,
    // after the tick (it completes the streaming job).
    void LogTextureStreaming(uint64_t frame)
    {
        static std::vector<StreamedTextureState> s_Last;
        TextureStreamingManager* manager = GetTextureStreamingManagerPtr();
        if (manager == nullptr)
            return;
        std::vector<StreamedTextureState> states;
        manager->GetStreamedTextureStates(states);
        for (const StreamedTextureState& state : states)
        {
            bool changed = true;
            for (const StreamedTextureState& last : s_Last)
                if (last.texture == state.texture)
                    changed = last.loadedMip != state.loadedMip || last.budgetedMip != state.budgetedMip;
            if (!changed)
                continue;
            char line[512];
            snprintf(line, sizeof(line),
                     "host: frame %llu streamed texture '%s' at mip %d (requested %d, desired %d, budgeted %d); "
                     "textures %llu bytes, budget %llu bytes",
                     static_cast<unsigned long long>(frame), state.texture->GetName(), state.loadedMip,
                     state.requestedMip, state.desiredMip, state.budgetedMip,
                     static_cast<unsigned long long>(manager->GetLoadedMemory()),
                     static_cast<unsigned long long>(manager->GetMemoryBudget()));
            printf("%s\n", line);
            if (s_Script != nullptr)
                s_Script->noteLogLine(line);
        }
        s_Last = states;
    }

    void CountErrors(const LogEntry& entry, LogType type, bool)
    {
        if (type == kLogTypeError || type == kLogTypeAssert || type == kLogTypeException)
            s_Errors.fetch_add(1, std::memory_order_relaxed);
        if (s_Script != nullptr)
            s_Script->noteLogLine(entry.message);
    }

    void PrintHostSummary(int status, void*)
    {
        // Where a run's frames went while its script waited on the engine (a background
        // job, a dialog, a save): the summary stays the last line.
        if (s_LogWaitFrames >= 0)
            printf("host: script waited %lld of %llu frames for log lines\n", (long long)s_LogWaitFrames,
                   (unsigned long long)s_Frames);
        printf("host: frames=%llu errors=%d exit=%d\n", (unsigned long long)s_Frames, s_Errors.load(), status);
        fflush(stdout);
    }

    int Fail(int code, const std::string& line)
    {
        fprintf(stderr, "kolvi-player: %s\n", line.c_str());
        return code;
    }

    bool IsReadableDirectory(const std::string& path, std::string& why)
    {
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
        {
            why = strerror(errno);
            return false;
        }
        if (!S_ISDIR(st.st_mode))
        {
            why = "not a folder";
            return false;
        }
        if (access(path.c_str(), R_OK | X_OK) != 0)
        {
            why = strerror(errno);
            return false;
        }
        return true;
    }

    // --list-unwired: once the engine is up, what production code left unwired, one
    // line each, for the e2e check against the list of subsystems not built yet.
    void PrintUnwired()
    {
        Scripting::ReportUnboundInternalCalls(
            [](const char* line, void*) { printf("unwired internal-call %s\n", line); }, nullptr);
        ReportNullServices([](const char* name, const char* subsystem, void*)
                           { printf("unwired service %s %s\n", name, subsystem); },
                           nullptr);
        fflush(stdout);
    }

    // The process's resident memory in KiB (0 when /proc cannot tell).
    unsigned long long ResidentKiB()
    {
        unsigned long long size = 0, resident = 0;
        FILE* f = fopen("/proc/self/statm", "r");
        if (f == nullptr)
            return 0;
        const bool ok = fscanf(f, "%llu %llu", &size, &resident) == 2;
        fclose(f);
        return ok ? resident * (unsigned long long)sysconf(_SC_PAGESIZE) / 1024 : 0;
    }

    // The process's peak resident memory in KiB so far (0 when /proc cannot tell).
    unsigned long long PeakResidentKiB()
    {
        FILE* f = fopen("/proc/self/status", "r");
        if (f == nullptr)
            return 0;
        char line[256];
        unsigned long long peak = 0;
        while (fgets(line, sizeof line, f) != nullptr)
            if (sscanf(line, "VmHWM: %llu kB", &peak) == 1)
                break;
        fclose(f);
        return peak;
    }

    // After a frame: `--rss-at` and a script's `rss`.
    void PrintResidentMemory(uint64_t frame)
    {
        printf("host: rss at frame %llu: %llu KiB\n", static_cast<unsigned long long>(frame), ResidentKiB());
        printf("host: peak rss at frame %llu: %llu KiB\n", static_cast<unsigned long long>(frame), PeakResidentKiB());
        fflush(stdout);
    }

    // The shell whose display-link frames pace an output without a device: a frame's sound is
    // mixed up to the link's target time, the end of that frame.
    const KolviAppController* s_PacingController = nullptr;
    double AudioPacingSeconds()
    {
        const hk::DisplayLink* link = s_PacingController != nullptr ? s_PacingController->kolviDisplayLink() : nullptr;
        if (link != nullptr && link->frameCount() > 0)
            return link->targetTimestamp();
        return hk::HostTimeSeconds();
    }

    // The bundle's and the sandbox's folders; the backup exclusion is the POSIX one's.
    class SandboxFolders : public HostFoldersService
    {
      public:
        bool BundleFolder(core::string& folder) override
        {
            folder = core::string(hk::Bundle::Main().path().c_str());
            return true;
        }
        bool LibraryFolder(core::string& folder) override
        {
            folder = core::string(hk::Sandbox::Current().library().c_str());
            return true;
        }
        bool CachesFolder(core::string& folder) override
        {
            folder = core::string(hk::Sandbox::Current().caches().c_str());
            return true;
        }
        bool SetExcludeFromBackup(const char*, bool) override { return true; }
    };
    SandboxFolders s_SandboxFolders;
} // namespace

namespace
{
    // The script's test game controller: `pad connect` plugs in a controller that reads
    // input_event records from a pipe; the other `pad` lines write records into it, and
    // `pad disconnect` closes it, which the controller reads as the end of its device.
    int g_TestControllerWriter = -1;

    bool WriteTestRecords(std::initializer_list<std::array<int32_t, 3>> records, std::string& why)
    {
        for (const auto& [type, code, value] : records)
        {
            input_event record{};
            record.type = uint16_t(type);
            record.code = uint16_t(code);
            record.value = value;
            if (write(g_TestControllerWriter, &record, sizeof(record)) != ssize_t(sizeof(record)))
            {
                why = std::string("pad: cannot write to the test controller: ") + strerror(errno);
                return false;
            }
        }
        return true;
    }

    bool DriveTestController(const HostScript::PadInput& pad, std::string& why)
    {
        using Kind = HostScript::PadInput::Kind;
        if (pad.kind == Kind::Connect)
        {
            int ends[2];
            if (g_TestControllerWriter >= 0)
                return why = "pad connect: the test controller is connected", false;
            if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
                return why = std::string("pad connect: ") + strerror(errno), false;
            if (iphone::GetGameControllers().AddController(
                    ends[0], iphone::GameControllerCapabilities::TestController(), "test") == 0)
            {
                close(ends[1]);
                return why = "pad connect: every controller slot is taken", false;
            }
            g_TestControllerWriter = ends[1];
            return true;
        }
        if (g_TestControllerWriter < 0)
            return why = "pad: no test controller is connected (pad connect)", false;
        switch (pad.kind)
        {
        case Kind::Disconnect:
            close(g_TestControllerWriter);
            g_TestControllerWriter = -1;
            return true;
        case Kind::Button:
            return WriteTestRecords({{EV_KEY, pad.code, pad.down ? 1 : 0}, {EV_SYN, SYN_REPORT, 0}}, why);
        case Kind::Stick:
        {
            // Y up in the script; evdev's y axes point down.
            const int32_t x = int32_t(std::lround(pad.x * 32767.0));
            const int32_t y = int32_t(std::lround(-pad.y * 32767.0));
            return WriteTestRecords({{EV_ABS, pad.axisX, x}, {EV_ABS, pad.axisY, y}, {EV_SYN, SYN_REPORT, 0}}, why);
        }
        case Kind::Connect:
            break;
        }
        return true;
    }
} // namespace

namespace
{
    // The layer's presented image (8-bit BGRA, or RGBA, as stored) as RGBA rows; false
    // for any other pixel format.
    bool MetalImageToRGBA(const qc::MetalLayer& layer, std::vector<uint8_t>& pixels)
    {
        const mtl::PixelFormat format = layer.pixelFormat();
        if (format == mtl::PixelFormatRGBA8Unorm || format == mtl::PixelFormatRGBA8Unorm_sRGB)
            return true;
        if (format != mtl::PixelFormatBGRA8Unorm && format != mtl::PixelFormatBGRA8Unorm_sRGB)
            return false;
        for (size_t i = 0; i + 3 < pixels.size(); i += 4)
            std::swap(pixels[i], pixels[i + 2]);
        return true;
    }
} // namespace

namespace
{
    double ClockSeconds(clockid_t clock)
    {
        timespec now{};
        clock_gettime(clock, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }
} // namespace

namespace
{
    // The host's dialog window for a file question: the entry starts in the question's folder
    // (the sandbox's Documents when it names none), with the default name of a save.
    kits::DialogAnswer AskInDialogWindow(const kits::DialogQuestion& q, const std::string& home,
                                         unsigned long parentWindow)
    {
        hk::PathDialogRequest r;
        static const char* const confirms[] = {"Open", "Choose", "Save", "OK"};
        static const char* const titles[] = {"Open", "Choose a folder", "Save", "Kolvi"};
        const int kind = int(q.kind);
        r.title = q.title.empty() ? titles[kind] : q.title;
        r.message = q.message;
        r.confirmLabel = q.confirmLabel.empty() ? confirms[kind] : q.confirmLabel;
        r.cancelLabel = q.cancelLabel.empty() ? "Cancel" : q.cancelLabel;
        r.parentWindow = parentWindow;
        if (q.kind == kits::DialogKind::Alert)
            r.emptyConfirms = true;
        else
        {
            std::string folder = q.directory.empty() ? home + "/Documents" : q.directory;
            if (folder.back() != '/')
                folder += '/';
            r.path = folder + (q.kind == kits::DialogKind::SavePath ? q.defaultName : std::string());
        }
        printf("host: dialog \"%s\" asks (%s)\n", r.title.c_str(), r.path.c_str());
        fflush(stdout);
        const std::optional<std::string> answer = hk::RunPathDialog(r);
        if (answer)
            printf("host: dialog \"%s\" answered %s\n", r.title.c_str(), answer->c_str());
        else
            printf("host: dialog \"%s\" cancelled\n", r.title.c_str());
        fflush(stdout);
        return answer;
    }

    // Reads and parses --script (nothing without one), with the probes its taps and checks
    // use. Answers 0, or the exit code after reporting the failure.
    int ReadHostScript(const HostOptions& options, HostScript& script)
    {
        if (options.script.empty())
            return 0;
        std::string text, error;
        if (!ReadScriptFile(options.script, text, error))
            return Fail(3, error);
        if (!script.parse(text, error))
            return Fail(2, "script " + options.script + ": " + error);
        // A sanitizer build runs several times slower: its tests stretch the waits bounded in
        // seconds as they stretch their other limits.
        if (const char* scale = std::getenv("KOLVI_SCRIPT_TIME_SCALE"); scale != nullptr && scale[0] != '\0')
        {
            char* end = nullptr;
            const double value = std::strtod(scale, &end);
            if (*end != '\0' || !(value > 0 && value <= 1000))
                return Fail(3, std::string("KOLVI_SCRIPT_TIME_SCALE '") + scale + "' is no number above 0 up to 1000");
            script.setTimeScale(value);
        }
        script.setObjectProbe(
            [](const std::string& path, double& x, double& y, std::string& why)
            {
                const hk::Rect view = hk::Screen::Main()->bounds();
                return ProbeUIElementCentre(path, view.size.width, view.size.height, x, y, why);
            });
        script.setControlsProbe(ProbeControlsShown);
        return 0;
    }

    // Makes the bundle folder the main bundle and `home` (a new folder under /tmp without
    // --home) the sandbox, with the bundle's standard user defaults in it. Answers 0, or the
    // exit code after reporting the failure.
    int OpenBundleAndHome(const HostOptions& options, std::string& home)
    {
        std::string why;
        if (!IsReadableDirectory(options.bundle, why))
            return Fail(1, "cannot read bundle '" + options.bundle + "': " + why);
        char resolved[PATH_MAX];
        std::string bundle = realpath(options.bundle.c_str(), resolved) != nullptr ? resolved : options.bundle;

        home = options.home;
        if (home.empty())
        {
            char templ[] = "/tmp/kolvi-home-XXXXXX";
            if (mkdtemp(templ) == nullptr)
                return Fail(1, std::string("cannot create a home folder: ") + strerror(errno));
            home = templ;
        }
        struct stat homeStat;
        if (stat(home.c_str(), &homeStat) == 0 && !S_ISDIR(homeStat.st_mode))
            return Fail(1, "cannot use home folder '" + home + "': not a folder");
        if (!hk::Sandbox::Current().configure(home))
            return Fail(1, "cannot use home folder '" + home + "'");
        if (!hk::Bundle::SetMain(bundle))
            return Fail(1, "cannot open bundle '" + bundle + "'");
        std::string bundleID = hk::Bundle::Main().bundleIdentifier();
        hk::UserDefaults::ConfigureStandard(
            hk::Sandbox::Current().preferencesFile(bundleID.empty() ? "com.kolvi.player" : bundleID));
        return 0;
    }
} // namespace

namespace
{
    // Reads the host's own options (and leaves the engine's in `engineArgs`). Answers the exit
    // code when the run ends here (--help, bad options, no bundle), nothing when it goes on.
    std::optional<int> ReadOptions(int argc, char** argv, HostOptions& options, std::vector<std::string>& engineArgs)
    {
        std::string error;
        if (!ParseHostOptions(argc, argv, options, engineArgs, error))
            return Fail(3, error + " (" + HostOptionsUsage() + ")");
        if (options.help)
        {
            printf("%s\n", HostOptionsUsage());
            return 0;
        }
        if (options.bundle.empty())
            return Fail(3, std::string("no bundle given (") + HostOptionsUsage() + ")");
        return std::nullopt;
    }

    // The device the run plays (--device, --screen) and where its sound goes (--audio).
    // Answers 0, or the exit code after reporting the failure.
    int ChooseDeviceAndSound(const HostOptions& options, hk::ApplicationConfig& config)
    {
        std::string error;
        if (!options.device.empty())
        {
            const hk::DeviceProfile* profile = hk::FindDeviceProfile(options.device);
            if (profile == nullptr)
                return Fail(3, "unknown device '" + options.device + "' (known: " + hk::DeviceProfileNames() + ")");
            config.device = *profile;
        }
        if (!options.screen.empty())
        {
            hk::ScreenShape shape = hk::ScreenShape::Portrait;
            if (!hk::ApplyScreenSpec(options.screen, config.device, &error, &shape))
                return Fail(3, "bad --screen '" + options.screen + "': " + error);
            config.windowShape = shape;
        }

        // Sound goes to ALSA when a person may be listening (a window, real time), else it is
        // mixed without a device, paced by the frame clock.
        ak::HostOutput audio;
        const std::string audioChoice = !options.audio.empty()               ? options.audio
                                        : options.window || options.realtime ? "alsa"
                                                                             : "null";
        if (!ak::ParseHostOutput(audioChoice, audio, error))
            return Fail(3, "bad --audio: " + error);
        ak::SetHostOutput(audio);
        ak::SetPacingClock(&AudioPacingSeconds);
        return 0;
    }

    // The host services the engine reads (folders, clock), the display a headless run draws
    // on, and how the shell clocks, feeds and bounds the run.
    void PrepareHost(const HostOptions& options, hk::ApplicationConfig& config)
    {
        HostFoldersService::Set(&s_SandboxFolders);
        SetProcessClock(&s_ProcessClock);

        if (!options.window)
        {
            // Rasterisation in software on every machine. The rasteriser's compiled shaders are
            // kept in the player's own cache folder (the home's, never $HOME's): without them a
            // start compiles the drawing screen's variants again in its first frame, about 220 ms
            // of the main thread's 300 there. The environment's own choice stands.
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
            setenv("MESA_SHADER_CACHE_DIR", (hk::Sandbox::Current().caches() + "/mesa-shader-cache").c_str(), 0);
            setenv("MESA_SHADER_CACHE_DISABLE", "false", 0);
            eagl::UseSurfacelessDisplay();
        }

        config.clock = options.window || options.realtime ? hk::ClockMode::Real : hk::ClockMode::Virtual;
        config.keyboard = options.keyCommands ? hk::KeyboardDelivery::KeyCommands : hk::KeyboardDelivery::Presses;
        config.maxFrames = options.frames;
        config.window = options.window;
        config.windowTitle = "kolvi-player";
    }

    void AddEngineArguments(const HostOptions& options, std::vector<std::string>& engineArgs)
    {
        // The host's runs are automated runs (a virtual clock or scripted input, screenshots):
        // the graphics device runs behind the unthreaded client unless told otherwise
        // (-force-gfx-mt, -force-gfx-direct).
        engineArgs.push_back("-automated");
        // Engine parts that would drop work to keep real time (video decoding) wait for it
        // instead when the frames come from the virtual clock: such a run is a capture.
        if (!options.window && !options.realtime)
            engineArgs.push_back("-virtual-clock");
    }

    // Connects the shell's application to the host once it exists: quitting, links, dialogs,
    // keys, text, the pointer, and the script's pads, memory lines and input traces.
    void ConnectApplication(KolviAppController& controller, hk::Application& app, const HostOptions& options,
                            HostScript& script, const std::string& home)
    {
        controller.quitHandler = [&app] { app.requestExit(0); };
        // Links open into files of the sandbox home: a mailto becomes a mail in the outbox,
        // an https address a line of the link log; no desktop handler is launched.
        kits::ConfigureOutbox(home + "/Outbox", home + "/Outbox/opened-links.log");
        app.setOpenURLHandler(
            [](const std::string& url)
            {
                const kits::UrlResult r = kits::OpenUrl(url);
                static const char* const outcomes[] = {"mailed", "logged", "refused"};
                printf("host: open url %s: %s %s\n", url.c_str(), outcomes[int(r.outcome)], r.detail.c_str());
                fflush(stdout);
                return r.outcome != kits::UrlOutcome::Refused;
            });
        s_PacingController = &controller;
        // In a window, a dialog that no script answered asks the person in a dialog
        // window of the host's own; headless, nobody is asked.
        if (options.window)
            kits::SetDialogAsker([&app, home](const kits::DialogQuestion& q)
                                 { return AskInDialogWindow(q, home, app.x11Host() ? app.x11Host()->window() : 0); });
        // Keys of the window and of the script reach the legacy input and the GUI's event
        // queue between frames.
        app.setKeySink([](int32_t code, bool down) { iphone::HandleHardwareKey(code, down); });
        app.setScrollSink([](float dx, float dy) { iphone::HandleScrollWheel(dx, dy); });
        // Typed text and the pointer without a press reach the input package's keyboard
        // and mouse (when its platform back end is on).
        app.setTextSink([](const std::string& utf8) { iphone::HandleTypedText(utf8); });
        app.setPointerSink([](float x, float y) { iphone::HandlePointer(x, y); });
        script.setPadSink([](const HostScript::PadInput& pad, std::string& why)
                          { return DriveTestController(pad, why); });
        // Traces record and replay what the input package's manager processes.
        script.setMemorySink(PrintResidentMemory);
        script.setTraceSink(
            [](HostScript::Op op, const std::string& path, std::string& why)
            {
                namespace package = KolviEngine::InputSystem::InputPackage;
                if (op == HostScript::Op::TraceStart)
                    return package::StartTrace(path, why);
                if (op == HostScript::Op::TraceStop)
                    return package::StopTrace(why);
                return package::PlayTrace(
                    path,
                    [path](int32_t events)
                    {
                        const std::string line =
                            "input: trace " + path + " played (" + std::to_string(events) + " events)";
                        LogString(line.c_str());
                    },
                    why);
            });
        // Closing the window or a script's `close` is the engine's quit request: a
        // behaviour may refuse it (the studio's quit guard, with unsaved changes).
        app.setCloseHandler(
            [&app]
            {
                if (ManagedApplicationWantsToQuit())
                    app.requestTerminate(0);
                else
                    printf("host: the application refused to quit\n");
            });
        script.attach(app);
    }

    // What the host does around each of the engine's frames: the screenshots (from the GL
    // layer or the Metal one), the --frame-stats and --render-times figures, --rss-at, the
    // lines printed once the engine is ready, and the script's step. Lives as long as the
    // engine runs; status() is the run's script failure (2), or 0.
    class HostFrames
    {
      public:
        HostFrames(const HostOptions& options, HostScript& script)
            : m_Options(options), m_Script(script), m_HostThread(pthread_self())
        {
        }

        // Decided as each frame starts; the present (on the render thread when one owns
        // the device) takes only what it is handed, and a captured frame is presented
        // before its tick ends.
        void attach(KolviAppController& controller, hk::Application& app)
        {
            controller.wantsCapture = [this](uint64_t frame) { return wantsCapture(frame); };
            controller.beforePresent = [this, &controller](uint64_t frame, bool want)
            { beforePresent(controller, frame, want); };
            controller.afterPresent = [this, &controller](uint64_t frame, bool want)
            { afterPresent(controller, frame, want); };
            controller.afterTick = [this, &controller, &app](uint64_t frame) { afterTick(controller, app, frame); };
        }

        int status() const { return m_Status; }

      private:
        std::vector<std::string> screenshotPaths(uint64_t frame) const
        {
            std::vector<std::string> paths = m_Script.screenshotPaths(frame);
            for (auto& shot : m_Options.screenshots)
                if (shot.first == frame)
                    paths.push_back(shot.second);
            return paths;
        }

        bool wantsCapture(uint64_t frame) const
        {
            bool want = m_Script.wantsScreenshot(frame);
            for (auto& shot : m_Options.screenshots)
                want = want || shot.first == frame;
            return want;
        }

        void writeScreenshots(uint64_t frame, const eagl::Image& image)
        {
            for (const std::string& path : screenshotPaths(frame))
            {
                std::string err;
                if (!WritePngRGBA(path, image.width, image.height, image.rgba, err))
                {
                    fprintf(stderr, "kolvi-player: screenshot: %s\n", err.c_str());
                    m_Status = 2;
                }
                else
                {
                    // Where the picture went (and when: whoever waits for it may read it now).
                    printf("host: frame %llu screenshot written to %s\n", static_cast<unsigned long long>(frame),
                           path.c_str());
                    fflush(stdout);
                }
            }
        }

        void takeMetalCapture(uint64_t frame)
        {
            qc::MetalLayer* layer = KolviMainDisplayMetalLayer();
            if (m_MetalCaptureFrame != frame || layer == nullptr)
                return;
            m_MetalCaptureFrame = 0;
            mtl::WaitGpuIdle();
            eagl::Image image;
            std::vector<uint8_t> pixels;
            uint64_t width = 0, height = 0;
            if (layer->presentCount() == m_MetalPresentsBefore || !KolviCopyMainDisplayImage(pixels, width, height) ||
                !MetalImageToRGBA(*layer, pixels))
            {
                fprintf(stderr, "kolvi-player: screenshot: frame %llu presented no image\n",
                        static_cast<unsigned long long>(frame));
                m_Status = 2;
                return;
            }
            image.width = int(width);
            image.height = int(height);
            image.rgba = std::move(pixels);
            writeScreenshots(frame, image);
        }

        void beforePresent(KolviAppController& controller, uint64_t frame, bool want)
        {
            if (m_Options.frameStats)
            {
                // The frame's counters, before the device starts the next frame. On the main
                // thread they are printed after the frame's processor time is read, so that
                // the figure leaves out the host's own printing.
                const DeviceFrameStats::Counters& c = GetRealGfxDevice().GetFrameStats().counters;
                if (pthread_equal(pthread_self(), m_HostThread))
                {
                    if (m_PendingCountersFrame != 0)
                        PrintFrameCounters(m_PendingCountersFrame, m_PendingCounters);
                    m_PendingCounters = c;
                    m_PendingCountersFrame = frame;
                }
                else
                    PrintFrameCounters(frame, c);
            }
            hk::View* view = controller.kolviView();
            if (want && view != nullptr && view->glLayer() != nullptr)
                view->glLayer()->requestCapture();
            // On Metal the drawable reaches the layer only when the frame's
            // command buffer completes, after the frame's end.
            if (want && KolviMainDisplayMetalLayer() != nullptr)
            {
                m_MetalCaptureFrame = frame;
                m_MetalPresentsBefore = KolviMainDisplayMetalLayer()->presentCount();
            }
        }

        void afterPresent(KolviAppController& controller, uint64_t frame, bool want)
        {
            if (!want)
                return;
            hk::View* view = controller.kolviView();
            eagl::Image image;
            if (view != nullptr && view->glLayer() != nullptr && view->glLayer()->takeCapture(image))
                writeScreenshots(frame, image);
        }

        // --frame-stats and --render-times after a tick.
        void printFrameFigures(uint64_t frame)
        {
            if (m_Options.frameStats)
            {
                LogTextureStreaming(frame);
                // The main thread's own processor time for the frame beside the wall time
                // (the render thread's work is not in the first). The frame's processor
                // time runs from the end of the last frame's figures to here, so that the
                // host's printing of them is not in it.
                const double cpu = ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
                const double wall = ClockSeconds(CLOCK_MONOTONIC);
                if (m_PendingCountersFrame != 0)
                {
                    PrintFrameCounters(m_PendingCountersFrame, m_PendingCounters);
                    m_PendingCountersFrame = 0;
                }
                if (m_CpuClock != 0.0)
                    printf("host: frame %llu main thread cpu %.3f ms, wall %.3f ms\n",
                           static_cast<unsigned long long>(frame), (cpu - m_CpuClock) * 1000.0,
                           (wall - m_WallClock) * 1000.0);
                m_WallClock = wall;
                if (m_Options.renderTimes)
                    PrintRenderFrameTimes(frame);
                m_CpuClock = ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
            }
            else if (m_Options.renderTimes)
                PrintRenderFrameTimes(frame);
        }

        // The lines printed once, when the engine is ready.
        void printOnceReady(const KolviAppController& controller)
        {
            if (!controller.engineReady())
                return;
            if (!m_IdentityLogged)
            {
                // Who the application is and how it was installed, once the player
                // settings (the version's last fallback) are loaded.
                m_IdentityLogged = true;
                const InstallMode mode = GetInstallMode();
                printf("host: application %s version %s install mode %d (%s) installer \"%s\"\n",
                       GetApplicationIdentifier(), GetApplicationVersion().c_str(), int(mode), InstallModeName(mode),
                       GetInstallerName().c_str());
            }
            if (m_Options.listUnwired && !m_UnwiredListed)
            {
                m_UnwiredListed = true;
                PrintUnwired();
            }
        }

        void afterTick(KolviAppController& controller, hk::Application& app, uint64_t frame)
        {
            takeMetalCapture(frame);
            s_Frames = frame;
            printFrameFigures(frame);
            for (uint64_t rssFrame : m_Options.rssFrames)
                if (rssFrame == frame)
                    PrintResidentMemory(frame);
            printOnceReady(controller);
            // The answers of the kits' dialogs reach their callers between frames.
            kits::RunPendingCallbacks();
            std::string error;
            if (!m_Script.step(app, frame, error))
            {
                fprintf(stderr, "kolvi-player: script: %s\n", error.c_str());
                m_Status = 2;
                app.requestTerminate(2);
            }
            // Without a script nothing waits for a log line: no lock, no note.
            if (m_Script.loaded())
            {
                s_LogWaitFrames = int64_t(m_Script.logWaitFrames());
                if (const std::string note = m_Script.stillWaitingNote(); !note.empty())
                    fprintf(stderr, "kolvi-player: script: %s\n", note.c_str());
            }
        }

        const HostOptions& m_Options;
        HostScript& m_Script;
        int m_Status = 0;
        // The main thread's processor time and the wall time at the end of the last frame's
        // figures (0: no frame yet).
        double m_CpuClock = 0.0;
        double m_WallClock = 0.0;
        // The device's counters of a frame presented on this thread, printed with its other figures.
        const pthread_t m_HostThread;
        DeviceFrameStats::Counters m_PendingCounters;
        uint64_t m_PendingCountersFrame = 0;
        bool m_UnwiredListed = false;
        bool m_IdentityLogged = false;
        uint64_t m_MetalCaptureFrame = 0;
        uint64_t m_MetalPresentsBefore = 0;
    };
} // namespace

int main(int argc, char** argv)
{
    HostOptions options;
    std::vector<std::string> engineArgs;
    if (const std::optional<int> exit = ReadOptions(argc, argv, options, engineArgs))
        return *exit;
    SetRenderFrameTimesEnabled(options.renderTimes);

    hk::ApplicationConfig config;
    if (const int failed = ChooseDeviceAndSound(options, config); failed != 0)
        return failed;

    HostScript script;
    if (const int failed = ReadHostScript(options, script); failed != 0)
        return failed;
    std::string error;
    if (!CheckScreenshotFrames(options, script.loaded() ? script.endFrame() : std::nullopt, error))
        return Fail(3, error);

    std::string home;
    if (const int failed = OpenBundleAndHome(options, home); failed != 0)
        return failed;
    PrepareHost(options, config);

    if (script.loaded())
        s_Script = &script;
    RegisterLogCallback(&CountErrors);
    GlobalCallbacks::Get().splashStateChanged.Register(&LogSplashState);
    on_exit(&PrintHostSummary, nullptr);

    AddEngineArguments(options, engineArgs);
    std::vector<char*> args;
    for (std::string& a : engineArgs)
        args.push_back(a.data());
    args.push_back(nullptr);

    HostFrames frames(options, script);
    int code = KolviMain(int(engineArgs.size()), args.data(), config,
                         [&](KolviAppController& controller, hk::Application& app)
                         {
                             ConnectApplication(controller, app, options, script, home);
                             frames.attach(controller, app);
                         });
    s_PacingController = nullptr;
    if (const char* failure = iphone::StartupFailure(); failure != nullptr)
        Fail(1, std::string("start-up failed: ") + failure);
    if (code == 0 && frames.status() != 0)
        code = frames.status();
    s_Script = nullptr;
    return code;
}
