#pragma once
// LogViewer: the in-app log viewer a scene carries on one game object. It captures every
// message the engine's log reports (the threaded log event, any thread), stores them in the
// entry store (LogEntryStore.h) and, while open, draws a toolbar, the list of messages, the
// selected message's stack panel or the statistics strip, and an information page with the
// immediate-mode GUI. A circle drawn with one finger (or the mouse), left Control + left
// Shift + L, or the stored open setting opens it; the toolbar's close button closes it.
//
// Contract:
// - One viewer a run: a second one destroys its own object at initialisation.
// - Threads: the queued capture runs on whatever thread logged and only queues; everything
//   else is main thread.
// - Settings live in the key/value preferences under "viewer..." keys, written on quit. The
//   stored unit size defaults to the size the ViewerStarting receiver chose, so that choice
//   stands until the user picks another on the information page.
// - A receiver's exception from a notification (ViewerStarting, ViewerOpened, ViewerClosed,
//   ViewerLogAdded) is logged and the viewer carries on; a failed save is logged.
// - The art (LogViewerArt) is content: flat-colour icon and background textures. The scroll
//   bars are styles the viewer builds from it at the unit size; their thumbs are the current
//   skin's.

#include "KolviEngine/GUIContent.h"
#include "KolviEngine/GUISkin.h"
#include "KolviEngine/GUIStyle.h"
#include "KolviEngine/LogType.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/SceneManagement/SceneManager.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/Vector2.h"
#include "xk/iterator.h"

#include <cstdint>

namespace auxiliary
{
    class LogEntryStore;
    struct CapturedLog;
} // namespace auxiliary

namespace Auxiliary
{
    using xk::Ref;

    // [Serializable] The viewer's art, assigned by the scene.
    class LogViewerArt : public System::Object
    {
        XK_CLASS(LogViewerArt, System::Object)
      public:
        Ref<KolviEngine::Texture2D> clearIcon, groupIcon, clearOnSceneLoadIcon, timeIcon, sceneIcon, userIcon,
            memoryIcon, operatingSystemIcon, dateIcon, frameRateIcon, infoIcon, saveIcon, searchIcon, copyIcon,
            closeIcon, buildInfoIcon, deviceIcon, graphicsIcon, backIcon, messageIcon, warningIcon, errorIcon;
        Ref<KolviEngine::Texture2D> barTexture, barOnTexture, panelTexture, rowAltTexture, selectedTexture;
        Ref<KolviEngine::GUISkin> scrollerSkin;
    };

    // The argument of ViewerLogAdded: a copy of the stored record.
    class CapturedLog : public System::Object
    {
        XK_CLASS(CapturedLog, System::Object)
      public:
        int32_t count = 1;
        int32_t type = 3;
        Ref<System::String> message;
        Ref<System::String> stackTrace;
        int32_t snapshotIndex = 0;
    };

    class LogViewer : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(LogViewer, KolviEngine::MonoBehaviour)
      public:
        enum Icon : int32_t
        {
            kIconClear,
            kIconGroup,
            kIconClearOnSceneLoad,
            kIconTime,
            kIconScene,
            kIconUser,
            kIconMemory,
            kIconOperatingSystem,
            kIconDate,
            kIconFrameRate,
            kIconInfo,
            kIconSave,
            kIconSearch,
            kIconCopy,
            kIconClose,
            kIconBuildInfo,
            kIconDevice,
            kIconGraphics,
            kIconBack,
            kIconMessage,
            kIconWarning,
            kIconError,
            kIconCount
        };
        enum Page : int32_t
        {
            kLogPage = 1,
            kInfoPage = 2,
        };
        // The toolbar's optional buttons, in the information page's order.
        enum ToolbarFlag : int32_t
        {
            kShowClearOnSceneLoad,
            kShowTime,
            kShowScene,
            kShowMemory,
            kShowFps,
            kShowSearch,
            kShowCopy,
            kShowSave,
            kToolbarFlagCount
        };

        // Serialised settings.
        Ref<LogViewerArt> art;
        int32_t circlesToOpen = 1;
        float memoryCapMB = 20.0f;

