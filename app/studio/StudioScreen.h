#pragma once
// StudioScreen: the drawing screen of the studio in the engine. It owns the editing logic
// (studio::StudioEditor over the project's studio::StudioDocument, one per scene) and the
// scene's settings and UI operations, and hands the rest to three parts:
//   - the canvas view (CanvasView, the editor's studio::StudioCanvas): the frame view and the two
//     onion skins are quads over the canvas rectangle in the world, seen by the main camera; a
//     capture renders the main camera (onions hidden) into a screen-sized render texture and
//     reads the canvas rectangle back, clipped to the screen; pictures are kept as PNG bytes and
//     decoded on demand into a small cache of textures, thumbnails made from them;
//   - stroke input (StrokeInput): touches that begin on the canvas draw in the current colour;
//     strokes are line renderers under `strokeContainer`, drawn on top in the order they began;
//   - the shortcut poller (PollShortcutCommands): the keyboard shortcuts, once a frame.
// Swatches, the eyedropper, undo and redo, and the frame commands are its UI operations (the
// scene's buttons are named after them).
// Log lines ("[Studio] ...") mark what a test waits for: ready, strokes, frames, playback.
// Main thread only.

#include "app/StudioCover.h"
#include "KolviEngine/Camera.h"
#include "app/StudioDocument.h"
#include "KolviEngine/Color.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/LineRenderer.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/RenderTexture.h"
#include "KolviEngine/Shader.h"
#include "KolviEngine/Sprite.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/Transform.h"
#include "xk/array.h"
#include "xk/collections.h"
#include "xk/iterator.h"

#include <functional>
#include <string>

namespace KolviEngine
{
    class Canvas;
}
namespace KolviEngine::UI
{
    class Graphic;
    class Image;
    class RawImage;
    class Selectable;
    class Text;
} // namespace KolviEngine::UI
namespace studio
{
    enum class EditStatus;
    class StudioEditor;
} // namespace studio

namespace studio
{
    using xk::Ref;
    class BrushWidth;
    class CanvasTextures;
    class StrokeLayer;
    struct StudioContext;
    class ColourPicker;
    class Eyedropper;
    class PanelChrome;
    class StrokeRenderer;
    class ToolButton;

    class StudioScreen : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(StudioScreen, KolviEngine::MonoBehaviour)
      public:
        // Set while the studio's opening transition plays over the canvas: the ready line
        // waits for it (AnnounceReady), so whoever waits for it finds the canvas uncovered.
        static inline bool holdReady = false;
        // Set when the ready line came while the store read the project the transition opened:
        // the store says it once the project is shown (or its open failed).
        static inline bool readyAfterOpen = false;

        // ---- scene settings
        // The canvas's camera, views and textures, and what its strokes are made of and drawn
        // under.
        Ref<CanvasTextures> textures;
        Ref<StrokeLayer> strokeLayer;
        // The recent-colour row: its first 20 children carry the swatch images.
        Ref<KolviEngine::Transform> swatchRow;
        // The canvas in world units (centred on the origin) and its stored resolution factor.
        float canvasWidth = 12.8f, canvasHeight = 7.2f;
        int32_t maxFrames = 1500;
        // The parent of the tools' option buttons.
        Ref<KolviEngine::Transform> optionsContainer;
        // A scale of the drawing screen's option rows, and the same a fifth smaller (set at start).
        KolviEngine::Vector3 optionScale = KolviEngine::Vector3(1, 1, 1), optionScaleReduced;
        // The colour picker (its parent is the panel that shows it) and the selected swatch's marker.
        Ref<ColourPicker> colourPicker;
        Ref<KolviEngine::GameObject> colourMarker;
        // The label that shows the current frame's number (nothing in background mode).
        Ref<KolviEngine::GameObject> frameLabel;
        // Over the canvas while the frame shown holds a picture that does not decode (the frame
        // shows empty under it), with its words.
        Ref<KolviEngine::GameObject> damagedFrameMark;
        Ref<KolviEngine::UI::Text> damagedFrameText;
        // The step buttons: live exactly while there is a frame to step to.
        Ref<KolviEngine::UI::Selectable> previousButton, nextButton;
        // Live exactly while they have something to undo or redo (so are their shortcuts).
        Ref<KolviEngine::UI::Selectable> undoButton, redoButton;
        // Shown by ShowExtraPanel.
        Ref<KolviEngine::GameObject> extraPanel;
        // The drawing screen's panels as playback and background mode show them.
        Ref<PanelChrome> chrome;
        // The colour sampler over a capture of the screen.
        Ref<Eyedropper> eyedropper;

