#pragma once
// Drawing without renderers: KolviEngine.Graphics (texture blits and the draw-texture entry
// of the immediate-mode GUI), KolviEngine.GL (immediate lines, triangles and quads with a
// matrix stack, after Material.SetPass), KolviEngine.Gizmos (debug shapes, which the player
// does not draw) and KolviEngine.GeometryUtility (frustum planes and box tests). All static,
// all forwarding to internal calls; only GeometryUtility checks its arguments here.
// Main thread.

#include "KolviEngine/Bounds.h"
#include "KolviEngine/Color.h"
#include "KolviEngine/Matrix4x4.h"
#include "KolviEngine/Plane.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/Vector4.h"
#include "xk/array.h"

namespace KolviEngine
{
    class Camera;
    class Material;
    class RenderTexture;
    class Texture;

    // What the immediate-mode GUI hands to the draw-texture call, in the engine's order.
    struct Internal_DrawTextureArguments
    {
        XK_STRUCT(Internal_DrawTextureArguments)
        Rect screenRect;
        Rect sourceRect;
        int32_t leftBorder = 0;
        int32_t rightBorder = 0;
        int32_t topBorder = 0;
        int32_t bottomBorder = 0;
        Color color;
        Vector4 borderWidths;
        Vector4 cornerRadiuses;
        int32_t pass = 0;
        Ref<Texture> texture;
        Ref<Material> mat;
    };

    class Graphics : public System::Object
    {
        XK_CLASS(Graphics, System::Object)
      public:
        // The most instances one instanced mesh draw takes; read from the engine on first use.
        static int32_t kMaxDrawMeshInstanceCount;

        // Copies the source into the destination (null destination: the screen).
        static void Blit(Ref<Texture> source, Ref<RenderTexture> dest);
        // Draws the source into the destination through one pass of the material (-1: all
        // passes), the destination made the active target; a null material raises
        // ArgumentNullException naming "mat".
        static void Blit(Ref<Texture> source, Ref<RenderTexture> dest, Ref<Material> mat, int32_t pass);
        // A rectangle of one element and mip of src into dst at (dstX, dstY), on the device; the
        // CPU copy of a readable destination follows only when the source has one too. A null
        // texture or a region that does not fit logs an error and copies nothing.
        static void CopyTexture(Ref<Texture> src, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY,
                                int32_t srcWidth, int32_t srcHeight, Ref<Texture> dst, int32_t dstElement,
                                int32_t dstMip, int32_t dstX, int32_t dstY);

        // The texture into a rectangle of the current GUI or pixel space, its vertices white,
        // every pass of the material (null: the built-in GUI texture material).
        static void DrawTexture(Rect screenRect, Ref<Texture> texture);
        static void DrawTexture(Rect screenRect, Ref<Texture> texture, Ref<Material> mat);
        static void Internal_DrawTexture(Internal_DrawTextureArguments& args);

      private:
        static void EnsureInitialized();
    };

    class GL : public System::Object
    {
        XK_CLASS(GL, System::Object)
      public:
        // Begin modes.
        static constexpr int32_t LINES = 1;
        static constexpr int32_t LINE_STRIP = 2;
        static constexpr int32_t TRIANGLES = 4;
        static constexpr int32_t TRIANGLE_STRIP = 5;
        static constexpr int32_t QUADS = 7;

        static void Vertex3(float x, float y, float z);
        static void TexCoord3(float x, float y, float z);
        static void TexCoord2(float x, float y);
        static void PushMatrix();
        static void PopMatrix();
        // Projection 0..1 in x and y, view identity.
        static void LoadOrtho();
        // Any mode but the five above raises ArgumentException.
        static void Begin(int32_t mode);
        static void End();
    };

    class Gizmos : public System::Object
    {
        XK_CLASS(Gizmos, System::Object)
      public:
        static void DrawLine(Vector3 from, Vector3 to);
        static void DrawWireSphere(Vector3 center, float radius);
        static void DrawSphere(Vector3 center, float radius);
        static void set_color(Color value);
    };

    class GeometryUtility : public System::Object
    {
        XK_CLASS(GeometryUtility, System::Object)
      public:
        // The six planes of the camera's view frustum in a new array; a null camera raises
        // NullReferenceException.
        static Ref<xk::Array<Plane>> CalculateFrustumPlanes(Ref<Camera> camera);
        // The same into `planes`, with the checks of the matrix form.
        static void CalculateFrustumPlanes(Ref<Camera> camera, Ref<xk::Array<Plane>> planes);
        // Writes the six frustum planes of the matrix into `planes`; a null array raises
        // ArgumentNullException, one of another length ArgumentException (both naming
        // "planes"; the array is left as it was).
        static void CalculateFrustumPlanes(Matrix4x4 worldToProjectionMatrix, Ref<xk::Array<Plane>> planes);
        // All six planes of a six-element array, else each one: false when the box lies
        // wholly behind one of them (true for an empty array).
        static bool TestPlanesAABB(Ref<xk::Array<Plane>> planes, Bounds bounds);
    };
} // namespace KolviEngine
