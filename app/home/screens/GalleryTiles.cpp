#include "GalleryTiles.h"

#include "PopupTransition.h"

#include "AppState.h"
#include "GalleryRegistry.h"
#include "HomeScreen.h"
#include "HomeShared.h"
#include "KolviEngine/Resources.h"
#include "KolviEngine/SystemInfo.h"
#include "KolviEngine/TextAsset.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/YieldInstruction.h"
#include "app/TextureScaler.h"
#include "app/home/GalleryPreview.h"
#include "app/home/HomeNames.h"
#include "app/project/GzipUtil.h"
#include "app/project/JobsParallel.h"
#include "app/project/ProjectFolder.h"
#include "xk/register.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <type_traits>

// clang-format off
XK_BEGIN_CLASS(studio::TilePreview, "Assembly-CSharp.dll", "", "TilePreview", xk::TA_Public)
    XK_FIELD(previewImage, xk::FA_Public)
    XK_FIELD(previewFrames, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(placeholder, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(previewInterval, xk::FA_Public)
    XK_FIELD(shownFrame, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(previewRunning, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(previewRoutine, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(pictureLoad, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(PreviewSequence, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(studio::SampleTile, "Assembly-CSharp.dll", "", "SampleTile", xk::TA_Public)
    XK_FIELD(sceneName, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(openButton, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(isSample, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(OnDisable, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(Open, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(studio::ProjectTile, "Assembly-CSharp.dll", "", "ProjectTile", xk::TA_Public)
    XK_FIELD(openButton, xk::FA_Public)
    XK_FIELD(secondButton, xk::FA_Public)
    XK_FIELD(newTileBadge, xk::FA_Public)
    XK_FIELD(loadingIndicator, xk::FA_Public)
    XK_FIELD(statusLabel, xk::FA_Public)
    XK_FIELD(openFailure, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(hasProject, xk::FA_Public)
    XK_FIELD(isNewTile, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(wobbling, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(wobbleTime, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(restEuler, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(hiddenPreviewColor, xk::FA_Public)
    XK_FIELD(dataFolder, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(OnDisable, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(Open, xk::MA_Public)
    XK_METHOD(RequestDelete, xk::MA_Public)
    XK_METHOD(CancelDelete, xk::MA_Public)
    XK_METHOD(StartDelete, xk::MA_Public)
    XK_METHOD(Refresh, xk::MA_Public)
    XK_METHOD(RefreshSequence, xk::MA_Private)
    XK_METHOD(DeleteSequence, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    using KolviEngine::Color;
    using KolviEngine::Texture2D;
    using KolviEngine::Vector3;

    namespace
    {
        constexpr int32_t kPreviewWidth = 400, kPreviewHeight = 225;
        // The word on a tile whose project does not read.
        constexpr const char* kCannotOpen = "Cannot open";

        // The tiles' picture loads in flight, by ticket. The task writes only into its own
        // entry's result; dropping an entry waits for its task.
        struct TilePictureLoad
        {
            home::PreviewImages result;
            std::unique_ptr<studio::JobTask> task;
        };
        std::map<int32_t, std::unique_ptr<TilePictureLoad>> g_TilePictureLoads;
        int32_t g_LastTilePictureTicket = 0;

        Ref<Texture2D> TextureOfPreviewPixels(const home::PreviewImage& image)
        {
            // Made at 1 x 1 and resized: a texture made at its size is filled and uploaded once
            // before its pixels are (a third of a hundred tiles' texture time).
            Ref<Texture2D> texture = xk::New<Texture2D>(1, 1, KolviEngine::TextureFormat::RGBA32, false, true);
            if (!texture->Resize(image.width, image.height, KolviEngine::TextureFormat::RGBA32, false))
            {
                KolviEngine::Object::Destroy(texture);
                return nullptr;
            }
            texture->LoadRawTextureData(const_cast<uint8_t*>(image.rgba.data()), int32_t(image.rgba.size()));
            texture->Apply(false, false);
            texture->set_filterMode(1);
            return texture;
        }

        Ref<Texture2D> Placeholder()
        {
            Ref<Texture2D> t = xk::New<Texture2D>(8, 8, KolviEngine::TextureFormat::ARGB32, false, true);
            t->set_filterMode(1);
            return t;
        }

        // The texture at the preview size, bilinear (a texture of that size is kept).
        Ref<Texture2D> AtPreviewSize(Ref<Texture2D> source)
        {
            const int32_t w = source->get_width(), h = source->get_height();
            if (w == kPreviewWidth && h == kPreviewHeight)
                return source;
            Ref<xk::Array<Color>> pixels = source->GetPixels();
            static_assert(sizeof(studio::ScaleColor) == sizeof(Color) &&
                              std::is_trivially_copyable_v<studio::ScaleColor>,
                          "the scaler's colour is the texture's, byte for byte");
            std::vector<studio::ScaleColor> from(size_t(pixels->get_Length()));
            if (!from.empty())
                std::memcpy(static_cast<void*>(from.data()), &pixels->at_unchecked(0), from.size() * sizeof(Color));
            std::vector<studio::ScaleColor> to;
            const int32_t processors = std::max(1, KolviEngine::SystemInfo::get_processorCount());
            KolviEngine::Object::Destroy(source);
            if (!studio::ScalePixels(from, w, h, to, kPreviewWidth, kPreviewHeight, studio::ScaleFilter::Bilinear,
                                     processors))
                return nullptr;
            Ref<xk::Array<Color>> out = xk::Array<Color>::New(int32_t(to.size()));
            std::memcpy(static_cast<void*>(&out->at_unchecked(0)), to.data(), to.size() * sizeof(Color));
            Ref<Texture2D> scaled =
                xk::New<Texture2D>(kPreviewWidth, kPreviewHeight, KolviEngine::TextureFormat::ARGB32, false, true);
            scaled->SetPixels(out);
            scaled->Apply();
            scaled->set_filterMode(1);
            return scaled;
        }

        std::string TileName(KolviEngine::MonoBehaviour* tile)
        {
            return Utf8(tile->get_gameObject()->get_name());
        }

        void OpenStudio(Ref<System::String> scene)
        {
            KolviEngine::Resources::UnloadUnusedAssets();
            if (GalleryTransitions::instance)
                GalleryTransitions::instance->OpenScene(scene);
        }
    } // namespace

    // ---- the preview

    void TilePreview::ctor()
    {
        previewFrames = xk::New<xk::List<Ref<Texture2D>>>();
    }

    void TilePreview::ShowPlaceholder()
    {
        if (!placeholder)
            placeholder = Placeholder();
        if (previewImage)
            previewImage->set_texture(placeholder);
    }

    void TilePreview::SetPictures(std::vector<home::PreviewImage>& images)
    {
        StopPreview();
        DestroyPictures();
        char name[32];
        for (size_t i = 0; i < images.size(); ++i)
        {
            Ref<Texture2D> texture;
            if (!images[i].rgba.empty())
                texture = TextureOfPreviewPixels(images[i]);
            else if ((texture = TextureOfPng(images[i].png)))
                texture = AtPreviewSize(texture);
            if (!texture)
                continue;
            std::snprintf(name, sizeof name, "Preview%d", int(images[i].frame));
            texture->set_name(Str(name));
            previewFrames->Add(texture);
        }
    }

    void TilePreview::LoadPicturesInBackground(std::function<home::PreviewPictures()> read)
    {
        DropPictureLoad();
        const int32_t ticket = ++g_LastTilePictureTicket;
        auto load = std::make_unique<TilePictureLoad>();
        TilePictureLoad* into = load.get();
        load->task = std::make_unique<studio::JobTask>(
            [into, read = std::move(read)]
            { into->result = home::DecodePreviewImages(read(), kPreviewWidth, kPreviewHeight); });
        g_TilePictureLoads.emplace(ticket, std::move(load));
        pictureLoad = ticket;
    }

    bool TilePreview::TakeLoadedPictures(int32_t& frameCount, std::string& error, std::string* message, bool* blankText)
    {
        if (pictureLoad == 0)
            return false;
        auto it = g_TilePictureLoads.find(pictureLoad);
        if (it == g_TilePictureLoads.end())
        {
            pictureLoad = 0;
            return false;
        }
        if (!it->second->task->Done())
            return false;
        std::unique_ptr<TilePictureLoad> load = std::move(it->second);
        g_TilePictureLoads.erase(it);
        pictureLoad = 0;
        SetPictures(load->result.images);
        frameCount = load->result.frameCount;
        error = std::move(load->result.error);
        if (message)
            *message = std::move(load->result.message);
        if (blankText)
            *blankText = load->result.blankText;
        return true;
    }

    void TilePreview::DropPictureLoad()
    {
        if (pictureLoad != 0)
            g_TilePictureLoads.erase(pictureLoad);
        pictureLoad = 0;
    }

    void TilePreview::DestroyPictures()
    {
        for (int32_t i = 0; i < previewFrames->get_Count(); ++i)
            KolviEngine::Object::Destroy(previewFrames->get_Item(i));
        previewFrames->Clear();
    }

    void TilePreview::StartPreview()
    {
        // A flip-book needs a picture: without one the tile keeps its placeholder.
        if (previewFrames->get_Count() == 0 || previewRunning || !get_isActiveAndEnabled())
            return;
        previewRunning = true;
        previewRoutine = StartCoroutine(PreviewSequence());
    }

    void TilePreview::StopPreview()
    {
        if (previewRoutine && previewRunning)
            StopCoroutine(previewRoutine);
        previewRoutine = nullptr;
        previewRunning = false;
    }

    xk::Iterator TilePreview::PreviewSequence()
    {
        int32_t index = -1;
        bool firstPass = true;
        PreviewStarts();
        while (previewFrames->get_Count() > 0 && KeepsPlaying())
        {
            index = (index + 1) % previewFrames->get_Count();
            shownFrame = index;
            // The first pass says when each picture shows (what the end-to-end cases time).
            if (firstPass)
                HomeLog("[Home] " + Utf8(get_gameObject()->get_name()) + " shows picture " + std::to_string(index) +
                        " of " + std::to_string(previewFrames->get_Count()));
            if (index == previewFrames->get_Count() - 1)
                firstPass = false;
            if (previewImage)
                previewImage->set_texture(previewFrames->get_Item(index));
            co_yield xk::New<KolviEngine::WaitForSeconds>(previewInterval);
        }
        previewRunning = false;
        previewRoutine = nullptr;
    }

    // ---- built-in samples

    void SampleTile::Awake()
    {
        openButton = GetComponentInChildren<KolviEngine::UI::Button>();
        sceneName = Str(home::kStudioScene);
    }

    void SampleTile::Start()
    {
        if (!previewImage)
            previewImage = GetComponentInChildren<KolviEngine::UI::RawImage>();
        ShowPlaceholder();
        const std::string name = TileName(this);
        if (!isSample)
        {
            const std::string copy = DataFolder() + "/" + home::kEditedSamplePrefix + name + home::kEditedCopySuffix;
            std::vector<uint8_t> file;
            if (Preferences().GetInt(home::kEditedSamplePrefix + name + home::kEditedFlagSuffix, 0) != 0 &&
                studio::ReadWholeFile(copy, file))
            {
                // The user's copy, else the built-in record when the copy does not read.
                Ref<KolviEngine::TextAsset> asset = KolviEngine::Resources::Load<KolviEngine::TextAsset>(Str(name));
                std::vector<uint8_t> builtIn = asset ? NativeBytes(asset->get_bytes()) : std::vector<uint8_t>{};
                LoadPicturesInBackground(
                    [file = std::move(file), builtIn = std::move(builtIn)]
                    {
                        home::PreviewPictures pictures = home::PreviewOfProjectFile(file);
                        return pictures.error.empty() || builtIn.empty() ? pictures : home::PreviewOfPlainJson(builtIn);
                    });
                return;
            }
        }
        Ref<KolviEngine::TextAsset> asset = KolviEngine::Resources::Load<KolviEngine::TextAsset>(Str(name));
        if (!asset)
        {
            HomeError("[Home] no sample resource " + name);
            return;
        }
        LoadPicturesInBackground([json = NativeBytes(asset->get_bytes())] { return home::PreviewOfPlainJson(json); });
    }

    void SampleTile::Update()
    {
        int32_t frameCount = 0;
        std::string error;
        if (!TakeLoadedPictures(frameCount, error))
            return;
        const std::string name = TileName(this);
        if (!error.empty())
            HomeError("[Home] sample " + name + " has no preview: " + error);
        HomeLog("[Home] sample " + name + " previews " + std::to_string(previewFrames->get_Count()) + " of " +
                std::to_string(frameCount));
        StartPreview();
    }

    void SampleTile::OnEnable()
    {
        StartPreview();
    }

    void SampleTile::OnDisable()
    {
        StopPreview();
    }

    void SampleTile::OnDestroy()
    {
        DropPictureLoad();
        StopPreview();
        DestroyPictures();
        if (placeholder)
            KolviEngine::Object::Destroy(placeholder);
    }

    void SampleTile::Open()
    {
        const std::string name = TileName(this);
        if (Ref<AppState> state = AppState::instance)
        {
            state->newItemTarget = true;
            state->targetPosition = get_transform()->get_position();
        }
        Preferences().SetText(home::kOpenModeKey, isSample ? home::kModeSample : home::kModeEditedSample);
        Preferences().SetText(home::kProjectToOpenKey, name);
        HomeLog("[Home] open sample " + name);
        if (Ref<AppState> state = AppState::instance)
            state->BuildPreview(Str(name), 1, isSample);
        OpenStudio(sceneName);
    }

    // ---- user projects

    void ProjectTile::Awake()
    {
        instance = this;
        if (!previewImage)
            if (Ref<KolviEngine::Transform> child = get_transform()->Find(Str(home::kPreviewChildName)))
                previewImage = child->GetComponent<KolviEngine::UI::RawImage>();
        ShowPlaceholder();
        if (!openButton)
            openButton = GetComponent<KolviEngine::UI::Button>();
        if (secondButton)
            secondButton->get_onClick()->AddListener(
                xk::MakeDelegate<KolviEngine::Events::KolviAction>(this, &ProjectTile::RequestDelete));
    }

    std::string ProjectTile::ProjectPath()
    {
        return Utf8(dataFolder) + "/" + TileName(this) + home::kProjectSuffix;
    }

    void ProjectTile::Start()
    {
        restEuler = get_transform()->get_eulerAngles();
        dataFolder = Str(DataFolder());
        LoadPreviews();
    }

    void ProjectTile::RemoveFromGallery()
    {
        if (Ref<HomeScreen> home = HomeScreen::instance)
            home->items->Remove(get_gameObject());
        if (Ref<GalleryRegistry> registry = GalleryRegistry::instance)
            registry->RemoveTile(this);
        KolviEngine::Object::DestroyImmediate(get_gameObject());
    }

    void ProjectTile::LoadPreviews()
    {
        if (!hasProject)
            return;
        const std::string name = TileName(this);
        std::vector<uint8_t> file;
        if (!studio::ReadWholeFile(ProjectPath(), file) || file.empty())
        {
            HomeLog("[Home] no project file for " + name);
            RemoveFromGallery();
            return;
        }
        LoadPicturesInBackground([file = std::move(file)] { return home::PreviewOfProjectFile(file); });
    }

    void ProjectTile::ShowLoadedPictures()
    {
        int32_t frameCount = 0;
        std::string error, message;
        bool blankText = false;
        if (!TakeLoadedPictures(frameCount, error, &message, &blankText))
            return;
        const std::string name = TileName(this);
        // A file that holds no text holds no project, as a missing one: nothing to open or show.
        if (blankText)
        {
            HomeLog("[Home] no project text for " + name);
            RemoveFromGallery();
            return;
        }
        if (!error.empty())
            HomeError("[Home] project " + name + " has no preview: " + error);
        // A project that does not read says so on its tile; one that reads again (a refresh)
        // opens as any other.
        openFailure = message.empty() ? nullptr : Str(message);
        SetStatus(message.empty() ? "" : kCannotOpen);
        if (!message.empty())
            HomeLog("[Home] project " + name + " shows: " + kCannotOpen);
        if (previewImage)
            previewImage->set_color(Color(1, 1, 1, 1));
        HomeLog("[Home] project " + name + " previews " + std::to_string(previewFrames->get_Count()) + " of " +
                std::to_string(frameCount));
        StartPreview();
    }

    void ProjectTile::PreviewStarts()
    {
        if (previewImage)
            previewImage->set_color(Color(1, 1, 1, 1));
    }

    void ProjectTile::SetStatus(const std::string& words)
    {
        if (!statusLabel)
            return;
        statusLabel->set_text(Str(words));
        statusLabel->get_gameObject()->SetActive(!words.empty());
    }

    void ProjectTile::ReloadProject()
    {
        HomeLog("[Home] reload " + TileName(this));
        LoadPreviews();
    }

    void ProjectTile::RefreshNewTileState()
    {
        const std::string name = TileName(this);
        const size_t prefix = std::strlen(home::kProjectPrefix);
        if (name.compare(0, prefix, home::kProjectPrefix) != 0 || !GalleryRegistry::instance)
            return;
        char* end = nullptr;
        const long number = std::strtol(name.c_str() + prefix, &end, 10);
        if (end == name.c_str() + prefix || *end != '\0')
            return;
        if (number == GalleryRegistry::instance->tileCount)
        {
            isNewTile = true;
            if (openButton)
                openButton->set_interactable(true);
            if (previewImage)
                previewImage->set_color(hiddenPreviewColor);
            if (newTileBadge)
                newTileBadge->set_color(Color(1, 0, 0, 1));
        }
        else if (newTileBadge)
            newTileBadge->set_color(Color(1, 1, 1, 1));
    }

    Vector3 ProjectTile::Position()
    {
        return get_transform()->get_position();
    }

    void ProjectTile::Update()
    {
        ShowLoadedPictures();
        if (!wobbling)
            return;
        wobbleTime = std::fmod(wobbleTime + KolviEngine::Time::get_deltaTime(), 6.2831853f);
        get_transform()->set_eulerAngles(Vector3(restEuler.x, restEuler.y, 4.0f * std::sin(50.0f * wobbleTime)));
    }

    void ProjectTile::OnEnable()
    {
        StartPreview();
    }

    void ProjectTile::OnDisable()
    {
        StopPreview();
    }

    void ProjectTile::OnDestroy()
    {
        if (secondButton)
            secondButton->get_onClick()->RemoveListener(
                xk::MakeDelegate<KolviEngine::Events::KolviAction>(this, &ProjectTile::RequestDelete));
        DropPictureLoad();
        StopPreview();
        if (previewImage)
            previewImage->set_color(hiddenPreviewColor);
        DestroyPictures();
        if (placeholder)
            KolviEngine::Object::Destroy(placeholder);
        if (instance.raw() == this)
            instance = nullptr;
    }

    void ProjectTile::Open()
    {
        const std::string name = TileName(this);
        if (Ref<AppState> state = AppState::instance)
        {
            state->newItemTarget = true;
            state->targetPosition = get_transform()->get_position();
        }
        // A project that does not read is not opened (the studio would show the same failure
        // over a blank project): the tile says why, and a second tap goes back to its word.
        if (hasProject && openFailure)
        {
            const bool showing = statusLabel && Utf8(statusLabel->get_text()) != kCannotOpen;
            SetStatus(showing ? kCannotOpen : Utf8(openFailure));
            HomeLog("[Home] project " + name +
                    (showing ? " shows: " + std::string(kCannotOpen) : " cannot open: " + Utf8(openFailure)));
            return;
        }
        // Only a tile without a project starts a new one.
        if (hasProject)
        {
            if (Ref<AppState> state = AppState::instance)
                state->BuildPreview(Str(name), 2, false);
            Preferences().SetText(home::kOpenModeKey, home::kModeSavedProject);
            Preferences().SetText(home::kProjectToOpenKey, name);
            HomeLog("[Home] open project " + name);
            OpenStudio(Str(home::kStudioScene));
        }
        else if (isNewTile)
        {
            Preferences().SetText(home::kOpenModeKey, home::kModeNewProject);
            HomeLog("[Home] open new project");
            OpenStudio(Str(home::kStudioScene));
        }
    }

    void ProjectTile::RequestDelete()
    {
        wobbling = true;
        HomeLog("[Home] delete requested " + TileName(this));
        // The delete question grows where the scene's pop-up stands (none in a scene without one).
        if (Ref<PopupTransition> popup = PopupTransition::instance)
            popup->OpenPopup(get_gameObject()->get_name());
    }

    void ProjectTile::CancelDelete()
    {
        wobbling = false;
        get_transform()->set_eulerAngles(Vector3(0, 0, 0));
    }

    void ProjectTile::StartDelete()
    {
        StartCoroutine(DeleteSequence());
    }

    xk::Iterator ProjectTile::DeleteSequence()
    {
        co_yield xk::New<KolviEngine::WaitForSeconds>(1.0f);
        wobbling = false;
        const std::string path = ProjectPath();
        if (!FileExists(path))
            co_return;
        Ref<KolviEngine::Transform> t = get_transform();
        const Vector3 restScale = t->get_localScale();
        co_yield StartCoroutine(TweenTransform(t, t->get_position(), Vector3(0.01f, 0.01f, 0.01f), 0.5f, false));
        if (std::remove(path.c_str()) != 0)
        {
            // The file is still there and comes back at the next visit: the tile grows back and
            // stays, so the gallery never shows a project gone that is not.
            const std::string reason = std::strerror(errno);
            // Level again, as a cancelled delete leaves it: the wobble stopped at some angle.
            t->set_eulerAngles(Vector3(0, 0, 0));
            co_yield StartCoroutine(TweenTransform(t, t->get_position(), restScale, 0.5f, false));
            HomeLog("[Home] could not delete " + TileName(this) + ": " + reason);
            co_return;
        }
        HomeLog("[Home] deleted " + TileName(this));
        RemoveFromGallery();
    }

    void ProjectTile::Refresh()
    {
        StartCoroutine(RefreshSequence());
    }

    xk::Iterator ProjectTile::RefreshSequence()
    {
        if (loadingIndicator)
            loadingIndicator->SetActive(true);
        StopPreview();
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.5f);
        LoadPreviews();
        if (loadingIndicator)
            loadingIndicator->SetActive(false);
    }
} // namespace studio
