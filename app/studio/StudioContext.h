#pragma once
// StudioContext: the parts of one drawing screen, handed to each part that works with the others
// when it is made, so that none of them looks another up. The screen makes it when it wakes and
// drops it when it goes (with the parts): the scene's pieces it names live at least that long.
// Main thread only.

#include "KolviEngine/Camera.h"
#include "KolviEngine/GameObject.h"
#include "xk/object.h"

namespace studio
{
    class StudioDocument;
    class StudioEditor;
} // namespace studio

namespace studio
{
    class AppState;
    class CanvasTextures;
    class CanvasView;
    class FrameStrip;
    class PlayPauseButton;
    class Player;
    class ProjectSoundManager;
    class ProjectStore;
    class StrokeInput;
    class StrokeLayer;
    class StudioReloader;
    class StudioScreen;
    class ToolSelector;
    class UIManager;
    class VideoExporter;
    class WaveformImage;

    struct StudioContext
    {
        // The screen the parts act for (its commands, its hit tests and its marks).
        StudioScreen& screen;
        // The scene's canvas: its pictures' views and textures, and the strokes drawn over it.
        xk::Ref<CanvasTextures> textures;
        xk::Ref<StrokeLayer> strokeLayer;
        // The canvas in world units (centred on the origin) and the label of the frame's number.
        float canvasWidth = 0, canvasHeight = 0;
        xk::Ref<KolviEngine::GameObject> frameLabel;
        // The project and the editing logic over it, the canvas as the editor sees it and the
        // strokes drawn on it.
        studio::StudioDocument& doc;
        studio::StudioEditor& editor;
        CanvasView& canvas;
        StrokeInput& strokes;
        // The scene's other behaviours (null when the scene has none): the canvas tells them of
        // what changed; the project store, the reloader, the demonstration player and the
        // exporter are handed this context when the screen wakes.
        xk::Ref<ProjectStore> store;
        xk::Ref<FrameStrip> strip;
        xk::Ref<UIManager> ui;
        xk::Ref<Player> player;
        xk::Ref<StudioReloader> reloader;
        xk::Ref<ToolSelector> tools;
        xk::Ref<VideoExporter> exporter;
        xk::Ref<ProjectSoundManager> sound;
        xk::Ref<WaveformImage> waveform;
        xk::Ref<PlayPauseButton> playPause;
        // What the studio and the home scene hand each other across scene loads (null when the
        // studio was started without the home scene).
        xk::Ref<AppState> app;
    };

    // What a behaviour of the scene holds of the drawing screen that handed it its context: null
    // before the screen wakes and after either of them went.
    class StudioLink
    {
      public:
        void Attach(StudioContext* context) { m_Context = context; }
        studio::StudioEditor* editor() const { return m_Context ? &m_Context->editor : nullptr; }
        CanvasView* canvas() const { return m_Context ? &m_Context->canvas : nullptr; }
        // Null, as the screen's references are, once the screen was destroyed.
        xk::Ref<StudioScreen> screen() const;
        // The scene's other behaviours the context names.
        xk::Ref<ProjectStore> store() const { return m_Context ? m_Context->store : nullptr; }
        xk::Ref<FrameStrip> strip() const { return m_Context ? m_Context->strip : nullptr; }
        xk::Ref<UIManager> ui() const { return m_Context ? m_Context->ui : nullptr; }
        xk::Ref<Player> player() const { return m_Context ? m_Context->player : nullptr; }
        xk::Ref<StudioReloader> reloader() const { return m_Context ? m_Context->reloader : nullptr; }
        xk::Ref<ToolSelector> tools() const { return m_Context ? m_Context->tools : nullptr; }
        xk::Ref<VideoExporter> exporter() const { return m_Context ? m_Context->exporter : nullptr; }
        xk::Ref<ProjectSoundManager> sound() const { return m_Context ? m_Context->sound : nullptr; }
        xk::Ref<WaveformImage> waveform() const { return m_Context ? m_Context->waveform : nullptr; }
        xk::Ref<PlayPauseButton> playPause() const { return m_Context ? m_Context->playPause : nullptr; }
        xk::Ref<AppState> app() const { return m_Context ? m_Context->app : nullptr; }

      private:
        StudioContext* m_Context = nullptr;
    };
} // namespace studio
