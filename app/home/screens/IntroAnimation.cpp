/*
 * Runs the flight from a tapped tile into the drawing screen. Waking claims the single instance
 * and raises two static flags, one on the screen and one on the project store; Start then prepares
 * the images, places the picture group at the anchor and starts the coroutine that animates it.
 * When that coroutine reaches its end, the finishing step lowers the flags, opens the project,
 * announces the screen and may start the demonstration. The screen, store and player are reached
 * through a file-wide link, so Attach has to run before those steps can have an effect.
 */
#include "IntroAnimation.h"

#include "AppState.h"
#include "HomeShared.h"
#include "KolviEngine/Time.h"
#include "Player.h"
#include "ProjectStore.h"
#include "StudioContext.h"
#include "StudioScreen.h"
#include "app/home/HomeNames.h"
#include "ui/Graphic.h"
#include "xk/register.h"

#include <algorithm>

// clang-format off
XK_BEGIN_CLASS(studio::IntroAnimation, "Assembly-CSharp.dll", "", "IntroAnimation", xk::TA_Public)
    XK_FIELD(tappedImage, xk::FA_Public)
    XK_FIELD(secondImage, xk::FA_Public)
    XK_FIELD(transitionPanel, xk::FA_Public)
    XK_FIELD(anchor, xk::FA_Public)
    XK_FIELD(endColour, xk::FA_Public)
    XK_FIELD(startColour, xk::FA_Public)
    XK_FIELD(mode, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(newProjectCount, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(StartIntro, xk::MA_Public)
    XK_METHOD(PlayIntro, xk::MA_Public)
    XK_METHOD(FinishIntro, xk::MA_Public)
    XK_METHOD(IntroSequence, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    using KolviEngine::Color;
    using KolviEngine::Vector3;

    namespace
    {
        // The drawing screen these behaviours work with (see StudioLink), handed over by the
        // screen for every IntroAnimation of the scene.
        StudioLink s_IntroLink;

        // Gives null for a null parent or an index past the last child, so lookups can be chained
        // without checks in between.
        Ref<KolviEngine::Transform> Child(const Ref<KolviEngine::Transform>& t, int32_t i)
        {
            return t && t->get_childCount() > i ? t->GetChild(i) : nullptr;
        }

        Ref<KolviEngine::Transform> PictureGroup(const Ref<KolviEngine::GameObject>& panel)
        {
            return panel ? Child(panel->get_transform(), 0) : nullptr;
        }

        // The four bars: the children of the picture group's child 1.
        void ColourBars(const Ref<KolviEngine::Transform>& group, Color c)
        {
            Ref<KolviEngine::Transform> bars = Child(group, 1);
            // Copes with fewer than four children, and a child without a Graphic is passed over.
            for (int32_t i = 0; bars && i < 4 && i < bars->get_childCount(); ++i)
                if (Ref<KolviEngine::UI::Graphic> g = bars->GetChild(i)->GetComponent<KolviEngine::UI::Graphic>())
                    g->set_color(c);
        }

        // Linear in all four channels, alpha included. `t` is not clamped, so callers pass 0 to 1.
        Color Mix(Color a, Color b, float t)
        {
            return Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
        }

        Vector3 Mix(Vector3 a, Vector3 b, float t)
        {
            return Vector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
        }

        // A substring test: the mode counts as a new project wherever the marker stands in it.
        bool IsNewProject(const std::string& mode)
        {
            return mode.find(home::kModeNewProject) != std::string::npos;
        }
    } // namespace

    void IntroAnimation::Awake()
    {
        // A second instance destroys itself before touching the flags or the anchor, so the first
        // one's flight goes on undisturbed.
        if (instance && instance.raw() != this)
        {
            KolviEngine::Object::Destroy(Ref<KolviEngine::Object>(this));
            return;
        }
        instance = this;
        StudioScreen::holdReady = true;
        ProjectStore::openedByIntro = true;
        // The tapped tile's point: the gallery is an overlay canvas, so it is a screen point,
        // and so is the world position of this overlay's anchor.
        if (anchor)
            if (Ref<AppState> state = AppState::instance)
                anchor->set_position(
                    Vector3(state->targetPosition.x, state->targetPosition.y, anchor->get_position().z));
    }

    void IntroAnimation::OnDestroy()
    {
        // A duplicate destroyed by Awake ends here and must not clear the state of the live
        // instance. For the live one, the flags are static and outlive the object, so they are
        // lowered here in case the scene goes before the flight has finished.
        if (instance.raw() != this)
            return;
        instance = nullptr;
        StudioScreen::holdReady = false;
        ProjectStore::openedByIntro = false;
    }

    void IntroAnimation::Start()
    {
        StartIntro();
    }

    void IntroAnimation::StartIntro()
    {
        Ref<AppState> state = AppState::instance;
        if (tappedImage)
        {
            // The screen the user left; without one there is nothing to fade.
            Ref<KolviEngine::Texture2D> left = state ? state->transitionTexture : nullptr;
            tappedImage->set_texture(left);
            tappedImage->get_gameObject()->SetActive(bool(left));
        }
        // Hidden until PlayIntro has scaled, placed and coloured the group, so that it does not
        // show in its previous pose.
        if (transitionPanel)
            transitionPanel->SetActive(false);
        mode = Str(Preferences().GetText(home::kOpenModeKey));
        if (!IsNewProject(Utf8(mode)) && secondImage)
        {
            // The tapped tile's first frame flies to the canvas.
            Ref<KolviEngine::Texture2D> picture = state ? state->previewTexture : nullptr;
            secondImage->set_texture(picture);
            // Without a preview the image is switched off rather than drawn with no texture.
            secondImage->get_gameObject()->SetActive(bool(picture));
        }
        else if (secondImage)
        {
            // A new project flies in as a blank canvas.
            secondImage->set_texture(nullptr);
            secondImage->set_color(Color(1, 1, 1, 1));
            secondImage->get_gameObject()->SetActive(true);
        }
        PlayIntro();
    }

    void IntroAnimation::PlayIntro()
    {
        Ref<KolviEngine::Transform> group = PictureGroup(transitionPanel);
        if (group)
        {
            // The same 0.175 is the start of the scale in IntroSequence; the two must change
            // together or the picture jumps in the first frame.
            group->set_localScale(Vector3(0.175f, 0.175f, 0.175f));
            if (anchor)
                group->set_position(anchor->get_position());
        }
        ColourBars(group, startColour);
        if (transitionPanel)
            transitionPanel->SetActive(true);
        if (Ref<StudioScreen> studio = s_IntroLink.screen())
            studio->SelectDefaultTool();
        HomeLog("[Intro] playing mode=" + Utf8(mode));
        StartCoroutine(IntroSequence());
    }

    xk::Iterator IntroAnimation::IntroSequence()
    {
        Ref<KolviEngine::Transform> group = PictureGroup(transitionPanel);
        const Vector3 from = group ? group->get_localPosition() : Vector3(0, 0, 0);
        // The flight ends at the local origin of the group's parent, with the depth unchanged.
        const Vector3 to(0, 0, from.z);
        const Color tappedFrom = tappedImage ? tappedImage->get_color() : Color(1, 1, 1, 1);
        float elapsed = 0.0f;
        while (true)
        {
            // With kSeconds at 1.5, an elapsed 0.375 gives t = 0.25 and e of about 0.016: the bars
            // are a quarter faded while the picture has hardly moved. At 0.75 both are 0.5 and the
            // scale is 0.175 + 0.825 * 0.5 = 0.5875.
            const float t = std::min(1.0f, elapsed / kSeconds);
            const float e = EaseInOutExpo(t);
            if (group)
            {
                const float s = 0.175f + (1.0f - 0.175f) * e;
                group->set_localScale(Vector3(s, s, s));
                group->set_localPosition(Mix(from, to, e));
            }
            if (tappedImage)
                tappedImage->set_color(Mix(tappedFrom, Color(0, 0, 0, 0), e));
            // The bars fade evenly.
            ColourBars(group, Mix(startColour, endColour, t));
            if (t >= 1.0f)
                break;
            co_yield nullptr;
            elapsed += KolviEngine::Time::get_deltaTime();
        }
        // Reached only after a pass with t = 1, so the end pose and colours are already set.
        FinishIntro();
    }

    void IntroAnimation::FinishIntro()
    {
        if (tappedImage)
            tappedImage->get_gameObject()->SetActive(false);
        // The project the home screen asked for, under the picture that flew in.
        ProjectStore::openedByIntro = false;
        if (Ref<ProjectStore> store = s_IntroLink.store())
            store->OpenByMode();
        // Read again after the store has opened the project, not taken from StartIntro. An empty
        // value is treated as a new project from here on.
        std::string stored = Preferences().GetText(home::kOpenModeKey);
        if (stored.empty())
            stored = home::kModeNewProject;
        mode = Str(stored);
        bool demo = false;
        if (IsNewProject(stored))
        {
            newProjectCount = Preferences().GetInt(home::kNewProjectCounterKey, 0);
            // With kDemoProjects at 1, stored counts of 0 and 1 play the demonstration and are
            // raised to 1 and 2. From 2 on the count stays as it is and no demonstration starts.
            if (newProjectCount <= kDemoProjects)
            {
                Preferences().TrySetInt(home::kNewProjectCounterKey, newProjectCount + 1);
                demo = true;
            }
        }
        if (secondImage)
        {
            // The image lets go of the preview before AppState releases the pictures.
            secondImage->set_texture(nullptr);
            secondImage->get_gameObject()->SetActive(false);
        }
        if (Ref<AppState> state = AppState::instance)
            state->ReleasePictures();
        HomeLog("[Intro] done mode=" + stored + (demo ? " demonstration" : ""));
        // Lowered before AnnounceReady, so the announcement is made with the hold already gone.
        StudioScreen::holdReady = false;
        if (Ref<StudioScreen> studio = s_IntroLink.screen())
            studio->AnnounceReady();
        // Last, so the demonstration starts on an opened project and an announced screen.
        if (demo)
            if (Ref<Player> player = s_IntroLink.player())
                player->StartDemo();
    }

    void IntroAnimation::Attach(StudioContext* studio)
    {
        s_IntroLink.Attach(studio);
    }
} // namespace studio
