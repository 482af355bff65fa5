#include "FilePickerBridge.h"

#include "KolviEngine/Debug.h"
#include "StudioContext.h"
#include "StudioLog.h"
#include "KolviEngine/GameObject.h"
#include "ProjectStore.h"
#include "UIManager.h"
#include "KolviEngine/PlayerPrefs.h"
#include "KolviEngine/Resources.h"
#include "KolviEngine/Transform.h"
#include "app/home/HomeNames.h"
#include "app/home/screens/AppState.h"
#include "app/home/screens/GalleryRegistry.h"
#include "app/home/screens/HomeScreen.h"
#include "app/project/ProjectSession.h"
#include "platform/kits/FilePicker.h"
#include "ui/Text.h"
#include "xk/register.h"
#include "xk/string.h"

// clang-format off
XK_BEGIN_CLASS(studio::FilePickerBridge, "Assembly-CSharp.dll", "", "FilePickerBridge", xk::TA_Public)
    XK_FIELD(projectFileType, xk::FA_Private)
    XK_FIELD(pickedPath, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(PickProjectFile, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace studio
{
    namespace
    {
        // The drawing screen these behaviours work with (see StudioLink), handed over by the
        // screen for every FilePickerBridge of the scene.
        StudioLink s_BridgeLink;

        const char* PermissionText(kits::PickerPermission permission)
        {
            return permission == kits::PickerPermission::Granted ? "granted" : "denied";
        }

        // The home screen's button that picks a project: where the picked file's first frame
        // starts its flight into the studio.
        constexpr const char* kImportButton = "Home Canvas/ImportProject";
        constexpr const char* kNoProjectPicked = "No project opened";

        // The last exported file, for the export callback's log line.
        std::string s_ExportedPath;

        // Made once, on the first export, and handed to every export after it.
        const kits::ExportCallback& ExportDone()
        {
            static const kits::ExportCallback done = [](bool success)
            {
                if (success)
                {
                    Log("[Picker] exported " + s_ExportedPath);
                    UIManager::Say("Video exported");
                    return;
                }
                KolviEngine::Debug::LogWarning(
                    xk::NewStringUtf8(("[Picker] export failed: " + kits::LastPickerError()).c_str()));
                // A cancel is the user's own choice; anything else is said.
                const std::string cause = kits::LastExportCause();
                if (cause != "cancelled")
                    UIManager::SayVideoNotSaved(cause);
                else
                    UIManager::Say("Export cancelled");
            };
            return done;
        }

        // The home screen's notice says `text`.
        void ShowHomeMessage(HomeScreen& home, const std::string& text)
        {
            if (home.notice)
                if (Ref<KolviEngine::UI::Text> label = home.notice->GetComponentInChildren<KolviEngine::UI::Text>())
                    label->set_text(xk::NewStringUtf8(text.c_str(), text.size()));
            home.ShowHomeNotice();
            Log("[Home] notice: " + text);
        }
    } // namespace

    void FilePickerBridge::Awake()
    {
        // The newest bridge stands in for the one before: a scene's buttons call the bridge of
        // their own scene, and one that removed itself as the second would leave them calling
        // nothing from the first scene change on.
        if (instance && instance.raw() != this)
            KolviEngine::Object::Destroy(Ref<KolviEngine::Object>(instance->get_gameObject()));
        instance = this;
        KolviEngine::Object::DontDestroyOnLoad(Ref<KolviEngine::Object>(get_gameObject()));
    }

    void FilePickerBridge::Start()
    {
        projectFileType = xk::NewStringUtf8(kits::FileTypeForExtension("kolvi").c_str());
    }

    void FilePickerBridge::OnDestroy()
    {
        if (instance.raw() == this)
            instance = nullptr;
    }

    void FilePickerBridge::ExportFile(const std::string& path)
    {
        s_ExportedPath = path;
        const kits::PickerPermission permission = kits::ExportFile(path, ExportDone());
        Log(std::string("[Picker] export ") + PermissionText(permission));
    }

    void FilePickerBridge::PickProjectFile()
    {
        if (!projectFileType)
            Start();
        const kits::PickerPermission permission = kits::PickFile({Utf8(projectFileType)},
                                                                 [](const std::optional<std::string>& path)
                                                                 {
                                                                     if (instance)
                                                                         instance->OnFilePicked(path);
                                                                 });
        Log(std::string("[Picker] pick ") + PermissionText(permission));
    }

    void FilePickerBridge::OnFilePicked(const std::optional<std::string>& path)
    {
        if (!path)
        {
            Log("[Picker] pick cancelled");
            // The picker closed with nothing chosen: the screen says it stays as it was.
            if (Ref<HomeScreen> home = HomeScreen::instance)
                ShowHomeMessage(*home, kNoProjectPicked);
            else
                UIManager::Say(kNoProjectPicked);
            return;
        }
        Log("[Picker] picked " + *path);
        OpenPicked(*path);
    }

    void FilePickerBridge::OpenPicked(const std::string& path)
    {
        pickedPath = xk::NewStringUtf8(path.c_str(), path.size());
        // In the drawing screen the store opens the file in place, checked first: reloading
        // the scene would drop the project on screen before the file proved good.
        if (s_BridgeLink.store())
        {
            s_BridgeLink.store()->OpenProjectFile(path);
            return;
        }
        if (Ref<AppState> state = AppState::instance)
        {
            state->newItemTarget = true;
            if (Ref<KolviEngine::GameObject> button = KolviEngine::GameObject::Find(xk::NewStringUtf8(kImportButton)))
                state->targetPosition = button->get_transform()->get_position();
        }
        KolviEngine::PlayerPrefs::SetString(xk::NewStringUtf8(home::kOpenModeKey),
                                            xk::NewStringUtf8(studio::openmode::kImport));
        KolviEngine::PlayerPrefs::SetString(xk::NewStringUtf8(studio::prefs::kImportPath), pickedPath);
        KolviEngine::PlayerPrefs::Save();
        Log("[Picker] opening " + path + " in the studio");
        OpenStudio(xk::NewStringUtf8(home::kStudioScene));
    }

    void FilePickerBridge::OpenStudio(Ref<System::String> sceneName)
    {
        KolviEngine::Resources::UnloadUnusedAssets();
        if (Ref<AppState> state = AppState::instance)
            state->BuildPreview(pickedPath, 3, false);
        if (GalleryTransitions::instance)
            GalleryTransitions::instance->OpenScene(sceneName);
    }

    void FilePickerBridge::Attach(StudioContext* studio)
    {
        s_BridgeLink.Attach(studio);
    }
} // namespace studio
