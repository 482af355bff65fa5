#pragma once
// KolviEngine.Rendering.CommandBuffer: a list of rendering commands a script records once
// and attaches to camera events (Camera.AddCommandBuffer), where the render loop replays
// it every frame. Each call appends one record to the engine's buffer; objects are named
// by instance ID, so a record replays against whatever the object is when it runs.
// RenderTargetIdentifier names a target as a built-in texture, a temporary texture made by
// GetTemporaryRT (by property ID) or a texture.
//
// The first field after the header points to the engine's buffer, made by the
// constructor; Release (or Dispose, or the finalizer) drops this wrapper's reference. Calls
// on a released buffer raise NullReferenceException. Main
// thread.

#include "KolviEngine/Color.h"
#include "KolviEngine/Matrix4x4.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/RenderTextureDescriptor.h"
#include "KolviEngine/Vector4.h"
#include "xk/array.h"
#include "xk/object.h"
#include "xk/string.h"

namespace KolviEngine
{
    class ComputeBuffer;
    class ComputeShader;
    class Material;
    class Mesh;
    class Renderer;
    class Texture;
} // namespace KolviEngine

namespace KolviEngine::Rendering
{
    using xk::Ref;

    enum class BuiltinRenderTextureType : int32_t
    {
        PropertyName = -4,
        None = 0,
        CurrentActive = 1,
        CameraTarget = 2,
        Depth = 3,
        DepthNormals = 4,
        MotionVectors = 15,
    };

    enum class CameraEvent : int32_t
    {
        BeforeDepthTexture = 0,
        AfterDepthTexture = 1,
        BeforeDepthNormalsTexture = 2,
        AfterDepthNormalsTexture = 3,
        BeforeGBuffer = 4,
        AfterGBuffer = 5,
        BeforeLighting = 6,
        AfterLighting = 7,
        BeforeFinalPass = 8,
        AfterFinalPass = 9,
        BeforeForwardOpaque = 10,
        AfterForwardOpaque = 11,
        BeforeImageEffectsOpaque = 12,
        AfterImageEffectsOpaque = 13,
        BeforeSkybox = 14,
        AfterSkybox = 15,
        BeforeForwardAlpha = 16,
        AfterForwardAlpha = 17,
        BeforeImageEffects = 18,
        AfterImageEffects = 19,
        AfterEverything = 20,
        BeforeReflections = 21,
        AfterReflections = 22,
        BeforeHaloAndLensFlares = 23,
        AfterHaloAndLensFlares = 24,
    };

    enum class LightEvent : int32_t
    {
        BeforeShadowMap = 0,
        AfterShadowMap = 1,
        BeforeScreenspaceMask = 2,
        AfterScreenspaceMask = 3,
        BeforeShadowMapPass = 4,
        AfterShadowMapPass = 5,
    };

    // The passes of a shadow map a light's buffer runs at (cube faces, cascades, the spot pass).
    enum class ShadowMapPass : int32_t
    {
        PointlightPositiveX = 1 << 0,
        PointlightNegativeX = 1 << 1,
        PointlightPositiveY = 1 << 2,
        PointlightNegativeY = 1 << 3,
        PointlightPositiveZ = 1 << 4,
        PointlightNegativeZ = 1 << 5,
        DirectionalCascade0 = 1 << 6,
        DirectionalCascade1 = 1 << 7,
        DirectionalCascade2 = 1 << 8,
        DirectionalCascade3 = 1 << 9,
        Spotlight = 1 << 10,
        Pointlight = 0x3F,
        Directional = 0x3C0,
        All = 0x7FF,
    };

    struct RenderTargetIdentifier
    {
        XK_STRUCT(RenderTargetIdentifier)

        int32_t m_Type = 0;
        int32_t m_NameID = -1;
        int32_t m_InstanceID = 0;

        RenderTargetIdentifier() = default;
        explicit RenderTargetIdentifier(BuiltinRenderTextureType type);
        // A temporary texture of GetTemporaryRT.
        explicit RenderTargetIdentifier(int32_t nameID);
        explicit RenderTargetIdentifier(Ref<Texture> texture);
    };

    class CommandBuffer : public System::Object
    {
        XK_CLASS(CommandBuffer, System::Object)
      public:
        void* m_Ptr = nullptr;

        void ctor();
        void Finalize() override;
        void Dispose();
        void Release();

        Ref<System::String> get_name();
        void set_name(Ref<System::String> value);
        int32_t get_sizeInBytes();
        void Clear();

        // Pass -1 draws every pass of the material's shader.
        void DrawMesh(Ref<Mesh> mesh, Matrix4x4 matrix, Ref<Material> material, int32_t submeshIndex,
                      int32_t shaderPass);
        void DrawMesh(Ref<Mesh> mesh, Matrix4x4 matrix, Ref<Material> material);
        void DrawRenderer(Ref<Renderer> renderer, Ref<Material> material, int32_t submeshIndex, int32_t shaderPass);
        void DrawRenderer(Ref<Renderer> renderer, Ref<Material> material);
        // topology: 0 triangles, 1 triangle strip, 3 lines, 4 line strip, 5 points.
        void DrawProcedural(Matrix4x4 matrix, Ref<Material> material, int32_t shaderPass, int32_t topology,
                            int32_t vertexCount, int32_t instanceCount);

