/*
 * Plays a scripted demonstration in the drawing editor and shows the short toasts of the studio.
 * Starting it marks the player and the editor as busy, records the script's children as named
 * points and launches one long coroutine. For each point that coroutine parses the name into a
 * plan, moves the pointer there and carries out what the plan asks for. Editor commands that would
 * be refused meanwhile go through a helper that lowers the editor's flag around them. The natural
 * end and an early stop meet in the same finishing step, which unlocks the controls and starts a
 * short restoring coroutine. Messages and toasts share one label, and the running flag decides
 * which of them may hide it.
 */
#include "Player.h"

#include "BrushWidth.h"
#include "HomeShared.h"
#include "KolviEngine/Animator.h"
#include "KolviEngine/YieldInstruction.h"
#include "StudioContext.h"
#include "StudioPanels.h"
#include "StudioScreen.h"
#include "ToolButton.h"
#include "UIManager.h"
#include "app/StudioEditor.h"
#include "app/home/DemoScript.h"
#include "textmesh/GLR_FontAsset.h"
#include "textmesh/GLR_Settings.h"
#include "textmesh/GLR_Text.h"
#include "ui/Graphic.h"
#include "ui/Selectable.h"
#include "xk/register.h"

#include <string>
#include <string_view>
#include <vector>