        // ---- state
        KolviEngine::Color currentColour = KolviEngine::Color(0, 0, 0, 1);
        // The tools (every ToolButton of the scene), the current one and its options: the
        // selected option, the default one and the one before.
        Ref<xk::Array<Ref<ToolButton>>> tools;
        Ref<ToolButton> currentTool;
        Ref<KolviEngine::Component> currentToolButton, defaultToolButton, previousToolButton;
        Ref<KolviEngine::Sprite> currentOptionSprite;
        // The stroke width's source (the selected tool's width holder).
        Ref<BrushWidth> brushSizePicker;
        // Pointer drawing runs only while enabled and not suspended by a panel (Suspended).
        bool drawingEnabled = false;

        void Awake();
        void Start();
        void Update();
        // Shows the frame's strokes again only while something lies over the frame view.
        void LateUpdate();
        void OnDestroy();
        // Logs the ready line: the canvas takes strokes and nothing covers it.
        void AnnounceReady();

        // ---- UI operations
        void UndoStroke();
        void RedoStroke();
        void AddFrame();
        // The demonstration player's add and duplicate, which its running does not refuse.
        void AddFrameForDemo();
        void DuplicateForDemo();
        void DeleteCurrent();
        void Duplicate();
        void PreviousFrame();
        void NextFrame();
        void TogglePlay();
        void ToggleBackgroundMode();
        // The frame panel's copy and paste buttons.
        void CopyCurrent();
        void PasteCurrent();
        // The background picture's visibility outside background mode (the eye button).
        void ToggleBackgroundVisible();
        void HideBackground();
        // The eyedropper's sample under the pointer becomes the current colour, the marker over
        // it; a pointer outside the capture's image samples nothing.
        void SampleAtPointer();
        // Pointer notices the tool selector hands on; nothing here acts on them.
        void PointerNotifyA() {}
        void PointerNotifyB() {}
        // The strokes dropped and the working texture shown: the canvas as a blank frame.
        void ClearCanvas();
        // Every coroutine of the screen stopped, then NewProject.
        void StopAndNewProject();
        // Frame 1 current, its number on the label.
        void ShowFirstFrameNumber();
        void SetLabelVisible(bool visible);
        void ShowExtraPanel();
        // The jump panel's entry: `text` as a frame number, clamped to the frames.
        void JumpTo(const std::string& text);
        void StartEyedropper();
        // The sampled colour becomes the current one; with the eraser chosen, the brush is
        // chosen again to draw with it.
        void EyedropperPicked();
        // The swatch's colour goes to the picker and becomes the current colour; the eyedropper's
        // pick does the same through the row (an equal swatch is selected, else the row takes the
        // colour first).
        void SelectSwatch(Ref<KolviEngine::UI::Graphic> swatch);
        void MarkSwatch(Ref<KolviEngine::UI::Graphic> swatch);
        void MarkStartingSwatch();
        void ApplyPickerColour();
        void SetColour(KolviEngine::Color colour);

