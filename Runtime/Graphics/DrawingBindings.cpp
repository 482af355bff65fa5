/*
 * Connects script calls for blits, texture copies, immediate-mode vertices, gizmos and frustum
 * tests to native code. The functions in the unnamed namespace turn script wrappers and arrays
 * into native arguments, then call the DrawingBindings functions, CopyTexture or the device.
 * RegisterDrawingBindings queues RegisterDrawingCalls, which ties each script method name to its
 * function when the registrar runs. A new call therefore needs both a function here and an entry
 * in that list.
 */
#include "Runtime/Graphics/DrawingBindings.h"

#include "Runtime/Graphics/CopyTexture.h"
#include "Runtime/Graphics/ImageBlit.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsUtilities.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    // Array sources are blitted whole (slice -1); any other texture from its only slice.
    int BlitSourceSlice(const Texture* source)
    {
        // The null test comes first, so a missing source yields slice 0 and its dimension is never
        // read.
        return source != nullptr && source->GetDimension() == kTexDim2DArray ? -1 : 0;
    }

    template <class T> T* DrawingArgument(ScriptingObjectPtr wrapper)
    {
        // The result can be null, so a caller that dereferences it has to check first, as the
        // material blit does; the others pass the pointer on as it is.
        return dynamic_kolvi_object_cast<T>(Scripting::GetEngineObjectFromWrapper(wrapper));
    }

    void Graphics_Blit2(ScriptingObjectPtr source, ScriptingObjectPtr destination)
    {
        DrawingBindings::Blit(DrawingArgument<Texture>(source), DrawingArgument<RenderTexture>(destination));
    }

    void Graphics_CopyTexture_Region(ScriptingObjectPtr source, int32_t srcElement, int32_t srcMip, int32_t srcX,
                                     int32_t srcY, int32_t srcWidth, int32_t srcHeight, ScriptingObjectPtr destination,
                                     int32_t dstElement, int32_t dstMip, int32_t dstX, int32_t dstY)
    {
        // Without a device the copy is skipped before the wrappers are even resolved, so the
        // script sees no error.
        if (!HasGfxDevice())
            return;
        CopyTexture(DrawingArgument<Texture>(source), srcElement, srcMip, srcX, srcY, srcWidth, srcHeight,
                    DrawingArgument<Texture>(destination), dstElement, dstMip, dstX, dstY);
    }

    void Graphics_Internal_BlitMaterial5(ScriptingObjectPtr source, ScriptingObjectPtr destination,
                                         ScriptingObjectPtr material, int32_t pass, int32_t setRenderTarget)
    {
        Material* native = DrawingArgument<Material>(material);
        // The material is passed on by reference, so null has to be stopped here; the dereference
        // below relies on the raise not returning. Source and destination stay pointers and are
        // not checked.
        if (native == nullptr)
            Scripting::RaiseArgumentNullException("mat");
        DrawingBindings::BlitMaterial(DrawingArgument<Texture>(source), DrawingArgument<RenderTexture>(destination),
                                      *native, pass, setRenderTarget != 0);
    }

    void GL_Vertex3(float x, float y, float z)
    {
        if (HasGfxDevice())
            GetGfxDevice().ImmediateVertex(x, y, z);
    }

    void GL_TexCoord3(float x, float y, float z)
    {
        if (HasGfxDevice())
            GetGfxDevice().ImmediateTexCoordAll(x, y, z);
    }

    // The player draws no gizmos: the calls exist so scripts that draw them run unchanged.
    void Gizmos_DrawLine_Injected(const Vector3f*, const Vector3f*) {}
    void Gizmos_DrawSphere_Injected(const Vector3f*, float) {}
    void Gizmos_set_color_Injected(const ColorRGBAf*) {}

    // The answer goes back as an integer, 1 or 0. An empty plane array gives 1, because
    // TestPlanesAABB accepts the box when the count is zero.
    int32_t GeometryUtility_TestPlanesAABB_Injected(ScriptingArrayPtr planes, const AABB* bounds)
    {
        dynamic_array<Plane> view = Marshalling::ArrayView<Plane>(planes);
        return DrawingBindings::TestPlanesAABB(view.data(), int(view.size()), *bounds);
    }

    void GeometryUtility_Internal_ExtractPlanes_Injected(ScriptingArrayPtr planes, const Matrix4x4f* worldToClip)
    {
        // The slot collects a marshalling failure so that it can be raised at the end rather than
        // in the middle of the work.
        Marshalling::ExceptionSlot exception;
        {
            // The inner block ends the marshaller's life before RaiseIfSet, so its destructor has
            // run by the time an exception leaves this function. Keep the raise outside the block.
            Marshalling::OutArrayMarshaller<Plane> out(planes, GetCoreScriptingClasses().plane, exception);
            if (!exception)
            {
                Plane extracted[6];
                DrawingBindings::ExtractPlanes(*worldToClip, extracted);
                dynamic_array<Plane>& target = out.Get();
                // The planes are computed into a local array first, then replace whatever the
                // target held, leaving exactly six entries.
                target.assign(extracted, extracted + 6);
            }
        }
        exception.RaiseIfSet();
    }

    void RegisterDrawingCalls()
    {
        using Scripting::RegisterInternalCall;
        RegisterInternalCall("KolviEngine.Graphics::Blit2", &Graphics_Blit2);
        RegisterInternalCall("KolviEngine.Graphics::Internal_BlitMaterial5", &Graphics_Internal_BlitMaterial5);
        RegisterInternalCall("KolviEngine.Graphics::CopyTexture_Region", &Graphics_CopyTexture_Region);
        RegisterInternalCall("KolviEngine.GL::Vertex3", &GL_Vertex3);
        RegisterInternalCall("KolviEngine.GL::TexCoord3", &GL_TexCoord3);
        RegisterInternalCall("KolviEngine.Gizmos::DrawLine_Injected", &Gizmos_DrawLine_Injected);
        // Wire and solid spheres share one empty function, which works because both calls take a
        // centre pointer and a float.
        RegisterInternalCall("KolviEngine.Gizmos::DrawWireSphere_Injected", &Gizmos_DrawSphere_Injected);
        RegisterInternalCall("KolviEngine.Gizmos::DrawSphere_Injected", &Gizmos_DrawSphere_Injected);
        RegisterInternalCall("KolviEngine.Gizmos::set_color_Injected", &Gizmos_set_color_Injected);
        RegisterInternalCall("KolviEngine.GeometryUtility::TestPlanesAABB_Injected",
                             &GeometryUtility_TestPlanesAABB_Injected);
        RegisterInternalCall("KolviEngine.GeometryUtility::Internal_ExtractPlanes_Injected",
                             &GeometryUtility_Internal_ExtractPlanes_Injected);
    }
} // namespace

