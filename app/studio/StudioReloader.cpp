/*
 * Puts the project's saved file back on the screen as a coroutine that waits for a running save,
 * asks the store to load, waits until the file is read and shown, then goes to frame 1 and takes
 * the overlays down. SaveAndReload and Reload both set `reloadInProgress` and start that routine;
 * the gated request reaches Reload through the store's gate. The store, editor and interface come
 * from one link shared by the class, which is empty until the screen attaches its context, so they
 * are tested before use.
 */
#include "StudioReloader.h"

#include "KolviEngine/Application.h"
#include "KolviEngine/Debug.h"
#include "ProjectStore.h"
#include "StudioContext.h"
#include "StudioScreen.h"
#include "UIManager.h"
#include "app/StudioEditor.h"
#include "StudioLog.h"
#include "xk/embed/xenkap.h"
#include "xk/register.h"
#include "xk/string.h"

#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// clang-format off
XK_BEGIN_CLASS(studio::StudioReloader, "Assembly-CSharp.dll", "", "StudioReloader", xk::TA_Public)
    XK_FIELD(reloadInProgress, xk::FA_Public)
    XK_FIELD(frameNumberLabel, xk::FA_Public)
    XK_FIELD(timestampedName, xk::FA_Private)
    XK_FIELD(timestampedPath, xk::FA_Private)
    XK_FIELD(projectFolder, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(RequestGatedReload, xk::MA_Public)
    XK_METHOD(SaveAndReload, xk::MA_Public)
    XK_METHOD(Reload, xk::MA_Public)
    XK_METHOD(MakeTimestampedPath, xk::MA_Public)
    XK_METHOD(ReloadRoutine, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    namespace
    {
        // The drawing screen this behaviour works with (see StudioLink).
        StudioLink s_ReloaderLink;

        // The constructor's name takes this prefix. MakeTimestampedPath makes and removes names
        // with the next one, so a file named with this one is not removed there.
        constexpr const char* kFirstPrefix = "Studio-";
        constexpr const char* kPathPrefix = "Reload-";
        constexpr const char* kSuffix = ".kolvi";

        bool StartsWith(const std::string& s, const char* prefix)
        {
            // Searching backwards from position 0 can match nowhere but at the start, so the rest
            // of a long name is not scanned.
            return s.rfind(prefix, 0) == 0;
        }

        bool EndsWith(const std::string& s, const char* suffix)
        {
            const size_t n = std::char_traits<char>::length(suffix);
            return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
        }
    } // namespace

    // The stamp takes 15 characters for a four-digit year, well inside the buffer. If the local
    // time cannot be had the stamp stays empty and the name is the prefix and suffix alone. Two
    // calls within one second give the same name.
    std::string TimestampedName(const char* prefix, long long t)
    {
        const std::time_t when = std::time_t(t);
        std::tm local{};
        char text[32] = "";
        if (localtime_r(&when, &local))
            std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
        return std::string(prefix) + text + kSuffix;
    }

    void StudioReloader::ctor()
    {
        timestampedName = Managed(TimestampedName(kFirstPrefix, std::time(nullptr)));
        timestampedPath = Managed("");
    }

    void StudioReloader::Awake()
    {
        instance = this;
    }

    void StudioReloader::Start()
    {
        // The result of making the folder is not looked at: when it already exists the call fails
        // and changes nothing.
        projectFolder = Managed(ProjectStore::ProjectFolderPath());
        ::mkdir(Utf8(projectFolder).c_str(), 0755);
    }

    void StudioReloader::OnDestroy()
    {
        // The instance is cleared only while it is still this object, so one that woke later keeps
        // its place.
        s_ReloaderLink.Attach(nullptr);
        if (instance.raw() == this)
            instance = nullptr;
    }

    void StudioReloader::Attach(StudioContext* studio)
    {
        s_ReloaderLink.Attach(studio);
    }

    void StudioReloader::RequestGatedReload()
    {
        if (!s_ReloaderLink.store())
            return;
        // The reload drops every frame's picture at once: what the collector can take goes
        // first.
        xk_gc_collect();
        s_ReloaderLink.store()->OpenGate(
            []
            {
                // The reloader is looked up when the gate opens, not captured now: the object that
                // asked may be gone by then.
                if (Ref<StudioReloader> reloader = StudioReloader::instance)
                    reloader->Reload();
            });
        Log("[Reload] gate open");
    }

    // The canvas is captured before the save so that the open strokes reach the file which the
    // reload then reads. Without the interface behaviour the store is asked to save directly.
    void StudioReloader::SaveAndReload()
    {
        // Set before the save: a first share save keeps the busy overlay up for the reload.
        reloadInProgress = true;
        if (studio::StudioEditor* editor = s_ReloaderLink.editor())
            editor->CaptureCurrent();
        if (Ref<UIManager> ui = s_ReloaderLink.ui())
            ui->QuickSave();
        else if (s_ReloaderLink.store())
            s_ReloaderLink.store()->SaveForShare();
        StartCoroutine(xk::NewStringUtf8("ReloadRoutine"));
    }

    void StudioReloader::Reload()
    {
        reloadInProgress = true;
        StartCoroutine(xk::NewStringUtf8("ReloadRoutine"));
    }

    // The store is fetched again from the link after each wait, since the screen can go while the
    // routine is suspended and the link is then empty.
    xk::Iterator StudioReloader::ReloadRoutine()
    {
        // The save-and-reload's save is encoded while the screen draws: the reload reads its file.
        while (s_ReloaderLink.store() && s_ReloaderLink.store()->isSaving)
            co_yield nullptr;
        Log("[Reload] reloading");
        // A failed load leaves the overlays shown and the flag set: the store shows its error.
        if (!s_ReloaderLink.store() || !s_ReloaderLink.store()->LoadProject())
            co_return;
        // The file is read while the screen draws; the project is shown once it has been.
        while (s_ReloaderLink.store() && s_ReloaderLink.store()->Opening())
            co_yield nullptr;
        if (!s_ReloaderLink.store() || !s_ReloaderLink.store()->LastOpenShown())
            co_return;
        co_yield nullptr;
        if (studio::StudioEditor* editor = s_ReloaderLink.editor())
            editor->GoTo(1);
        if (Ref<UIManager> ui = s_ReloaderLink.ui())
        {
            if (ui->busyIndicator)
                ui->busyIndicator->SetActive(false);
            if (ui->loadingOverlay)
                ui->loadingOverlay->SetActive(false);
        }
        if (s_ReloaderLink.store())
        {
            // The pending mark and the store's own overlay are cleared apart from the interface's
            // above, as either behaviour may be absent.
            s_ReloaderLink.store()->reloadPending = 0;
            if (s_ReloaderLink.store()->loadingOverlay)
                s_ReloaderLink.store()->loadingOverlay->SetActive(false);
        }
        reloadInProgress = false;
        Log("[Reload] done");
    }

    bool StudioReloader::MakeTimestampedPath()
    {
        xk_gc_collect();
        if (Ref<UIManager> ui = s_ReloaderLink.ui())
            if (ui->loadingOverlay)
                ui->loadingOverlay->SetActive(true);
        const std::string folder = Utf8(projectFolder);
        const std::string name = TimestampedName(kPathPrefix, std::time(nullptr));
        timestampedName = Managed(name);
        timestampedPath = Managed(folder + "/" + name);
        // Older timestamped files go (only these names, only regular files).
        if (DIR* dir = ::opendir(folder.c_str()))
        {
            while (dirent* entry = ::readdir(dir))
            {
                const std::string file = entry->d_name;
                struct stat st;
                const std::string path = folder + "/" + file;
                // lstat looks at the entry itself, so a symbolic link with a matching name is not
                // a regular file and stays.
                if (StartsWith(file, kPathPrefix) && EndsWith(file, kSuffix) && ::lstat(path.c_str(), &st) == 0 &&
                    S_ISREG(st.st_mode))
                    ::unlink(path.c_str());
            }
            ::closedir(dir);
        }
        return timestampedPath->get_Length() > 0;
    }
} // namespace studio
