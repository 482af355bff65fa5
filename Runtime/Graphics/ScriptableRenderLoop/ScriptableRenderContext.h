#pragma once
// The scriptable render context: when the graphics settings name a render pipeline asset
// (a scriptable object of a script class), cameras are rendered by managed code. A context
// is made for one render and handed, with the cameras, to the managed entry point
// RenderPipelineManager.DoRenderLoop_Internal; the pipeline's script records command
// buffers into it (ExecuteCommandBuffer) and runs them (Submit), sharing one table of
// temporary render textures across the buffers.
//
// Also the render-state override a pass applies when its caller gives one.
//
// Storage: a context owns one reference on every buffer it holds and the temporaries its
// buffers made; all are released by Submit (buffers) and the destructor (both).
// Threading: main thread.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstdint>
#include <vector>

class Camera;
class Material;
struct ShaderPassContext;

class ScriptableRenderContext
{
  public:
    // The first context made in a process with the blit shader present makes the blit
    // material; without the shader each context logs "Unable to use Blit. Shader is not yet
    // initialized!".
    ScriptableRenderContext();
    ~ScriptableRenderContext();
    ScriptableRenderContext(const ScriptableRenderContext&) = delete;
    ScriptableRenderContext& operator=(const ScriptableRenderContext&) = delete;

    // Keeps a reference on the buffer until the next Submit (its commands as they are then).
    void ExecuteCommandBuffer(RenderingCommandBuffer& buffer);
    // Runs the held buffers in order, then drops them.
    void Submit(ShaderPassContext& passContext);
    size_t GetCommandBufferCount() const { return m_CommandBuffers.size(); }

    // Hands the cameras to the pipeline script. A render asked for while one is in progress
    // (Camera.Render from the pipeline's Render) logs the recursion error once per text and
    // is refused: it would recurse without end.
    static void ExecuteScriptableRenderLoop(ScriptableRenderContext& context, const std::vector<Camera*>& cameras);
    static bool IsRendering();
    static Material* GetBlitMaterial();

  private:
    std::vector<RenderingCommandBuffer*> m_CommandBuffers;
    std::vector<TempRTPair> m_Temporaries;
};

// A render pipeline asset is named by the graphics settings, resolves to a script object and
// that object has its managed instance.
bool IsScriptableRenderPipelineActive();
// The managed instance of that asset, or null.
ScriptingObjectPtr GetRenderPipelineAssetObject();
// At the end of every rendered frame with a pipeline active: every camera's one-frame
// renderer list is emptied.
void ClearAllIntermediateRenderers();

// The managed context's calls (registered by the command-buffer module).
void RegisterScriptableRenderContextInternalCalls();

// Which states of a pass a RenderStateBlock replaces.
enum RenderStateMask : int32_t
{
    kRenderStateBlend = 1 << 0,
    kRenderStateRaster = 1 << 1,
    kRenderStateDepth = 1 << 2,
    kRenderStateStencil = 1 << 3,
};

struct RenderStateBlock
{
    GfxBlendState blend;
    GfxRasterState raster;
    GfxDepthState depth;
    GfxStencilState stencil;
    int32_t stencilReference = 0;
    int32_t mask = 0;
};

// The states a pass draws with.
struct PassRenderStates
{
    GfxBlendState blend;
    GfxRasterState raster;
    GfxDepthState depth;
    GfxStencilState stencil;
};

// Copies the states whose mask bits are set; the stencil bit also replaces the reference.
void ApplyRenderStateBlock(const RenderStateBlock& block, PassRenderStates& states, int32_t& stencilReference);

struct RenderNode;
class Shader;
// Whether the batched per-draw path can draw the node's material slot with the sub-shader:
// never for a sub-shader without a per-draw layout, a slot with its own property sheet or a
// node whose light probes the script provides; the instanced batched kinds when the shader
// is batching-compatible; mesh and intermediate renderers drawn by the mesh batch draw.
bool IsNodeBatcherCompatible(const RenderNode& node, const Shader& shader, int subShaderIndex, int materialIndex);
