/*
 * Keeps one surviving object that carries pictures and positions between the home scene and the
 * studio. Preview textures are built on request from project files or bundled samples, while the
 * transition picture is taken by a coroutine at the end of a frame. The object owns both textures:
 * a new one replaces and destroys the old, and ReleasePictures destroys what is left. The studio
 * announces itself through Attach, which decides whether a capture can use the edited frame or
 * must take the screen.
 */
#include "AppState.h"

#include "HomeScreen.h"
#include "HomeShared.h"
#include "KolviEngine/Camera.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Resources.h"
#include "KolviEngine/SceneManagement/SceneManager.h"
#include "KolviEngine/ScreenCapture.h"
#include "KolviEngine/TextAsset.h"
#include "KolviEngine/YieldInstruction.h"
#include "GalleryTiles.h"
#include "StudioContext.h"
#include "app/StudioEditor.h"
#include "app/home/HomeNames.h"
#include "app/project/GzipUtil.h"
#include "app/project/ProjectFile.h"
#include "app/project/ProjectFolder.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(studio::AppState, "Assembly-CSharp.dll", "", "AppState", xk::TA_Public)
    XK_FIELD(transitionTexture, xk::FA_Public)
    XK_FIELD(previewTexture, xk::FA_Public)
    XK_FIELD(targetPosition, xk::FA_Public)
    XK_FIELD(newItemPosition, xk::FA_Public)
    XK_FIELD(returningFromStudio, xk::FA_Public)
    XK_FIELD(newItemTarget, xk::FA_Public)
    XK_FIELD(galleryScroll, xk::FA_Public)
    XK_FIELD(canvasFramePosition, xk::FA_Public)
    XK_FIELD(canvasFrameSize, xk::FA_Public)
    XK_FIELD(projectFolder, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(CaptureTransition, xk::MA_Public)
    XK_METHOD(CaptureSequence, xk::MA_Private)
    XK_METHOD(SetTargetPosition, xk::MA_Public)
    XK_METHOD(StoreNewItemPosition, xk::MA_Public)
    XK_METHOD(TargetGalleryItem, xk::MA_Public)
    XK_METHOD(ReleasePictures, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace studio
{
    using KolviEngine::Vector3;

    namespace
    {
        // The drawing screen, while the studio scene runs.
        StudioLink s_AppStateLink;
    } // namespace

    void AppState::Awake()
    {
        // A second instance returns before it touches the shared reference or marks itself to
        // survive, so the first one keeps its pictures and positions.
        if (instance && instance.raw() != this)
        {
            KolviEngine::Object::Destroy(Ref<KolviEngine::Object>(this));
            return;
        }
        instance = this;
        KolviEngine::Object::DontDestroyOnLoad(get_gameObject());
        // Read once here; BuildPreview builds its paths from this stored value.
        projectFolder = Str(DataFolder());
    }

    void AppState::OnDestroy()
    {
        // A duplicate removed by Awake also comes through here; the comparison keeps it from
        // clearing the surviving instance.
        if (instance.raw() == this)
        {
            ReleasePictures();
            instance = nullptr;
        }
    }

    namespace
    {
        // The first frame's picture of a project's record (pictures coded as `coding`).
        bool FirstPicture(const std::vector<uint8_t>& json, studio::PictureCoding coding, std::vector<uint8_t>& png)
        {
            studio::ProjectRecord project;
            // One frame is enough for a preview; the reader still checks it whole.
            if (!studio::ReadProjectJson(reinterpret_cast<const char*>(json.data()), json.size(), coding, project, 1))
                return false;
            // Indexing the first frame relies on a successful read leaving at least one. A frame
            // without picture bytes counts as a failure.
            png = project.frames[0].image;
            return !png.empty();
        }
    } // namespace

    // Picks a source by kind, reads the first frame's PNG from it and swaps the resulting texture
    // in as the preview. Kind 0 ignores the name, kind 3 takes it as a full path, and an unknown
    // kind gives null.
    Ref<KolviEngine::Texture2D> AppState::BuildPreview(Ref<System::String> nameText, int32_t kind, bool fresh)
    {
        const std::string folder = Utf8(projectFolder);
        const std::string name = Utf8(nameText);
        std::string path;
        switch (kind)
        {
        case 0:
            path = folder + "/" + home::kLegacyProjectFile;
            break;
        case 1:
        {
            const std::string copy = folder + "/" + home::kEditedSamplePrefix + name + home::kEditedCopySuffix;
            // The edited copy is used only when the caller did not ask for a fresh sample, the
            // preference flag is set and the file exists. If one of these fails, the path stays
            // empty and the bundled sample is read instead, so a flag left behind without its file
            // still gives a preview.
            if (!fresh && Preferences().GetInt(home::kEditedSamplePrefix + name + home::kEditedFlagSuffix, 0) != 0 &&
                FileExists(copy))
                path = copy;
            break;
        }
        case 2:
            path = folder + "/" + name + home::kProjectSuffix;
            break;
        case 3:
            path = name;
            break;
        default:
            return nullptr;
        }
        std::vector<uint8_t> png;
        if (!path.empty())
        {
            std::vector<uint8_t> file, json;
            if (!studio::ReadWholeFile(path, file))
                return nullptr;
            // The legacy file is plain JSON; every other file is one compressed block.
            const bool plain = kind == 0;
            // The container and the picture coding go together: the legacy file skips
            // decompression and has plain pictures, while the others are unpacked first and have
            // block-coded ones. Changing one choice without the other makes the record unreadable.
            if (plain)
                json = std::move(file);
            else if (studio::DecompressBlock(file.data(), file.size(), json) != studio::BlockError::None)
                return nullptr;
            if (!FirstPicture(json, plain ? studio::PictureCoding::Plain : studio::PictureCoding::Block, png))
                return nullptr;
        }
        else
        {
            // Bundled samples are plain JSON with plain pictures, like the legacy file, so nothing
            // is decompressed here.
            Ref<KolviEngine::TextAsset> asset = KolviEngine::Resources::Load<KolviEngine::TextAsset>(nameText);
            if (!asset)
                return nullptr;
            const std::vector<uint8_t> json = NativeBytes(asset->get_bytes());
            if (!FirstPicture(json, studio::PictureCoding::Plain, png))
                return nullptr;
        }
        Ref<KolviEngine::Texture2D> texture = TextureOfPng(png);
        if (!texture)
            return nullptr;
        // The old preview is destroyed only once its replacement exists, so every earlier return
        // leaves it usable. Whoever still shows the old texture must switch to the returned one.
        if (previewTexture)
            KolviEngine::Object::Destroy(previewTexture);
        previewTexture = texture;
        return texture;
    }

    void AppState::CaptureTransition()
    {
        // Returns before the picture is taken: transitionTexture still holds the previous capture
        // until the frame ends.
        StartCoroutine(CaptureSequence());
    }

    void AppState::Attach(StudioContext* studio)
    {
        // Static, so the studio can attach or detach without an AppState instance at hand. After a
        // null, captures fall back to the screen.
        s_AppStateLink.Attach(studio);
    }

    namespace
    {
        // The picture of the frame being edited (none while it is still being encoded).
        Ref<KolviEngine::Texture2D> CurrentFramePicture()
        {
            const std::string scene = Utf8(KolviEngine::SceneManagement::SceneManager::GetActiveScene().get_name());
            studio::StudioEditor* editor = s_AppStateLink.editor();
            // Both conditions matter: the editor must be attached and the active scene's name must
            // contain the studio scene's name. Otherwise the caller takes a screenshot.
            if (!editor || scene.find(home::kStudioScene) == std::string::npos)
                return nullptr;
            const studio::FrameEntry* frame = editor->document().GetFrame(editor->currentFrame());
            // A size of zero means there are no encoded bytes yet, so the picture is not
            // dereferenced below.
            if (!frame || studio::PngSize(frame->image) == 0)
                return nullptr;
            return TextureOfPng(*frame->image);
        }
    } // namespace

    xk::Iterator AppState::CaptureSequence()
    {
        // A screenshot needs the finished frame, so the capture waits until rendering is done. The
        // scene and the editor's current frame are also looked up only then, not when
        // CaptureTransition was called.
        co_yield xk::New<KolviEngine::WaitForEndOfFrame>();
        Ref<KolviEngine::Texture2D> shot = CurrentFramePicture();
        if (!shot)
            shot = KolviEngine::ScreenCapture::CaptureScreenshotAsTexture();
        // When neither source gives a picture, the previous transition texture stays in place.
        if (!shot)
            co_return;
        if (transitionTexture)
            KolviEngine::Object::Destroy(transitionTexture);
        transitionTexture = shot;
    }

    void AppState::SetTargetPosition(float x, float y, float z)
    {
        targetPosition = Vector3(x, y, z);
    }

    // The gallery is an overlay canvas: its world positions are screen points already.
    Vector3 AppState::GetReturnTarget(Vector3 position)
    {
        // With the flag clear, the caller's position comes back unchanged. With it set, an input
        // of (540, 300) and a stored slot of (200, 900) give (200, 900).
        if (!newItemTarget)
            return position;
        HomeLog("[Home] return target " + std::to_string(int(newItemPosition.x)) + " " +
                std::to_string(int(newItemPosition.y)));
        return newItemPosition;
    }

    void AppState::StoreNewItemPosition()
    {
        Ref<HomeScreen> home = HomeScreen::instance;
        // The slot is the item at index 1, so a gallery with fewer than two items leaves the last
        // stored position as it was.
        if (!home || home->items->get_Count() < 2)
            return;
        Ref<KolviEngine::GameObject> second = home->items->get_Item(1);
        if (!second)
            return;
        newItemPosition = second->get_transform()->get_position();
        TypedPreferences().SetVector3(home::kNewItemPositionKey,
                                      {newItemPosition.x, newItemPosition.y, newItemPosition.z});
    }

    void AppState::TargetGalleryItem(int32_t number)
    {
        Ref<HomeScreen> home = HomeScreen::instance;
        if (!home)
            return;
        HomeLog("[Home] gallery size " + std::to_string(home->items->get_Count()));
        const std::string digits = std::to_string(number);
        // The loop runs through the whole list without stopping at a match, so a later matching
        // item replaces the target of an earlier one. When no name matches, targetPosition keeps
        // its old value.
        for (int32_t i = 0; i < home->items->get_Count(); ++i)
        {
            Ref<KolviEngine::GameObject> item = home->items->get_Item(i);
            if (!item || Utf8(item->get_name()).find(digits) == std::string::npos)
                continue;
            // A project tile says where it stands; any other item by its transform.
            Ref<ProjectTile> tile = item->GetComponent<ProjectTile>();
            targetPosition = tile ? tile->Position() : item->get_transform()->get_position();
            HomeLog("[Home] gallery target " + Utf8(item->get_name()) + " at " + std::to_string(int(targetPosition.x)) +
                    " " + std::to_string(int(targetPosition.y)) + " " + std::to_string(int(targetPosition.z)));
        }
    }

    void AppState::ReleasePictures()
    {
        if (transitionTexture)
            KolviEngine::Object::Destroy(transitionTexture);
        if (previewTexture)
            KolviEngine::Object::Destroy(previewTexture);
        // Cleared along with the destruction, so that the next capture or preview does not destroy
        // the same texture a second time.
        transitionTexture = nullptr;
        previewTexture = nullptr;
    }
} // namespace studio
