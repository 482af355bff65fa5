#pragma once
// Drawing one texture into a render target through a full-screen quad and a material (the
// built-in blit materials, or a given one), and the device-matrix helpers every full-screen
// draw uses. Textures, command buffers and the cameras' image effects all blit through here.
//
// Storage: the built-in blit materials are made on first use and kept until
// CleanupBuiltinBlitMaterials (engine cleanup).
// Threading: main thread, against the current graphics device.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

class GfxDevice;
class Material;
class RenderTexture;
class Shader;
class Texture;
struct ShaderPassContext;

enum BuiltinBlitMaterial
{
    kBlitMaterialCopy = 0,
    kBlitMaterialTexArraySlice = 1,
    kBlitMaterialCopyDepth = 2,
    kBlitMaterialConvertTexture = 3,
    kBlitMaterialToDepth = 4,
    kBlitMaterialToDepthMSAA = 5,
    kBlitMaterialTexArraySliceToDepth = 6,
    kBlitMaterialTexArraySliceToDepthMSAA = 7,
    kBlitMaterialFromTex2DToTexArraySlice = 8,
    kBuiltinBlitMaterialCount = 9,
};

enum BlitFlags : uint32_t
{
    kBlitSetRenderTarget = 1,
    kBlitBindMainTexture = 2,
    kBlitActivationFlag = 4,
};

namespace ImageFilters
{
    // A shader by name: the script mapper's, else a loaded one (the built-in resources).
    Shader* FindBuiltinShader(const char* name);
    // Null (with "Unable to blit. Shader is not yet initialized!") when its shader is missing.
    Material* GetBuiltinBlitMaterial(int index);
    // Whether a blit of the source into the target (null: the screen) must flip vertically: a
    // source stored upside down (negative texel height).
    bool NeedsVerticalFlip(const Texture* source, const RenderTexture* target);
    // Whether the built-in material's shader is there to blit with (nothing logged).
    bool HasBuiltinBlitShader(BuiltinBlitMaterial index);
    void CleanupBuiltinBlitMaterials();

    // Blit with the built-in material the textures call for. A null source copies the
    // active target's camera rectangle into the destination; source == destination does nothing.
    void Blit(ShaderPassContext& passContext, Texture* source, RenderTexture* destination, int sourceSlice,
              int destinationSlice, const Vector2f& scale, const Vector2f& offset, uint32_t flags);
    // Pass -1 draws every pass; a pass outside the shader's passes is an error.
    void BlitWithMaterial(ShaderPassContext& passContext, Texture* source, RenderTexture* destination,
                          int destinationSlice, Material* material, int pass, uint32_t flags, int face,
                          const Vector2f& scale, const Vector2f& offset);

    // Draws the source rectangle [sourceMin, sourceMax] (texture coordinates) into the
    // destination rectangle [destinationMin, destinationMax] (0..1 of the target) with a
    // built-in material; indices 1, 6 and 7 read the source slice.
    void BlitWithBuiltinMaterial(Texture* source, const Vector2f& sourceMin, const Vector2f& sourceMax,
                                 RenderTexture* destination, const Vector2f& destinationMin,
                                 const Vector2f& destinationMax, BuiltinBlitMaterial index, int sourceSlice,
                                 int destinationSlice);
} // namespace ImageFilters

// Orthographic 0..1 projection with the given depth range, identity view.
void LoadFullScreenOrthoMatrix(GfxDevice& device, float nearPlane, float farPlane);
// Orthographic projection over a pixel rect, depth -1..100; identity view when asked.
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setView);
void SetViewportFromRect(const Rectf& rect);
// Viewport and pixel matrices over the whole display (only display 0 is driven).
void SetupPixelCorrectViewport(int display);
// The device's camera clip planes (kolvi_CameraWorldClipPlanes0..5) from its current
// projection and view.
void SetDeviceCameraClipPlanes(GfxDevice& device);

// Saves the device's world, view and projection; restores them when the scope ends and
// refreshes the device's camera clip planes from them.
class ScopedDeviceMatrices
{
  public:
    explicit ScopedDeviceMatrices(GfxDevice& device);
    ~ScopedDeviceMatrices();
    ScopedDeviceMatrices(const ScopedDeviceMatrices&) = delete;
    ScopedDeviceMatrices& operator=(const ScopedDeviceMatrices&) = delete;

  private:
    GfxDevice& m_Device;
    Matrix4x4f m_World, m_View, m_Projection;
};
