/*
 * Runs the drawing screen: it turns touches, keys and button calls into strokes and editor
 * commands and keeps buttons, swatches, tool options, background and playback panels in step with
 * the result. Awake builds one session with the document, stroke input, canvas and editor, and
 * hands its context to the scene's other behaviours; Start fills it with a blank project, and
 * OnDestroy detaches everybody before freeing it. Each Update settles finished work, runs at most
 * one queued command, then takes touches before keys. Strip commands pass through RunOrQueue,
 * which runs, queues or refuses them, and AfterCommand then logs the outcome and follows a change
 * of playback.
 */
#include "StudioScreen.h"

#include "BrushWidth.h"
#include "CanvasTextures.h"
#include "CanvasView.h"
#include "ColourPicker.h"
#include "Eyedropper.h"
#include "PanelChrome.h"
#include "FrameStrip.h"
#include "app/home/screens/AppState.h"
#include "app/home/screens/HomeMail.h"
#include "WaveformImage.h"
#include "FilePickerBridge.h"
#include "BrushSizePicker.h"
#include "app/home/screens/StudioPanels.h"
#include "app/home/screens/SceneLinks.h"
#include "app/home/screens/IntroAnimation.h"
#include "app/home/screens/EyedropperMarker.h"
#include "SwatchButton.h"
#include "FrameJump.h"
#include "KolviEngine/Canvas.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/ImageConversion.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Mesh.h"
#include "KolviEngine/Random.h"
#include "KolviEngine/Renderer.h"
#include "KolviEngine/Resources.h"
#include "KolviEngine/ScreenCapture.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/AudioSettings.h"
#include "KolviEngine/Touch.h"
#include "KolviEngine/YieldInstruction.h"
#include "app/CanvasEncodes.h"
#include "app/DecodeAhead.h"
#include "app/StudioEditor.h"
#include "ShortcutPoller.h"
#include "StrokeInput.h"
#include "StrokeLayer.h"
#include "StudioContext.h"
#include "StrokeRenderer.h"
#include "StudioLog.h"
#include "StudioReloader.h"
#include "StudioTestHooks.h"
#include "app/home/screens/Player.h"
#include "ToolButton.h"
#include "ToolSelector.h"
#include "UIManager.h"
#include "VideoExporter.h"
#include "app/TextureScaler.h"
#include "platform/kits/LineDrawing.h"
#include "ui/Button.h"
#include "ui/EventSystems/EventData.h"
#include "ui/EventSystems/EventSystem.h"
#include "ProjectSoundManager.h"
#include "ProjectStore.h"
#include "ui/Graphic.h"
#include "ui/Image.h"
#include "ui/InputField.h"
#include "textmesh/GLR_Text.h"
#include "ui/RawImage.h"
#include "xk/register.h"
#include "xk/string.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <time.h>

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(studio::StudioScreen, "Assembly-CSharp.dll", "", "StudioScreen", xk::TA_Public)
    XK_FIELD(textures, xk::FA_Public)
    XK_FIELD(strokeLayer, xk::FA_Public)
    XK_FIELD(swatchRow, xk::FA_Public)
    XK_FIELD(canvasWidth, xk::FA_Public)
    XK_FIELD(canvasHeight, xk::FA_Public)
    XK_FIELD(maxFrames, xk::FA_Public)
    XK_FIELD(optionsContainer, xk::FA_Public)
    XK_FIELD(optionScale, xk::FA_Public)
    XK_FIELD(optionScaleReduced, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(colourPicker, xk::FA_Public)
    XK_FIELD(colourMarker, xk::FA_Public)
    XK_FIELD(frameLabel, xk::FA_Public)
    XK_FIELD(damagedFrameMark, xk::FA_Public)
    XK_FIELD(damagedFrameText, xk::FA_Public)
    XK_FIELD(previousButton, xk::FA_Public)
    XK_FIELD(nextButton, xk::FA_Public)
    XK_FIELD(undoButton, xk::FA_Public)
    XK_FIELD(redoButton, xk::FA_Public)
    XK_FIELD(extraPanel, xk::FA_Public)
    XK_FIELD(chrome, xk::FA_Public)
    XK_FIELD(eyedropper, xk::FA_Public)
    XK_FIELD(currentColour, xk::FA_Public)
    XK_FIELD(tools, xk::FA_Private)
    XK_FIELD(currentTool, xk::FA_Private)
    XK_FIELD(currentToolButton, xk::FA_Private)
    XK_FIELD(defaultToolButton, xk::FA_Public)
    XK_FIELD(previousToolButton, xk::FA_Private)
    XK_FIELD(currentOptionSprite, xk::FA_Private)
    XK_FIELD(brushSizePicker, xk::FA_Private)
    XK_FIELD(drawingEnabled, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(LateUpdate, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(UndoStroke, xk::MA_Public)
    XK_METHOD(RedoStroke, xk::MA_Public)
    XK_METHOD(AddFrame, xk::MA_Public)
    XK_METHOD(DeleteCurrent, xk::MA_Public)
    XK_METHOD(Duplicate, xk::MA_Public)
    XK_METHOD(PreviousFrame, xk::MA_Public)
    XK_METHOD(NextFrame, xk::MA_Public)
    XK_METHOD(TogglePlay, xk::MA_Public)
    XK_METHOD(ToggleBackgroundMode, xk::MA_Public)
    XK_METHOD(CopyCurrent, xk::MA_Public)
    XK_METHOD(PasteCurrent, xk::MA_Public)
    XK_METHOD(ToggleBackgroundVisible, xk::MA_Public)
    XK_METHOD(HideBackground, xk::MA_Public)
    XK_METHOD(ClearCanvas, xk::MA_Public)
    XK_METHOD(SampleAtPointer, xk::MA_Public)
    XK_METHOD(PointerNotifyA, xk::MA_Public)
    XK_METHOD(PointerNotifyB, xk::MA_Public)
    XK_METHOD(StopAndNewProject, xk::MA_Public)
    XK_METHOD(ShowFirstFrameNumber, xk::MA_Public)
    XK_METHOD(SetLabelVisible, xk::MA_Public)
    XK_METHOD(ShowExtraPanel, xk::MA_Public)
    XK_METHOD(StartEyedropper, xk::MA_Public)
    XK_METHOD(EyedropperPicked, xk::MA_Public)
    XK_METHOD(ApplyPickerColour, xk::MA_Public)
    XK_METHOD(BeginStroke, xk::MA_Public)
    XK_METHOD(AddPointAtScreen, xk::MA_Public)
    XK_METHOD(EndStroke, xk::MA_Public)
    XK_METHOD(DestroyStrokesAndCommit, xk::MA_Public)
    XK_METHOD(SelectDefaultTool, xk::MA_Public)
    XK_METHOD(RememberToolButton, xk::MA_Public)
    XK_METHOD(CheckToolButton, xk::MA_Public)
    XK_METHOD(BuildToolOptions, xk::MA_Public)
    XK_METHOD(ShowCurrentToolOptions, xk::MA_Public)
    XK_METHOD(HideToolOptions, xk::MA_Public)
    XK_METHOD(ShowToolOptions, xk::MA_Public)
    XK_METHOD(BuildStroke, xk::MA_Public)
    XK_METHOD(SpawnDrip, xk::MA_Public)
    XK_METHOD(PlayLoop, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    using KolviEngine::Color;
    using KolviEngine::Color32;
    using KolviEngine::Texture2D;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;
    using studio::PngBytes;

    namespace
    {
        constexpr int32_t kSwatchCount = 20;
        constexpr const char* kEndCapStyle = "StudioStrokeCaps";

        // Everything that lives as long as one screen. The context inside holds references to the
        // members beside it, and the links of other behaviours hold a pointer to that context, so
        // a session must stay at one address; it is therefore made on the heap and never moved.
        struct Session
        {
            // The context is built first and binds references to parts that are not constructed
            // yet, which is allowed as long as no one uses them. The scene's behaviours are looked
            // up once here, and the sizes are copied, so later changes to the screen's own fields
            // do not reach the context.
            explicit Session(StudioScreen* screen, int32_t maxFrames)
                : context{.screen = *screen,
                          .textures = screen->textures,
                          .strokeLayer = screen->strokeLayer,
                          .canvasWidth = screen->canvasWidth,
                          .canvasHeight = screen->canvasHeight,
                          .frameLabel = screen->frameLabel,
                          .doc = doc,
                          .editor = editor,
                          .canvas = canvas,
                          .strokes = strokes,
                          .store = KolviEngine::Object::FindObjectOfType<ProjectStore>(),
                          .strip = KolviEngine::Object::FindObjectOfType<FrameStrip>(),
                          .ui = KolviEngine::Object::FindObjectOfType<UIManager>(),
                          .player = KolviEngine::Object::FindObjectOfType<Player>(),
                          .reloader = KolviEngine::Object::FindObjectOfType<StudioReloader>(),
                          .tools = KolviEngine::Object::FindObjectOfType<ToolSelector>(),
                          .exporter = KolviEngine::Object::FindObjectOfType<VideoExporter>(),
                          .sound = KolviEngine::Object::FindObjectOfType<ProjectSoundManager>(),
                          .waveform = KolviEngine::Object::FindObjectOfType<WaveformImage>(),
                          .playPause = KolviEngine::Object::FindObjectOfType<PlayPauseButton>(),
                          .app = KolviEngine::Object::FindObjectOfType<AppState>()},
                  doc(maxFrames), strokes(context), canvas(context), editor(doc, canvas)
            {
            }
            // The parts below and the scene's, as each part is handed them.
            StudioContext context;
            // The declaration order of these four is the construction order, whatever the
            // initialiser list says. The constructor of `strokes` must not use the canvas or the
            // editor through the context, and `editor` comes last because it is given the finished
            // document and canvas. Destruction runs the other way, so the editor goes first.
            studio::StudioDocument doc;
            StrokeInput strokes;
            CanvasView canvas;
            studio::StudioEditor editor;
            // The play loop runs (a coroutine of the screen).
            bool playLoopRunning = false;
            // What the background view shows (null: hidden) and whether the eyedropper hid it.
            PngBytes backgroundShown;
            // Kept apart from the user's own switch below, so that closing the eyedropper does not
            // bring back a background the user had turned off.
            bool backgroundHidden = false;
            // The user's eye button: the background hidden outside background mode.
            bool backgroundOff = false;
            // Commands given while an add, copy, paste, insert or delete finishes its animation:
            // they run, in order, once it has (not dropped without a word).
            struct Queued
            {
                // The name is copied, because the command runs in a later frame, when the caller's
                // text may be gone. `past` travels with it so that the queue is tested with the
                // same exception the command was accepted with.
                std::string what;
                std::function<studio::EditStatus()> run;
                Cover past = Cover::Count;
            };
            std::deque<Queued> queued;
        };
        // With this many waiting, a further command is logged as blocked and dropped, so a held
        // key cannot build up a long run of late actions.
        constexpr size_t kMaxQueued = 8;
        std::unique_ptr<Session> s_Session;
        // The scene's behaviours the screen works with, as its context has them.
        StudioLink s_ScreenLink;

        const char* CommandName(studio::StudioCommand c)
        {
            // Indexed by the command's numeric value, so the names must stay in the enum's order,
            // and a command added there needs its name here. AfterCommand compares its text with
            // "paste frame": rewording that entry would lose the message shown when there is
            // nothing to paste.
            static const char* const names[] = {
                "previous frame", "next frame",    "toggle play", "erase frame", "quick save",   "clear all",
                "undo snapshot",  "redo snapshot", "copy frame",  "paste frame", "add frame",    "duplicate",
                "canvas copy",    "delete",        "first frame", "last frame",  "larger brush", "smaller brush"};
            return names[int(c)];
        }

        // The shade keeps its own look for the brief waits it covers (an erase, a reload); while
        // the animation plays it only takes touches.
        void ClearShadeWhilePlaying(const Ref<KolviEngine::GameObject>& shade, bool playing)
        {
            // Remembers the look to give back when playback ends; -1 says none was taken yet. The
            // alpha is stored only when it is above 0, so a second call during playback does not
            // overwrite the remembered value with the cleared one. For example, 0.6 is stored and
            // set to 0 at the start, and 0.6 is written back at the stop.
            static float s_ShadeAlpha = -1.0f;
            if (!shade)
                return;
            Ref<KolviEngine::UI::Graphic> graphic = shade->GetComponent<KolviEngine::UI::Graphic>();
            if (!graphic)
                return;
            Color colour = graphic->get_color();
            if (playing && colour.a > 0.0f)
            {
                s_ShadeAlpha = colour.a;
                colour.a = 0.0f;
                graphic->set_color(colour);
            }
            else if (!playing && s_ShadeAlpha >= 0.0f)
            {
                colour.a = s_ShadeAlpha;
                graphic->set_color(colour);
            }
        }
    } // namespace

    // Gives the cache a fresh array of slots, then makes the session and hands out its context.
    // The session comes after the scene references are in place, as its constructor reads the
    // screen's fields, and before anything that calls back into the screen's parts.
    void StudioScreen::Awake()
    {
        if (textures)
            textures->decoded = xk::Array<Ref<Texture2D>>::New(kCanvasCacheSlots);
        s_Session = std::make_unique<Session>(this, maxFrames);
        AttachContext(&s_Session->context);
        // Encoded while the rest of the scene wakes and starts: Start takes it.
        s_Session->canvas.PrepareBlankPicture();
    }

    // Called with the context when the screen wakes and with null when it goes. The parts are read
    // from the session's own context and not through the link, because the first line has already
    // emptied the link when null comes in. The session must therefore exist in both cases. A
    // behaviour with its own Attach belongs in this list, or it would keep a pointer to a freed
    // context.
    void StudioScreen::AttachContext(StudioContext* context)
    {
        s_ScreenLink.Attach(context);
        const StudioContext& parts = s_Session->context;
        if (parts.store)
            parts.store->Attach(context);
        if (parts.reloader)
            parts.reloader->Attach(context);
        if (parts.player)
            parts.player->Attach(context);
        if (parts.exporter)
            parts.exporter->Attach(context);
        // The behaviours the scene has several of, or that the scene may lack, are handed it
        // class by class.
        FrameStrip::Attach(context);
        ToolSelector::Attach(context);
        UIManager::Attach(context);
        FrameJump::Attach(context);
        SwatchButton::Attach(context);
        ToolButton::Attach(context);
        StrokeRenderer::Attach(context);
        EyedropperMarker::Attach(context);
        IntroAnimation::Attach(context);
        AppState::Attach(context);
        StudioSceneLoader::Attach(context);
        PanelActions::Attach(context);
        BrushSizePicker::Attach(context);
        FilePickerBridge::Attach(context);
        ProjectSoundManager::Attach(context);
        FeedbackComposer::Attach(context);
    }

    void StudioScreen::OnDestroy()
    {
        if (s_Session)
        {
            // The order matters: the canvas lets go of its textures while it still exists, every
            // link is emptied while the context can still be read, and only then is the session
            // freed. The textures themselves are destroyed last, when no canvas refers to them.
            s_Session->canvas.ForgetTextures();
            AttachContext(nullptr);
        }
        s_Session.reset();
        if (textures)
            textures->DestroyTextures();
    }

    // The tool, colour and size picker are handed over as they are at this moment, since the
    // stroke input has no colour or tool field of the screen to read. Without a session the call
    // does nothing.
    void StudioScreen::BeginStroke()
    {
        if (s_Session)
            s_Session->strokes.BeginStroke({currentTool, currentColour, brushSizePicker});
    }

    void StudioScreen::AddPointAtScreen(float x, float y, float z)
    {
        if (s_Session)
            s_Session->strokes.AddPointAtScreen(x, y, z);
    }

    // Without a session there is no stroke input to finish the line, but the layer's reference is
    // still dropped so that nothing goes on adding to that stroke.
    void StudioScreen::EndStroke()
    {
        if (s_Session)
            s_Session->strokes.EndStroke();
        else if (strokeLayer)
            strokeLayer->currentStroke = nullptr;
    }

    // Throws without a session, as BuildStroke and SpawnDrip do, where the plain queries answer
    // null, false or 0. A caller that may run after the screen went has to check first.
    Ref<Texture2D> StudioScreen::Decode(Ref<xk::Array<uint8_t>> png)
    {
        if (!s_Session)
            xk::ThrowNullReference();
        return s_Session->canvas.Decode(png);
    }

    void StudioScreen::ShowTexture(Ref<KolviEngine::GameObject> view, Ref<Texture2D> texture)
    {
        if (s_Session)
            s_Session->canvas.ShowTexture(view, texture);
    }

    int32_t StudioScreen::LiveStrokeCount()
    {
        return s_Session ? s_Session->strokes.LiveStrokeCount() : 0;
    }

    Ref<KolviEngine::GameObject> StudioScreen::BuildStroke(Ref<xk::List<Vector3>> points, Color colour,
                                                           float startWidth, float endWidth)
    {
        if (!s_Session)
            xk::ThrowNullReference();
        return s_Session->strokes.BuildStroke({currentTool, currentColour, brushSizePicker}, points, colour, startWidth,
                                              endWidth);
    }

    void StudioScreen::SpawnDrip(Ref<xk::List<Vector3>> points, Color colour, float width)
    {
        if (!s_Session)
            xk::ThrowNullReference();
        s_Session->strokes.SpawnDrip({currentTool, currentColour, brushSizePicker}, points, colour, width);
    }

    PngBytes StudioScreen::MakeThumbnail(const PngBytes& picture)
    {
        return s_Session ? s_Session->canvas.Thumbnail(picture) : nullptr;
    }

    // Prepares the views, makes the blank picture and its texture, opens a new project on it and
    // then sets up tools, swatches and colour. The tools come before SetColour because that call
    // passes the colour on to the tool selector. It needs the session from Awake, the textures and
    // the stroke layer, none of which is tested here.
    void StudioScreen::Start()
    {
        optionScaleReduced = KolviEngine::Vector3(optionScale.x / 1.2f, optionScale.y / 1.2f, optionScale.z / 1.2f);
        CanvasTextures& views = *textures;
        s_Session->canvas.BuildQuad(views.frameView, 1.0f, 255);
        s_Session->canvas.BuildQuad(views.frameStrokes, 0.25f, 255);
        s_Session->canvas.BuildQuad(views.previousOnion, 0.5f, 80);
        s_Session->canvas.BuildQuad(views.nextOnion, 0.5f, 80);
        s_Session->canvas.BuildQuad(views.backgroundView, 0.75f, 255);
        if (views.backgroundView)
            views.backgroundView->SetActive(false);
        int32_t left = 0, bottom = 0, width = 0, height = 0;
        s_Session->canvas.CanvasPixels(left, bottom, width, height);
        // Made from its pixels, which the canvas keeps: no read-back of a texture just filled,
        // and no decode when the first frame shows it or its thumbnail is made.
        const studio::PngBytes blank = s_Session->canvas.MakeBlankPicture(width, height);
        const studio::DecodedPicture& white = s_Session->canvas.BlankPixels();
        // Shown at its own size, as the pictures are: no mips, and the same texture kind as a
        // picture's (the rasteriser builds no other program for it).
        Ref<Texture2D>& workingTexture = views.workingTexture;
        // The size is taken from the blank pixels and not from the canvas rectangle, so the raw
        // upload below fits: RGBA32 takes width x height x 4 bytes, for example 100 x 50 pixels
        // need 20000.
        workingTexture =
            xk::New<Texture2D>(int32_t(white.width), int32_t(white.height), KolviEngine::TextureFormat::RGBA32, false);
        workingTexture->set_filterMode(0);
        workingTexture->set_name(u"Studio Working Texture"_s);
        workingTexture->LoadRawTextureData(const_cast<uint8_t*>(white.rgba.data()), int32_t(white.rgba.size()));
        workingTexture->Apply();
        // The document is given its blank picture before the new project is made, so that the
        // project's first frame can start from it.
        s_Session->doc.SetBlankImage(blank);
        s_Session->editor.NewProject();
        SetUpTools();
        MarkStartingSwatch();
        // The tool panel's colour well shows the starting colour before any is picked.
        SetColour(currentColour);
        const StrokeLayer& caps = *strokeLayer;
        // A missing cap texture is passed as id 0. Registration can therefore fail in a scene
        // without caps, which is logged and does not stop the studio from opening.
        if (kits::lines::RegisterEndCap(kEndCapStyle, kits::lines::EndCapKind::Both,
                                        caps.capTextureFirst ? caps.capTextureFirst->GetInstanceID() : 0,
                                        caps.capTextureSecond ? caps.capTextureSecond->GetInstanceID() : 0))
            Log(std::string("[Studio] end caps ") + kEndCapStyle + " " + NameOf(caps.capTextureFirst) + " " +
                NameOf(caps.capTextureSecond));
        else
            Log("[Studio] end caps: the scene gives no cap textures");
        LogTestHooks();
        // With `holdReady` set, the ready line is left for a later call of AnnounceReady, so
        // whoever waits for that line does not start too early.
        if (!holdReady)
            AnnounceReady();
    }

    // While the store is still opening a project, nothing is logged and the wish is kept in
    // `readyAfterOpen`; the call has to be made again once the project is there. Otherwise the
    // mark is cleared and the canvas rectangle is logged as left,bottom and then width x height,
    // for example "canvas=100,40 1280x720" for a canvas that starts 100 pixels from the left.
    void StudioScreen::AnnounceReady()
    {
        if (s_ScreenLink.store() && s_ScreenLink.store()->Opening())
        {
            readyAfterOpen = true;
            return;
        }
        readyAfterOpen = false;
        int32_t left = 0, bottom = 0, width = 0, height = 0;
        s_Session->canvas.CanvasPixels(left, bottom, width, height);
        Log("[Studio] ready canvas=" + std::to_string(left) + "," + std::to_string(bottom) + " " +
            std::to_string(width) + "x" + std::to_string(height));
    }

    // Called each frame, but it returns unless the state differs from the button's own. The log
    // therefore gets one line for each change and not one for each frame.
    void StudioScreen::RefreshButton(const Ref<KolviEngine::UI::Selectable>& button, bool on, const char* name)
    {
        if (!button || button->get_interactable() == on)
            return;
        button->set_interactable(on);
        Log(std::string("[Studio] ") + name + (on ? " button on" : " button off"));
    }

    // The order of the steps counts. Encodes that ended and slides or feedback that ran out are
    // settled first, so that a queued command which waited for them can run in the same frame. The
    // buttons and the background are refreshed last, so they show the state the frame's touches
    // and keys have left.
    void StudioScreen::Update()
    {
        if (!s_Session)
            return;
        CanvasView& canvas = s_Session->canvas;
        canvas.PrimeOnionDraw();
        canvas.PrepareBakes();
        // The frames model holds a commit's picture from the frame its encode ended.
        s_Session->editor.SettleEncodes(false);
        // Counts down in frames and fires once, on the step from 1 to 0: a value of 3 finishes the
        // slide in the third Update. At 0 the first test fails, so the count never goes below it.
        if (canvas.slideFrames > 0 && --canvas.slideFrames == 0)
            StripSlideFinished();
        // A negative time means no feedback is showing. It is reset before the editor is told, so
        // feedback the editor starts in answer is not wiped out here.
        if (canvas.feedbackUntil >= 0 && KolviEngine::Time::get_time() >= canvas.feedbackUntil)
        {
            canvas.feedbackUntil = -1;
            s_Session->editor.FeedbackFinished();
        }
        // One queued command a frame, each once the one before has settled.
        if (!s_Session->queued.empty() && !s_Session->editor.blockedPast(s_Session->queued.front().past))
        {
            // The entry is moved out and popped before it runs, because the command may itself
            // change the queue: a new project clears it, which would destroy the function while it
            // runs. The playing state is read before the run, as AfterCommand compares it with the
            // state after.
            Session::Queued next = std::move(s_Session->queued.front());
            s_Session->queued.pop_front();
            const bool wasPlaying = s_Session->editor.isPlaying();
            AfterCommand(next.what.c_str(), int(next.run()), wasPlaying);
        }
        // The touch first: a stroke whose touch lifts in the frame a key goes down (ctrl+s) ends,
        // with its last point, before the key's command captures the canvas.
        UpdateTouches();
        PollShortcuts();
        RefreshButton(undoButton, s_Session->editor.undoInteractable(), "undo");
        RefreshButton(redoButton, s_Session->editor.redoInteractable(), "redo");
        RefreshBackgroundLayer();
        if (previousButton)
            previousButton->set_interactable(s_Session->editor.navigator().PreviousEnabled());
        if (nextButton)
            nextButton->set_interactable(s_Session->editor.navigator().NextEnabled(s_Session->doc.frameCount()));
        if (TestHookOn(StudioTestHook::CountTextures))
            LogLiveTextures();
    }

    // The frame's strokes are drawn a second time only to lie over what covers the frame view
    // (an onion skin, the background layer); over the frame view alone they are the same
    // pixels again, a second full-canvas draw each frame (a fifth of an idle 1080p frame's
    // cost on a software renderer). After every Update, so a view shown this frame has its
    // strokes over it in the same frame.
    void StudioScreen::LateUpdate()
    {
        if (!textures || !textures->frameStrokes)
            return;
        // A missing view counts as not shown. The view's own active flag is read, so a parent that
        // is switched off makes no difference here.
        auto shown = [](const Ref<KolviEngine::GameObject>& view) { return view && view->get_activeSelf(); };
        const bool covered =
            shown(textures->previousOnion) || shown(textures->nextOnion) || shown(textures->backgroundView);
        // SetActive is called only on a change, since this runs in each frame and the state is
        // usually the one already set.
        if (textures->frameStrokes->get_activeSelf() != covered)
            textures->frameStrokes->SetActive(covered);
    }

    // Called each frame while its test hook is on. The count starts at -1, which no real count
    // equals, so the first call logs, and after that a line appears only when the number differs
    // from the last one.
    void StudioScreen::LogLiveTextures()
    {
        static int32_t logged = -1;
        const int32_t live = KolviEngine::Resources::FindObjectsOfTypeAll<Texture2D>()->get_Length();
        if (live != logged)
            Log("[Studio] live textures " + std::to_string(live));
        logged = live;
    }

    // Sends the frame's touches either to the eyedropper or to the strokes, never to both. The
    // eyedropper follows the first touch alone, and while it is open the method returns even when
    // that touch lies off the canvas, so sampling cannot leave a line in the picture. The strokes
    // get the whole array and a flag that says whether drawing is allowed now.
    void StudioScreen::UpdateTouches()
    {
        Ref<xk::Array<KolviEngine::Touch>> touches = KolviEngine::Input::get_touches();
        if (touches->get_Length() == 0)
            return;
        KolviEngine::Touch& touch = touches->at_unchecked(0);
        const Vector2 p = touch.get_position();
        const bool onCanvas = OnCanvas(p);
        const KolviEngine::TouchPhase phase = touch.get_phase();
        if (eyedropper && eyedropper->eyedropperActive)
        {
            // No sample is taken before the screenshot exists, and a cancelled touch leaves the
            // colour as it was. The colour follows the finger while it moves; the log line comes
            // once, when it lifts.
            if (onCanvas && eyedropper->screenshot && phase != KolviEngine::TouchPhase::Canceled)
            {
                SampleAtPointer();
                if (phase == KolviEngine::TouchPhase::Ended)
                    Log("[Studio] sampled " + ColourText(currentColour));
            }
            return;
        }
        s_Session->strokes.Update(touches, {currentTool, currentColour, brushSizePicker},
                                  drawingEnabled && !s_Session->editor.suspended());
    }

    // The left and bottom edges belong to the canvas, the right and top ones do not. With left 100
    // and width 200, x = 100 and x = 299.5 are inside and x = 300 is outside, so neighbouring
    // areas never claim the same point.
    bool StudioScreen::OnCanvas(Vector2 p)
    {
        int32_t left = 0, bottom = 0, width = 0, height = 0;
        s_Session->canvas.CanvasPixels(left, bottom, width, height);
        return p.x >= float(left) && p.x < float(left + width) && p.y >= float(bottom) && p.y < float(bottom + height);
    }

    bool StudioScreen::OverInterface(Vector2 screen)
    {
        // A panel shown this frame takes no raycast until the canvas has drawn it.
        return InterfaceObjectAt(screen) != nullptr ||
               (s_ScreenLink.store() && s_ScreenLink.store()->PanelAt(screen.x, screen.y));
    }

    // Asks the event system for all hits at the point and gives the first of the list. Null means
    // that nothing was hit or that the scene has no current event system, and OverInterface then
    // relies on the store's panel test alone.
    Ref<KolviEngine::GameObject> StudioScreen::InterfaceObjectAt(Vector2 screen)
    {
        Ref<KolviEngine::EventSystems::EventSystem> events = KolviEngine::EventSystems::EventSystem::get_current();
        if (!events)
            return nullptr;
        Ref<KolviEngine::EventSystems::PointerEventData> data =
            xk::New<KolviEngine::EventSystems::PointerEventData>(events);
        data->position = screen;
        Ref<xk::List<KolviEngine::EventSystems::RaycastResult>> hits =
            xk::New<xk::List<KolviEngine::EventSystems::RaycastResult>>();
        events->RaycastAll(data, hits);
        return hits->get_Count() > 0 ? hits->get_Item(0).m_GameObject : nullptr;
    }

    // Takes the keys' commands in the order the poller gives them. Save and clear-all go through
    // the store and the interface, so they have a branch of their own with an earlier refusal; the
    // rest run on the editor directly. The brush size keys are skipped here, as acting on them
    // would change the size twice.
    void StudioScreen::PollShortcuts()
    {
        for (studio::StudioCommand command : PollShortcutCommands())
        {
            // The brush size picker polls its own keys.
            if (command == studio::StudioCommand::LargerBrush || command == studio::StudioCommand::SmallerBrush)
                continue;
            const bool saveOrClear =
                command == studio::StudioCommand::QuickSave || command == studio::StudioCommand::RequestClearAll;
            // While a save, load or the export works the key is refused before anything is
            // taken from the canvas. Behind a panel it is refused too (RunOrQueue), so a save
            // never bakes a canvas the user cannot see nor a clear asks over another question.
            // While the strip settles (a paste's or a slide's second) it waits its turn as the
            // strip's commands do: refused then, a save pressed just after a paste was lost
            // without a word.
            if (saveOrClear && s_Session->editor.blocked() && !s_Session->editor.settling())
            {
                // Nothing was run, so the playing state is passed as it is now: AfterCommand then
                // sees no change and only logs the refusal.
                AfterCommand(CommandName(command), int(studio::EditStatus::Blocked), s_Session->editor.isPlaying());
                continue;
            }
            if (saveOrClear)
            {
                RunOrQueue(CommandName(command),
                           [command]
                           {
                               // The open stroke is ended inside the function, when the command
                               // really runs. A refused save or clear thus leaves the stroke under
                               // the finger alone, and one that waited in the queue ends the
                               // stroke that is open at that later time.
                               s_Session->strokes.EndOpenStroke();
                               if (command == studio::StudioCommand::QuickSave)
                               {
                                   if (s_ScreenLink.store())
                                       s_ScreenLink.store()->SaveWithoutNavigation();
                               }
                               // The key asks as the clear-all button does: through the confirmation.
                               else if (s_ScreenLink.ui())
                                   s_ScreenLink.ui()->RequestClearAll();
                               return studio::EditStatus::Done;
                           });
                continue;
            }
            // Here the stroke ends before the command is even tested, so also when it is then
            // queued or refused. The function captures just the command's value, which stays valid
            // if it runs frames later.
            s_Session->strokes.EndOpenStroke();
            RunOrQueue(CommandName(command), [command] { return s_Session->editor.Run(command); });
        }
    }

    // Decides between three outcomes. Behind a cover other than `past` the command is refused;
    // while the strip settles, or while others are already waiting, it is queued; otherwise it
    // runs now. Testing the queue as well as the settling keeps the order: a command given just
    // after the strip has settled must not overtake one that is still waiting for its Update.
    void StudioScreen::RunOrQueue(const char* what, std::function<studio::EditStatus()> command, Cover past)
    {
        studio::StudioEditor& editor = s_Session->editor;
        // A key or button behind a panel is refused at once: queued, it would act when the
        // panel closes, unseen.
        if (editor.heldPast(past))
        {
            AfterCommand(what, int(studio::EditStatus::Blocked), editor.isPlaying());
            return;
        }
        if (editor.settling() || !s_Session->queued.empty())
        {
            if (s_Session->queued.size() < kMaxQueued)
            {
                // The function is moved into the queue and must not be called after this point.
                // `what` becomes a string of its own there, but it can still be used for the log
                // line.
                s_Session->queued.push_back({what, std::move(command), past});
                Log(std::string("[Studio] ") + what + ": queued");
            }
            else
                Log(std::string("[Studio] ") + what + ": " + studio::EditStatusText(studio::EditStatus::Blocked));
            return;
        }
        const bool wasPlaying = editor.isPlaying();
        AfterCommand(what, int(command()), wasPlaying);
    }

    // Each command ends here, whether it ran or was refused. `wasPlaying` has to be read before
    // the command runs: the difference between it and the state now is what opens or closes the
    // playback panels, and equal values leave them alone. A caller that stops playback itself
    // passes true, so that the panels still close.
    void StudioScreen::AfterCommand(const char* what, int status, bool wasPlaying)
    {
        // The numbers are those after the command: an add on frame 1 of 1 that moves to the new
        // frame logs frame=2/2.
        Log(std::string("[Studio] ") + what + ": " + studio::EditStatusText(studio::EditStatus(status)) + " frame=" +
            std::to_string(s_Session->editor.currentFrame()) + "/" + std::to_string(s_Session->doc.frameCount()));
        // A paste with nothing copied does nothing: it says why.
        if (studio::EditStatus(status) == studio::EditStatus::NothingToDo && std::string_view(what) == "paste frame")
            UIManager::Say("Nothing copied to paste");
        const bool playing = s_Session->editor.isPlaying();
        // While the animation plays the shade over the studio takes the touches the playback
        // bar above it does not; it is clear then, so the animation shows in its own colours.
        if (playing != wasPlaying && s_ScreenLink.ui())
        {
            for (const Ref<KolviEngine::GameObject>& shown :
                 {s_ScreenLink.ui()->playbackPanel, s_ScreenLink.ui()->loadingOverlay})
                if (shown)
                    shown->SetActive(playing);
            ClearShadeWhilePlaying(s_ScreenLink.ui()->loadingOverlay, playing);
        }
        if (playing != wasPlaying)
            ApplyPlaybackPanels(playing);
        // The running flag guards against a second loop. If the user stops and starts again before
        // the old loop has looked, that loop is still alive and carries on, and a new one beside
        // it would show and log frames twice.
        if (playing && !wasPlaying && !s_Session->playLoopRunning)
            StartCoroutine(PlayLoop());
    }

    // Runs until the editor stops playing or the session goes. The flag is set before the first
    // wait, so a restart during that half second finds the loop already there. The session is
    // tested again after each wait because the screen can be destroyed while the coroutine is
    // suspended.
    xk::Iterator StudioScreen::PlayLoop()
    {
        s_Session->playLoopRunning = true;
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.5f);
        // The frames follow the sound's DSP clock, each pass starting on its computed sample.
        int32_t shown = 0;
        // Playback may have been stopped during the wait, and then no sound is started; the loop
        // below is skipped for the same reason and the flag is cleared at the end.
        if (s_Session && s_Session->editor.isPlaying())
            ProjectSoundManager::BeginPlayback(s_Session->doc.frameCount());
        while (s_Session && s_Session->editor.isPlaying())
        {
            const int32_t f = ProjectSoundManager::PlaybackFrame(s_Session->doc.frameCount());
            if (f != shown)
            {
                // `shown` starts at 0, which is no frame's number, so the first frame is shown as
                // well. Afterwards work is done only when the clock has reached another frame,
                // though the loop turns once per drawn frame.
                shown = f;
                // The next two frames decode on the job system while this one shows.
                const int32_t count = s_Session->doc.frameCount();
                for (int32_t ahead = 1; ahead <= 2 && count > 1; ++ahead)
                {
                    // Frame numbers start at 1, so the sum is taken from 0 and wrapped before 1 is
                    // added back. With 5 frames and frame 5 showing, the two steps give 5 % 5 + 1
                    // = 1 and 6 % 5 + 1 = 2, so the start of the next pass is ready too. With a
                    // single frame there is nothing to prepare.
                    const int32_t next = (f - 1 + ahead) % count + 1;
                    if (const studio::FrameEntry* entry = s_Session->doc.GetFrame(next))
                        s_Session->canvas.DecodeAhead(entry->image);
                }
                s_Session->editor.ShowPlaybackFrame(f);
                Log("[Studio] playing frame " + std::to_string(f) + " at " +
                    std::to_string(KolviEngine::Time::get_frameCount()) +
                    " decoded ahead=" + std::to_string(s_Session->canvas.decodedAhead) + " dsp " +
                    std::to_string(std::llround(KolviEngine::AudioSettings::get_dspTime() *
                                                KolviEngine::AudioSettings::get_outputSampleRate())));
            }
            co_yield nullptr;
        }
        ProjectSoundManager::EndPlayback();
        if (s_Session)
            s_Session->playLoopRunning = false;
    }

    // The kind of undo is read before it happens, because undoing the last stroke empties the list
    // that tells the two apart. It serves the log name only; the editor chooses for itself what to
    // undo.
    void StudioScreen::UndoStroke()
    {
        const bool stroke = !s_Session->editor.history().undoStrokes().empty();
        AfterCommand(stroke ? "undo stroke" : "undo snapshot", int(s_Session->editor.Undo()), false);
    }

    void StudioScreen::RedoStroke()
    {
        const bool stroke = !s_Session->editor.history().redoStrokes().empty();
        AfterCommand(stroke ? "redo stroke" : "redo snapshot", int(s_Session->editor.Redo()), false);
    }

    void StudioScreen::AddFrame()
    {
        RunOrQueue("add frame", [] { return s_Session->editor.AppendAndAdvance(); });
    }

    void StudioScreen::DeleteCurrent()
    {
        RunOrQueue("delete", [] { return s_Session->editor.DeleteCurrent(); });
    }

    void StudioScreen::Duplicate()
    {
        RunOrQueue("duplicate", [] { return s_Session->editor.Duplicate(); });
    }

    // Runs at once and uses the editor's own call for the demonstration, without the tests and the
    // queue of RunOrQueue that the button's AddFrame goes through.
    void StudioScreen::AddFrameForDemo()
    {
        AfterCommand("add frame", int(s_Session->editor.AddFrameForDemo()), false);
    }

    void StudioScreen::DuplicateForDemo()
    {
        AfterCommand("duplicate", int(s_Session->editor.DuplicateForDemo()), false);
    }

    void StudioScreen::PreviousFrame()
    {
        RunOrQueue("previous frame", [] { return s_Session->editor.Run(studio::StudioCommand::PreviousFrame); });
    }

    void StudioScreen::NextFrame()
    {
        RunOrQueue("next frame", [] { return s_Session->editor.Run(studio::StudioCommand::NextFrame); });
    }

    // Not queued: the toggle acts when it is pressed or is refused by the editor. The real playing
    // state is passed on, as this command is the one that changes it, and AfterCommand starts the
    // loop and the panels from that change.
    void StudioScreen::TogglePlay()
    {
        const bool wasPlaying = s_Session->editor.isPlaying();
        AfterCommand("toggle play", int(s_Session->editor.Run(studio::StudioCommand::TogglePlay)), wasPlaying);
    }

    void StudioScreen::ToggleBackgroundMode()
    {
        // The mode is read back from the editor after the toggle and not assumed to have flipped,
        // so if the command was refused the icon, the chrome and the log line still tell the true
        // mode.
        AfterCommand("background mode", int(s_Session->editor.ToggleBackgroundMode()), false);
        const bool background = s_Session->editor.backgroundMode();
        // The selected tool shows its icon for the mode.
        if (currentTool)
            currentTool->Select();
        ApplyBackgroundChrome(background);
        Log(std::string("[Studio] background mode ") + (background ? "on" : "off"));
    }

    void StudioScreen::ApplyPlaybackPanels(bool playing)
    {
        if (playing)
        {
            // The label and the message are hidden on the start of playback and are not brought
            // back at its end; the chrome is told of both.
            if (s_ScreenLink.player() && s_ScreenLink.player()->toastLabel)
                s_ScreenLink.player()->toastLabel->get_gameObject()->SetActive(false);
            if (s_ScreenLink.ui())
                s_ScreenLink.ui()->HideMessage();
        }
        if (chrome)
            chrome->ApplyPlayback(playing);
    }

    void StudioScreen::ApplyBackgroundChrome(bool background)
    {
        if (chrome)
            chrome->ApplyBackgroundMode(background);
        // Passes opaque blue to the tool selector in background mode and opaque black outside it,
        // in the order red, green, blue, alpha.
        if (s_ScreenLink.tools())
            background ? s_ScreenLink.tools()->SetColour(0, 0, 1, 1) : s_ScreenLink.tools()->SetColour(0, 0, 0, 1);
    }

    // Keeps the colour on the screen, from which new strokes take it, and shows it in the tool
    // selector when the scene has one. Writing the field alone would leave the selector with the
    // old colour.
    void StudioScreen::SetColour(Color colour)
    {
        currentColour = colour;
        if (s_ScreenLink.tools())
            s_ScreenLink.tools()->SetColour(colour.r, colour.g, colour.b, colour.a);
    }

    Ref<KolviEngine::UI::Graphic> StudioScreen::Swatch(int32_t i)
    {
        // The row must hold its 20 swatches; a shorter one ends the event with an index error.
        if (!swatchRow || i < 0 || i >= kSwatchCount || i >= swatchRow->get_childCount())
            xk::ThrowArgumentOutOfRange("index");
        // The child may lack a graphic, in which case this gives null; the callers test for it
        // before they read or set a colour.
        return swatchRow->GetChild(i)->GetComponent<KolviEngine::UI::Graphic>();
    }

    // The colour goes into the picker when there is one, because ApplyPickerColour at the end
    // reads it back from there; setting only `currentColour` would have it replaced by the
    // picker's old value. Without a picker the field itself is what ApplyPickerColour reads.
    void StudioScreen::SelectSwatch(Ref<KolviEngine::UI::Graphic> swatch)
    {
        if (!swatch)
            return;
        const Color colour = swatch->get_color();
        if (colourPicker)
            colourPicker->set_color(colour);
        else
            currentColour = colour;
        MarkSwatch(swatch);
        ApplyPickerColour();
    }

    void StudioScreen::MarkSwatch(Ref<KolviEngine::UI::Graphic> swatch)
    {
        if (!colourMarker || !swatch)
            return;
        // The marker is a child of the swatch it marks, so it moves and scrolls with it. The
        // position is zeroed after the change of parent, since it would otherwise keep its old
        // local offset.
        colourMarker->get_transform()->SetParent(swatch->get_transform(), false);
        colourMarker->get_transform()->set_localPosition(Vector3(0, 0, 0));
        colourMarker->SetActive(true);
    }

    void StudioScreen::MarkStartingSwatch()
    {
        // The marker waits at the middle of the screen in the scene until a swatch takes it:
        // the starting colour's swatch takes it at once, and with no such swatch it hides.
        Ref<KolviEngine::UI::Graphic> marked;
        // The child count is tested here before Swatch is called, so a short row ends the search
        // instead of throwing. Among equal colours the last one wins, as in SyncSwatches, so both
        // mark the same swatch.
        for (int32_t i = 0; i < kSwatchCount && swatchRow && i < swatchRow->get_childCount(); ++i)
            if (Ref<KolviEngine::UI::Graphic> g = Swatch(i); g && g->get_color() == currentColour)
                marked = g;
        if (marked)
            MarkSwatch(marked);
        else if (colourMarker)
            colourMarker->SetActive(false);
    }

    // Takes the picker's colour as the drawing colour, or applies the present one again when the
    // scene has no picker. SelectSwatch ends here, so a tap on a swatch and a choice in the picker
    // take the same way.
    void StudioScreen::ApplyPickerColour()
    {
        SetColour(colourPicker ? colourPicker->get_color() : currentColour);
        Log("[Studio] colour " + ColourText(currentColour));
    }

    // The copy runs from the end of the row to its start, so each colour is read before it is
    // overwritten: a row beginning A, B, C becomes A, A, B and then takes the new colour N in
    // front, giving N, A, B. Going forwards would spread A over the whole row. The last swatch is
    // asked for first, so a short row throws before any colour has moved.
    void StudioScreen::PushRecentColour(Color colour)
    {
        // The row takes the new colour first; the oldest drops out.
        for (int32_t e = kSwatchCount - 1; e >= 1; --e)
            if (Ref<KolviEngine::UI::Graphic> g = Swatch(e))
                if (Ref<KolviEngine::UI::Graphic> before = Swatch(e - 1))
                    g->set_color(before->get_color());
        if (Ref<KolviEngine::UI::Graphic> first = Swatch(0))
        {
            first->set_color(colour);
            SelectSwatch(first);
        }
    }

    // Makes the row agree with the picker: a colour it already has is marked, and a new one is
    // pushed in front. The colour is read once at the start, because SelectSwatch writes to the
    // picker during the loop. The row is not shifted on a match, so choosing a known colour again
    // does not fill it with copies.
    void StudioScreen::SyncSwatches()
    {
        const Color picked = colourPicker ? colourPicker->get_color() : currentColour;
        int32_t matched = -1;
        for (int32_t i = 0; i < kSwatchCount; ++i)
        {
            Ref<KolviEngine::UI::Graphic> g = Swatch(i);
            if (g && g->get_color() == picked)
            {
                // The last equal swatch ends up marked.
                SelectSwatch(g);
                matched = i;
            }
        }
        if (matched >= 0)
        {
            Log("[Studio] swatch " + std::to_string(matched) + " marked");
            return;
        }
        PushRecentColour(picked);
        Log("[Studio] swatch row took " + ColourText(picked));
    }

    // Refused while it is already open or while the animation plays. The onion skins and the
    // background are hidden before the dropper opens, and the background is refreshed here instead
    // of waiting for the next Update, so the view is changed by the time Open runs.
    void StudioScreen::StartEyedropper()
    {
        if (!eyedropper || eyedropper->eyedropperActive || s_Session->editor.isPlaying())
            return;
        s_Session->canvas.SetOnionsVisible(false);
        // The sample sees the frame's own colours, not the background's.
        s_Session->backgroundHidden = true;
        RefreshBackgroundLayer();
        eyedropper->Open();
    }

    // Closes a pick that is under way; a second call finds the flag cleared and does nothing. The
    // sampled colour is already in `currentColour` and must reach the picker before SyncSwatches,
    // which reads the picker first. Only after that are the onion skins and the background shown
    // again, the latter as the user's own switch allows.
    void StudioScreen::EyedropperPicked()
    {
        if (!eyedropper || !eyedropper->eyedropperActive)
            return;
        eyedropper->eyedropperActive = false;
        if (colourPicker)
            colourPicker->set_color(currentColour);
        SyncSwatches();
        // A picked colour is for drawing with: the eraser gives way to the brush.
        if (s_ScreenLink.tools() && currentTool && NameHas(currentTool->get_gameObject(), kSecondToolName))
        {
            // The size is applied along with the tool, so the brush comes back with its own size
            // and not with the eraser's.
            s_ScreenLink.tools()->SelectTool(s_ScreenLink.tools()->primaryTool);
            s_ScreenLink.tools()->ApplySize(s_ScreenLink.tools()->primarySize);
        }
        eyedropper->Close();
        s_Session->canvas.SetOnionsVisible(true);
        s_Session->backgroundHidden = false;
        RefreshBackgroundLayer();
        Log("[Studio] eyedropper picked " + ColourText(currentColour));
    }

    // ---- the drawing tools

    void StudioScreen::SetUpTools()
    {
        tools = KolviEngine::Object::FindObjectsOfType<ToolButton>();
        // The options are built first because this puts copies into the tools' option lists. Read
        // before that, the default option would be the template and not the copy that stands in
        // the container, and the highlight would go to the wrong object.
        BuildToolOptions();
        // The primary tool's first option is the default one, chosen before the tool is.
        Ref<ToolButton> primary = s_ScreenLink.tools() ? s_ScreenLink.tools()->primaryTool : nullptr;
        if (!defaultToolButton && primary && primary->options && primary->options->get_Count() > 0)
            if (Ref<KolviEngine::Transform> first = primary->options->get_Item(0))
                defaultToolButton = Ref<KolviEngine::Component>(first->GetComponent<ToolOption>());
        if (!currentToolButton && defaultToolButton)
        {
            // The default becomes the current option only when none is chosen yet. Its highlight
            // is set before SelectTool below, so the tool finds an option already in place.
            currentToolButton = defaultToolButton;
            OptionHighlight::Highlight(currentToolButton);
        }
        if (primary)
            s_ScreenLink.tools()->SelectTool(primary);
        // The studio opens on the canvas: nothing covers it.
        drawingEnabled = true;
    }

    // Moves the highlight from the present option to the default one and remembers the former in
    // `previousToolButton`. The highlight is taken off before the field changes, as the old option
    // could not be reached through it afterwards. The current tool is then selected again so that
    // it takes up the new option.
    void StudioScreen::SelectDefaultTool()
    {
        if (!currentToolButton)
            return;
        OptionHighlight::Unhighlight(currentToolButton);
        previousToolButton = currentToolButton;
        currentToolButton = defaultToolButton;
        OptionHighlight::Highlight(currentToolButton);
        if (currentTool)
            currentTool->Select();
    }

    void StudioScreen::RememberToolButton()
    {
        previousToolButton = currentToolButton;
    }

    void StudioScreen::CheckToolButton()
    {
        if (!KolviEngine::Object::op_Implicit(currentToolButton))
            Log("[Studio] no option selected");
    }

    // Empties the container and fills it with one copy of each option of each tool, hidden unless
    // its tool is the current one. Entries without a ToolOption are passed over and stay in the
    // list as they were. Without a container or tools nothing is built.
    void StudioScreen::BuildToolOptions()
    {
        if (!optionsContainer)
        {
            Log("[Studio] no options container");
            return;
        }
        while (optionsContainer->get_childCount() > 0)
        {
            // Detaching the child is what lowers the count and lets the loop end, whenever Destroy
            // takes effect. Taking the last child each time leaves the indices of the others
            // alone.
            Ref<KolviEngine::Transform> child = optionsContainer->GetChild(optionsContainer->get_childCount() - 1);
            child->SetParent(nullptr);
            KolviEngine::Object::Destroy(child->get_gameObject());
        }
        if (!tools)
            return;
        for (const Ref<ToolButton>& tool : *tools)
        {
            if (!tool || !tool->options)
                continue;
            for (int32_t j = 0; j < tool->options->get_Count(); ++j)
            {
                Ref<KolviEngine::Transform> option = tool->options->get_Item(j);
                if (!option || !option->GetComponent<ToolOption>())
                    continue;
                Ref<KolviEngine::GameObject> copy = KolviEngine::Object::Instantiate(
                    option->get_gameObject(), Vector3(0, 0, 0), KolviEngine::Quaternion::get_identity());
                copy->set_name(option->get_gameObject()->get_name());
                // The copy is parented without keeping its world placement, and scale and angle
                // are then set relative to the container, so the tool's `optionAngle` decides how
                // it stands whatever the template's own transform was.
                copy->get_transform()->SetParent(optionsContainer, false);
                copy->get_transform()->set_localScale(Vector3(1, 1, 1));
                copy->get_transform()->set_localEulerAngles(Vector3(0, 0, tool->optionAngle));
                Ref<ToolOption> behaviour = copy->GetComponent<ToolOption>();
                if (Ref<KolviEngine::UI::Button> button = copy->GetComponent<KolviEngine::UI::Button>())
                    button->get_onClick()->AddListener(
                        xk::MakeDelegate<KolviEngine::Events::KolviAction>(behaviour.get(), &ToolOption::Choose));
                copy->SetActive(false);
                if (currentTool)
                {
                    // With no tool chosen yet, as when the tools are first set up without one,
                    // this is skipped: the copies stay hidden and keep the enabled state of their
                    // template.
                    behaviour->set_enabled(currentTool->optionFlag);
                    copy->SetActive(currentTool.raw() == tool.raw());
                }
                // From here on the list names the copy, so that ShowToolOptions and
                // HideToolOptions switch the object in the container and not the template.
                tool->options->set_Item(j, copy->get_transform());
            }
        }
    }

    // Shows the options of the current tool and sets whether they respond from its `optionFlag`.
    // It does not hide those of another tool; HideToolOptions has to be called for that one.
    void StudioScreen::ShowCurrentToolOptions()
    {
        if (!currentTool)
        {
            Log("[Studio] no tool selected");
            return;
        }
        if (!optionsContainer)
            return;
        if (currentTool->options)
            for (int32_t i = 0; i < currentTool->options->get_Count(); ++i)
            {
                Ref<KolviEngine::Transform> option = currentTool->options->get_Item(i);
                Ref<ToolOption> behaviour = option ? option->GetComponent<ToolOption>() : nullptr;
                if (!behaviour)
                    continue;
                option->get_gameObject()->SetActive(true);
                behaviour->set_enabled(currentTool->optionFlag);
            }
        CheckToolButton();
    }

    void StudioScreen::HideToolOptions(Ref<ToolButton> tool)
    {
        if (!tool || !tool->options)
            return;
        for (int32_t i = 0; i < tool->options->get_Count(); ++i)
            if (Ref<KolviEngine::Transform> option = tool->options->get_Item(i))
                option->get_gameObject()->SetActive(false);
    }

    void StudioScreen::ShowToolOptions(Ref<ToolButton> tool)
    {
        if (!tool || !tool->options)
            return;
        for (int32_t i = 0; i < tool->options->get_Count(); ++i)
            if (Ref<KolviEngine::Transform> option = tool->options->get_Item(i))
                option->get_gameObject()->SetActive(true);
    }

    void StudioScreen::DestroyStrokesAndCommit()
    {
        // A screen without a stroke container does nothing here, and ClearCanvas, which calls
        // this, still logs its line.
        if (!strokeLayer || !strokeLayer->strokeContainer)
            return;
        EraseFrame();
    }

    bool StudioScreen::BackgroundMode()
    {
        return s_Session && s_Session->editor.backgroundMode();
    }

    // Answers true without a session, unlike the queries around it: a caller that asks before it
    // acts is then held back while there is no editor to act on.
    bool StudioScreen::Blocked()
    {
        return !s_Session || s_Session->editor.blocked();
    }

    bool StudioScreen::DemonstrationRunning()
    {
        return s_Session && s_Session->editor.demonstrationRunning();
    }

    bool StudioScreen::IsPlaying()
    {
        return s_Session && s_Session->editor.isPlaying();
    }

    int32_t StudioScreen::FrameCount()
    {
        return s_Session ? s_Session->doc.frameCount() : 0;
    }

    void StudioScreen::TakeUndoSnapshot()
    {
        AfterCommand("undo snapshot taken", int(s_Session->editor.TakeUndoSnapshot()), false);
    }

    void StudioScreen::RefreshCurrentThumbnail()
    {
        AfterCommand("thumbnail", int(s_Session->editor.RefreshCurrentThumbnail()), false);
    }

    void StudioScreen::EraseFrame()
    {
        AfterCommand("erase frame", int(s_Session->editor.EraseFrame()), false);
    }

    // Does not stop the animation or the coroutines itself. It passes on whether the animation was
    // playing, so that AfterCommand can close the playback panels once the editor has made the
    // project.
    void StudioScreen::NewProject()
    {
        StartNewProject(s_Session->editor.isPlaying());
    }

    void StudioScreen::StartNewProject(bool wasPlaying)
    {
        // Commands still waiting were meant for the old project's frames; left in the queue, they
        // would add or delete frames in the new one.
        s_Session->queued.clear();
        // A new project asked for while the animation plays stops it: the studio leaves its
        // playback look as a stop does.
        AfterCommand("new project", int(s_Session->editor.NewProject()), wasPlaying);
    }

    // A failed sample leaves the colour and the marker alone. The marker is set at the pointer in
    // world space and stays a child of whichever swatch it was on, until SyncSwatches hands it to
    // the swatch of the picked colour.
    void StudioScreen::SampleAtPointer()
    {
        Color sampled;
        if (!eyedropper || !eyedropper->Sample(sampled))
            return;
        SetColour(sampled);
        if (colourMarker)
            colourMarker->get_transform()->set_position(
                Vector3(eyedropper->pointerPosition.x, eyedropper->pointerPosition.y, 0));
    }

    void StudioScreen::ClearCanvas()
    {
        DestroyStrokesAndCommit();
        Log("[Studio] canvas cleared");
    }

    // The playing state is read before Stop, because StartNewProject needs to know that playback
    // was running: with the state after it, AfterCommand would see no change and leave the
    // playback panels open.
    void StudioScreen::StopAndNewProject()
    {
        const bool wasPlaying = s_Session->editor.isPlaying();
        if (wasPlaying)
            s_Session->editor.Stop();
        StopAllCoroutines();
        if (eyedropper)
            eyedropper->StopAllCoroutines();
        // Stopping the coroutines cuts the play loop off before its last lines, so its flag is
        // cleared by hand. Left set, it would keep AfterCommand from starting a loop at the next
        // play.
        s_Session->playLoopRunning = false;
        StartNewProject(wasPlaying);
    }

    // The frame shown follows the number: a label that named frame 1 over another frame's
    // picture would have the next capture store that picture as frame 1.
    void StudioScreen::ShowFirstFrameNumber()
    {
        AfterCommand("first frame", int(s_Session->editor.GoTo(1)), false);
    }

    void StudioScreen::DiscardStrokes()
    {
        AfterCommand("discard strokes", int(s_Session->editor.DiscardStrokes()), false);
    }

    void StudioScreen::CaptureCurrent()
    {
        s_Session->editor.CaptureCurrent();
        // The strokes go into the picture: none should stay live over it (a save in progress
        // keeps them).
        Log("[Studio] captured frame " + std::to_string(s_Session->editor.currentFrame()) +
            " live strokes=" + std::to_string(LiveStrokeCount()));
    }

    bool StudioScreen::ShowsWorkingTexture()
    {
        return s_Session && s_Session->canvas.showsWorkingTexture;
    }

    // Frames are counted from 1 and the list from 0, so frame 3 reads entry 2. Numbers below 1 are
    // refused before the conversion to an unsigned size, where 0 - 1 would become a huge index. A
    // frame whose thumbnail is not made yet gives null, like a missing one.
    Ref<Texture2D> StudioScreen::ThumbnailTexture(int32_t frame)
    {
        if (!s_Session)
            return nullptr;
        const std::vector<PngBytes>& thumbnails = s_Session->editor.thumbnails();
        if (frame < 1 || size_t(frame) > thumbnails.size() || !thumbnails[size_t(frame - 1)])
            return nullptr;
        Ref<Texture2D> t = s_Session->canvas.Decode(ToManaged(thumbnails[size_t(frame - 1)]));
        t->set_filterMode(1);
        return t;
    }

    void StudioScreen::SelectStripFrame(int32_t frame, int32_t tapCount)
    {
        // Not queued, as the tap names a frame by its number: after a waiting add or delete the
        // same number could stand for another picture.
        AfterCommand(("select frame " + std::to_string(frame)).c_str(),
                     int(s_Session->editor.SelectFrame(frame, tapCount)), false);
    }

    // Reached from Update when the slide's frame count runs out. Once the editor has been told,
    // commands that waited in the queue for the strip can go ahead.
    void StudioScreen::StripSlideFinished()
    {
        if (!s_Session)
            return;
        s_Session->editor.SlideFinished();
        Log("[Studio] strip settled");
    }

    bool StudioScreen::ThumbnailsPending()
    {
        return s_Session && s_Session->editor.thumbnailsPending();
    }

    // Both tests are needed for a true answer: there has to be a picture, and the editor has to
    // regard the clipboard as full.
    bool StudioScreen::ClipboardHoldsImage()
    {
        return s_Session && s_Session->editor.clipboardImage() != nullptr && s_Session->editor.clipboardFull();
    }

    int32_t StudioScreen::CurrentFrame()
    {
        return s_Session ? s_Session->editor.currentFrame() : 0;
    }

    // The picker sits inside a panel, so it is the parent that is switched on. The cover is set
    // through the tool selector when there is one and straight on the editor otherwise;
    // HideColourPicker takes the same way back, so the two have to be changed together.
    void StudioScreen::ShowColourPicker()
    {
        if (colourPicker && colourPicker->get_transform()->get_parent())
            colourPicker->get_transform()->get_parent()->get_gameObject()->SetActive(true);
        if (s_ScreenLink.tools())
            s_ScreenLink.tools()->SetCovered(Cover::ColourPicker, true);
        else
            SetCovered(Cover::ColourPicker, true);
        Log("[Studio] colour picker open");
    }

    void StudioScreen::HideColourPicker()
    {
        if (s_ScreenLink.tools())
            s_ScreenLink.tools()->SetCovered(Cover::ColourPicker, false);
        else
            SetCovered(Cover::ColourPicker, false);
        Log("[Studio] colour picker closed");
    }

    void StudioScreen::SetCovered(Cover cover, bool open)
    {
        if (s_Session)
            s_Session->editor.SetCovered(cover, open);
    }

    // Does nothing when the mark already shows the wanted state, so it can be called on each frame
    // change without filling the log. The text is set before the mark appears, so it is never seen
    // with old words.
    void StudioScreen::MarkDamagedFrame(bool on)
    {
        if (!damagedFrameMark || damagedFrameMark->get_activeSelf() == on)
            return;
        if (on && damagedFrameText)
            damagedFrameText->set_text(xk::NewStringUtf8("This frame's picture is damaged and cannot be shown.\n"
                                                         "What you draw here takes its place."));
        damagedFrameMark->SetActive(on);
        const int32_t frame = s_Session ? s_Session->editor.currentFrame() : 0;
        Log(on ? "[Studio] frame " + std::to_string(frame) + " shown empty: its picture does not decode"
               : std::string("[Studio] damaged frame mark hidden"));
    }

    namespace
    {
        // The copy and paste buttons stand on the frame panel and act on the frame behind it:
        // the panel holds back the keys and the canvas, not its own buttons.
        studio::EditStatus FromFramePanel(studio::EditStatus (studio::StudioEditor::*command)())
        {
            studio::StudioEditor& editor = s_Session->editor;
            // The cover is lifted for this one call and then put back as it was found. If the
            // panel has closed while the command waited in the queue, `held` is false; putting
            // back a plain true would leave the studio covered with no panel in sight.
            const bool held = editor.covered(Cover::FramePanel);
            editor.SetCovered(Cover::FramePanel, false);
            const studio::EditStatus status = (editor.*command)();
            editor.SetCovered(Cover::FramePanel, held);
            return status;
        }
    } // namespace

    // The frame panel is named twice on purpose: as the exception for RunOrQueue, so that the
    // command is not refused or held in the queue by its own panel, and inside FromFramePanel for
    // the editor's call. Any other open cover still refuses the copy.
    void StudioScreen::CopyCurrent()
    {
        RunOrQueue(
            "copy frame", [] { return FromFramePanel(&studio::StudioEditor::CopyCurrent); }, Cover::FramePanel);
    }

    void StudioScreen::PasteCurrent()
    {
        RunOrQueue(
            "paste frame", [] { return FromFramePanel(&studio::StudioEditor::PasteCurrent); }, Cover::FramePanel);
    }

    bool StudioScreen::Covered(Cover cover)
    {
        return s_Session && s_Session->editor.covered(cover);
    }

    bool StudioScreen::Suspended()
    {
        return s_Session && s_Session->editor.suspended();
    }

    // Works out which picture should be behind the frame and touches the view only when that
    // differs from what it shows, since Update calls this each frame. The background mode, the
    // eyedropper and the user's switch each hide it on their own, so it appears only when all
    // three are off and the document has a background.
    void StudioScreen::RefreshBackgroundLayer()
    {
        Ref<KolviEngine::GameObject> backgroundView = textures ? textures->backgroundView : nullptr;
        if (!s_Session || !backgroundView)
            return;
        Session& session = *s_Session;
        PngBytes want = session.doc.backgroundImage();
        if (session.editor.backgroundMode() || session.backgroundHidden || session.backgroundOff)
            want = nullptr;
        if (want == session.backgroundShown && backgroundView->get_activeSelf() == (want != nullptr))
            return;
        if (want != session.backgroundShown)
        {
            Ref<Texture2D>& backgroundTexture = textures->backgroundTexture;
            // The old texture is destroyed before its reference is replaced, as nothing would be
            // left to free it by afterwards. The view is given the new texture, or null, in the
            // same step, so it does not go on showing the destroyed one.
            if (backgroundTexture)
                KolviEngine::Object::Destroy(backgroundTexture);
            backgroundTexture = want ? s_Session->canvas.TextureOf(want) : nullptr;
            s_Session->canvas.ShowTexture(backgroundView, backgroundTexture);
        }
        // Stored after the texture is in place. A view that was merely switched off elsewhere
        // reaches this point with an unchanged picture and is switched on again without a new
        // decode.
        session.backgroundShown = want;
        backgroundView->SetActive(want != nullptr);
        Log(want ? "[Studio] background shown" : "[Studio] background hidden");
    }

    void StudioScreen::ToggleBackgroundVisible()
    {
        s_Session->backgroundOff = !s_Session->backgroundOff;
        if (chrome)
            chrome->ShowBackgroundOff(s_Session->backgroundOff);
        Log(std::string("[Studio] background ") + (s_Session->backgroundOff ? "turned off" : "turned on"));
        RefreshBackgroundLayer();
    }

    // Only ever turns the background off, so calling it twice has the effect of calling it once,
    // where the toggle above would bring it back.
    void StudioScreen::HideBackground()
    {
        s_Session->backgroundOff = true;
        if (chrome)
            chrome->ShowBackgroundOff(true);
        Log("[Studio] background turned off");
        RefreshBackgroundLayer();
    }

    void StudioScreen::SetLabelVisible(bool visible)
    {
        if (frameLabel)
            frameLabel->SetActive(visible);
    }

    // The panel is required here: a scene without it throws, where SetLabelVisible quietly does
    // nothing without its label.
    void StudioScreen::ShowExtraPanel()
    {
        if (!extraPanel)
            xk::ThrowNullReference();
        extraPanel->SetActive(true);
    }

    // The text goes to the editor as it was typed; reading it as a number and refusing a bad one
    // is the editor's part, and its status reaches the log through AfterCommand.
    void StudioScreen::JumpTo(const std::string& text)
    {
        AfterCommand("jump", int(s_Session->editor.JumpTo(text)), false);
    }
} // namespace studio
