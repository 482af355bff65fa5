/*
 * Forwards drawing, texture copying, immediate-mode geometry, gizmos and frustum tests to the
 * engine, and registers the classes involved. Most methods only adapt arguments: structs go by
 * address, booleans as int32_t, and shorter overloads fill in defaults for the fuller ones. The
 * frustum code does more, since it builds the matrix and validates the array before the engine
 * fills it. The one piece of state kept here is the instance limit, which is fetched from the
 * engine on first need.
 */
#include "KolviEngine/Graphics.h"

#include "KolviEngine/Camera.h"
#include "KolviEngine/RenderTexture.h"
#include "KolviEngine/Shader.h"
#include "KolviEngine/Texture.h"
#include "xk/exception.h"
#include "xk/icall.h"
#include "xk/register.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Internal_DrawTextureArguments, "KolviEngine.CoreModule.dll", "KolviEngine", "Internal_DrawTextureArguments", xk::TA_NotPublic | xk::TA_Sealed)
    XK_FIELD(screenRect, xk::FA_Public)
    XK_FIELD(sourceRect, xk::FA_Public)
    XK_FIELD(leftBorder, xk::FA_Public)
    XK_FIELD(rightBorder, xk::FA_Public)
    XK_FIELD(topBorder, xk::FA_Public)
    XK_FIELD(bottomBorder, xk::FA_Public)
    XK_FIELD(color, xk::FA_Public)
    XK_FIELD(borderWidths, xk::FA_Public)
    XK_FIELD(cornerRadiuses, xk::FA_Public)
    XK_FIELD(pass, xk::FA_Public)
    XK_FIELD(texture, xk::FA_Public)
    XK_FIELD(mat, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Graphics, "KolviEngine.CoreModule.dll", "KolviEngine", "Graphics", xk::TA_Public | xk::TA_Sealed)
    XK_STATIC_FIELD(kMaxDrawMeshInstanceCount, xk::FA_Assembly)
    XK_STATIC_METHOD_SIG(Blit, void(Ref<KolviEngine::Texture>, Ref<KolviEngine::RenderTexture>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Blit, void(Ref<KolviEngine::Texture>, Ref<KolviEngine::RenderTexture>, Ref<KolviEngine::Material>, int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(CopyTexture, void(Ref<KolviEngine::Texture>, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, Ref<KolviEngine::Texture>, int32_t, int32_t, int32_t, int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(DrawTexture, void(KolviEngine::Rect, Ref<KolviEngine::Texture>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(DrawTexture, void(KolviEngine::Rect, Ref<KolviEngine::Texture>, Ref<KolviEngine::Material>), xk::MA_Public)
    XK_METHOD(Internal_DrawTexture, xk::MA_Assembly)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Blit2, "KolviEngine.Graphics::Blit2(KolviEngine.Texture,KolviEngine.RenderTexture)", void(Ref<KolviEngine::Texture>, Ref<KolviEngine::RenderTexture>))
    XK_INTERNAL_CALL(Internal_BlitMaterial5, "KolviEngine.Graphics::Internal_BlitMaterial5(KolviEngine.Texture,KolviEngine.RenderTexture,KolviEngine.Material,System.Int32,System.Boolean)", void(Ref<KolviEngine::Texture>, Ref<KolviEngine::RenderTexture>, Ref<KolviEngine::Material>, int32_t, int32_t))
    XK_INTERNAL_CALL(CopyTexture_Region, "KolviEngine.Graphics::CopyTexture_Region(KolviEngine.Texture,System.Int32,System.Int32,System.Int32,System.Int32,System.Int32,System.Int32,KolviEngine.Texture,System.Int32,System.Int32,System.Int32,System.Int32)", void(Ref<KolviEngine::Texture>, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, Ref<KolviEngine::Texture>, int32_t, int32_t, int32_t, int32_t))
    XK_INTERNAL_CALL(Internal_GetMaxDrawMeshInstanceCount, "KolviEngine.Graphics::Internal_GetMaxDrawMeshInstanceCount()", int32_t())
    XK_INTERNAL_CALL(Internal_DrawTexture, "KolviEngine.Graphics::Internal_DrawTexture(KolviEngine.Internal_DrawTextureArguments&)", void(KolviEngine::Internal_DrawTextureArguments*))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::GL, "KolviEngine.CoreModule.dll", "KolviEngine", "GL", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(Vertex3, xk::MA_Public)
    XK_METHOD(TexCoord3, xk::MA_Public)
    XK_METHOD(TexCoord2, xk::MA_Public)
    XK_METHOD(PushMatrix, xk::MA_Public)
    XK_METHOD(PopMatrix, xk::MA_Public)
    XK_METHOD(LoadOrtho, xk::MA_Public)
    XK_METHOD(Begin, xk::MA_Public)
    XK_METHOD(End, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Vertex3, "KolviEngine.GL::Vertex3(System.Single,System.Single,System.Single)", void(float, float, float))
    XK_INTERNAL_CALL(TexCoord3, "KolviEngine.GL::TexCoord3(System.Single,System.Single,System.Single)", void(float, float, float))
    XK_INTERNAL_CALL(PushMatrix, "KolviEngine.GL::PushMatrix()", void())
    XK_INTERNAL_CALL(PopMatrix, "KolviEngine.GL::PopMatrix()", void())
    XK_INTERNAL_CALL(LoadOrtho, "KolviEngine.GL::LoadOrtho()", void())
    XK_INTERNAL_CALL(Begin, "KolviEngine.GL::Begin(System.Int32)", void(int32_t))
    XK_INTERNAL_CALL(End, "KolviEngine.GL::End()", void())
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Gizmos, "KolviEngine.CoreModule.dll", "KolviEngine", "Gizmos", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(DrawLine, xk::MA_Public)
    XK_METHOD(DrawWireSphere, xk::MA_Public)
    XK_METHOD(DrawSphere, xk::MA_Public)
    XK_METHOD(set_color, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(DrawLine_Injected, "KolviEngine.Gizmos::DrawLine_Injected(KolviEngine.Vector3&,KolviEngine.Vector3&)", void(const KolviEngine::Vector3*, const KolviEngine::Vector3*))
    XK_INTERNAL_CALL(DrawWireSphere_Injected, "KolviEngine.Gizmos::DrawWireSphere_Injected(KolviEngine.Vector3&,System.Single)", void(const KolviEngine::Vector3*, float))
    XK_INTERNAL_CALL(DrawSphere_Injected, "KolviEngine.Gizmos::DrawSphere_Injected(KolviEngine.Vector3&,System.Single)", void(const KolviEngine::Vector3*, float))
    XK_INTERNAL_CALL(set_color_Injected, "KolviEngine.Gizmos::set_color_Injected(KolviEngine.Color&)", void(const KolviEngine::Color*))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::GeometryUtility, "KolviEngine.CoreModule.dll", "KolviEngine", "GeometryUtility", xk::TA_Public | xk::TA_Sealed)
    XK_STATIC_METHOD_SIG(CalculateFrustumPlanes, Ref<xk::Array<KolviEngine::Plane>>(Ref<KolviEngine::Camera>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(CalculateFrustumPlanes, void(Ref<KolviEngine::Camera>, Ref<xk::Array<KolviEngine::Plane>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(CalculateFrustumPlanes, void(KolviEngine::Matrix4x4, Ref<xk::Array<KolviEngine::Plane>>), xk::MA_Public)
    XK_METHOD(TestPlanesAABB, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(TestPlanesAABB_Injected, "KolviEngine.GeometryUtility::TestPlanesAABB_Injected(KolviEngine.Plane[],KolviEngine.Bounds&)", int32_t(Ref<xk::Array<KolviEngine::Plane>>, const KolviEngine::Bounds*))
    XK_INTERNAL_CALL(Internal_ExtractPlanes_Injected, "KolviEngine.GeometryUtility::Internal_ExtractPlanes_Injected(KolviEngine.Plane[],KolviEngine.Matrix4x4&)", void(Ref<xk::Array<KolviEngine::Plane>>, const KolviEngine::Matrix4x4*))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    // Zero stands for not fetched yet; EnsureInitialized replaces it with the engine's value.
    int32_t Graphics::kMaxDrawMeshInstanceCount = 0;

    void Graphics::EnsureInitialized()
    {
        // After a nonzero answer the later calls cost one comparison. An answer of zero would look
        // unfetched and be asked for again next time.
        if (kMaxDrawMeshInstanceCount == 0)
            kMaxDrawMeshInstanceCount = XK_CALL(Internal_GetMaxDrawMeshInstanceCount)();
    }

    void Graphics::Blit(Ref<Texture> source, Ref<RenderTexture> dest)
    {
        // This comes before the engine call, so the limit is already stored by the time the blit
        // runs.
        EnsureInitialized();
        XK_CALL(Blit2)(source, dest);
    }

    void Graphics::Blit(Ref<Texture> source, Ref<RenderTexture> dest, Ref<Material> mat, int32_t pass)
    {
        EnsureInitialized();
        // The trailing 1 is the true for the System.Boolean that ends the registered signature;
        // callers of this overload cannot choose it. The pass index goes through unchanged.
        XK_CALL(Internal_BlitMaterial5)(source, dest, mat, pass, 1);
    }

    void Graphics::CopyTexture(Ref<Texture> src, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY,
                               int32_t srcWidth, int32_t srcHeight, Ref<Texture> dst, int32_t dstElement,
                               int32_t dstMip, int32_t dstX, int32_t dstY)
    {
        // The source takes six numbers and the destination four, because the copied block keeps
        // its size. With srcX 16, srcWidth 32 and dstX 0, columns 16 to 47 land in columns 0 to
        // 31. Nearly all the arguments are int32_t, so a swapped pair would compile unnoticed.
        XK_CALL(CopyTexture_Region)
        (src, srcElement, srcMip, srcX, srcY, srcWidth, srcHeight, dst, dstElement, dstMip, dstX, dstY);
    }

    void Graphics::DrawTexture(Rect screenRect, Ref<Texture> texture)
    {
        // The null is the material, so the engine gets a draw with no material of the caller's.
        DrawTexture(screenRect, texture, nullptr);
    }

    void Graphics::DrawTexture(Rect screenRect, Ref<Texture> texture, Ref<Material> mat)
    {
        // The arguments are built afresh on the stack for each draw, so nothing carries over from
        // an earlier one.
        Internal_DrawTextureArguments args;
        args.screenRect = screenRect;
        // The unit square selects the whole texture, whatever its size in pixels.
        args.sourceRect = Rect(0, 0, 1, 1);
        args.color = Color(1, 1, 1, 1);
        args.pass = -1;
        args.texture = texture;
        args.mat = mat;
        Internal_DrawTexture(args);
    }

    void Graphics::Internal_DrawTexture(Internal_DrawTextureArguments& args)
    {
        // The engine gets the address of the caller's struct, not a copy, so the struct has to
        // live until the call returns. In DrawTexture it is a local that does.
        XK_CALL(Internal_DrawTexture)(&args);
    }

    void GL::Vertex3(float x, float y, float z)
    {
        XK_CALL(Vertex3)(x, y, z);
    }

    void GL::TexCoord3(float x, float y, float z)
    {
        XK_CALL(TexCoord3)(x, y, z);
    }

    void GL::TexCoord2(float x, float y)
    {
        // There is no separate two-component engine call: this one shares TexCoord3 with a zero
        // third coordinate, so TexCoord2(0.5, 1) sends (0.5, 1, 0).
        XK_CALL(TexCoord3)(x, y, 0.0f);
    }

    void GL::PushMatrix()
    {
        // Each push needs a matching PopMatrix, also on paths that leave early, or the matrix
        // stack stays out of balance.
        XK_CALL(PushMatrix)();
    }

    void GL::PopMatrix()
    {
        XK_CALL(PopMatrix)();
    }

    void GL::LoadOrtho()
    {
        // This replaces the current matrices, so callers put it between PushMatrix and PopMatrix
        // to get the earlier ones back.
        XK_CALL(LoadOrtho)();
    }

    void GL::Begin(int32_t mode)
    {
        // Opens a batch of the given primitive mode; the vertices that belong to it are sent
        // before the matching End.
        XK_CALL(Begin)(mode);
    }

    void GL::End()
    {
        XK_CALL(End)();
    }

    void Gizmos::DrawLine(Vector3 from, Vector3 to)
    {
        // Both points are this method's own copies, so their addresses hold for the length of the
        // call and the caller's vectors are not exposed.
        XK_CALL(DrawLine_Injected)(&from, &to);
    }

    void Gizmos::DrawWireSphere(Vector3 center, float radius)
    {
        XK_CALL(DrawWireSphere_Injected)(&center, radius);
    }

    void Gizmos::DrawSphere(Vector3 center, float radius)
    {
        XK_CALL(DrawSphere_Injected)(&center, radius);
    }

    void Gizmos::set_color(Color value)
    {
        // The colour is passed by address like the vectors above, and it is set apart from the
        // draw calls, which take no colour of their own.
        XK_CALL(set_color_Injected)(&value);
    }

    Ref<xk::Array<Plane>> GeometryUtility::CalculateFrustumPlanes(Ref<Camera> camera)
    {
        // Six is the exact length the matrix overload insists on, so its length check cannot fail
        // on this path. Each call allocates a new array; code that runs every frame can keep one
        // and use the overload that fills it.
        Ref<xk::Array<Plane>> planes = xk::Array<Plane>::New(6);
        CalculateFrustumPlanes(camera, planes);
        return planes;
    }

    void GeometryUtility::CalculateFrustumPlanes(Ref<Camera> camera, Ref<xk::Array<Plane>> planes)
    {
        // The order of the product matters: the camera matrix acts on a world point first and the
        // projection second, so the planes come out in world space. The camera is used before the
        // array is checked, so with both null the camera's failure comes first.
        CalculateFrustumPlanes(camera->get_projectionMatrix() * camera->get_worldToCameraMatrix(), planes);
    }

    void GeometryUtility::CalculateFrustumPlanes(Matrix4x4 worldToProjectionMatrix, Ref<xk::Array<Plane>> planes)
    {
        // The null test has to come before the length is read from the array.
        if (!planes)
            xk::Throw(xk::New<System::ArgumentNullException>(u"planes"_s));
        // The length must match exactly: 5 is refused and so is 8, even though 8 would have room.
        if (planes->get_Length() != 6)
            xk::Throw(xk::New<System::ArgumentException>(u"Planes array must be of length 6."_s, u"planes"_s));
        // The planes are written into the caller's array, replacing what it held; nothing is
        // returned.
        XK_CALL(Internal_ExtractPlanes_Injected)(planes, &worldToProjectionMatrix);
    }

    bool GeometryUtility::TestPlanesAABB(Ref<xk::Array<Plane>> planes, Bounds bounds)
    {
        // One array of planes can be tested against many bounds, so a caller needs to extract them
        // only once per camera position. The engine's integer answer becomes a bool here.
        return XK_CALL(TestPlanesAABB_Injected)(planes, &bounds) != 0;
    }
} // namespace KolviEngine