        void SetRenderTarget(RenderTargetIdentifier target);
        void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor, float depth);
        void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor);
        void SetViewport(Rect pixelRect);
        void EnableScissorRect(Rect scissor);
        void DisableScissorRect();
        void SetViewProjectionMatrices(Matrix4x4 view, Matrix4x4 projection);

        // A null material copies the texture (the built-in blit).
        void Blit(RenderTargetIdentifier source, RenderTargetIdentifier destination);
        void Blit(Ref<Texture> source, RenderTargetIdentifier destination);
        void Blit(RenderTargetIdentifier source, RenderTargetIdentifier destination, Ref<Material> material,
                  int32_t pass);

        // filter: 0 point, 1 bilinear, 2 trilinear.
        void GetTemporaryRT(int32_t nameID, RenderTextureDescriptor desc, int32_t filter);
        void ReleaseTemporaryRT(int32_t nameID);

        void SetGlobalFloat(int32_t nameID, float value);
        void SetGlobalVector(int32_t nameID, Vector4 value);
        void SetGlobalColor(int32_t nameID, Color value);
        void SetGlobalMatrix(int32_t nameID, Matrix4x4 value);
        void SetGlobalTexture(int32_t nameID, RenderTargetIdentifier value);

        void SetComputeFloatParam(Ref<ComputeShader> computeShader, int32_t nameID, float value);
        void SetComputeIntParam(Ref<ComputeShader> computeShader, int32_t nameID, int32_t value);
        void SetComputeVectorParam(Ref<ComputeShader> computeShader, int32_t nameID, Vector4 value);
        void SetComputeTextureParam(Ref<ComputeShader> computeShader, int32_t kernelIndex, int32_t nameID,
                                    RenderTargetIdentifier rt);
        void DispatchCompute(Ref<ComputeShader> computeShader, int32_t kernelIndex, int32_t threadGroupsX,
                             int32_t threadGroupsY, int32_t threadGroupsZ);
        // The group counts are three uints of `indirectBuffer` at `argsOffset` when it runs.
        void DispatchCompute(Ref<ComputeShader> computeShader, int32_t kernelIndex, Ref<ComputeBuffer> indirectBuffer,
                             uint32_t argsOffset);
        void SetComputeBufferParam(Ref<ComputeShader> computeShader, int32_t kernelIndex, int32_t nameID,
                                   Ref<ComputeBuffer> buffer);
        // Vertex count, instance count, first vertex and first instance from the buffer.
        void DrawProceduralIndirect(Matrix4x4 matrix, Ref<Material> material, int32_t shaderPass, int32_t topology,
                                    Ref<ComputeBuffer> bufferWithArgs, int32_t argsOffset);
        // Index count, instance count, first index, base vertex and first instance from the
        // buffer; the material's shader reads its instances' data itself (PROCEDURAL_INSTANCING_ON).
        void DrawMeshInstancedIndirect(Ref<Mesh> mesh, int32_t submeshIndex, Ref<Material> material, int32_t shaderPass,
                                       Ref<ComputeBuffer> bufferWithArgs, int32_t argsOffset);

        // count instances (1..1023) of the sub-mesh, instance i placed by matrices[i]; the
        // material must enable instancing. Raises ArgumentOutOfRangeException outside that range
        // or past the array's length.
        void DrawMeshInstanced(Ref<Mesh> mesh, int32_t submeshIndex, Ref<Material> material, int32_t shaderPass,
                               Ref<xk::Array<Matrix4x4>> matrices, int32_t count);
        void DrawMeshInstanced(Ref<Mesh> mesh, int32_t submeshIndex, Ref<Material> material, int32_t shaderPass,
                               Ref<xk::Array<Matrix4x4>> matrices);
        // The vertices numbered by indexBuffer's 16- or 32-bit elements.
        void DrawProcedural(Ref<ComputeBuffer> indexBuffer, Matrix4x4 matrix, Ref<Material> material,
                            int32_t shaderPass, int32_t topology, int32_t indexCount, int32_t instanceCount);
        // Index count, instance count, first index, base vertex and first instance from the buffer.
        void DrawProceduralIndirect(Ref<ComputeBuffer> indexBuffer, Matrix4x4 matrix, Ref<Material> material,
                                    int32_t shaderPass, int32_t topology, Ref<ComputeBuffer> bufferWithArgs,
                                    int32_t argsOffset);
        // src's hidden counter into dst at dstOffsetBytes (a multiple of 4).
        void CopyCounterValue(Ref<ComputeBuffer> src, Ref<ComputeBuffer> dst, uint32_t dstOffsetBytes);
        // preserveCounterValue false resets the buffer's counter when the command runs.
        void SetRandomWriteTarget(int32_t index, Ref<ComputeBuffer> buffer, bool preserveCounterValue);
        void SetRandomWriteTarget(int32_t index, Ref<ComputeBuffer> buffer);
        void ClearRandomWriteTargets();

      private:
        void* Native();
    };
} // namespace KolviEngine::Rendering

XK_ENUM_DECL(KolviEngine::Rendering::BuiltinRenderTextureType)
XK_ENUM_DECL(KolviEngine::Rendering::CameraEvent)
XK_ENUM_DECL(KolviEngine::Rendering::LightEvent)
XK_ENUM_DECL(KolviEngine::Rendering::ShadowMapPass)
