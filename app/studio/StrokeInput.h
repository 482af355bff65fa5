#pragma once
// StrokeInput: touch to stroke on the drawing screen. The frame's first touch, when it begins on
// the canvas (not on an interface object over it) with a drawing tool chosen, opens a stroke from
// the screen's stroke template in the tool's material, the current colour (white for the eraser)
// and the chosen width; every move adds its point, and the touch's end bakes the stroke into the
// canvas and takes the undo snapshot. The second tap of a double tap undoes instead, while there
// is something to undo. Strokes are children of the stroke layer's container, sorted in the
// order they began. Logs "[Studio] stroke N began ..." and "[Studio] stroke N ended points=P".
// The stroke being drawn is the layer's `currentStroke` (a field the collector sees). The tool,
// its colour and its width come with each call, from the screen's tool state.
// Main thread only.

#include "KolviEngine/Color.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Touch.h"
#include "KolviEngine/Vector3.h"
#include "xk/array.h"
#include "xk/collections.h"

#include <cstdint>

namespace studio
{
    class BrushWidth;
    class StrokeLayer;
    class ToolButton;
    struct StudioContext;

    // What a stroke is drawn with: the chosen tool (its material, whether it drips, whether it
    // draws in colour), the current colour and the chosen width holder (none: the layer's width).
    struct StrokeTool
    {
        xk::Ref<ToolButton> tool;
        KolviEngine::Color colour;
        xk::Ref<BrushWidth> width;
    };

    class StrokeInput
    {
      public:
        explicit StrokeInput(StudioContext& context);

        // The frame's touches (at least one): the first draws when the canvas is its, while
        // `drawing` (pointer drawing enabled and no panel over the canvas).
        void Update(const xk::Ref<xk::Array<KolviEngine::Touch>>& touches, const StrokeTool& tool, bool drawing);
        void BeginStroke(const StrokeTool& tool);
        void AddPointAtScreen(float x, float y, float z);
        // The stroke is finished: the canvas with it goes to the snapshot history.
        void EndStroke();
        // The stroke being drawn, if any, ends where it is (logged as a lifted touch's end): a
        // command that takes the canvas (a save, a frame change) takes it with the stroke whole
        // and in the undo history, and the rest of the touch draws nothing.
        void EndOpenStroke();

        int32_t LiveStrokeCount();
        bool IsStrokeAlive(int32_t instanceId);
        void SetStrokeVisible(int32_t instanceId, bool visible);
        // Every live stroke destroyed; the canvases' sorting orders go back to 0.
        void DestroyLiveStrokes();
        // A stroke through `points`, made like a drawn one, its points appended at once; not in
        // the undo history.
        xk::Ref<KolviEngine::GameObject> BuildStroke(const StrokeTool& tool,
                                                     xk::Ref<xk::List<KolviEngine::Vector3>> points,
                                                     KolviEngine::Color colour, float startWidth, float endWidth);
        // A drip from the first to the last of `points`, under the screen.
        void SpawnDrip(const StrokeTool& tool, xk::Ref<xk::List<KolviEngine::Vector3>> points,
                       KolviEngine::Color colour, float width);

      private:
        StrokeLayer& Layer() const;

        StudioContext& m_Context;
        // The tool of the call in hand.
        StrokeTool m_Tool;
        // Strokes since the canvas was last cleared (each sorts above the one before) and the
        // points of the one being drawn.
        int32_t m_StrokeCount = 0;
        int32_t m_StrokePoints = 0;
    };
} // namespace studio
