#pragma once
// Draws one texture into a rectangle of GUI space with the device's current matrices: one
// quad, or a nine-slice grid whose border cells keep their size while the centre
// stretches. The vertices carry one colour; the material (the built-in
// "Hidden/Internal-GUITexture" one when none is given) gets the texture, the snapped
// rectangle, the outline widths and the corner radii as properties. GUI coordinates are
// snapped to whole device pixels while the immediate-mode GUI has set a target size.
//
// Main thread only: the snap state and the built-in material are unguarded process state.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstdint>
#include <vector>

class Material;
class Texture;

// A negative pass draws every pass of the material.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder,
                    int32_t rightBorder, int32_t topBorder, int32_t bottomBorder, ColorRGBA32 color,
                    const Vector4f& borderWidths, const Vector4f& cornerRadiuses, Material* material, int32_t pass);
void DrawGUITextureSimple(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material,
                          int32_t pass);
void DrawGUITextureWithBorders(const Rectf& screenRect, Texture* texture, int32_t leftBorder, int32_t rightBorder,
                               int32_t topBorder, int32_t bottomBorder, ColorRGBA32 color, Material* material,
                               int32_t pass);

void SetGUIPixelSnapMatrices(const Matrix4x4f& guiToClip, const Matrix4x4f& clipToGUI);
// (0, 0) turns snapping off.
void SetGUIPixelSnapScreenSize(const Vector2f& size);
Vector2f SnapGUIPointToPixels(const Vector2f& point, Vector2f* pixel = nullptr);
Rectf SnapGUIRectToPixels(const Rectf& rect, Rectf* pixelRect = nullptr);

// The geometry DrawGUITexture writes, as one pure function (tests): 4 vertices and 6
// indices without borders, 16 and 54 with any border not 0 (negative ones included).
struct GUITextureVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
void BuildGUITextureGeometry(const Rectf& snappedRect, const Vector2f& texelSize, const Vector2f& uvScale,
                             const Rectf& sourceRect, int32_t leftBorder, int32_t rightBorder, int32_t topBorder,
                             int32_t bottomBorder, ColorRGBA32 color, std::vector<GUITextureVertex>& vertices,
                             std::vector<uint16_t>& indices);
// The "_CornerRadiuses" and "_BorderWidths" values for a snapped rectangle.
Vector4f GUITextureCornerRadiuses(const Rectf& snappedRect, const Vector4f& cornerRadiuses);
Vector4f GUITextureBorderWidths(const Rectf& snappedRect, const Vector4f& borderWidths, const Vector4f& radiuses);

// What of a texture decides the "_MainTex_ST" a draw gives it.
struct GUITextureSizes
{
    int dataWidth = 0, dataHeight = 0;
    // The padded size on the device.
    int gpuWidth = 0, gpuHeight = 0;
    bool is2D = true;
    int usageMode = 0;
    int mipCount = 1;
};
// A padded 2D texture (not one padded on purpose, usage mode 6) is sampled over its data
// only, at the mip level the quality level's texture quality starts from; else (1, 1, 0, 0).
Vector4f GUITextureMainTexScaleOffset(const GUITextureSizes& sizes, int textureQuality);

// The managed Internal_DrawTextureArguments, in field order: the record the internal call
// "KolviEngine.Graphics::Internal_DrawTexture" takes.
struct DrawTextureArguments
{
    Rectf screenRect;
    Rectf sourceRect;
    int32_t leftBorder, rightBorder, topBorder, bottomBorder;
    ColorRGBAf color;
    Vector4f borderWidths;
    Vector4f cornerRadiuses;
    int32_t pass;
    int32_t padding;
    ScriptingObjectPtr texture;
    ScriptingObjectPtr material;
};

// The internal call "KolviEngine.Graphics::Internal_DrawTexture".
void RegisterGUITextureInternalCalls();
