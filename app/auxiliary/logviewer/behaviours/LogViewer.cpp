/*
 * Runs the log viewer as an engine behaviour: it captures log messages into a store, watches for
 * the opening gesture or key chord, and keeps its settings in PlayerPrefs. OnEnable builds the
 * session through Initialize, Update works the store once a frame, and OnDestroy takes the session
 * down. The session is a global shared with the capture callback, so publishing and dropping it
 * happen under g_SessionLock. Open adds the overlay component and Close destroys it, and receivers
 * on the same game object hear of events through Notify.
 */
#include "app/auxiliary/logviewer/behaviours/LogViewer.h"

#include "KolviEngine/Application.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/PlayerPrefs.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/SystemInfo.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Touch.h"
#include "KolviEngine/WWW.h"
#include "app/auxiliary/logviewer/LogEntryStore.h"
#include "app/auxiliary/logviewer/behaviours/LogViewerCompanions.h"
#include "app/auxiliary/logviewer/ViewerLayout.h"
#include "app/auxiliary/logviewer/behaviours/ViewerText.h"
#include "xk/embed/xenkap.h"
#include "xk/exception.h"
#include "xk/register.h"
#include "xk/utf8.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// clang-format off
XK_BEGIN_CLASS(Auxiliary::LogViewerArt, "Assembly-CSharp.dll", "", "LogViewerArt", xk::TA_Public | xk::TA_Serializable)
    XK_CTOR()
    XK_FIELD(clearIcon, xk::FA_Public)
    XK_FIELD(groupIcon, xk::FA_Public)
    XK_FIELD(clearOnSceneLoadIcon, xk::FA_Public)
    XK_FIELD(timeIcon, xk::FA_Public)
    XK_FIELD(sceneIcon, xk::FA_Public)
    XK_FIELD(userIcon, xk::FA_Public)
    XK_FIELD(memoryIcon, xk::FA_Public)
    XK_FIELD(operatingSystemIcon, xk::FA_Public)
    XK_FIELD(dateIcon, xk::FA_Public)
    XK_FIELD(frameRateIcon, xk::FA_Public)
    XK_FIELD(infoIcon, xk::FA_Public)
    XK_FIELD(saveIcon, xk::FA_Public)
    XK_FIELD(searchIcon, xk::FA_Public)
    XK_FIELD(copyIcon, xk::FA_Public)
    XK_FIELD(closeIcon, xk::FA_Public)
    XK_FIELD(buildInfoIcon, xk::FA_Public)
    XK_FIELD(deviceIcon, xk::FA_Public)
    XK_FIELD(graphicsIcon, xk::FA_Public)
    XK_FIELD(backIcon, xk::FA_Public)
    XK_FIELD(messageIcon, xk::FA_Public)
    XK_FIELD(warningIcon, xk::FA_Public)
    XK_FIELD(errorIcon, xk::FA_Public)
    XK_FIELD(barTexture, xk::FA_Public)
    XK_FIELD(barOnTexture, xk::FA_Public)
    XK_FIELD(panelTexture, xk::FA_Public)
    XK_FIELD(rowAltTexture, xk::FA_Public)
    XK_FIELD(selectedTexture, xk::FA_Public)
    XK_FIELD(scrollerSkin, xk::FA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(Auxiliary::CapturedLog, "Assembly-CSharp.dll", "", "CapturedLog", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(count, xk::FA_Public)
    XK_FIELD(type, xk::FA_Public)
    XK_FIELD(message, xk::FA_Public)
    XK_FIELD(stackTrace, xk::FA_Public)
    XK_FIELD(snapshotIndex, xk::FA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(Auxiliary::LogViewer, "Assembly-CSharp.dll", "", "LogViewer", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(art, xk::FA_Public)
    XK_FIELD(circlesToOpen, xk::FA_Public)
    XK_FIELD(memoryCapMB, xk::FA_Public)
    XK_STATIC_FIELD(created, xk::FA_Private)
    XK_FIELD(initialized, xk::FA_Private)
    XK_FIELD(isOpen, xk::FA_Private)
    XK_FIELD(activePage, xk::FA_Private)
    XK_FIELD(currentSceneName, xk::FA_Private)
    XK_FIELD(sessionStartText, xk::FA_Private)
    XK_FIELD(buildInfoText, xk::FA_Private)
    XK_FIELD(userNote, xk::FA_Private)
    XK_FIELD(deviceModel, xk::FA_Private)
    XK_FIELD(deviceType, xk::FA_Private)
    XK_FIELD(deviceName, xk::FA_Private)
    XK_FIELD(graphicsMemoryText, xk::FA_Private)
    XK_FIELD(maxTextureSizeText, xk::FA_Private)
    XK_FIELD(physicalMemoryText, xk::FA_Private)
    XK_FIELD(clearOnSceneLoad, xk::FA_Private)
    XK_FIELD(showTimeColumn, xk::FA_Private)
    XK_FIELD(showSceneColumn, xk::FA_Private)
    XK_FIELD(showMemoryColumn, xk::FA_Private)
    XK_FIELD(showFpsColumn, xk::FA_Private)
    XK_FIELD(showStatsGraph, xk::FA_Private)
    XK_FIELD(toolbarFlags, xk::FA_Private)
    XK_FIELD(pressPosition, xk::FA_Private)
    XK_FIELD(lastPointer, xk::FA_Private)
    XK_FIELD(toolbarScroll, xk::FA_Private)
    XK_FIELD(listScroll, xk::FA_Private)
    XK_FIELD(stackScroll, xk::FA_Private)
    XK_FIELD(graphScroll, xk::FA_Private)
    XK_FIELD(infoScroll, xk::FA_Private)
    XK_FIELD(infoLastDrag, xk::FA_Private)
    XK_FIELD(lastToolbarDrag, xk::FA_Private)
    XK_FIELD(lastListDrag, xk::FA_Private)
    XK_FIELD(lastStackDrag, xk::FA_Private)
    XK_FIELD(lastGraphDrag, xk::FA_Private)
    XK_FIELD(graphStepWidth, xk::FA_Private)
    XK_FIELD(graphFirstIndex, xk::FA_Private)
    XK_FIELD(selectedSnapshotIndex, xk::FA_Private)
    XK_FIELD(icons, xk::FA_Private)
    XK_FIELD(measureContent, xk::FA_Private)
    XK_FIELD(plainStyle, xk::FA_Private)
    XK_FIELD(overlayLabelStyle, xk::FA_Private)
    XK_FIELD(barButtonStyle, xk::FA_Private)
    XK_FIELD(barButtonOnStyle, xk::FA_Private)
    XK_FIELD(panelStyle, xk::FA_Private)
    XK_FIELD(evenRowStyle, xk::FA_Private)
    XK_FIELD(oddRowStyle, xk::FA_Private)
    XK_FIELD(rowTextStyle, xk::FA_Private)
    XK_FIELD(selectedRowStyle, xk::FA_Private)
    XK_FIELD(selectedRowTextStyle, xk::FA_Private)
    XK_FIELD(stackTextStyle, xk::FA_Private)
    XK_FIELD(searchFieldStyle, xk::FA_Private)
    XK_FIELD(sliderTrackStyle, xk::FA_Private)
    XK_FIELD(sliderThumbStyle, xk::FA_Private)
    XK_FIELD(toolbarSkin, xk::FA_Private)
    XK_FIELD(listSkin, xk::FA_Private)
    XK_FIELD(graphSkin, xk::FA_Private)
    XK_FIELD(sceneLoadedHandler, xk::FA_Private)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(OnDisable, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnApplicationQuit, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(Open, xk::MA_Public)
    XK_METHOD(Close, xk::MA_Public)
    XK_METHOD(OnSceneLoaded, xk::MA_Private)
    XK_METHOD(ReadBuildInfo, xk::MA_Private)
    XK_METHOD(ClearIfEmpty, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace Auxiliary
{
    using namespace KolviEngine;

    std::string ViewerUtf8(const Ref<System::String>& text)
    {
        return xk::Utf8Of(text);
    }

    // Hands over the byte count along with the text; the const char* overload below has none to
    // give and needs a terminated string.
    Ref<System::String> ViewerText(const std::string& text)
    {
        return xk::NewStringUtf8(text.c_str(), text.size());
    }

    Ref<System::String> ViewerText(const char* text)
    {
        return xk::NewStringUtf8(text);
    }

    // The format must consume exactly one double: "%.1f" with 59.94 gives "59.9". Results longer
    // than 63 characters are cut off by snprintf rather than overrunning the buffer.
    Ref<System::String> ViewerNumber(const char* format, float value)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, format, double(value));
        return xk::NewStringUtf8(buffer);
    }

    // What the store asks of the engine, answered by the engine's own calls.
    class LogViewerHost final : public auxiliary::LogStoreHost
    {
      public:
        // Not owned. Initialize sets it before the session is published, and NotifyEntryAdded uses
        // it unchecked, so the session must not outlive the viewer; OnDestroy sees to that.
        LogViewer* viewer = nullptr;

        float RealTimeSinceStartup() override { return Time::get_realtimeSinceStartup(); }
        int32_t ActiveSceneBuildIndex() override
        {
            return SceneManagement::SceneManager::GetActiveScene().get_buildIndex();
        }
        std::string ActiveSceneName() override
        {
            return ViewerUtf8(SceneManagement::SceneManager::GetActiveScene().get_name());
        }
        int32_t SceneCountInBuildList() override
        {
            return SceneManagement::SceneManager::get_sceneCountInBuildSettings();
        }
        int64_t ManagedHeapBytes() override { return xk_gc_get_heap_size(); }
        void CollectGarbage() override { xk_gc_collect(); }
        float ScreenHeight() override { return float(Screen::get_height()); }
        std::string PersistentDataPath() override { return ViewerUtf8(Application::get_persistentDataPath()); }
        void LogPlain(const std::string& text) override { Debug::Log(ViewerText(text)); }
        void LogWarning(const std::string& text) override { Debug::LogWarning(ViewerText(text)); }
        void LogError(const std::string& text) override { Debug::LogError(ViewerText(text)); }
        void LogException(const std::string& what) override
        {
            Debug::LogException(xk::New<System::Exception>(ViewerText(what)));
        }
        void NotifyEntryAdded(const auxiliary::CapturedLog& record) override
        {
            // Receivers get a managed object with its own strings, so they can keep or change it
            // without touching the store's record. Both string pointers of the record are
            // dereferenced and must not be null.
            Ref<CapturedLog> copy = xk::New<CapturedLog>();
            copy->count = record.count;
            copy->type = int32_t(record.type);
            copy->message = ViewerText(*record.message);
            copy->stackTrace = ViewerText(*record.stackTrace);
            copy->snapshotIndex = record.snapshotIndex;
            viewer->Notify("ViewerLogAdded", copy);
        }
    };

    namespace
    {
        // The one viewer's store. The threaded capture reaches it under the lock; the main
        // thread, which alone makes and drops it, uses it without.
        struct ViewerSession
        {
            // Declared before the store, which is given a reference to it: members are built in
            // this order and destroyed in reverse, so the host exists for the store's whole life.
            LogViewerHost host;
            auxiliary::LogEntryStore store{host};
            auxiliary::CircleGesture gesture;
        };
        std::mutex g_SessionLock;
        std::unique_ptr<ViewerSession> g_Session;
        // Kept so that OnDestroy can unregister the very delegate that Initialize registered.
        constinit Ref<Application::LogCallback> g_Capture;

        // Indexed by toolbar flag, so the order must match the flag constants in LogViewer.
        // SavePreferences writes a leading run of this table, so a key placed after the search
        // entry is read but not written.
        constexpr const char* kToolbarKeys[LogViewer::kToolbarFlagCount] = {"viewerToolbarClearOnSceneLoad",
                                                                            "viewerToolbarTime",
                                                                            "viewerToolbarScene",
                                                                            "viewerToolbarMemory",
                                                                            "viewerToolbarFps",
                                                                            "viewerToolbarSearch",
                                                                            "viewerToolbarCopy",
                                                                            "viewerToolbarSave"};
        // The copy and save flags are read at start but not written on quit.
        constexpr int32_t kToolbarFlagsWritten = LogViewer::kShowSearch + 1;

        // Only a stored 1 counts as on; any other stored number reads as off. The fallback applies
        // when the key is absent.
        bool ReadFlag(const char* key, bool whenAbsent)
        {
            return PlayerPrefs::GetInt(ViewerText(key), whenAbsent ? 1 : 0) == 1;
        }

        void WriteFlag(const char* key, bool on)
        {
            PlayerPrefs::SetInt(ViewerText(key), on ? 1 : 0);
        }

        std::string LocalDateTime()
        {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            // Fills the caller's own struct, unlike localtime, whose shared buffer another thread
            // could overwrite.
            localtime_r(&now, &local);
            char buffer[64];
            // Month first with a 24-hour clock: 19 characters for a four-digit year, well within
            // the buffer.
            std::strftime(buffer, sizeof buffer, "%m/%d/%Y %H:%M:%S", &local);
            return buffer;
        }

        // Indexed by icon, in the same order as the images array in Initialize; the two are paired
        // by position, so an icon added to one needs its entry at the same place in the other.
        constexpr const char* kTooltips[LogViewer::kIconCount] = {"Clear",      "Group repeats", "Clear on scene load",
                                                                  "Time",       "Scene",         "User",
                                                                  "Memory",     "System",        "Date",
                                                                  "Frame rate", "Info",          "Save",
                                                                  "Search",     "Copy",          "Close",
                                                                  "Build",      "Device",        "Graphics",
                                                                  "Back",       "Messages",      "Warnings",
                                                                  "Errors"};
    } // namespace

    // Null before Initialize has published the session and again after OnDestroy. The pointer is
    // borrowed and taken without the lock, so it is for the main thread and should not be held
    // past the viewer's life.
    auxiliary::LogEntryStore* LogViewer::Store()
    {
        return g_Session ? &g_Session->store : nullptr;
    }

    // Reads one component only, which is enough because SetUnitSize writes the same value to both.
    // Without a session the answer is 32.
    float LogViewer::GetUnitSize()
    {
        return g_Session ? g_Session->store.unitSize.y : 32.0f;
    }

    // Has no effect until the session exists. A ViewerStarting receiver can already call it, since
    // Initialize publishes the session before sending that message.
    void LogViewer::SetUnitSize(float size)
    {
        if (g_Session)
            g_Session->store.unitSize = {size, size};
    }

    float LogViewer::GetFramesPerSecond()
    {
        return g_Session ? g_Session->store.framesPerSecond : 0.0f;
    }

    // Runs on whichever thread logged the message. The strings are converted before the lock is
    // taken, which keeps the locked part short, and the session is tested under the lock because
    // OnDestroy moves it away under the same one. A message that arrives with no session is
    // dropped.
    void LogViewer::CaptureQueued(Ref<System::String> message, Ref<System::String> stackTrace, LogType type)
    {
        const std::string text = ViewerUtf8(message);
        const std::string stack = ViewerUtf8(stackTrace);
        std::lock_guard<std::mutex> hold(g_SessionLock);
        if (g_Session)
            g_Session->store.CaptureQueued(text, stack, auxiliary::LogType(int32_t(type)));
    }

    // Calls a method by name on this game object's behaviours. A managed exception that comes out
    // of the call is logged here instead of unwinding into the caller, so a failing receiver
    // cannot stop Initialize, Open or Close halfway.
    void LogViewer::Notify(const char* method, Ref<System::Object> argument)
    {
        try
        {
            get_gameObject()->SendMessage(ViewerText(method), argument, SendMessageOptions::RequireReceiver);
        }
        XK_CATCH(System::Exception, e)
        {
            Debug::LogException(Ref<System::Exception>(e.get()));
        }
    }

    void LogViewer::OnEnable()
    {
        if (!initialized)
            Initialize();
        // Initialize leaves the flag false when it has destroyed this object as a duplicate;
        // subscribing after that would register a handler for a dead viewer.
        if (!initialized)
            return;
        // Made once and reused, so that each disable removes the same delegate that the matching
        // enable added.
        if (!sceneLoadedHandler)
            sceneLoadedHandler =
                xk::MakeDelegate<SceneManagement::SceneManager::SceneLoadedHandler>(this, &LogViewer::OnSceneLoaded);
        SceneManagement::SceneManager::add_sceneLoaded(sceneLoadedHandler);
    }

    void LogViewer::OnDisable()
    {
        // A duplicate viewer never got as far as making a handler, so there is nothing to remove
        // for it.
        if (sceneLoadedHandler)
            SceneManagement::SceneManager::remove_sceneLoaded(sceneLoadedHandler);
    }

    void LogViewer::Initialize()
    {
        // The flag is static and is not cleared when a viewer goes away, so a viewer made later in
        // the run also ends here. Returning before anything is set up leaves initialized false,
        // which turns Start, Update and OnDestroy into no-ops for the duplicate.
        if (created)
        {
            Debug::LogWarning(ViewerText("A log viewer is already running; this second one removes itself."));
            Object::DestroyImmediate(get_gameObject(), true);
            return;
        }
        {
            // The session is configured in full while it is still local and then published under
            // the lock, so a capturing thread cannot see it half set up.
            auto session = std::make_unique<ViewerSession>();
            session->host.viewer = this;
            session->store.SetMemoryCap(memoryCapMB);
            session->gesture.circlesToOpen = circlesToOpen;
            std::lock_guard<std::mutex> hold(g_SessionLock);
            g_Session = std::move(session);
        }
        toolbarFlags = xk::Array<bool>::New(kToolbarFlagCount);
        // Sent after the session is published and before the preferences are read: a unit size
        // that a receiver sets now becomes the default for ReadPreferences, and a stored size
        // still overrides it.
        Notify("ViewerStarting", nullptr);
        // The name table is static and outlives a session, so it is reset to one empty name for
        // each scene in the build list. The max keeps a negative count from turning into a huge
        // size_t.
        auxiliary::LogEntryStore::SceneNames().assign(
            size_t(std::max(0, SceneManagement::SceneManager::get_sceneCountInBuildSettings())), std::string());
        currentSceneName = SceneManagement::SceneManager::GetActiveScene().get_name();
        Object::DontDestroyOnLoad(get_gameObject());
        // Registered only once the session stands, so the first captured message already has a
        // store to go to. The delegate carries no viewer, and CaptureQueued finds the store
        // through the global instead.
        g_Capture = xk::MakeDelegate<Application::LogCallback>(&LogViewer::CaptureQueued);
        Application::add_logMessageReceivedThreaded(g_Capture);
        created = true;

        icons = xk::Array<Ref<GUIContent>>::New(kIconCount);
        // Without art each image is null and the icons still come into being with their tooltips,
        // so code that indexes them finds an object in every slot.
        const Ref<Texture2D> images[kIconCount] = {art ? art->clearIcon : nullptr,
                                                   art ? art->groupIcon : nullptr,
                                                   art ? art->clearOnSceneLoadIcon : nullptr,
                                                   art ? art->timeIcon : nullptr,
                                                   art ? art->sceneIcon : nullptr,
                                                   art ? art->userIcon : nullptr,
                                                   art ? art->memoryIcon : nullptr,
                                                   art ? art->operatingSystemIcon : nullptr,
                                                   art ? art->dateIcon : nullptr,
                                                   art ? art->frameRateIcon : nullptr,
                                                   art ? art->infoIcon : nullptr,
                                                   art ? art->saveIcon : nullptr,
                                                   art ? art->searchIcon : nullptr,
                                                   art ? art->copyIcon : nullptr,
                                                   art ? art->closeIcon : nullptr,
                                                   art ? art->buildInfoIcon : nullptr,
                                                   art ? art->deviceIcon : nullptr,
                                                   art ? art->graphicsIcon : nullptr,
                                                   art ? art->backIcon : nullptr,
                                                   art ? art->messageIcon : nullptr,
                                                   art ? art->warningIcon : nullptr,
                                                   art ? art->errorIcon : nullptr};
        for (int32_t i = 0; i < kIconCount; ++i)
            (*icons)[i] = xk::New<GUIContent>(ViewerText(""), images[i], ViewerText(kTooltips[i]));
        measureContent = xk::New<GUIContent>();

        // Needs the session and the allocated toolbarFlags array, both made above.
        ReadPreferences();
        BuildStyles();
        initialized = true;
        // Here isOpen is the value just read from the preferences. Open adds the overlay and also
        // resets activePage, so a viewer restored as open starts on the log page whatever page was
        // stored.
        if (isOpen)
            Open();
        ReadDeviceStrings();
    }

    void LogViewer::ReadPreferences()
    {
        auxiliary::LogEntryStore& store = g_Session->store;
        activePage = PlayerPrefs::GetInt(ViewerText("viewerActivePage"), kLogPage);
        isOpen = ReadFlag("viewerOpen", false);
        store.groupDuplicates = ReadFlag("viewerGroupDuplicates", false);
        clearOnSceneLoad = ReadFlag("viewerClearOnSceneLoad", false);
        showTimeColumn = ReadFlag("viewerShowTime", false);
        showSceneColumn = ReadFlag("viewerShowScene", false);
        showMemoryColumn = ReadFlag("viewerShowMemory", false);
        showFpsColumn = ReadFlag("viewerShowFps", false);
        showStatsGraph = ReadFlag("viewerShowGraph", false);
        // The three kinds default to on and the columns above to off, so a first run without
        // stored values shows every kind of entry and no extra columns.
        store.includeMessages = ReadFlag("viewerIncludeMessages", true);
        store.includeWarnings = ReadFlag("viewerIncludeWarnings", true);
        store.includeErrors = ReadFlag("viewerIncludeErrors", true);
        store.searchText = ViewerUtf8(PlayerPrefs::GetString(ViewerText("viewerSearchText"), ViewerText("")));
        // Absent, the size stays what ViewerStarting's receiver chose (32 without one).
        SetUnitSize(PlayerPrefs::GetFloat(ViewerText("viewerUnitSize"), store.unitSize.x));
        for (int32_t i = 0; i < kToolbarFlagCount; ++i)
            (*toolbarFlags)[i] = ReadFlag(kToolbarKeys[i], true);
    }

    void LogViewer::SavePreferences()
    {
        // A duplicate or an already destroyed viewer must not write: it has no store to read from,
        // and its default fields would replace the stored settings.
        if (!initialized || !g_Session)
            return;
        const auxiliary::LogEntryStore& store = g_Session->store;
        PlayerPrefs::SetInt(ViewerText("viewerActivePage"), activePage);
        WriteFlag("viewerOpen", isOpen);
        WriteFlag("viewerGroupDuplicates", store.groupDuplicates);
        WriteFlag("viewerClearOnSceneLoad", clearOnSceneLoad);
        WriteFlag("viewerShowTime", showTimeColumn);
        WriteFlag("viewerShowScene", showSceneColumn);
        WriteFlag("viewerShowMemory", showMemoryColumn);
        WriteFlag("viewerShowFps", showFpsColumn);
        WriteFlag("viewerShowGraph", showStatsGraph);
        WriteFlag("viewerIncludeMessages", store.includeMessages);
        WriteFlag("viewerIncludeWarnings", store.includeWarnings);
        WriteFlag("viewerIncludeErrors", store.includeErrors);
        PlayerPrefs::SetString(ViewerText("viewerSearchText"), ViewerText(store.searchText));
        PlayerPrefs::SetFloat(ViewerText("viewerUnitSize"), store.unitSize.x);
        for (int32_t i = 0; i < kToolbarFlagsWritten; ++i)
            WriteFlag(kToolbarKeys[i], (*toolbarFlags)[i]);
        PlayerPrefs::Save();
    }

    void LogViewer::ReadDeviceStrings()
    {
        static const char* const kDeviceTypes[] = {"Unknown", "Handheld", "Console", "Desktop"};
        const int32_t type = SystemInfo::get_deviceType();
        deviceModel = SystemInfo::get_deviceModel();
        // The number is checked before it indexes the table: 1 gives "Handheld", while -1 or 4
        // gives "Unknown".
        deviceType = ViewerText(type >= 0 && type < 4 ? kDeviceTypes[type] : "Unknown");
        deviceName = SystemInfo::get_deviceName();
        graphicsMemoryText = ViewerText(std::to_string(SystemInfo::get_graphicsMemorySize()));
        maxTextureSizeText = ViewerText(std::to_string(SystemInfo::get_maxTextureSize()));
        physicalMemoryText = ViewerText(std::to_string(SystemInfo::get_systemMemorySize()));
    }

    void LogViewer::Start()
    {
        // Skips a duplicate viewer, which has removed itself and needs neither a start time nor
        // build information.
        if (!initialized)
            return;
        sessionStartText = ViewerText(LocalDateTime());
        // Started by name, so the text must match the name under which the coroutine is registered
        // in the class block above; renaming one without the other breaks the start.
        StartCoroutine(ViewerText("ReadBuildInfo"));
    }

    xk::Iterator LogViewer::ReadBuildInfo()
    {
        static constexpr const char* kScheme = "://";
        std::string url = "BuildInfo.txt";
        if (url.find(kScheme) == std::string::npos)
        {
            std::string folder = ViewerUtf8(Application::get_streamingAssetsPath());
            // When the engine reports no streaming assets folder, the path is put together from
            // the data folder instead.
            if (folder.empty())
                folder = ViewerUtf8(Application::get_dataPath()) + "/Raw";
            url = folder + "/" + url;
        }
        if (url.find(kScheme) == std::string::npos)
            url = "file://" + url;
        Ref<WWW> request = xk::New<WWW>(ViewerText(url));
        // Hands the request to the engine, which resumes the coroutine once it has finished; the
        // error and the text are read only after that.
        co_yield request;
        Ref<System::String> error = request->get_error();
        // Both a null and an empty error count as success. On failure the error is logged and
        // buildInfoText keeps its previous value.
        if (error.raw() == nullptr || error->get_Length() == 0)
            buildInfoText = request->get_text();
        else
            Debug::LogError(error);
    }

    void LogViewer::Update()
    {
        if (!initialized || !g_Session)
            return;
        auxiliary::LogEntryStore& store = g_Session->store;
        // The statistics and the scene-name table first, the drain and the frame rate last.
        store.FrameStatistics();
        store.UpdateFirstVisible();
        // While the viewer is open the gesture is not fed, so its points and count stay as they
        // were when it opened.
        if (!isOpen)
        {
            if (DetectCircleGesture())
                Open();
            // isOpen is tested again because the gesture may have opened the viewer a moment ago;
            // a second Open would send ViewerOpened twice in one frame. The last key is tested for
            // its press, not its hold, so holding the chord does not repeat it.
            if (!isOpen && Input::GetKey(KeyCode::LeftControl) && Input::GetKey(KeyCode::LeftShift) &&
                Input::GetKeyDown(KeyCode(108)))
                Open();
        }
        store.FrameDrain();
    }

    // Translates this frame's input into a PointerFrame and passes it on even when nothing is
    // pressed, because the gesture drops its count on a frame without exactly one touch or with a
    // mouse release.
    bool LogViewer::DetectCircleGesture()
    {
        auxiliary::PointerFrame frame;
        const RuntimePlatform platform = Application::get_platform();
        frame.touchPlatform = int32_t(platform) == 8 || int32_t(platform) == 11;
        if (frame.touchPlatform)
        {
            frame.touchCount = Input::get_touchCount();
            // With any other number of touches the phase and position keep their defaults; Feed
            // resets on the count alone and does not read them.
            if (frame.touchCount == 1)
            {
                const Touch touch = Input::GetTouch(0);
                // Converts by number, so the values of PointerFrame::Phase have to stay equal to
                // the engine's touch phases.
                frame.phase = auxiliary::PointerFrame::Phase(int32_t(touch.m_Phase));
                frame.position = {touch.m_Position.x, touch.m_Position.y};
            }
        }
        else
        {
            frame.mouseHeld = Input::GetMouseButton(0);
            frame.mouseReleased = Input::GetMouseButtonUp(0);
            const Vector3 mouse = Input::get_mousePosition();
            frame.position = {mouse.x, mouse.y};
        }
        return g_Session->gesture.Feed(frame, Screen::get_width(), Screen::get_height());
    }

    // Remembers where the current press began, the origin from which PointerDrag measures. It has
    // to see the frame in which the press starts: if that frame is missed, drags are measured from
    // the previous press.
    void LogViewer::TrackPress()
    {
        const RuntimePlatform platform = Application::get_platform();
        if (int32_t(platform) == 8 || int32_t(platform) == 11)
        {
            if (Input::get_touchCount() == 1)
            {
                const Touch touch = Input::GetTouch(0);
                if (touch.m_Phase == TouchPhase::Began)
                    pressPosition = touch.m_Position;
            }
        }
        else if (Input::GetMouseButtonDown(0))
        {
            const Vector3 mouse = Input::get_mousePosition();
            pressPosition = Vector2(mouse.x, mouse.y);
        }
    }

    // Gives the whole offset since the press, not the movement since the last frame: pressed at
    // (100, 200) and now at (130, 180), it returns (30, -20), where a negative y is a move down
    // the screen. Zero means no single touch or held button, or a pointer that has not moved.
    Vector2 LogViewer::PointerDrag()
    {
        const RuntimePlatform platform = Application::get_platform();
        if (int32_t(platform) == 8 || int32_t(platform) == 11)
        {
            if (Input::get_touchCount() == 1)
            {
                const Vector2 p = Input::GetTouch(0).m_Position;
                return Vector2(p.x - pressPosition.x, p.y - pressPosition.y);
            }
            return Vector2(0, 0);
        }
        if (Input::GetMouseButton(0))
        {
            const Vector3 mouse = Input::get_mousePosition();
            lastPointer = Vector2(mouse.x, mouse.y);
            return Vector2(lastPointer.x - pressPosition.x, lastPointer.y - pressPosition.y);
        }
        return Vector2(0, 0);
    }

    // May be called while already open: the overlay is not added twice, but the log page is
    // selected again and ViewerOpened is sent again.
    void LogViewer::Open()
    {
        isOpen = true;
        activePage = kLogPage;
        if (!get_gameObject()->GetComponent<LogViewerOverlay>())
            get_gameObject()->AddComponent<LogViewerOverlay>();
        Notify("ViewerOpened", nullptr);
    }

    void LogViewer::Close()
    {
        isOpen = false;
        if (Ref<LogViewerOverlay> overlay = get_gameObject()->GetComponent<LogViewerOverlay>())
            Object::DestroyImmediate(overlay);
        Notify("ViewerClosed", nullptr);
    }

    void LogViewer::OnSceneLoaded(SceneManagement::Scene, SceneManagement::LoadSceneMode)
    {
        // The clearing comes before the message logged below, so that line lands in the emptied
        // store and marks the start of the new scene.
        if (clearOnSceneLoad && g_Session)
            g_Session->store.ClearAll();
        // Takes the active scene, not the one passed in; after an additive load the two can
        // differ.
        currentSceneName = SceneManagement::SceneManager::GetActiveScene().get_name();
        Debug::Log(ViewerText("Log viewer: scene '" + ViewerUtf8(currentSceneName) + "' loaded."));
    }

    void LogViewer::ClearIfEmpty()
    {
        if (g_Session && g_Session->store.AllEntries().empty())
            g_Session->store.ClearAll();
    }

    void LogViewer::OnApplicationQuit()
    {
        // Has to happen while the session still exists; once OnDestroy has run, SavePreferences
        // returns without writing.
        SavePreferences();
    }

    void LogViewer::OnDestroy()
    {
        // A duplicate stops here; going on would unregister the running viewer's capture and drop
        // its session.
        if (!initialized)
            return;
        Application::remove_logMessageReceivedThreaded(g_Capture);
        g_Capture = nullptr;
        // Declared outside the locked block, so the store is destroyed when the function returns,
        // after the lock is released. A capture already under way either finishes before the move
        // or finds no session afterwards, and no thread waits while the store is torn down.
        std::unique_ptr<ViewerSession> gone;
        {
            std::lock_guard<std::mutex> hold(g_SessionLock);
            gone = std::move(g_Session);
        }
        // `created` stays set: the run's first viewer was this one.
        initialized = false;
    }
} // namespace Auxiliary
