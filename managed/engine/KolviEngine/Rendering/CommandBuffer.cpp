/*
 * Turns drawing, render target, shader value and compute calls into internal calls on one native
 * command buffer. The constructor obtains that buffer in m_Ptr, Native hands it out and throws
 * once it is gone, and Release frees it, whether reached through Dispose or the finalizer. Engine
 * objects cross the boundary as instance IDs from IDOf, compute buffers as their native pointer
 * and structs by address. Where a method checks reference arguments, it does so before it asks for
 * the native buffer, so a missing argument is reported by name even on a released command buffer.
 */
#include "KolviEngine/Rendering/CommandBuffer.h"

#include "KolviEngine/ComputeBuffer.h"
#include "KolviEngine/Mesh.h"
#include "KolviEngine/Renderer.h"
#include "KolviEngine/Shader.h"
#include "KolviEngine/Texture.h"
#include "xk/exception.h"
#include "xk/icall.h"
#include "xk/register.h"

#include <cstring>

// clang-format off
XK_BEGIN_ENUM(KolviEngine::Rendering::BuiltinRenderTextureType, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "BuiltinRenderTextureType", xk::TA_Public)
    XK_ENUM_VALUE(PropertyName) XK_ENUM_VALUE(None) XK_ENUM_VALUE(CurrentActive) XK_ENUM_VALUE(CameraTarget)
    XK_ENUM_VALUE(Depth) XK_ENUM_VALUE(DepthNormals) XK_ENUM_VALUE(MotionVectors)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::Rendering::CameraEvent, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "CameraEvent", xk::TA_Public)
    XK_ENUM_VALUE(BeforeDepthTexture) XK_ENUM_VALUE(AfterDepthTexture) XK_ENUM_VALUE(BeforeDepthNormalsTexture)
    XK_ENUM_VALUE(AfterDepthNormalsTexture) XK_ENUM_VALUE(BeforeGBuffer) XK_ENUM_VALUE(AfterGBuffer)
    XK_ENUM_VALUE(BeforeLighting) XK_ENUM_VALUE(AfterLighting) XK_ENUM_VALUE(BeforeFinalPass)
    XK_ENUM_VALUE(AfterFinalPass) XK_ENUM_VALUE(BeforeForwardOpaque) XK_ENUM_VALUE(AfterForwardOpaque)
    XK_ENUM_VALUE(BeforeImageEffectsOpaque) XK_ENUM_VALUE(AfterImageEffectsOpaque) XK_ENUM_VALUE(BeforeSkybox)
    XK_ENUM_VALUE(AfterSkybox) XK_ENUM_VALUE(BeforeForwardAlpha) XK_ENUM_VALUE(AfterForwardAlpha)
    XK_ENUM_VALUE(BeforeImageEffects) XK_ENUM_VALUE(AfterImageEffects) XK_ENUM_VALUE(AfterEverything)
    XK_ENUM_VALUE(BeforeReflections) XK_ENUM_VALUE(AfterReflections) XK_ENUM_VALUE(BeforeHaloAndLensFlares)
    XK_ENUM_VALUE(AfterHaloAndLensFlares)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::Rendering::LightEvent, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "LightEvent", xk::TA_Public)
    XK_ENUM_VALUE(BeforeShadowMap) XK_ENUM_VALUE(AfterShadowMap) XK_ENUM_VALUE(BeforeScreenspaceMask)
    XK_ENUM_VALUE(AfterScreenspaceMask) XK_ENUM_VALUE(BeforeShadowMapPass) XK_ENUM_VALUE(AfterShadowMapPass)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::Rendering::ShadowMapPass, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "ShadowMapPass", xk::TA_Public)
    XK_ENUM_VALUE(PointlightPositiveX) XK_ENUM_VALUE(PointlightNegativeX) XK_ENUM_VALUE(PointlightPositiveY)
    XK_ENUM_VALUE(PointlightNegativeY) XK_ENUM_VALUE(PointlightPositiveZ) XK_ENUM_VALUE(PointlightNegativeZ)
    XK_ENUM_VALUE(DirectionalCascade0) XK_ENUM_VALUE(DirectionalCascade1) XK_ENUM_VALUE(DirectionalCascade2)
    XK_ENUM_VALUE(DirectionalCascade3) XK_ENUM_VALUE(Spotlight) XK_ENUM_VALUE(Pointlight)
    XK_ENUM_VALUE(Directional) XK_ENUM_VALUE(All)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Rendering::RenderTargetIdentifier, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "RenderTargetIdentifier", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Type, xk::FA_Private)
    XK_FIELD(m_NameID, xk::FA_Private)
    XK_FIELD(m_InstanceID, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Rendering::CommandBuffer, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "CommandBuffer", xk::TA_Public)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_CTOR()
    XK_FINALIZER()
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(Dispose, xk::MA_Public)
    XK_METHOD(Release, xk::MA_Public)
    XK_METHOD(get_name, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_name, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_sizeInBytes, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Clear, xk::MA_Public)
    XK_METHOD_SIG(DrawMesh, void(Ref<KolviEngine::Mesh>, KolviEngine::Matrix4x4, Ref<KolviEngine::Material>, int32_t, int32_t), xk::MA_Public)
    XK_METHOD_SIG(DrawMesh, void(Ref<KolviEngine::Mesh>, KolviEngine::Matrix4x4, Ref<KolviEngine::Material>), xk::MA_Public)
    XK_METHOD_SIG(DrawRenderer, void(Ref<KolviEngine::Renderer>, Ref<KolviEngine::Material>, int32_t, int32_t), xk::MA_Public)
    XK_METHOD_SIG(DrawRenderer, void(Ref<KolviEngine::Renderer>, Ref<KolviEngine::Material>), xk::MA_Public)
    XK_METHOD_SIG(DrawProcedural, void(KolviEngine::Matrix4x4, Ref<KolviEngine::Material>, int32_t, int32_t, int32_t, int32_t), xk::MA_Public)
    XK_METHOD(SetRenderTarget, xk::MA_Public)
    XK_METHOD_SIG(ClearRenderTarget, void(bool, bool, KolviEngine::Color, float), xk::MA_Public)
    XK_METHOD_SIG(ClearRenderTarget, void(bool, bool, KolviEngine::Color), xk::MA_Public)
    XK_METHOD(SetViewport, xk::MA_Public)
    XK_METHOD(EnableScissorRect, xk::MA_Public)
    XK_METHOD(DisableScissorRect, xk::MA_Public)
    XK_METHOD(SetViewProjectionMatrices, xk::MA_Public)
    XK_METHOD_SIG(Blit, void(KolviEngine::Rendering::RenderTargetIdentifier, KolviEngine::Rendering::RenderTargetIdentifier), xk::MA_Public)
    XK_METHOD_SIG(Blit, void(Ref<KolviEngine::Texture>, KolviEngine::Rendering::RenderTargetIdentifier), xk::MA_Public)
    XK_METHOD_SIG(Blit, void(KolviEngine::Rendering::RenderTargetIdentifier, KolviEngine::Rendering::RenderTargetIdentifier, Ref<KolviEngine::Material>, int32_t), xk::MA_Public)
    XK_METHOD(GetTemporaryRT, xk::MA_Public)
    XK_METHOD(ReleaseTemporaryRT, xk::MA_Public)
    XK_METHOD(SetGlobalFloat, xk::MA_Public)
    XK_METHOD(SetGlobalVector, xk::MA_Public)
    XK_METHOD(SetGlobalColor, xk::MA_Public)
    XK_METHOD(SetGlobalMatrix, xk::MA_Public)
    XK_METHOD(SetGlobalTexture, xk::MA_Public)
    XK_METHOD(SetComputeFloatParam, xk::MA_Public)
    XK_METHOD(SetComputeIntParam, xk::MA_Public)
    XK_METHOD(SetComputeVectorParam, xk::MA_Public)
    XK_METHOD(SetComputeTextureParam, xk::MA_Public)
    XK_METHOD_SIG(DispatchCompute, void(Ref<KolviEngine::ComputeShader>, int32_t, int32_t, int32_t, int32_t), xk::MA_Public)
    XK_METHOD_SIG(DispatchCompute, void(Ref<KolviEngine::ComputeShader>, int32_t, Ref<KolviEngine::ComputeBuffer>, uint32_t), xk::MA_Public)
    XK_METHOD(SetComputeBufferParam, xk::MA_Public)
    XK_METHOD_SIG(DrawProceduralIndirect, void(KolviEngine::Matrix4x4, Ref<KolviEngine::Material>, int32_t, int32_t, Ref<KolviEngine::ComputeBuffer>, int32_t), xk::MA_Public)
    XK_METHOD(DrawMeshInstancedIndirect, xk::MA_Public)
    XK_METHOD_SIG(DrawMeshInstanced, void(Ref<KolviEngine::Mesh>, int32_t, Ref<KolviEngine::Material>, int32_t, Ref<xk::Array<KolviEngine::Matrix4x4>>, int32_t), xk::MA_Public)
    XK_METHOD_SIG(DrawMeshInstanced, void(Ref<KolviEngine::Mesh>, int32_t, Ref<KolviEngine::Material>, int32_t, Ref<xk::Array<KolviEngine::Matrix4x4>>), xk::MA_Public)
    XK_METHOD_SIG(DrawProcedural, void(Ref<KolviEngine::ComputeBuffer>, KolviEngine::Matrix4x4, Ref<KolviEngine::Material>, int32_t, int32_t, int32_t, int32_t), xk::MA_Public)
    XK_METHOD_SIG(DrawProceduralIndirect, void(Ref<KolviEngine::ComputeBuffer>, KolviEngine::Matrix4x4, Ref<KolviEngine::Material>, int32_t, int32_t, Ref<KolviEngine::ComputeBuffer>, int32_t), xk::MA_Public)
    XK_METHOD(CopyCounterValue, xk::MA_Public)
    XK_METHOD_SIG(SetRandomWriteTarget, void(int32_t, Ref<KolviEngine::ComputeBuffer>, bool), xk::MA_Public)
    XK_METHOD_SIG(SetRandomWriteTarget, void(int32_t, Ref<KolviEngine::ComputeBuffer>), xk::MA_Public)
    XK_METHOD(ClearRandomWriteTargets, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(InitBuffer, "KolviEngine.Rendering.CommandBuffer::InitBuffer()", void*())
    XK_INTERNAL_CALL(ReleaseBuffer, "KolviEngine.Rendering.CommandBuffer::ReleaseBuffer(System.IntPtr)", void(void*))
    XK_INTERNAL_CALL(GetName, "KolviEngine.Rendering.CommandBuffer::GetName(System.IntPtr)", Ref<System::String>(void*))
    XK_INTERNAL_CALL(SetName, "KolviEngine.Rendering.CommandBuffer::SetName(System.IntPtr,System.String)", void(void*, Ref<System::String>))
    XK_INTERNAL_CALL(GetSizeInBytes, "KolviEngine.Rendering.CommandBuffer::GetSizeInBytes(System.IntPtr)", int32_t(void*))
    XK_INTERNAL_CALL(ClearCommands, "KolviEngine.Rendering.CommandBuffer::ClearCommands(System.IntPtr)", void(void*))
    XK_INTERNAL_CALL(Internal_DrawMesh, "KolviEngine.Rendering.CommandBuffer::Internal_DrawMesh_Injected(System.IntPtr,System.Int32,KolviEngine.Matrix4x4&,System.Int32,System.Int32,System.Int32)", void(void*, int32_t, const KolviEngine::Matrix4x4*, int32_t, int32_t, int32_t))
    XK_INTERNAL_CALL(Internal_DrawRenderer, "KolviEngine.Rendering.CommandBuffer::Internal_DrawRenderer(System.IntPtr,System.Int32,System.Int32,System.Int32,System.Int32)", void(void*, int32_t, int32_t, int32_t, int32_t))
    XK_INTERNAL_CALL(Internal_DrawProcedural, "KolviEngine.Rendering.CommandBuffer::Internal_DrawProcedural_Injected(System.IntPtr,KolviEngine.Matrix4x4&,System.Int32,System.Int32,System.Int32,System.Int32,System.Int32)", void(void*, const KolviEngine::Matrix4x4*, int32_t, int32_t, int32_t, int32_t, int32_t))
    XK_INTERNAL_CALL(SetRenderTarget_Injected, "KolviEngine.Rendering.CommandBuffer::SetRenderTarget_Injected(System.IntPtr,KolviEngine.Rendering.RenderTargetIdentifier&)", void(void*, const KolviEngine::Rendering::RenderTargetIdentifier*))
    XK_INTERNAL_CALL(ClearRenderTarget_Injected, "KolviEngine.Rendering.CommandBuffer::ClearRenderTarget_Injected(System.IntPtr,System.Boolean,System.Boolean,KolviEngine.Color&,System.Single)", void(void*, int32_t, int32_t, const KolviEngine::Color*, float))
    XK_INTERNAL_CALL(SetViewport_Injected, "KolviEngine.Rendering.CommandBuffer::SetViewport_Injected(System.IntPtr,KolviEngine.Rect&)", void(void*, const KolviEngine::Rect*))
    XK_INTERNAL_CALL(EnableScissorRect_Injected, "KolviEngine.Rendering.CommandBuffer::EnableScissorRect_Injected(System.IntPtr,KolviEngine.Rect&)", void(void*, const KolviEngine::Rect*))
    XK_INTERNAL_CALL(DisableScissorRectImpl, "KolviEngine.Rendering.CommandBuffer::DisableScissorRectImpl(System.IntPtr)", void(void*))
    XK_INTERNAL_CALL(SetViewProjectionMatrices_Injected, "KolviEngine.Rendering.CommandBuffer::SetViewProjectionMatrices_Injected(System.IntPtr,KolviEngine.Matrix4x4&,KolviEngine.Matrix4x4&)", void(void*, const KolviEngine::Matrix4x4*, const KolviEngine::Matrix4x4*))
    XK_INTERNAL_CALL(Blit_Injected, "KolviEngine.Rendering.CommandBuffer::Blit_Injected(System.IntPtr,KolviEngine.Rendering.RenderTargetIdentifier&,KolviEngine.Rendering.RenderTargetIdentifier&,System.Int32,System.Int32)", void(void*, const KolviEngine::Rendering::RenderTargetIdentifier*, const KolviEngine::Rendering::RenderTargetIdentifier*, int32_t, int32_t))
    XK_INTERNAL_CALL(GetTemporaryRT_Injected, "KolviEngine.Rendering.CommandBuffer::GetTemporaryRT_Injected(System.IntPtr,System.Int32,KolviEngine.RenderTextureDescriptor&,System.Int32)", void(void*, int32_t, const KolviEngine::RenderTextureDescriptor*, int32_t))
    XK_INTERNAL_CALL(ReleaseTemporaryRTImpl, "KolviEngine.Rendering.CommandBuffer::ReleaseTemporaryRTImpl(System.IntPtr,System.Int32)", void(void*, int32_t))
    XK_INTERNAL_CALL(SetGlobalFloatImpl, "KolviEngine.Rendering.CommandBuffer::SetGlobalFloatImpl(System.IntPtr,System.Int32,System.Single)", void(void*, int32_t, float))
    XK_INTERNAL_CALL(SetGlobalVector_Injected, "KolviEngine.Rendering.CommandBuffer::SetGlobalVector_Injected(System.IntPtr,System.Int32,KolviEngine.Vector4&)", void(void*, int32_t, const KolviEngine::Vector4*))
    XK_INTERNAL_CALL(SetGlobalMatrix_Injected, "KolviEngine.Rendering.CommandBuffer::SetGlobalMatrix_Injected(System.IntPtr,System.Int32,KolviEngine.Matrix4x4&)", void(void*, int32_t, const KolviEngine::Matrix4x4*))
    XK_INTERNAL_CALL(SetGlobalTexture_Injected, "KolviEngine.Rendering.CommandBuffer::SetGlobalTexture_Injected(System.IntPtr,System.Int32,KolviEngine.Rendering.RenderTargetIdentifier&)", void(void*, int32_t, const KolviEngine::Rendering::RenderTargetIdentifier*))
    XK_INTERNAL_CALL(SetComputeValueParam, "KolviEngine.Rendering.CommandBuffer::SetComputeValueParam(System.IntPtr,System.Int32,System.Int32,KolviEngine.Vector4&,System.Int32)", void(void*, int32_t, int32_t, const KolviEngine::Vector4*, int32_t))
    XK_INTERNAL_CALL(SetComputeTextureParam_Injected, "KolviEngine.Rendering.CommandBuffer::SetComputeTextureParam_Injected(System.IntPtr,System.Int32,System.Int32,System.Int32,KolviEngine.Rendering.RenderTargetIdentifier&)", void(void*, int32_t, int32_t, int32_t, const KolviEngine::Rendering::RenderTargetIdentifier*))
    XK_INTERNAL_CALL(DispatchComputeImpl, "KolviEngine.Rendering.CommandBuffer::DispatchComputeImpl(System.IntPtr,System.Int32,System.Int32,System.Int32,System.Int32,System.Int32)", void(void*, int32_t, int32_t, int32_t, int32_t, int32_t))
    XK_INTERNAL_CALL(DispatchComputeIndirectImpl, "KolviEngine.Rendering.CommandBuffer::DispatchComputeIndirectImpl(System.IntPtr,System.Int32,System.Int32,System.IntPtr,System.UInt32)", void(void*, int32_t, int32_t, void*, uint32_t))
    XK_INTERNAL_CALL(SetComputeBufferParamImpl, "KolviEngine.Rendering.CommandBuffer::SetComputeBufferParamImpl(System.IntPtr,System.Int32,System.Int32,System.Int32,System.IntPtr)", void(void*, int32_t, int32_t, int32_t, void*))
    XK_INTERNAL_CALL(Internal_DrawProceduralIndirect, "KolviEngine.Rendering.CommandBuffer::Internal_DrawProceduralIndirect_Injected(System.IntPtr,KolviEngine.Matrix4x4&,System.Int32,System.Int32,System.Int32,System.IntPtr,System.Int32)", void(void*, const KolviEngine::Matrix4x4*, int32_t, int32_t, int32_t, void*, int32_t))
    XK_INTERNAL_CALL(Internal_DrawMeshInstancedIndirect, "KolviEngine.Rendering.CommandBuffer::Internal_DrawMeshInstancedIndirect(System.IntPtr,System.Int32,System.Int32,System.Int32,System.Int32,System.IntPtr,System.Int32)", void(void*, int32_t, int32_t, int32_t, int32_t, void*, int32_t))
    XK_INTERNAL_CALL(Internal_DrawMeshInstanced, "KolviEngine.Rendering.CommandBuffer::Internal_DrawMeshInstanced(System.IntPtr,System.Int32,System.Int32,System.Int32,System.Int32,KolviEngine.Matrix4x4&,System.Int32)", void(void*, int32_t, int32_t, int32_t, int32_t, const KolviEngine::Matrix4x4*, int32_t))
    XK_INTERNAL_CALL(Internal_DrawProceduralIndexed, "KolviEngine.Rendering.CommandBuffer::Internal_DrawProceduralIndexed_Injected(System.IntPtr,System.IntPtr,KolviEngine.Matrix4x4&,System.Int32,System.Int32,System.Int32,System.Int32,System.Int32)", void(void*, void*, const KolviEngine::Matrix4x4*, int32_t, int32_t, int32_t, int32_t, int32_t))
    XK_INTERNAL_CALL(Internal_DrawProceduralIndexedIndirect, "KolviEngine.Rendering.CommandBuffer::Internal_DrawProceduralIndexedIndirect_Injected(System.IntPtr,System.IntPtr,KolviEngine.Matrix4x4&,System.Int32,System.Int32,System.Int32,System.IntPtr,System.Int32)", void(void*, void*, const KolviEngine::Matrix4x4*, int32_t, int32_t, int32_t, void*, int32_t))
    XK_INTERNAL_CALL(CopyCounterValueImpl, "KolviEngine.Rendering.CommandBuffer::CopyCounterValueImpl(System.IntPtr,System.IntPtr,System.IntPtr,System.UInt32)", void(void*, void*, void*, uint32_t))
    XK_INTERNAL_CALL(ClearRandomWriteTargetsImpl, "KolviEngine.Rendering.CommandBuffer::ClearRandomWriteTargetsImpl(System.IntPtr)", void(void*))
    XK_INTERNAL_CALL(SetRandomWriteTargetBufferImpl, "KolviEngine.Rendering.CommandBuffer::SetRandomWriteTargetBufferImpl(System.IntPtr,System.Int32,System.IntPtr,System.Boolean)", void(void*, int32_t, void*, int32_t))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::Rendering
{
    namespace
    {
        // Gives the number by which the engine finds the object. Null becomes 0 instead of an
        // exception, which the Blit overloads rely on for "no material"; methods that need the
        // object call RequireNotNull first.
        template <class T> int32_t IDOf(const Ref<T>& object)
        {
            // The raw reference is tested before GetInstanceID is called through it.
            return object.raw() != nullptr ? object->GetInstanceID() : 0;
        }
        // The name should be spelled like the public parameter, since it is what the caller sees
        // in the ArgumentNullException.
        template <class T> void RequireNotNull(const Ref<T>& object, const char* name)
        {
            // The managed string is built only when the check fails, so a passing check allocates
            // nothing.
            if (object.raw() == nullptr)
                xk::Throw(xk::New<System::ArgumentNullException>(xk::NewStringUtf8(name)));
        }
    } // namespace

    // Sets the type alone. A target known by a shader property name needs the int32_t constructor
    // instead, because this one stores no name ID.
    RenderTargetIdentifier::RenderTargetIdentifier(BuiltinRenderTextureType type) : m_Type(int32_t(type)) {}

    // The PropertyName type marks m_NameID as the field that identifies the target; the two have
    // to be set together.
    RenderTargetIdentifier::RenderTargetIdentifier(int32_t nameID)
        : m_Type(int32_t(BuiltinRenderTextureType::PropertyName)), m_NameID(nameID)
    {
    }

    // Leaves m_Type and m_NameID at their defaults and identifies the texture by instance ID. A
    // null texture raises nothing here and gives the ID 0.
    RenderTargetIdentifier::RenderTargetIdentifier(Ref<Texture> texture) : m_InstanceID(IDOf(texture)) {}

    // If InitBuffer returned null, construction would still complete, and the first method that
    // goes through Native would throw NullReferenceException.
    void CommandBuffer::ctor()
    {
        m_Ptr = XK_CALL(InitBuffer)();
    }

    // Frees the native buffer when the owner never called Dispose or Release. If one of them has
    // run, m_Ptr is already null and nothing is freed twice.
    void CommandBuffer::Finalize()
    {
        Release();
    }

    // Does the same as Release, so a caller may use either one, or both in any order.
    void CommandBuffer::Dispose()
    {
        Release();
    }

    // Can be called repeatedly. It reads m_Ptr directly and not through Native, which would throw
    // on the second call.
    void CommandBuffer::Release()
    {
        if (m_Ptr != nullptr)
            XK_CALL(ReleaseBuffer)(m_Ptr);
        // Clearing the pointer is what makes a later Release or Finalize do nothing and makes
        // later commands throw in Native instead of passing a freed pointer to the engine.
        m_Ptr = nullptr;
    }

    // The gate for each engine call on the buffer except its creation and release. It runs while
    // the arguments are being evaluated, so on a released buffer the exception comes before the
    // engine is entered.
    void* CommandBuffer::Native()
    {
        if (m_Ptr == nullptr)
            xk::Throw(xk::New<System::NullReferenceException>());
        // The pointer is borrowed: this object still owns it, and it must not be kept beyond a
        // Release.
        return m_Ptr;
    }

    // The name is kept by the native buffer and not in a managed field, so it cannot be read after
    // Release.
    Ref<System::String> CommandBuffer::get_name()
    {
        return XK_CALL(GetName)(Native());
    }

    // Passes the value on as given, null included; there is no check on this side.
    void CommandBuffer::set_name(Ref<System::String> value)
    {
        XK_CALL(SetName)(Native(), value);
    }

    // Asks the native buffer each time, so the result is not a cached size.
    int32_t CommandBuffer::get_sizeInBytes()
    {
        return XK_CALL(GetSizeInBytes)(Native());
    }

    // Empties the buffer but keeps m_Ptr, so the same object can be filled again. Release, in
    // contrast, ends its use.
    void CommandBuffer::Clear()
    {
        XK_CALL(ClearCommands)(Native());
    }

    // Checks mesh before material, so when both are null the exception names mesh. Neither
    // submeshIndex nor shaderPass is range-checked here.
    void CommandBuffer::DrawMesh(Ref<Mesh> mesh, Matrix4x4 matrix, Ref<Material> material, int32_t submeshIndex,
                                 int32_t shaderPass)
    {
        RequireNotNull(mesh, "mesh");
        RequireNotNull(material, "material");
        // The matrix was passed by value, so the address points at this call's own copy and is
        // good only until the call returns. The same holds for the other structs passed by address
        // below.
        XK_CALL(Internal_DrawMesh)(Native(), IDOf(mesh), &matrix, IDOf(material), submeshIndex, shaderPass);
    }

    // Shorthand for submesh 0 and shader pass -1. The checks are left to the full overload.
    void CommandBuffer::DrawMesh(Ref<Mesh> mesh, Matrix4x4 matrix, Ref<Material> material)
    {
        DrawMesh(mesh, matrix, material, 0, -1);
    }

    // Takes no matrix, unlike DrawMesh: the renderer is identified by its ID and the given
    // material is sent beside it.
    void CommandBuffer::DrawRenderer(Ref<Renderer> renderer, Ref<Material> material, int32_t submeshIndex,
                                     int32_t shaderPass)
    {
        RequireNotNull(renderer, "renderer");
        RequireNotNull(material, "material");
        XK_CALL(Internal_DrawRenderer)(Native(), IDOf(renderer), IDOf(material), submeshIndex, shaderPass);
    }

    // Uses the same defaults as the short DrawMesh, submesh 0 and pass -1.
    void CommandBuffer::DrawRenderer(Ref<Renderer> renderer, Ref<Material> material)
    {
        DrawRenderer(renderer, material, 0, -1);
    }

    // Has no mesh to check, so material is the one required reference. The vertex and instance
    // counts go to the engine unchanged.
    void CommandBuffer::DrawProcedural(Matrix4x4 matrix, Ref<Material> material, int32_t shaderPass, int32_t topology,
                                       int32_t vertexCount, int32_t instanceCount)
    {
        RequireNotNull(material, "material");
        // The native order matters, since the last five arguments are all int32_t and a swap would
        // still compile: material ID, pass, topology, vertices, instances.
        XK_CALL(Internal_DrawProcedural)
        (Native(), &matrix, IDOf(material), shaderPass, topology, vertexCount, instanceCount);
    }

    // Accepts a built-in target, a name ID or a texture, since RenderTargetIdentifier can be built
    // from each of them.
    void CommandBuffer::SetRenderTarget(RenderTargetIdentifier target)
    {
        XK_CALL(SetRenderTarget_Injected)(Native(), &target);
    }

    // The colour and depth are passed even when their flag is false; the two flags tell the engine
    // which of them to apply.
    void CommandBuffer::ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor, float depth)
    {
        // The internal call takes managed Booleans as int32_t, so the flags are written out as 1
        // or 0.
        XK_CALL(ClearRenderTarget_Injected)(Native(), clearDepth ? 1 : 0, clearColor ? 1 : 0, &backgroundColor, depth);
    }

    // Supplies a depth of 1.0 for callers that give none. It is sent along even if clearDepth is
    // false.
    void CommandBuffer::ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor)
    {
        ClearRenderTarget(clearDepth, clearColor, backgroundColor, 1.0f);
    }

    // Sends the rectangle as given, without clamping it to the size of a target.
    void CommandBuffer::SetViewport(Rect pixelRect)
    {
        XK_CALL(SetViewport_Injected)(Native(), &pixelRect);
    }

    // Adds a command to the buffer that stays in force for later commands until DisableScissorRect
    // is called or another rectangle is set.
    void CommandBuffer::EnableScissorRect(Rect scissor)
    {
        XK_CALL(EnableScissorRect_Injected)(Native(), &scissor);
    }

    // Needs no rectangle, and does not check that EnableScissorRect was called before.
    void CommandBuffer::DisableScissorRect()
    {
        XK_CALL(DisableScissorRectImpl)(Native());
    }

    // Both matrices go in one call, so a caller who wants to change just one must pass the other
    // again. The order is view, then projection.
    void CommandBuffer::SetViewProjectionMatrices(Matrix4x4 view, Matrix4x4 projection)
    {
        XK_CALL(SetViewProjectionMatrices_Injected)(Native(), &view, &projection);
    }

    // Copies without a material: the 0 is the same ID that IDOf gives for a null material, and the
    // pass is -1.
    void CommandBuffer::Blit(RenderTargetIdentifier source, RenderTargetIdentifier destination)
    {
        XK_CALL(Blit_Injected)(Native(), &source, &destination, 0, -1);
    }

    // Wraps the texture in an identifier and then makes the same engine call as the overload
    // above.
    void CommandBuffer::Blit(Ref<Texture> source, RenderTargetIdentifier destination)
    {
        // A named local is needed because the engine call takes the identifier's address. A null
        // source is not rejected; it yields an identifier with instance ID 0.
        RenderTargetIdentifier from(source);
        XK_CALL(Blit_Injected)(Native(), &from, &destination, 0, -1);
    }

    // The material is optional here: with null the ID is 0, and together with pass -1 the call
    // equals the overload without a material.
    void CommandBuffer::Blit(RenderTargetIdentifier source, RenderTargetIdentifier destination, Ref<Material> material,
                             int32_t pass)
    {
        XK_CALL(Blit_Injected)(Native(), &source, &destination, IDOf(material), pass);
    }

    // Here nameID is the key of the temporary texture, and the same value has to be given to
    // ReleaseTemporaryRT. The descriptor is read through its address during the call.
    void CommandBuffer::GetTemporaryRT(int32_t nameID, RenderTextureDescriptor desc, int32_t filter)
    {
        XK_CALL(GetTemporaryRT_Injected)(Native(), nameID, &desc, filter);
    }

    // Identifies the texture by name ID alone; nothing on this side tracks which IDs were
    // requested.
    void CommandBuffer::ReleaseTemporaryRT(int32_t nameID)
    {
        XK_CALL(ReleaseTemporaryRTImpl)(Native(), nameID);
    }

    // Takes the property's integer ID and not its name, as the other SetGlobal methods do.
    void CommandBuffer::SetGlobalFloat(int32_t nameID, float value)
    {
        XK_CALL(SetGlobalFloatImpl)(Native(), nameID, value);
    }

    // Also carries the colours from SetGlobalColor, so a change here affects both.
    void CommandBuffer::SetGlobalVector(int32_t nameID, Vector4 value)
    {
        XK_CALL(SetGlobalVector_Injected)(Native(), nameID, &value);
    }

    // There is no engine call of its own for colours; they travel as vectors.
    void CommandBuffer::SetGlobalColor(int32_t nameID, Color value)
    {
        // The channels map in order to x, y, z and w and are not converted: (1, 0.5, 0, 1) arrives
        // as exactly those four numbers.
        SetGlobalVector(nameID, Vector4(value.r, value.g, value.b, value.a));
    }

    // Passes the address of the by-value copy, so a later change to the caller's matrix does not
    // alter what was sent.
    void CommandBuffer::SetGlobalMatrix(int32_t nameID, Matrix4x4 value)
    {
        XK_CALL(SetGlobalMatrix_Injected)(Native(), nameID, &value);
    }

    // Takes an identifier and not a Texture, so a render target known by name ID or built-in type
    // can be bound as well.
    void CommandBuffer::SetGlobalTexture(int32_t nameID, RenderTargetIdentifier value)
    {
        XK_CALL(SetGlobalTexture_Injected)(Native(), nameID, &value);
    }

    // Float, int and vector parameters share SetComputeValueParam, which receives a Vector4
    // address and a size.
    void CommandBuffer::SetComputeFloatParam(Ref<ComputeShader> computeShader, int32_t nameID, float value)
    {
        RequireNotNull(computeShader, "computeShader");
        // The value sits in x and the rest is padding. For 2.5 the vector is (2.5, 0, 0, 0), and
        // the size 4 covers x alone.
        Vector4 values(value, 0, 0, 0);
        XK_CALL(SetComputeValueParam)(Native(), IDOf(computeShader), nameID, &values, 4);
    }

    // Sends the integer through the same Vector4 route as a float, but keeps its bits instead of
    // its numeric value.
    void CommandBuffer::SetComputeIntParam(Ref<ComputeShader> computeShader, int32_t nameID, int32_t value)
    {
        RequireNotNull(computeShader, "computeShader");
        Vector4 values;
        // An assignment to x would convert to float: 1 would become the bits 0x3F800000, and
        // 16777217 would round to 16777216. Copying the 4 bytes keeps the integer exact and avoids
        // reading it through a pointer of another type.
        std::memcpy(&values.x, &value, sizeof(value));
        XK_CALL(SetComputeValueParam)(Native(), IDOf(computeShader), nameID, &values, 4);
    }

    // The size 16 stands for all four 4-byte components, against 4 in the two scalar versions.
    void CommandBuffer::SetComputeVectorParam(Ref<ComputeShader> computeShader, int32_t nameID, Vector4 value)
    {
        RequireNotNull(computeShader, "computeShader");
        XK_CALL(SetComputeValueParam)(Native(), IDOf(computeShader), nameID, &value, 16);
    }

    // The binding is for one kernel, given by kernelIndex, whereas the value parameters above are
    // set for the shader without a kernel.
    void CommandBuffer::SetComputeTextureParam(Ref<ComputeShader> computeShader, int32_t kernelIndex, int32_t nameID,
                                               RenderTargetIdentifier rt)
    {
        RequireNotNull(computeShader, "computeShader");
        XK_CALL(SetComputeTextureParam_Injected)(Native(), IDOf(computeShader), kernelIndex, nameID, &rt);
    }

    // Sends the three group counts as fixed numbers. They are not checked for zero or negative
    // values here.
    void CommandBuffer::DispatchCompute(Ref<ComputeShader> computeShader, int32_t kernelIndex, int32_t threadGroupsX,
                                        int32_t threadGroupsY, int32_t threadGroupsZ)
    {
        RequireNotNull(computeShader, "computeShader");
        XK_CALL(DispatchComputeImpl)
        (Native(), IDOf(computeShader), kernelIndex, threadGroupsX, threadGroupsY, threadGroupsZ);
    }

    // Takes a buffer and an offset in place of the three group counts. The offset is unsigned,
    // unlike the int32_t offsets of the indirect draws.
    void CommandBuffer::DispatchCompute(Ref<ComputeShader> computeShader, int32_t kernelIndex,
                                        Ref<ComputeBuffer> indirectBuffer, uint32_t argsOffset)
    {
        RequireNotNull(computeShader, "computeShader");
        RequireNotNull(indirectBuffer, "indirectBuffer");
        // The check on indirectBuffer has to come before this line, which reads m_Ptr through the
        // reference. The pointer is taken now, so it is the one the buffer holds at the time of
        // this call.
        XK_CALL(DispatchComputeIndirectImpl)
        (Native(), IDOf(computeShader), kernelIndex, indirectBuffer->m_Ptr, argsOffset);
    }

    // Works per kernel like SetComputeTextureParam, but the resource goes across as a native
    // pointer, not as an identifier.
    void CommandBuffer::SetComputeBufferParam(Ref<ComputeShader> computeShader, int32_t kernelIndex, int32_t nameID,
                                              Ref<ComputeBuffer> buffer)
    {
        RequireNotNull(computeShader, "computeShader");
        RequireNotNull(buffer, "buffer");
        XK_CALL(SetComputeBufferParamImpl)(Native(), IDOf(computeShader), kernelIndex, nameID, buffer->m_Ptr);
    }

    // Replaces the vertex and instance counts of DrawProcedural with a buffer and an offset into
    // it. Both the material and that buffer are required.
    void CommandBuffer::DrawProceduralIndirect(Matrix4x4 matrix, Ref<Material> material, int32_t shaderPass,
                                               int32_t topology, Ref<ComputeBuffer> bufferWithArgs, int32_t argsOffset)
    {
        RequireNotNull(material, "material");
        RequireNotNull(bufferWithArgs, "bufferWithArgs");
        XK_CALL(Internal_DrawProceduralIndirect)
        (Native(), &matrix, IDOf(material), shaderPass, topology, bufferWithArgs->m_Ptr, argsOffset);
    }

    // Takes no matrix and no instance count, unlike DrawMeshInstanced. The checks run in parameter
    // order, so the first null among mesh, material and bufferWithArgs is the one reported.
    void CommandBuffer::DrawMeshInstancedIndirect(Ref<Mesh> mesh, int32_t submeshIndex, Ref<Material> material,
                                                  int32_t shaderPass, Ref<ComputeBuffer> bufferWithArgs,
                                                  int32_t argsOffset)
    {
        RequireNotNull(mesh, "mesh");
        RequireNotNull(material, "material");
        RequireNotNull(bufferWithArgs, "bufferWithArgs");
        // The submesh index stands between the two IDs here, while DrawMesh puts it after the
        // material. All four are int32_t, so the compiler would not notice a mix-up.
        XK_CALL(Internal_DrawMeshInstancedIndirect)
        (Native(), IDOf(mesh), submeshIndex, IDOf(material), shaderPass, bufferWithArgs->m_Ptr, argsOffset);
    }

    // Draws the first count matrices of the array; an array longer than count is allowed and its
    // tail is ignored.
    void CommandBuffer::DrawMeshInstanced(Ref<Mesh> mesh, int32_t submeshIndex, Ref<Material> material,
                                          int32_t shaderPass, Ref<xk::Array<Matrix4x4>> matrices, int32_t count)
    {
        RequireNotNull(mesh, "mesh");
        RequireNotNull(material, "material");
        RequireNotNull(matrices, "matrices");
        // Allows 1 to 1023, and no more than the array holds. With 10 matrices, 10 passes while 0
        // and 11 throw; with 2000 matrices, 1023 passes and 1024 throws. Larger sets must be split
        // into several calls.
        if (count < 1 || count > 1023 || count > matrices->get_Length())
            xk::ThrowArgumentOutOfRange("count");
        // The engine gets the address of the first element and reads on from there. Element 0
        // exists because count is at least 1 and at most the length, which is why the unchecked
        // access can be used after the test above.
        XK_CALL(Internal_DrawMeshInstanced)
        (Native(), IDOf(mesh), submeshIndex, IDOf(material), shaderPass, &matrices->at_unchecked(0), count);
    }

    // Uses the whole array, so its length must itself lie in 1 to 1023: an empty array or one of
    // 1024 matrices raises the exception for count, although the caller passed no count.
    void CommandBuffer::DrawMeshInstanced(Ref<Mesh> mesh, int32_t submeshIndex, Ref<Material> material,
                                          int32_t shaderPass, Ref<xk::Array<Matrix4x4>> matrices)
    {
        // Needed before the length is read in the next line. It also means that a null array is
        // reported ahead of a null mesh or material.
        RequireNotNull(matrices, "matrices");
        DrawMeshInstanced(mesh, submeshIndex, material, shaderPass, matrices, matrices->get_Length());
    }

    // The indexed form: the first parameter is the index buffer, and indexCount takes the place of
    // vertexCount.
    void CommandBuffer::DrawProcedural(Ref<ComputeBuffer> indexBuffer, Matrix4x4 matrix, Ref<Material> material,
                                       int32_t shaderPass, int32_t topology, int32_t indexCount, int32_t instanceCount)
    {
        RequireNotNull(indexBuffer, "indexBuffer");
        RequireNotNull(material, "material");
        // The index buffer's pointer comes second, before the matrix, matching the registered
        // signature.
        XK_CALL(Internal_DrawProceduralIndexed)
        (Native(), indexBuffer->m_Ptr, &matrix, IDOf(material), shaderPass, topology, indexCount, instanceCount);
    }

    // Combines the index buffer of the overload above with arguments read from a second buffer.
    // The two have the same type, so swapping them would compile.
    void CommandBuffer::DrawProceduralIndirect(Ref<ComputeBuffer> indexBuffer, Matrix4x4 matrix, Ref<Material> material,
                                               int32_t shaderPass, int32_t topology, Ref<ComputeBuffer> bufferWithArgs,
                                               int32_t argsOffset)
    {
        RequireNotNull(indexBuffer, "indexBuffer");
        RequireNotNull(material, "material");
        RequireNotNull(bufferWithArgs, "bufferWithArgs");
        // Both m_Ptr values go across as plain pointers: the index buffer second, the argument
        // buffer next to last, followed by its offset.
        XK_CALL(Internal_DrawProceduralIndexedIndirect)
        (Native(), indexBuffer->m_Ptr, &matrix, IDOf(material), shaderPass, topology, bufferWithArgs->m_Ptr,
         argsOffset);
    }

    // The offset applies to dst and is in bytes, not elements: the second 4-byte slot is 4, not 1.
    // It is not compared with the size of dst here.
    void CommandBuffer::CopyCounterValue(Ref<ComputeBuffer> src, Ref<ComputeBuffer> dst, uint32_t dstOffsetBytes)
    {
        RequireNotNull(src, "src");
        RequireNotNull(dst, "dst");
        // Source comes before destination, and both are untyped pointers, so the order has to be
        // kept by hand.
        XK_CALL(CopyCounterValueImpl)(Native(), src->m_Ptr, dst->m_Ptr, dstOffsetBytes);
    }

    // Here index selects the slot that the buffer is bound to, and it is passed without a range
    // check. A null buffer cannot be used to empty a slot; ClearRandomWriteTargets does that for
    // the whole set.
    void CommandBuffer::SetRandomWriteTarget(int32_t index, Ref<ComputeBuffer> buffer, bool preserveCounterValue)
    {
        RequireNotNull(buffer, "buffer");
        XK_CALL(SetRandomWriteTargetBufferImpl)(Native(), index, buffer->m_Ptr, preserveCounterValue ? 1 : 0);
    }

    // Defaults to false, so a caller who wants the buffer's counter value kept has to use the
    // three-argument overload.
    void CommandBuffer::SetRandomWriteTarget(int32_t index, Ref<ComputeBuffer> buffer)
    {
        SetRandomWriteTarget(index, buffer, false);
    }

    // Takes no index, so single slots cannot be cleared through it.
    void CommandBuffer::ClearRandomWriteTargets()
    {
        XK_CALL(ClearRandomWriteTargetsImpl)(Native());
    }
} // namespace KolviEngine::Rendering