// clang-format off
XK_BEGIN_CLASS(studio::Player, "Assembly-CSharp.dll", "", "Player", xk::TA_Public)
    XK_FIELD(pointer, xk::FA_Public)
    XK_FIELD(script, xk::FA_Public)
    XK_FIELD(demoOverlay, xk::FA_Public)
    XK_FIELD(demoButton, xk::FA_Public)
    XK_FIELD(toastLabel, xk::FA_Public)
    XK_FIELD(lockedControls, xk::FA_Public)
    XK_FIELD(targetA, xk::FA_Public)
    XK_FIELD(targetB, xk::FA_Public)
    XK_FIELD(targetC, xk::FA_Public)
    XK_FIELD(addFrameTarget, xk::FA_Public)
    XK_FIELD(toolChoice, xk::FA_Public)
    XK_FIELD(playAnimator, xk::FA_Public)
    XK_FIELD(commitAnimator, xk::FA_Public)
    XK_FIELD(running, xk::FA_Public | xk::FA_NotSerialized, XK_ATTRS(XK_ATTR(studio::ReadOnlyAttribute)))
    XK_FIELD(penDown, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(pointerGraphic, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(pointerTransform, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(pointerBaseScale, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(stepNames, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(stepPoints, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(pointerScreen, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(targetScreen, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(step, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(speed, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(toastRoutine, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(StartDemo, xk::MA_Public)
    XK_METHOD(StopDemo, xk::MA_Public)
    XK_METHOD(ShowMessage, xk::MA_Public)
    XK_METHOD(RecordSteps, xk::MA_Private)
    XK_METHOD(AddToastCharacters, xk::MA_Private)
    XK_METHOD(RunDemo, xk::MA_Private)
    XK_METHOD(RestoreEditor, xk::MA_Public)
    XK_METHOD(MessageSequence, xk::MA_Private)
    XK_METHOD(ToastSequence, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    using KolviEngine::Vector3;
    using Selectable = KolviEngine::UI::Selectable;

    namespace
    {
        // The drawing screen this behaviour works with (see StudioLink).
        StudioLink s_PlayerLink;

        // Texts for the shared label. RunDemo passes them to Message, which returns at once, so
        // the pauses around them are RunDemo's own.
        constexpr const char* kDrawMessage = "Draw on the canvas";
        constexpr const char* kToolMessage = "Pick a brush";
        constexpr const char* kAddFrameMessage = "Add a frame";
        constexpr const char* kDuplicateMessage = "Copy the frame";
        constexpr const char* kPlayMessage = "Play your animation";
        constexpr const char* kPlayTrigger = "Pressed";
        constexpr const char* kCommitTrigger = "Pressed";

        // Overlay canvas objects: the world position is the screen point (z dropped).
        Vector3 ScreenOf(const Ref<KolviEngine::Transform>& t)
        {
            // Expects a non-null transform; the callers check theirs first.
            const Vector3 p = t->get_position();
            return Vector3(p.x, p.y, 0);
        }

        void DemoLog(const std::string& text)
        {
            Log("[Demo] " + text);
        }

        // Runs an editor command the demonstration drives past the editor's own refusal.
        template <typename F> void Drive(F&& command)
        {
            // Without an editor the command is not run at all, even when it concerns only the
            // screen.
            studio::StudioEditor* editor = s_PlayerLink.editor();
            if (!editor)
                return;
            // The command runs before Drive returns, which is why callers can capture locals by
            // reference. Afterwards the flag is set from Running() instead of plain true, so a
            // command that ended the demonstration would not see it raised again.
            editor->SetDemonstrationRunning(false);
            command();
            editor->SetDemonstrationRunning(Player::Running());
        }

        void SetActive(const Ref<KolviEngine::GameObject>& go, bool active)
        {
            if (go)
                go->SetActive(active);
        }

        void Trigger(const Ref<KolviEngine::Animator>& animator, const char* name)
        {
            if (animator)
                animator->SetTrigger(Str(name));
        }

        void UpdatePlaySprite()
        {
            if (Ref<PlayPauseButton> button = s_PlayerLink.playPause())
                button->UpdateSprite();
        }
    } // namespace

    void Player::ctor()
    {
        // Created with the object, since LockControls, RecordStepPoints and RunDemo use these
        // lists without a null check.
        lockedControls = xk::New<xk::List<Ref<Selectable>>>();
        stepNames = xk::New<xk::List<Ref<System::String>>>();
        stepPoints = xk::New<xk::List<Vector3>>();
    }

    // False as well when there is no instance, so it can be asked at any time.
    bool Player::Running()
    {
        return instance && instance->running;
    }

    // The latest Player to wake becomes the instance. Preparing the glyphs and recording the steps
    // run as separate coroutines, so the frames the first one waits do not delay the second.
    void Player::Awake()
    {
        instance = this;
        StartCoroutine(AddToastCharacters());
        StartCoroutine(RecordSteps());
    }

    xk::Iterator Player::AddToastCharacters()
    {
        // The toasts' letters and digits go into the label's atlas ahead of the first toast: a
        // glyph added when first shown cost its toast's frame 2 to 3 ms ("Frame added 7" after
        // six adds), the first toast 13 ms. Not in the frame the drawing screen opens in (all of
        // them cost it 13 ms there), nor its second (the bakes' targets are made then): a share
        // a frame after that, each one atlas update.
        for (int32_t i = 0; i < kFramesBeforeToastCharacters; ++i)
            co_yield nullptr;
        if (!toastLabel)
            co_return;
        // A label without a font of its own writes in the settings' default.
        Ref<Zavazozizu::GLR_FontAsset> font = toastLabel->get_font();
        if (!font)
            if (Ref<Zavazozizu::GLR_Settings> settings = Zavazozizu::GLR_Settings::GetSettings())
                font = settings->m_defaultFontAsset;
        // A static atlas takes no new glyphs, so there is nothing to prepare.
        if (!font || font->get_atlasPopulationMode() == Zavazozizu::AtlasPopulationMode::Static)
            co_return;
        const std::string_view all(kToastCharacters);
        // The text is cut by bytes, so each character in it must be a single byte; a longer UTF-8
        // sequence could be split between two shares. substr shortens the last share: ten
        // characters at four a frame would go in as 4, 4 and 2.
        for (size_t from = 0; from < all.size(); from += kToastCharactersPerFrame)
        {
            // Yields before each share but the first, which gives one share a frame and no idle
            // frame after the last.
            if (from > 0)
                co_yield nullptr;
            font->TryAddCharacters(Str(std::string(all.substr(from, kToastCharactersPerFrame))));
        }
    }

    void Player::OnDestroy()
    {
        s_PlayerLink.Attach(nullptr);
        // Cleared only while it still points here, so a Player that woke later keeps its place.
        if (instance.raw() == this)
            instance = nullptr;
    }

    void Player::Attach(StudioContext* studio)
    {
        s_PlayerLink.Attach(studio);
    }

    xk::Iterator Player::RecordSteps()
    {
        // Without a pointer these fields stay null; MoveTo, Press and Release then do nothing, and
        // the script still runs through its steps and pauses.
        if (pointer)
        {
            pointerGraphic = pointer->GetComponent<KolviEngine::UI::Graphic>();
            pointerTransform = pointer->get_transform();
            // The resting scale that Press shrinks from and Release returns to, so it has to be
            // read before the first Press.
            pointerBaseScale = pointerTransform->get_localScale();
        }
        RecordStepPoints();
        // The work is done by now. This single yield is what makes the function a coroutine that
        // StartCoroutine can take.
        co_yield nullptr;
    }

    void Player::RecordStepPoints()
    {
        // The two lists run in parallel: index i holds the name and the point of the same child.
        // Both are emptied first, because StartDemo records again and would otherwise append a
        // second set.
        stepNames->Clear();
        stepPoints->Clear();
        if (script)
            for (int32_t i = 0; i < script->get_childCount(); ++i)
            {
                Ref<KolviEngine::Transform> child = script->GetChild(i);
                stepPoints->Add(ScreenOf(child));
                stepNames->Add(child->get_gameObject()->get_name());
            }
    }

    void Player::StartDemo()
    {
        // A second call during a run is ignored; two RunDemo coroutines would share `step`,
        // `speed` and `penDown`.
        if (running)
            return;
        // Set before anything else, as Drive and the toasts read it.
        running = true;
        if (studio::StudioEditor* editor = s_PlayerLink.editor())
            editor->SetDemonstrationRunning(true);
        // The user's touches leave the canvas (and the pointer's stroke) alone meanwhile.
        if (Ref<StudioScreen> studio = s_PlayerLink.screen())
            studio->drawingEnabled = false;
        // A commit step switches the graphic off for 0.15 seconds. A demonstration stopped within
        // that gap leaves it off, so each start switches it on.
        if (pointerGraphic)
            pointerGraphic->set_enabled(true);
        // Where the steps are now: at waking the canvas scaler had not yet laid the overlay
        // out for this screen, so on any screen but the reference one the strokes missed the
        // canvas.
        RecordStepPoints();
        DemoLog("started steps=" + std::to_string(stepPoints->get_Count()));
        StartCoroutine(RunDemo());
        if (studio::StudioEditor* editor = s_PlayerLink.editor())
            editor->RebuildStrip();
    }

    void Player::LockControls(bool locked)
    {
        // Null entries in the list are passed over. Repeating a call with the same value changes
        // nothing further, which matters because both Finish and RestoreEditor unlock.
        for (int32_t i = 0; i < lockedControls->get_Count(); ++i)
            if (Ref<Selectable> control = lockedControls->get_Item(i))
                control->set_interactable(!locked);
        if (!demoButton)
            return;
        // The transition and the animator are switched before the interactable state, so locking
        // the button does not play an animation. Unlocking sets the Animation transition whatever
        // the button had before.
        demoButton->set_transition(locked ? Selectable::Transition::None : Selectable::Transition::Animation);
        if (Ref<KolviEngine::Animator> animator = demoButton->GetComponent<KolviEngine::Animator>())
            animator->set_enabled(!locked);
        demoButton->set_interactable(!locked);
    }

    void Player::Press()
    {
        // Scaled from the recorded base, not from the current scale, so pressing twice still gives
        // 0.75 of it and not 0.5625.
        if (pointerTransform)
            pointerTransform->set_localScale(
                Vector3(pointerBaseScale.x * 0.75f, pointerBaseScale.y * 0.75f, pointerBaseScale.z * 0.75f));
    }

    void Player::Release()
    {
        if (pointerTransform)
            pointerTransform->set_localScale(pointerBaseScale);
    }

    void Player::Message(const std::string& text)
    {
        // Only starts the coroutine; the caller does not wait for the message's two seconds.
        ShowMessage(Str(text));
    }

    void Player::ShowMessage(Ref<System::String> text)
    {
        StartCoroutine(MessageSequence(text));
    }

    xk::Iterator Player::MessageSequence(Ref<System::String> text)
    {
        if (toastLabel)
        {
            toastLabel->set_text(text);
            // Builds the text's mesh now instead of leaving it to a later update.
            toastLabel->ForceMeshUpdate();
        }
        DemoLog("message " + Utf8(text));
        // Nothing follows this wait, so an older message cannot hide or overwrite a newer one. The
        // label stays up until Finish hides it.
        co_yield xk::New<KolviEngine::WaitForSeconds>(2.0f);
    }

    void Player::Toast(const std::string& text)
    {
        // The previous toast is stopped first. Left running, it would hide the label when its own
        // time ran out, cutting the new text short.
        if (toastRoutine)
            StopCoroutine(toastRoutine);
        toastRoutine = StartCoroutine(ToastSequence(Str(text)));
    }

    xk::Iterator Player::ToastSequence(Ref<System::String> text)
    {
        if (!toastLabel)
            co_return;
        toastLabel->set_text(text);
        toastLabel->get_gameObject()->SetActive(true);
        toastLabel->ForceMeshUpdate();
        Log("[Studio] toast: " + Utf8(text));
        co_yield xk::New<KolviEngine::WaitForSeconds>(kToastSeconds);
        // Forgotten once the wait is over, so the next Toast does not try to stop a routine that
        // is about to end.
        toastRoutine = nullptr;
        // The label is checked again because it may have gone during the wait. While a
        // demonstration runs it belongs to the messages and stays visible.
        if (toastLabel && !running)
            toastLabel->get_gameObject()->SetActive(false);
        Log("[Studio] toast hidden");
    }

    // The pointer closes `speed` x 0.5 of the distance each move (0.0025 world units a pixel at
    // the studio camera's 100 pixels a unit), one move a frame, or many a frame for an instant
    // step; after kMaxMoves it jumps to the target.
    xk::Iterator Player::MoveTo(std::string name, Vector3 recorded)
    {
        // `name` is taken by value, so the coroutine keeps its own copy across the yields.
        if (!pointerTransform)
            co_return;
        const home::DemoStep plan = home::ParseDemoStep(name);
        Ref<KolviEngine::GameObject> target;
        // A step named after a button goes to where that button is now; a marker step has no
        // object and uses the point recorded from the script.
        switch (plan.target)
        {
        case home::DemoTarget::ToolButton:
            target = targetA;
            break;
        case home::DemoTarget::AddFrameButton:
            target = addFrameTarget;
            break;
        case home::DemoTarget::DuplicateButton:
            target = targetB;
            break;
        case home::DemoTarget::PlayButton:
            target = targetC;
            break;
        case home::DemoTarget::Marker:
            break;
        }
        // A button that is not set in the scene falls back to the recorded point as well.
        targetScreen = target ? ScreenOf(target->get_transform()) : recorded;
        pointerScreen = ScreenOf(pointerTransform);
        // RunDemo sets `speed` to 0.5, so each move closes a quarter of what is left: from 100
        // pixels away the distance goes to 75, then 56.25, then about 42.
        const std::vector<home::DemoPoint> path = home::PointerPath(
            {pointerScreen.x, pointerScreen.y}, {targetScreen.x, targetScreen.y}, speed * 0.5f, 5.0f, kMaxMoves);
        for (size_t i = 0; i < path.size(); ++i)
        {
            // The pointer can be destroyed during a wait, so it is checked before each move.
            if (!pointerTransform)
                co_return;
            pointerTransform->set_position(Vector3(path[i].x, path[i].y, pointerTransform->get_position().z));
            // A normal step yields after each move. An instant one yields only after every
            // kInstantMovesPerFrame moves, so a short instant path may finish without yielding.
            if (!plan.instant || (i + 1) % kInstantMovesPerFrame == 0)
                co_yield xk::New<KolviEngine::WaitForSeconds>(0.005f);
        }
        pointerScreen = ScreenOf(pointerTransform);
    }

    xk::Iterator Player::RunDemo()
    {
        LockControls(true);
        SetActive(pointer, true);
        SetActive(demoOverlay, true);
        if (toastLabel)
            toastLabel->get_gameObject()->SetActive(true);
        // The screen may be null. The steps then still move the pointer, show their messages and
        // wait, but draw nothing.
        Ref<StudioScreen> studio = s_PlayerLink.screen();
        // The demonstration starts on one frame.
        if (studio && studio->FrameCount() > 1)
            Drive([&] { studio->NewProject(); });
        speed = 0.5f;
        for (step = 0; step < stepPoints->get_Count(); ++step)
        {
            const std::string name = Utf8(stepNames->get_Item(step));
            const home::DemoStep plan = home::ParseDemoStep(name);
            const Vector3 point = stepPoints->get_Item(step);
            DemoLog("step " + std::to_string(step + 1) + " " + name);
            // The pen goes down before this step's move, so the point added after the move is the
            // first of the stroke. Points are added on arrival at a step, not along the way: a
            // start, two markers and an end give four points.
            if (plan.strokeStart)
            {
                penDown = true;
                Message(kDrawMessage);
                co_yield xk::New<KolviEngine::WaitForSeconds>(0.1f);
                if (studio)
                    studio->BeginStroke();
                co_yield xk::New<KolviEngine::WaitForSeconds>(0.5f);
            }
            // The last point is added here, before the stroke is closed, because the move below
            // finds penDown false and adds none. The thumbnail is refreshed after EndStroke so
            // that it can include the finished stroke.
            if (plan.strokeEnd)
            {
                penDown = false;
                if (studio)
                {
                    studio->AddPointAtScreen(point.x, point.y, 0);
                    studio->EndStroke();
                    Drive([&] { studio->RefreshCurrentThumbnail(); });
                }
            }
            // Yielding the started coroutine holds this step until the pointer has arrived; the
            // point added next and the actions below rely on that order.
            co_yield StartCoroutine(MoveTo(name, point));
            if (penDown && studio)
            {
                studio->AddPointAtScreen(point.x, point.y, 0);
                co_yield xk::New<KolviEngine::WaitForSeconds>(0.005f);
            }
            // Every step yields at least once, whatever it does.
            co_yield nullptr;

            // An extra pause after the first point of a stroke, before the next step moves on.
            if (plan.strokeStart)
                co_yield xk::New<KolviEngine::WaitForSeconds>(0.25f);
            if (plan.commit)
            {
                // The pointer is hidden before the capture and stays so for 0.15 seconds
                // afterwards. It comes back pressed, and this branch does not release it: a later
                // step's Release does.
                if (pointerGraphic)
                    pointerGraphic->set_enabled(false);
                if (studio)
                    Drive([&] { studio->CaptureCurrent(); });
                co_yield xk::New<KolviEngine::WaitForSeconds>(0.15f);
                if (pointerGraphic)
                    pointerGraphic->set_enabled(true);
                Press();
                DemoLog("committed frame " + std::to_string(plan.frame));
                Trigger(commitAnimator, kCommitTrigger);
            }
            if (plan.goToFrame)
            {
                Release();
                // The step first leaves the frame as the next-frame button does (its strokes
                // captured), then lands on the frame it names, which shows that frame's picture.
                // Both go to the editor at once: one queued behind a slide would land after.
                const int32_t frame = plan.frame;
                // Without an editor, or with a frame number of 0 or less, the step only releases
                // the pointer and pauses.
                if (studio::StudioEditor* editor = s_PlayerLink.editor(); editor && frame > 0)
                    Drive(
                        [&]
                        {
                            editor->Next();
                            editor->GoTo(frame);
                        });
                co_yield xk::New<KolviEngine::WaitForSeconds>(0.5f);
            }
            // The button is held for a second while the message can be read, and the tool is
            // selected only after the release.
            if (plan.tool)
            {
                Press();
                Message(kToolMessage);
                co_yield xk::New<KolviEngine::WaitForSeconds>(1.0f);
                Release();
                if (studio && studio->currentTool)
                    studio->currentTool->Select();
                // Replaces the screen's picker only when the scene provides one; otherwise the
                // current picker stays.
                if (studio && toolChoice)
                    studio->brushSizePicker = toolChoice;
                co_yield xk::New<KolviEngine::WaitForSeconds>(0.5f);
            }
            if (plan.addFrame)
            {
                Press();
                Message(kAddFrameMessage);
                // The thumbnail of the frame being left is refreshed while it is still the current
                // one, before the new frame is added.
                if (studio)
                    Drive([&] { studio->RefreshCurrentThumbnail(); });
                co_yield xk::New<KolviEngine::WaitForSeconds>(1.0f);
                Release();
                if (studio)
                    studio->AddFrameForDemo();
                co_yield xk::New<KolviEngine::WaitForSeconds>(1.0f);
            }
            if (plan.previousFrame)
            {
                Press();
                co_yield xk::New<KolviEngine::WaitForSeconds>(0.1f);
                Release();
                if (studio)
                    Drive([&] { studio->PreviousFrame(); });
                co_yield xk::New<KolviEngine::WaitForSeconds>(1.0f);
            }
            // Holds the button for a full second, where the step back above holds it for 0.1.
            if (plan.nextFrame)
            {
                Press();
                co_yield xk::New<KolviEngine::WaitForSeconds>(1.0f);
                Release();
                if (studio)
                    Drive([&] { studio->NextFrame(); });
                co_yield xk::New<KolviEngine::WaitForSeconds>(1.0f);
            }
            if (plan.duplicate)
            {
                Press();
                co_yield xk::New<KolviEngine::WaitForSeconds>(1.0f);
                Release();
                if (studio)
                    studio->DuplicateForDemo();
                // Here the message follows the action, unlike the tool and add-frame steps, which
                // announce theirs first.
                Message(kDuplicateMessage);
                co_yield xk::New<KolviEngine::WaitForSeconds>(0.5f);
            }
            if (plan.play)
            {
                // The current thumbnail is brought up to date before playback begins.
                if (studio)
                    Drive([&] { studio->RefreshCurrentThumbnail(); });
                Press();
                co_yield xk::New<KolviEngine::WaitForSeconds>(0.1f);
                Trigger(playAnimator, kPlayTrigger);
                Release();
                // TogglePlay flips the state, so it is called only while stopped; otherwise this
                // step would halt a running playback.
                if (studio && !studio->IsPlaying())
                    Drive([&] { studio->TogglePlay(); });
                UpdatePlaySprite();
                Message(kPlayMessage);
                DemoLog("playing frames=" + std::to_string(studio ? studio->FrameCount() : 0));
                co_yield xk::New<KolviEngine::WaitForSeconds>(0.5f);
            }
        }

        // Playback started by the last step runs on through this wait. The press and release below
        // then act out the tap that stops it.
        co_yield xk::New<KolviEngine::WaitForSeconds>(2.0f);
        Press();
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.1f);
        Release();
        // Fetched again, since the screen may have changed or gone during the waits.
        studio = s_PlayerLink.screen();
        if (studio && studio->IsPlaying())
            Drive([&] { studio->TogglePlay(); });
        UpdatePlaySprite();
        co_yield xk::New<KolviEngine::WaitForSeconds>(1.0f);
        // Replaces the demonstration's drawing with a new project. `running` is still true here,
        // hence Drive.
        if (studio)
            Drive([&] { studio->NewProject(); });
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.25f);
        Finish();
        DemoLog("ended");
    }

    // The editor as the user finds it after the demonstration: unlocked, drawing, the tools'
    // default, the pointer and the overlay gone.
    void Player::Finish()
    {
        // Reached from the end of RunDemo and from StopDemo, so it must not assume that the script
        // got to its last step.
        SetActive(pointer, false);
        SetActive(demoOverlay, false);
        // RestoreEditor contains waits and goes on after Finish has returned. It repeats the
        // unlocking and the hiding of the overlay and label, which is harmless because they set
        // fixed states.
        StartCoroutine(RestoreEditor());
        // Cleared before the editor is told, so both agree once this method is done. From here on
        // a toast may hide the label again.
        running = false;
        penDown = false;
        if (studio::StudioEditor* editor = s_PlayerLink.editor())
            editor->SetDemonstrationRunning(false);
        if (Ref<UIManager> ui = s_PlayerLink.ui())
            SetActive(ui->loadingOverlay, false);
        LockControls(false);
        if (Ref<StudioScreen> studio = s_PlayerLink.screen())
        {
            // Undoes what StartDemo did, giving the canvas back to the user's touches.
            studio->drawingEnabled = true;
            studio->SelectDefaultTool();
        }
        if (toastLabel)
            toastLabel->get_gameObject()->SetActive(false);
    }

    void Player::StopDemo()
    {
        // Makes a stop without a running demonstration do nothing, which also keeps it from
        // replacing the user's project below.
        if (!running)
            return;
        SetActive(demoOverlay, false);
        // Has to come before Finish, which starts RestoreEditor on this same object; in the
        // reverse order that coroutine would be stopped too. It also ends a toast still waiting to
        // hide itself, and Finish hides the label in its place.
        StopAllCoroutines();
        Ref<StudioScreen> studio = s_PlayerLink.screen();
        if (studio)
        {
            // A stroke the pointer was drawing ends with the demonstration.
            studio->EndStroke();
            // `running` is still true here, so Drive raises the editor's flag again after each
            // command. Finish lowers it for good.
            if (studio->IsPlaying())
                Drive([&] { studio->TogglePlay(); });
        }
        UpdatePlaySprite();
        // Comes after playback has been stopped, as at the end of RunDemo.
        if (studio)
            Drive([&] { studio->NewProject(); });
        Finish();
        DemoLog("stopped");
    }

    xk::Iterator Player::RestoreEditor()
    {
        LockControls(false);
        Ref<StudioScreen> studio = s_PlayerLink.screen();
        // Called directly rather than through Drive, unlike the capture in a commit step.
        if (studio)
            studio->CaptureCurrent();
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.1f);
        // Fetched again after the wait, because the screen may have gone meanwhile; the null
        // checks below depend on it.
        studio = s_PlayerLink.screen();
        if (Ref<UIManager> ui = s_PlayerLink.ui())
            SetActive(ui->loadingOverlay, false);
        // A project with a single frame is left alone, so a new one is made only when extra frames
        // remain.
        if (studio && studio->FrameCount() > 1)
            studio->NewProject();
        if (studio)
            studio->RefreshCurrentThumbnail();
        if (toastLabel)
            toastLabel->get_gameObject()->SetActive(false);
        if (studio::StudioEditor* editor = s_PlayerLink.editor())
            editor->DestroyStrokes();
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.1f);
        // Logged after a last short wait, with a count of 0 when there is no screen.
        DemoLog("editor restored frames=" + std::to_string(studio ? studio->FrameCount() : 0));
    }
} // namespace studio