        static inline bool created = false;
        bool initialized = false;
        bool isOpen = false;
        int32_t activePage = kLogPage;
        Ref<System::String> currentSceneName, sessionStartText, buildInfoText, userNote;
        Ref<System::String> deviceModel, deviceType, deviceName, graphicsMemoryText, maxTextureSizeText,
            physicalMemoryText;
        bool clearOnSceneLoad = false;
        bool showTimeColumn = false, showSceneColumn = false, showMemoryColumn = false, showFpsColumn = false;
        bool showStatsGraph = false;
        Ref<xk::Array<bool>> toolbarFlags;

        KolviEngine::Vector2 pressPosition, lastPointer;
        KolviEngine::Vector2 toolbarScroll, listScroll, stackScroll, graphScroll, infoScroll, infoLastDrag;
        float lastToolbarDrag = 0, lastListDrag = 0, lastStackDrag = 0, lastGraphDrag = 0;
        float graphStepWidth = 4.0f;
        int32_t graphFirstIndex = 0;
        int32_t selectedSnapshotIndex = 0;

        Ref<xk::Array<Ref<KolviEngine::GUIContent>>> icons;
        Ref<KolviEngine::GUIContent> measureContent;
        Ref<KolviEngine::GUIStyle> plainStyle, overlayLabelStyle, barButtonStyle, barButtonOnStyle, panelStyle,
            evenRowStyle, oddRowStyle, rowTextStyle, selectedRowStyle, selectedRowTextStyle, stackTextStyle,
            searchFieldStyle, sliderTrackStyle, sliderThumbStyle;
        // The three scroller skins, copies of `scrollerSkin` (or of the default skin): no bars
        // on the toolbar and the information page, a vertical bar on the list (and the stack
        // panel), a horizontal bar on the graph strip.
        Ref<KolviEngine::GUISkin> toolbarSkin, listSkin, graphSkin;
        Ref<KolviEngine::SceneManagement::SceneManager::SceneLoadedHandler> sceneLoadedHandler;

        // Engine callbacks.
        void OnEnable();
        void OnDisable();
        void Start();
        void Update();
        void OnApplicationQuit();
        void OnDestroy();

        void Open();
        void Close();
        void OnSceneLoaded(KolviEngine::SceneManagement::Scene scene, KolviEngine::SceneManagement::LoadSceneMode mode);
        xk::Iterator ReadBuildInfo();
        // Calls ClearAll when nothing is stored; nothing in the viewer calls it.
        void ClearIfEmpty();

        // Drawing (LogViewerDrawing.cpp).
        void BuildStyles();
        // A copy of the scroller skin whose scrollbars and thumbs are `barWidth` wide (vertical)
        // and `barHeight` high (horizontal); 0 draws no bar. Null without a skin to copy.
        Ref<KolviEngine::GUISkin> ScrollerSkinCopy(float barWidth, float barHeight);
        void DrawGui();

        // The unit size, both axes equal.
        float GetUnitSize();
        void SetUnitSize(float size);
        float GetFramesPerSecond();
        // The store, or null before the viewer initialised (and after it went).
        static auxiliary::LogEntryStore* Store();

      private:
        void Initialize();
        void ReadPreferences();
        void SavePreferences();
        void ReadDeviceStrings();
        void Notify(const char* method, Ref<System::Object> argument);
        bool DetectCircleGesture();
        void TrackPress();
        KolviEngine::Vector2 PointerDrag();
        static void CaptureQueued(Ref<System::String> message, Ref<System::String> stackTrace,
                                  KolviEngine::LogType type);
        friend class LogViewerHost;

        void DrawToolbar();
        void DrawEntryList();
        void DrawStackPanel();
        void DrawStatsGraph();
        void DrawStatusRow(int32_t snapshotIndex, const char* timeFormat);
        void DrawInfoPage();
        void DrawToolbarChoices();
        void DrawFilterGroup(int32_t icon, bool& include, const char* prefix, int32_t count, bool errorGroup);
        Ref<KolviEngine::GUIContent> IconContent(int32_t icon);
        Ref<KolviEngine::GUIStyle> OnOff(bool on);
    };
} // namespace Auxiliary