namespace DrawingBindings
{
    void Blit(Texture* source, RenderTexture* destination)
    {
        if (!HasGfxDevice())
            return;
        ImageFilters::Blit(GetDefaultPassContext(), source, destination, BlitSourceSlice(source), 0, Vector2f(1, 1),
                           Vector2f(0, 0), kBlitSetRenderTarget);
    }

    void BlitMaterial(Texture* source, RenderTexture* destination, Material& material, int pass, bool setRenderTarget)
    {
        // The flag word is zero when the caller does not want the render target set, whereas Blit
        // above requests it in every call.
        ImageFilters::BlitWithMaterial(GetDefaultPassContext(), source, destination, BlitSourceSlice(source), &material,
                                       pass, setRenderTarget ? kBlitSetRenderTarget : 0u, -1, Vector2f(1, 1),
                                       Vector2f(0, 0));
    }

    bool TestPlanesAABB(const Plane* planes, int count, const AABB& box)
    {
        // With no planes nothing can exclude the box, so it counts as inside. The short circuit
        // also means the plane pointer is not read for a zero or negative count.
        return count <= 0 || IntersectAABBFrustum(planes, count, box);
    }

    // The 6 in the parameter is not enforced by the language, since the array decays to a pointer:
    // the caller must provide room for six planes.
    void ExtractPlanes(const Matrix4x4f& worldToClip, Plane out[6])
    {
        ExtractProjectionPlanes(worldToClip, out);
    }
} // namespace DrawingBindings

void RegisterDrawingBindings()
{
    // Repeated calls are harmless: the flag lasts for the life of the process, so the registrar is
    // added on the first call and later calls return early.
    static bool s_Added = false;
    if (s_Added)
        return;
    s_Added = true;
    AddInternalCallRegistrar(&RegisterDrawingCalls);
}
