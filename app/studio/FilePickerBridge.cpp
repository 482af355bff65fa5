#include "FilePickerBridge.h"

#include "KolviEngine/Debug.h"
#include "StudioContext.h"
#include "StudioLog.h"
#include "KolviEngine/GameObject.h"
#include "ProjectStore.h"
#include "UIManager.h"
#include "platform/kits/FilePicker.h"
#include "xk/register.h"
#include "xk/string.h"

// clang-format off
XK_BEGIN_CLASS(studio::FilePickerBridge, "Assembly-CSharp.dll", "", "FilePickerBridge", xk::TA_Public)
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

        // The system type of project files, asked of the kit once.
        const std::string& ProjectFileType()
        {
            static const std::string type = kits::FileTypeForExtension("kolvi");
            return type;
        }
    } // namespace

    void FilePickerBridge::Awake()
    {
        if (instance && instance.raw() != this)
        {
            KolviEngine::Object::Destroy(Ref<KolviEngine::Object>(get_gameObject()));
            return;
        }
        instance = this;
        KolviEngine::Object::DontDestroyOnLoad(Ref<KolviEngine::Object>(get_gameObject()));
    }

    void FilePickerBridge::Start()
    {
        ProjectFileType();
    }

    void FilePickerBridge::OnDestroy()
    {
        if (instance.raw() == this)
            instance = nullptr;
    }

    void FilePickerBridge::ExportFile(const std::string& path)
    {
        const kits::PickerPermission permission =
            kits::ExportFile(path,
                             [path](bool success)
                             {
                                 if (success)
                                 {
                                     Log("[Picker] exported " + path);
                                     UIManager::Say("Video exported");
                                 }
                                 else
                                 {
                                     KolviEngine::Debug::LogWarning(xk::NewStringUtf8(
                                         ("[Picker] export failed: " + kits::LastPickerError()).c_str()));
                                     // A cancel is the user's own choice; anything else is said.
                                     const std::string cause = kits::LastExportCause();
                                     if (cause != "cancelled")
                                         UIManager::SayVideoNotSaved(cause);
                                     else
                                         UIManager::Say("Export cancelled");
                                 }
                             });
        Log(std::string("[Picker] export ") + PermissionText(permission));
    }

    void FilePickerBridge::PickProjectFile()
    {
        const kits::PickerPermission permission = kits::PickFile({ProjectFileType()},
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
            // The picker closed with nothing chosen: the studio says it stays as it was.
            UIManager::Say("No project opened");
            return;
        }
        Log("[Picker] picked " + *path);
        OpenPicked(*path);
    }

    void FilePickerBridge::OpenPicked(const std::string& path)
    {
        // The studio is the one scene: the store opens the file in place, checked first.
        if (s_BridgeLink.store())
            s_BridgeLink.store()->OpenProjectFile(path);
        else
            KolviEngine::Debug::LogWarning(xk::NewStringUtf8("[Picker] no studio to open the project in"));
    }

    void FilePickerBridge::Attach(StudioContext* studio)
    {
        s_BridgeLink.Attach(studio);
    }
} // namespace studio
