/*
 * Shows the legacy project's last-saved label and plays its sample frames as a looping flip-book.
 * Start runs ShowPreview, which fills the label and the folder and then calls LoadPreview; that
 * reads the file, rebuilds `previewFrames` and starts Flipbook unless one is already running. The
 * list is shared by loader and coroutine, and `flipbookRunning` keeps a second coroutine from
 * playing over the first. The textures in the list belong to this object, which destroys them on
 * reload and on its own destruction.
 */
#include "ProjectPreview.h"

#include "HomeShared.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/YieldInstruction.h"
#include "app/home/GalleryPreview.h"
#include "app/home/HomeNames.h"
#include "app/home/HomeRules.h"
#include "app/project/JobsParallel.h"
#include "app/project/ProjectFolder.h"
#include "textmesh/GLR_Text.h"
#include "ui/Button.h"
#include "ui/RawImage.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(studio::ProjectPreview, "Assembly-CSharp.dll", "", "ProjectPreview", xk::TA_Public)
    XK_FIELD(folder, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(lastSaved, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(previewFrames, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(frameStep, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(flipbookRunning, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(ShowPreview, xk::MA_Public)
    XK_METHOD(LoadPreview, xk::MA_Public)
    XK_METHOD(Flipbook, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    using KolviEngine::Color;

    namespace
    {
        // Returns null when there are too few children, so callers test the result and a layout
        // without that child just loses the matching feature.
        Ref<KolviEngine::Transform> Child(KolviEngine::Component* self, int32_t i)
        {
            Ref<KolviEngine::Transform> t = self->get_transform();
            return t->get_childCount() > i ? t->GetChild(i) : nullptr;
        }

        Ref<KolviEngine::UI::RawImage> FlipbookImage(KolviEngine::Component* self)
        {
            Ref<KolviEngine::Transform> c = Child(self, 0);
            return c ? c->GetComponent<KolviEngine::UI::RawImage>() : nullptr;
        }

        // The placeholder is a grandchild: the first child of child 0, the same object that
        // carries the flip-book's image.
        void ShowPlaceholder(KolviEngine::Component* self, bool shown)
        {
            if (Ref<KolviEngine::Transform> c = Child(self, 0); c && c->get_childCount() > 0)
                c->GetChild(0)->get_gameObject()->SetActive(shown);
        }
    } // namespace

    void ProjectPreview::ctor()
    {
        // Created in the constructor so that DropPictures has a list to walk even if Start never
        // ran.
        previewFrames = xk::New<xk::List<Ref<KolviEngine::Texture2D>>>();
    }

    void ProjectPreview::Start()
    {
        ShowPreview();
    }

    void ProjectPreview::OnDestroy()
    {
        DropPictures();
    }

    void ProjectPreview::DropPictures()
    {
        // Clearing the list would drop the references but not release the engine textures, so each
        // is destroyed first.
        for (int32_t i = 0; i < previewFrames->get_Count(); ++i)
            if (Ref<KolviEngine::Texture2D> t = previewFrames->get_Item(i))
                KolviEngine::Object::Destroy(t);
        previewFrames->Clear();
    }

    void ProjectPreview::ShowPreview()
    {
        if (Preferences().HasKey(home::kLastSavedKey))
        {
            const std::string stored = Preferences().GetText(home::kLastSavedKey);
            // An empty label means the stored text could not be read as a time; the label object
            // then keeps what it showed.
            const std::string label = home::LastSavedLabel(stored);
            if (label.empty())
                HomeLog("[Home] legacy last saved '" + stored + "' does not read: no label");
            else if (Ref<KolviEngine::Transform> c = Child(this, 3))
            {
                // The field keeps the raw stored text, while the screen gets the formatted label.
                lastSaved = Str(stored);
                HomeLog("[Home] legacy last saved " + label);
                if (Ref<Zavazozizu::GLR_Text> text = c->GetComponent<Zavazozizu::GLR_Text>())
                {
                    text->set_text(Str(label));
                    text->ForceMeshUpdate();
                }
            }
        }
        // Set before LoadPreview, which builds the file's path from it.
        folder = Str(DataFolder());
        LoadPreview();
    }

    void ProjectPreview::LoadPreview()
    {
        Ref<KolviEngine::UI::Button> button = GetComponent<KolviEngine::UI::Button>();
        const std::string path = Utf8(folder) + "/" + home::kLegacyProjectFile;
        std::vector<uint8_t> json;
        // A missing file and one that cannot be read are treated alike: placeholder on, button
        // off, nothing decoded.
        if (!FileExists(path) || !studio::ReadWholeFile(path, json))
        {
            ShowPlaceholder(this, true);
            if (button)
                button->set_interactable(false);
            HomeLog("[Home] legacy project none");
            return;
        }
        if (button)
            button->set_interactable(true);
        // The old pictures go once the new file's bytes are in hand, so the list holds the frames
        // of one load.
        DropPictures();
        // Legacy records are plain JSON with plain base64 pictures; the preview reader takes
        // n = min(frameCount, frames listed, the limit) and the frames 0, step, 2 step, ...
        const home::PreviewPictures pictures = home::PreviewOfPlainJson(json, studio::JobsParallel());
        const std::vector<int32_t> shown = home::PreviewFrameIndices(pictures.frameCount);
        // The distance between sampled frames: indices 0, 4, 8 give 4, and a single frame gives 1.
        frameStep = shown.size() > 1 ? shown[1] - shown[0] : 1;
        // A picture that does not decode is left out, so the list can be shorter than `pngs`.
        for (size_t i = 0; i < pictures.pngs.size(); ++i)
            if (Ref<KolviEngine::Texture2D> t = TextureOfPng(pictures.pngs[i]))
            {
                t->set_filterMode(0);
                // Named after the frame's index in the project, not its place in the list: with
                // indices 0, 4, 8 the third picture is "LegacyPreview8". Past the end of `shown`
                // the plain position is used.
                t->set_name(Str("LegacyPreview" + std::to_string(i < shown.size() ? shown[i] : int32_t(i))));
                previewFrames->Add(t);
            }
        // An error is logged but does not end the load; pictures that were read are still shown.
        if (!pictures.error.empty())
            HomeError("[Home] legacy project has no preview: " + pictures.error);
        HomeLog("[Home] legacy project previews " + std::to_string(previewFrames->get_Count()) + " of " +
                std::to_string(pictures.frameCount));
        if (Ref<KolviEngine::UI::RawImage> own = GetComponent<KolviEngine::UI::RawImage>())
            own->set_color(Color(1, 1, 1, 1));
        // A record without a picture keeps the placeholder and plays nothing.
        if (previewFrames->get_Count() == 0)
        {
            // The button stays usable here, unlike in the branch for a missing file.
            ShowPlaceholder(this, true);
            return;
        }
        ShowPlaceholder(this, false);
        if (Ref<KolviEngine::Transform> c = Child(this, 1))
            c->get_gameObject()->SetActive(false);
        // A flip-book already running needs no restart: it reads `previewFrames` anew for each
        // picture and so picks up the new ones.
        if (!flipbookRunning)
            StartCoroutine(Flipbook());
    }

    xk::Iterator ProjectPreview::Flipbook()
    {
        flipbookRunning = true;
        Ref<KolviEngine::UI::RawImage> image = FlipbookImage(this);
        if (image)
            image->set_color(Color(1, 1, 1, 1));
        const std::string path = Utf8(folder) + "/" + home::kLegacyProjectFile;
        // The file is looked for once per pass, so after its removal the current pass still plays
        // out: with five pictures up to 5 x 0.168 = 0.84 s.
        while (FileExists(path) && previewFrames->get_Count() > 0)
        {
            // The count is read again after each wait, so a list rebuilt or emptied meanwhile is
            // not indexed past its end.
            for (int32_t i = 0; i < previewFrames->get_Count(); ++i)
            {
                if (image)
                    image->set_texture(previewFrames->get_Item(i));
                co_yield xk::New<KolviEngine::WaitForSeconds>(kPictureSeconds);
            }
            // Every pass yields, however short the list.
            co_yield nullptr;
        }
        HomeLog("[Home] legacy flip-book ended");
        // Cleared at the end so that a later LoadPreview can start a new flip-book.
        flipbookRunning = false;
    }
} // namespace studio