        // ---- the drawing tools
        // Stroke input's steps, for the demonstration player's strokes.
        void BeginStroke();
        void AddPointAtScreen(float x, float y, float z);
        // The stroke is finished: the canvas with it goes to the snapshot history.
        void EndStroke();
        // Destroys the live strokes and stores the blank working texture as the current frame.
        void DestroyStrokesAndCommit();
        void SelectDefaultTool();
        void RememberToolButton();
        void CheckToolButton();
        void BuildToolOptions();
        void ShowCurrentToolOptions();
        void HideToolOptions(Ref<ToolButton> tool);
        void ShowToolOptions(Ref<ToolButton> tool);
        // A stroke through `points` (no screen calls it): made like a drawn one, its points
        // appended at once; not in the undo history.
        Ref<KolviEngine::GameObject> BuildStroke(Ref<xk::List<KolviEngine::Vector3>> points, KolviEngine::Color colour,
                                                 float startWidth, float endWidth);
        // A drip from the first to the last of `points` (no screen calls it), under this object.
        void SpawnDrip(Ref<xk::List<KolviEngine::Vector3>> points, KolviEngine::Color colour, float width);
        // What the other behaviours ask of the frames model and strip.
        bool BackgroundMode();
        bool Blocked();
        bool IsPlaying();
        int32_t FrameCount();
        // The demonstration player runs (it sets the editor's flag).
        bool DemonstrationRunning();
        void TakeUndoSnapshot();
        void RefreshCurrentThumbnail();
        void EraseFrame();
        void NewProject();
        void DiscardStrokes();
        // Bakes the canvas into the current frame (saves and exports first do this).
        void CaptureCurrent();
        // The frame view shows the blank working texture (nothing stored in the frame).
        bool ShowsWorkingTexture();
        // The frame shown holds a picture that does not decode: the mark over the canvas says so
        // (logged "[Studio] frame N shown empty: its picture does not decode"); off hides it.
        void MarkDamagedFrame(bool on);
        // The picker's panel covers the canvas: drawing and the strip's commands are suspended
        // until HideColourPicker.
        void ShowColourPicker();
        void HideColourPicker();
        // A panel over the canvas: no drawing, and the strip's commands refuse (blocked) while
        // any such panel is open.
        void SetCovered(Cover cover, bool open);
        bool Covered(Cover cover);
        bool Suspended();
        // ---- the frame strip's side
        // Frame n's thumbnail decoded into a new texture (null for a frame that has none).
        Ref<KolviEngine::Texture2D> ThumbnailTexture(int32_t frame);
        void SelectStripFrame(int32_t frame, int32_t tapCount);
        void StripSlideFinished();
        bool ClipboardHoldsImage();
        // A thumbnail still encoding (the frame just left's, a stroke's).
        bool ThumbnailsPending();
        int32_t CurrentFrame();
        // Whether the screen point hits an interface object (a button, panel or overlay).
        bool OverInterface(KolviEngine::Vector2 screen);
        // The topmost interface object under the screen point; null over none.
        Ref<KolviEngine::GameObject> InterfaceObjectAt(KolviEngine::Vector2 screen);
        // Whether the screen point lies on the canvas rectangle.
        bool OnCanvas(KolviEngine::Vector2 screen);

        // Runs the command now, or, while an edit finishes its animation, queues it (logged).
        void RunOrQueue(const char* what, std::function<studio::EditStatus()> command, Cover past = Cover::Count);
        // What a command answered, logged, and the screen brought in line with it.
        void AfterCommand(const char* what, int status, bool wasPlaying);
        // The new project of both resets, told whether the animation played just before.
        void StartNewProject(bool wasPlaying);

        xk::Iterator PlayLoop();

        // The live strokes under the stroke layer's container (what the project store and the UI
        // manager ask).
        int32_t LiveStrokeCount();
        // The canvas view's decode and show, for the exporter.
        Ref<KolviEngine::Texture2D> Decode(Ref<xk::Array<uint8_t>> png);
        void ShowTexture(Ref<KolviEngine::GameObject> view, Ref<KolviEngine::Texture2D> texture);

        // ---- what the project store and the exporter use
        // The strip's thumbnail of a stored picture (null when it does not decode).
        studio::PngBytes MakeThumbnail(const studio::PngBytes& picture);

      private:
        // The scene's behaviours that work with the screen are handed its context (null: it goes).
        void AttachContext(StudioContext* context);
        // Shows the background picture in `backgroundView` when it should show, else hides it.
        void RefreshBackgroundLayer();
        // The mode's chrome and the tool panel's colour in or out of background mode.
        void ApplyBackgroundChrome(bool background);
        // While the animation plays only the panels tagged for playback stand (the toast and
        // the message put away); after it the others come back.
        void ApplyPlaybackPanels(bool playing);
        void SetUpTools();
        // The frame's first touch: the eyedropper's sample or stroke input.
        void UpdateTouches();
        // A key's command (not the brush size's) ends a stroke still being drawn first.
        void PollShortcuts();
        // The live textures' count, logged when it changed (a test hook's).
        void LogLiveTextures();
        // The button is live exactly when `on`; a change is logged ("undo button off").
        void RefreshButton(const Ref<KolviEngine::UI::Selectable>& button, bool on, const char* name);
        void SyncSwatches();
        void PushRecentColour(KolviEngine::Color colour);
        Ref<KolviEngine::UI::Graphic> Swatch(int32_t i);
    };
} // namespace studio
