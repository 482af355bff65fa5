#pragma once
// How canvas batches reach the device. World-space and screen-space-camera canvases hand
// each batch to a camera as a CanvasBatchIntermediateRenderer: a one-frame renderer that the
// camera culls and sorts with the scene's transparent objects and whose node draws the
// batch's sub-batches from the canvas's buffers. Overlay canvases draw their batches at once
// through DrawCanvasSubBatches.
//
// Ownership: a batch renderer holds a reference on the canvas buffers and on each sub-batch
// sheet; the render node it builds holds its own (dropped by the node's cleanup). A canvas
// that releases its batch data first calls ReleaseCanvasBatchRenderers, which drops the
// renderers' sheet references; the renderers stay valid until their list destroys them.
// Threading: main thread.

#include "Modules/UI/UIStructs.h"
#include "Runtime/Math/Matrix4x4.h"

class Camera;
class Material;
class MemoryPool;

namespace UI
{
    class Canvas;

    // Queues one renderer for the batch (in the camera's list, or the scene's without a camera).
    void CreateCanvasBatchRenderer(Canvas& canvas, const CanvasBatch& batch, const Matrix4x4f& matrix, int layer,
                                   Camera* camera, uint16_t batchOrder);
    void ReleaseCanvasBatchRenderers(Canvas* canvas);
    // The renderers' fixed-size pool ("CanvasBatchIntermediateRenderer", one renderer a block),
    // made at the UI's start-up and destroyed at its cleanup, or with the last renderer still
    // out then. Without it the renderers come from the renderer label. Null outside those.
    void CreateCanvasBatchRendererPool();
    void DestroyCanvasBatchRendererPool();
    MemoryPool* GetCanvasBatchRendererPool();
    // Whether some sub-batch of the batch clips.
    bool UsesClipRect(const BatchOutput& output, const CanvasBatch& batch);
    // Every pass of the material's active sub-shader, each sub-batch of the batch one indexed
    // draw; the clip keyword follows the batch for the draw and is put back afterwards.
    void DrawCanvasSubBatches(Material& material, const BatchOutput& output, const CanvasBatch& batch);
} // namespace UI
