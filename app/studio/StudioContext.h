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

namespace Studio
{
    class CanvasTextures;
    class CanvasView;
    class FrameStrip;
    class Player;
    class ProjectStore;
    class StrokeInput;
    class StrokeLayer;
    class StudioReloader;
    class StudioScreen;
    class ToolSelector;
    class UIManager;
    class VideoExporter;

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
    };

    // What a behaviour of the scene holds of the drawing screen that handed it its context: null
    // before the screen wakes and after either of them went.
    class StudioLink
    {
      public:
        void Attach(StudioContext* context) { m_Context = context; }
        studio::StudioEditor* editor() const { return m_Context ? &m_Context->editor : nullptr; }
        StudioScreen* screen() const { return m_Context ? &m_Context->screen : nullptr; }

      private:
        StudioContext* m_Context = nullptr;
    };
} // namespace Studio
