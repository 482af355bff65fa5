/*
 * Registers sample behaviours with the runtime and implements them over the native file dialogs.
 * Helpers build filter lists, hook a sample to its button and turn a picked path into a file URI.
 * An open sample goes from click to picker to URI to a coroutine that downloads the file and fills
 * a display; a save sample goes from click to picker to one write. Picking nothing ends a click
 * quietly, while an unusable path or a failed write leaves the handler as a runtime exception. The
 * test screen and the display log write "[FileDialogs]" lines.
 */
#include "app/auxiliary/filedialogs/FileDialogSamples.h"

#include "KolviEngine/Application.h"
#include "KolviEngine/Color.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/GUI.h"
#include "KolviEngine/GUILayout.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/ImageConversion.h"
#include "KolviEngine/Matrix4x4.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/TextureFormat.h"
#include "KolviEngine/WWW.h"
#include "app/auxiliary/logviewer/behaviours/ViewerText.h"
#include "app/studio/FileDialogs.h"
#include "ui/Button.h"
#include "xk/actions.h"
#include "xk/exception.h"
#include "xk/register.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// clang-format off
XK_BEGIN_CLASS(FileDialogSamples::FileDialogTestScreen, "Assembly-CSharp.dll", "", "FileDialogTestScreen", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(resultText, xk::FA_Private)
    XK_METHOD(OnGUI, xk::MA_Private)
    XK_METHOD(ShowPaths, xk::MA_Private)
    XK_METHOD(ShowPath, xk::MA_Private)
    XK_METHOD(OnFilesPicked, xk::MA_Private)
    XK_METHOD(OnFoldersPicked, xk::MA_Private)
    XK_METHOD(OnSavePathPicked, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(FileDialogSamples::OpenImageSample, "Assembly-CSharp.dll", "", "OpenImageSample", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(display, xk::FA_Public)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(HandleClick, xk::MA_Private)
    XK_METHOD(LoadRoutine, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(FileDialogSamples::OpenTextSample, "Assembly-CSharp.dll", "", "OpenTextSample", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(display, xk::FA_Public)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(HandleClick, xk::MA_Private)
    XK_METHOD(LoadRoutine, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(FileDialogSamples::OpenManyTextsSample, "Assembly-CSharp.dll", "", "OpenManyTextsSample", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(display, xk::FA_Public)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(HandleClick, xk::MA_Private)
    XK_METHOD(LoadRoutine, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(FileDialogSamples::SavePngSample, "Assembly-CSharp.dll", "", "SavePngSample", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(pngBytes, xk::FA_Private)
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(HandleClick, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(FileDialogSamples::SaveTextSample, "Assembly-CSharp.dll", "", "SaveTextSample", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(sampleText, xk::FA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(HandleClick, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(FileDialogSamples::LinkWindow, "Assembly-CSharp.dll", "", "LinkWindow", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnGUI, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(FileDialogSamples::SampleDisplayLog, "Assembly-CSharp.dll", "", "SampleDisplayLog", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(texts, xk::FA_Public)
    XK_FIELD(image, xk::FA_Public)
    XK_FIELD(shownTexts, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(shownImage, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(imageLogged, xk::FA_Private | xk::FA_NotSerialized)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace FileDialogSamples
{
    using namespace KolviEngine;
    using Auxiliary::ViewerText;
    using Auxiliary::ViewerUtf8;
    using studio::FileDialogFilter;
    using studio::NativeFileDialogs;

    namespace
    {
        constexpr const char* kOpenCaption = "Open file";
        constexpr const char* kFolderCaption = "Select folder";
        constexpr const char* kSaveCaption = "Save file";
        constexpr const char* kSampleCaption = "Choose a file";
        constexpr const char* kDefaultName = "KolviSample";
        constexpr const char* kTextExtension = "txt";
        constexpr const char* kImageExtension = "png";
        // Follows each path, the last one too, so two picked files give "a\nb\n".
        constexpr const char* kPathSeparator = "\n";
        constexpr const char* kSampleText = "Saved by the Kolvi file dialog sample.";
        constexpr const char* kLinkText = "https://kolvi.example/file-dialogs";

        Ref<System::String> FdText(const char* text)
        {
            return ViewerText(text);
        }

        Ref<System::String> NoText()
        {
            return ViewerText("");
        }

        // Extensions are written without a dot: "png", not ".png".
        FileDialogFilter FilterOf(const char* label, std::initializer_list<const char*> extensions)
        {
            Ref<xk::Array<Ref<System::String>>> list = xk::Array<Ref<System::String>>::New(int32_t(extensions.size()));
            int32_t i = 0;
            for (const char* e : extensions)
                (*list)[i++] = FdText(e);
            return FileDialogFilter::Make(FdText(label), list);
        }

        studio::FilterList OpenFilterList()
        {
            studio::FilterList filters = xk::New<xk::List<FileDialogFilter>>();
            filters->Add(FilterOf("Images", {kImageExtension, "jpg", "jpeg"}));
            // The two the studio's sound import asks for.
            filters->Add(FilterOf("Sounds", {"wav", "mp3"}));
            filters->Add(FilterOf("Text", {kTextExtension}));
            return filters;
        }

        studio::FilterList SaveFilterList()
        {
            studio::FilterList filters = xk::New<xk::List<FileDialogFilter>>();
            filters->Add(FilterOf("Image", {kImageExtension}));
            filters->Add(FilterOf("Text", {kTextExtension}));
            return filters;
        }

        // Finds the UI button on the behaviour's own object and adds `handler` to its clicks.
        template <class T> void ListenToOwnButton(T* self, void (T::*handler)())
        {
            Ref<UI::Button> button = self->template GetComponent<UI::Button>();
            if (!button)
            {
                Debug::LogError(FdText("[FileDialogs] no button on the sample's object"));
                return;
            }
            // Each call adds a handler, so the samples call this once, from Start; a second call
            // would open the dialog twice per click.
            button->get_onClick()->AddListener(xk::MakeDelegate<Events::KolviAction>(self, handler));
        }

        // A picked path as a file URI. One that cannot be one is the runtime's format error out
        // of the click handler, before any download starts.
        Ref<System::String> UriOf(const Ref<System::String>& path)
        {
            const std::string uri = FileUriOf(ViewerUtf8(path));
            if (uri.empty())
                xk::Throw(
                    xk::New<System::FormatException>(FdText(("not an absolute path: " + ViewerUtf8(path)).c_str())));
            return ViewerText(uri);
        }

        // A failed write is the runtime's IO error out of the click handler; nothing is retried.
        void Save(const Ref<System::String>& path, const void* bytes, size_t size)
        {
            // WriteWholeFile fills `error` just on failure, and it ends the message, as in "cannot
            // write /a/b.txt: No such file or directory".
            std::string error;
            const std::string target = ViewerUtf8(path);
            if (!WriteWholeFile(target, bytes, size, error))
                xk::Throw(xk::New<System::IO::IOException>(FdText(("cannot write " + target + ": " + error).c_str())));
        }

        // A request counts as failed only when it carries a non-empty error text; a null error and
        // an empty one both mean success. Ask only after the request has been yielded, since
        // before that the download may still be running.
        bool DownloadFailed(const Ref<WWW>& request)
        {
            Ref<System::String> error = request->get_error();
            return error.raw() != nullptr && error->get_Length() > 0;
        }

        // The download's text, or the empty text after a failed one.
        Ref<System::String> TextOrEmpty(const Ref<WWW>& request)
        {
            if (DownloadFailed(request))
                return NoText();
            Ref<System::String> text = request->get_text();
            return text ? text : NoText();
        }

        // The file one pick of that extension chose, as a file URI; null when none was chosen.
        Ref<System::String> PickOneFileUri(const char* extension)
        {
            // The last argument asks for a single file, so item 0 is the whole answer. Callers
            // need to test for null only, since a path that is not absolute leaves through UriOf's
            // exception.
            PathList paths = NativeFileDialogs::PickFiles(FdText(kSampleCaption), NoText(), FdText(extension), false);
            if (!paths || paths->get_Count() == 0)
                return nullptr;
            return UriOf(paths->get_Item(0));
        }
    } // namespace

    std::string FileUriOf(const std::string& path)
    {
        if (path.empty() || path[0] != '/')
            return {};
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string uri = "file://";
        // Read as unsigned: where plain char is signed, a UTF-8 byte such as 0xC3 would be
        // negative and `c >> 4` would index before the start of kHex.
        for (const unsigned char c : path)
        {
            // Spelled-out ranges do not depend on the locale as isalnum does. The slash stays
            // plain to keep the folders apart; "%" is not in the set, so a name holding "%20"
            // becomes "%2520" and decodes to itself.
            const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                               c == '.' || c == '_' || c == '~' || c == '/';
            if (plain)
                uri += char(c);
            else
            {
                // High four bits first, then low four: a space is 0x20, giving "%20", and 0xC3
                // gives kHex[12] and kHex[3], "%C3".
                uri += '%';
                uri += kHex[c >> 4];
                uri += kHex[c & 15];
            }
        }
        return uri;
    }

    bool WriteWholeFile(const std::string& path, const void* bytes, size_t size, std::string& error)
    {
        if (path.empty())
        {
            error = "no path";
            return false;
        }
        // Opening with "w" empties an existing file at once, so a shorter text leaves no tail of
        // the old one; "b" keeps line ends as they are on platforms that translate them.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
        {
            error = std::strerror(errno);
            return false;
        }
        // A size of zero skips fwrite, so `bytes` may be null then and the result is an empty
        // file.
        const bool written = size == 0 || std::fwrite(bytes, 1, size, f) == size;
        // Kept now because fclose may change errno before the message is built.
        const int savedErrno = errno;
        // fwrite may leave bytes in the stream's buffer, so a full disk can first show when fclose
        // flushes them. It runs after a failed write too, so the handle is released on both paths.
        const bool closed = std::fclose(f) == 0;
        if (!written || !closed)
        {
            error = std::strerror(written ? errno : savedErrno);
            return false;
        }
        return true;
    }

    // ---- test screen

    void FileDialogTestScreen::ctor()
    {
        MonoBehaviour::ctor();
        resultText = NoText();
    }

    // Both ShowPaths and ShowPath end here. The line is logged on each call, also when the text
    // equals the previous one.
    void FileDialogTestScreen::SetResult(Ref<System::String> text)
    {
        resultText = text;
        Debug::Log(FdText(("[FileDialogs] result: " + ViewerUtf8(text)).c_str()));
    }

    void FileDialogTestScreen::ShowPaths(PathList paths)
    {
        if (!paths || paths->get_Count() == 0)
            return;
        std::string joined;
        for (int32_t i = 0; i < paths->get_Count(); ++i)
            joined += ViewerUtf8(paths->get_Item(i)) + kPathSeparator;
        SetResult(ViewerText(joined));
    }

    // Unlike ShowPaths, which keeps the old answer when nothing was picked, a null path here
    // replaces it with the empty text.
    void FileDialogTestScreen::ShowPath(Ref<System::String> path)
    {
        SetResult(path ? path : NoText());
    }

    // Runs the whole column again on each GUI pass. A waiting request returns its answer inside
    // the button's `if`; an async one comes back later through OnFilesPicked, OnFoldersPicked or
    // OnSavePathPicked, which lead to the same Show methods.
    void FileDialogTestScreen::OnGUI()
    {
        // Lets the layout below count in 800 x 600 units whatever the screen: 1600 x 1200 scales
        // by 2 and 2, 1920 x 1080 by 2.4 and 1.8, so other proportions stretch it.
        GUI::set_matrix(
            Matrix4x4::TRS(Vector3(0, 0, 0), Quaternion::get_identity(),
                           Vector3(float(Screen::get_width()) / 800.0f, float(Screen::get_height()) / 600.0f, 1.0f)));
        GUILayout::Space(20);
        GUILayout::BeginHorizontal(nullptr);
        GUILayout::Space(20);
        GUILayout::BeginVertical(nullptr);

        const Ref<System::String> open = FdText(kOpenCaption);
        const Ref<System::String> folder = FdText(kFolderCaption);
        const Ref<System::String> save = FdText(kSaveCaption);
        const Ref<System::String> none = NoText();
        const Ref<System::String> dataPath = Application::get_dataPath();
        const Ref<System::String> name = FdText(kDefaultName);
        auto paths = [this]
        { return xk::MakeDelegate<System::Action1<PathList>>(this, &FileDialogTestScreen::OnFilesPicked); };
        auto folders = [this]
        { return xk::MakeDelegate<System::Action1<PathList>>(this, &FileDialogTestScreen::OnFoldersPicked); };
        auto savePath = [this] {
            return xk::MakeDelegate<System::Action1<Ref<System::String>>>(this,
                                                                          &FileDialogTestScreen::OnSavePathPicked);
        };

        // The arguments are caption, start folder, extension or filter list, and whether several
        // may be picked. The file buttons below vary these.
        if (GUILayout::Button(FdText("Open File"), nullptr))
            ShowPaths(NativeFileDialogs::PickFiles(open, none, none, false));
        GUILayout::Space(5);
        if (GUILayout::Button(FdText("Open File Async"), nullptr))
            NativeFileDialogs::PickFilesAsync(open, none, none, false, paths());
        GUILayout::Space(5);
        if (GUILayout::Button(FdText("Open File Multiple"), nullptr))
            ShowPaths(NativeFileDialogs::PickFiles(open, none, none, true));
        GUILayout::Space(5);
        if (GUILayout::Button(FdText("Open File Extension"), nullptr))
            ShowPaths(NativeFileDialogs::PickFiles(open, none, FdText(kTextExtension), true));
        GUILayout::Space(5);
        if (GUILayout::Button(FdText("Open File Directory"), nullptr))
            ShowPaths(NativeFileDialogs::PickFiles(open, dataPath, none, true));
        GUILayout::Space(5);
        if (GUILayout::Button(FdText("Open File Filter"), nullptr))
            ShowPaths(NativeFileDialogs::PickFiles(open, none, OpenFilterList(), true));
        GUILayout::Space(15);
        if (GUILayout::Button(FdText("Open Folder"), nullptr))
            ShowPaths(NativeFileDialogs::PickFolders(folder, none, true));
        GUILayout::Space(5);
        if (GUILayout::Button(FdText("Open Folder Async"), nullptr))
            NativeFileDialogs::PickFoldersAsync(folder, none, true, folders());
        GUILayout::Space(5);
        if (GUILayout::Button(FdText("Open Folder Directory"), nullptr))
            ShowPaths(NativeFileDialogs::PickFolders(folder, dataPath, true));
        GUILayout::Space(15);
        if (GUILayout::Button(FdText("Save File"), nullptr))
            ShowPath(NativeFileDialogs::PickSavePath(save, none, none, none));
        GUILayout::Space(5);
        if (GUILayout::Button(FdText("Save File Async"), nullptr))
            NativeFileDialogs::PickSavePathAsync(save, none, none, none, savePath());
        GUILayout::Space(5);
        if (GUILayout::Button(FdText("Save File Default Name"), nullptr))
            ShowPath(NativeFileDialogs::PickSavePath(save, none, name, none));
        GUILayout::Space(5);
        if (GUILayout::Button(FdText("Save File Default Name Ext"), nullptr))
            ShowPath(NativeFileDialogs::PickSavePath(save, none, name, FdText(kTextExtension)));
        GUILayout::Space(5);
        if (GUILayout::Button(FdText("Save File Directory"), nullptr))
            ShowPath(NativeFileDialogs::PickSavePath(save, dataPath, none, none));
        GUILayout::Space(5);
        if (GUILayout::Button(FdText("Save File Filter"), nullptr))
            ShowPath(NativeFileDialogs::PickSavePath(save, none, name, SaveFilterList()));

        GUILayout::EndVertical();
        GUILayout::Space(20);
        // Read after the buttons, so an answer that one of them set in this pass is the one shown.
        GUILayout::Label(resultText, nullptr);
        GUILayout::EndHorizontal();
    }

    // ---- samples

    void OpenImageSample::Start()
    {
        ListenToOwnButton(this, &OpenImageSample::HandleClick);
    }

    void OpenImageSample::HandleClick()
    {
        if (Ref<System::String> uri = PickOneFileUri(kImageExtension))
            StartCoroutine(LoadRoutine(uri));
    }

    // `url` is taken by value: the coroutine's frame keeps its own copy, while a reference could
    // dangle once the caller returned at the first suspension.
    xk::Iterator OpenImageSample::LoadRoutine(Ref<System::String> url)
    {
        Ref<WWW> request = xk::New<WWW>(url);
        // Gives control back to the engine while the download runs; the error and the texture are
        // meaningful only after it resumes.
        co_yield request;
        // A failed download clears the picture instead of leaving the previous one, which would
        // look like the new file.
        if (display)
            display->set_texture(DownloadFailed(request) ? nullptr : Ref<Texture>(request->get_texture()));
    }

    void OpenTextSample::Start()
    {
        ListenToOwnButton(this, &OpenTextSample::HandleClick);
    }

    void OpenTextSample::HandleClick()
    {
        if (Ref<System::String> uri = PickOneFileUri(kTextExtension))
            StartCoroutine(LoadRoutine(uri));
    }

    xk::Iterator OpenTextSample::LoadRoutine(Ref<System::String> url)
    {
        Ref<WWW> request = xk::New<WWW>(url);
        co_yield request;
        if (display)
            display->set_text(TextOrEmpty(request));
    }

    void OpenManyTextsSample::Start()
    {
        ListenToOwnButton(this, &OpenManyTextsSample::HandleClick);
    }

    void OpenManyTextsSample::HandleClick()
    {
        PathList paths = NativeFileDialogs::PickFiles(FdText(kOpenCaption), NoText(), NoText(), true);
        if (!paths || paths->get_Count() == 0)
            return;
        // All URIs are built before the coroutine starts, so one path that is not absolute throws
        // here and none of the files is read.
        PathList uris = xk::New<xk::List<Ref<System::String>>>();
        for (int32_t i = 0; i < paths->get_Count(); ++i)
        {
            uris->Add(UriOf(paths->get_Item(i)));
        }
        StartCoroutine(LoadRoutine(uris));
    }

    // Downloads one file after another, which keeps the texts in the picker's order. The display
    // is set once at the end and keeps its old text until then.
    xk::Iterator OpenManyTextsSample::LoadRoutine(PathList urls)
    {
        Ref<System::String> joined = NoText();
        for (int32_t i = 0; i < urls->get_Count(); ++i)
        {
            Ref<WWW> request = xk::New<WWW>(urls->get_Item(i));
            co_yield request;
            // Joined without a separator, and a failed file adds nothing: "ab", a failure and "cd"
            // give "abcd".
            joined = System::String::Concat(joined, TextOrEmpty(request));
        }
        if (display)
            display->set_text(joined);
    }

    // Makes the PNG before a click can ask for it and keeps just the encoded bytes. The steps
    // depend on each other: pixels set, then applied, then encoded, and the texture destroyed
    // last.
    void SavePngSample::Awake()
    {
        Ref<Texture2D> texture = xk::New<Texture2D>(100, 100, TextureFormat::RGB24, false);
        Ref<xk::Array<Color32>> red = xk::Array<Color32>::New(100 * 100);
        for (int32_t i = 0; i < red->get_Length(); ++i)
            (*red)[i] = Color32{255, 0, 0, 255};
        texture->SetPixels32(red);
        texture->Apply();
        pngBytes = ImageConversion::EncodeToPNG(texture);
        KolviEngine::Object::Destroy(texture);
    }

    void SavePngSample::Start()
    {
        ListenToOwnButton(this, &SavePngSample::HandleClick);
    }

    void SavePngSample::HandleClick()
    {
        Ref<System::String> path = NativeFileDialogs::PickSavePath(FdText(kSampleCaption), NoText(),
                                                                   FdText(kDefaultName), FdText(kImageExtension));
        if (System::String::IsNullOrEmpty(path))
            return;
        if (!pngBytes)
        {
            Debug::LogError(FdText("[FileDialogs] no PNG image was made"));
            return;
        }
        Save(path, pngBytes->data(), size_t(pngBytes->get_Length()));
    }

    void SaveTextSample::ctor()
    {
        MonoBehaviour::ctor();
        sampleText = FdText(kSampleText);
    }

    void SaveTextSample::Start()
    {
        ListenToOwnButton(this, &SaveTextSample::HandleClick);
    }

    void SaveTextSample::HandleClick()
    {
        Ref<System::String> path = NativeFileDialogs::PickSavePath(FdText(kSampleCaption), NoText(),
                                                                   FdText(kDefaultName), FdText(kTextExtension));
        if (System::String::IsNullOrEmpty(path))
            return;
        // Kept in a local because data() points into it while Save runs. Its size counts bytes,
        // not characters, so an accented letter such as é adds 2.
        const std::string utf8 = ViewerUtf8(sampleText);
        Save(path, utf8.data(), utf8.size());
    }

    // ---- link window

    void LinkWindow::OnGUI()
    {
        GUILayout::Label(FdText("Questions and help:"), nullptr);
        GUILayout::BeginHorizontal(nullptr);
        GUILayout::Label(FdText("Visit"), nullptr);
        if (GUILayout::Button(FdText(kLinkText), nullptr))
            Application::OpenURL(FdText(kLinkText));
        GUILayout::EndHorizontal();
    }

    // ---- end-to-end log

    void SampleDisplayLog::Update()
    {
        // A null list marks the first update, so "ready" is logged once and the list then lives as
        // long as the behaviour.
        if (!shownTexts)
        {
            shownTexts = xk::New<xk::List<Ref<System::String>>>();
            Debug::Log(FdText("[FileDialogs] ready"));
        }
        if (texts)
        {
            for (int32_t i = 0; i < texts->get_Length(); ++i)
            {
                Ref<UI::Text> text = (*texts)[i];
                if (!text)
                    continue;
                Ref<System::String> now = text->get_text();
                // A text seen for the first time is recorded without a log line, so what the scene
                // starts with is not reported as a change.
                if (i >= shownTexts->get_Count())
                {
                    shownTexts->Add(now);
                    continue;
                }
                if (now == shownTexts->get_Item(i))
                    continue;
                shownTexts->set_Item(i, now);
                Debug::Log(FdText(
                    ("[FileDialogs] " + ViewerUtf8(text->get_gameObject()->get_name()) + " text=" + ViewerUtf8(now))
                        .c_str()));
            }
        }
        if (image)
        {
            Ref<Texture> now = image->get_texture();
            // Compares the texture object, not its size, so a second picture of the same
            // dimensions is still reported. The returns in this block leave Update, so a check
            // added after it would not run on quiet frames.
            if (imageLogged && now.raw() == shownImage.raw())
                return;
            // imageLogged tells "not looked yet" from "showed no texture", which a null shownImage
            // alone could not. The first look only sets the starting point, as for the texts.
            const bool first = !imageLogged;
            imageLogged = true;
            shownImage = now;
            if (first)
                return;
            // "none" stays when the display has no texture, as after a failed image download. Two
            // 32-bit numbers and the "x" need at most 24 bytes with the ending zero.
            char size[48] = "none";
            if (now)
                std::snprintf(size, sizeof size, "%dx%d", now->get_width(), now->get_height());
            Debug::Log(FdText(
                ("[FileDialogs] " + ViewerUtf8(image->get_gameObject()->get_name()) + " image=" + size).c_str()));
        }
    }
} // namespace FileDialogSamples
