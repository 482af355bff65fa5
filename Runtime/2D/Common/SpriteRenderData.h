#pragma once
// SpriteRenderData: the drawable part of a sprite: the textures it samples, the triangle
// mesh covering its pixels, where it sits in its texture, and the GPU copies of the mesh.
// A Sprite owns one; a sliced or tiled sprite renderer owns another for its generated
// geometry; an atlas overwrites the placement fields when it binds a packed sprite.
//
// Storage: the mesh is a reference-counted SharedMeshData (label Sprites, 16-bit indices).
// Writers make it private first (UnshareMesh: copy on write); readers on other threads take
// a reference (AcquireMesh) and release it when done, so they keep the geometry they saw.
// The GPU buffers belong to the record and are rebuilt from the mesh when buffersDirty.
// Threading: every write on the main thread; references may be held anywhere.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class SharedMeshData;
class Texture2D;
class VertexFormat;

struct SecondarySpriteTexture
{
    core::string name;
    PPtr<Texture2D> texture;

    static const char* GetTypeString() { return "SecondarySpriteTexture"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(texture, "texture");
        transfer.Transfer(name, "name");
    }
};

// "settingsRaw" bits. Bits 9-31 are carried through storage and atlas binding unchanged.
enum SpriteSettingsBits : uint32_t
{
    kSpritePacked = 0x1,
    // Set: rectangle packing; clear: tight packing.
    kSpritePackingModeRectangle = 0x2,
    kSpritePackingRotationMask = 0x3C,
    kSpritePackingRotationShift = 2,
    kSpriteMeshTypeTight = 0x40,
    // A non-forced UV regeneration leaves the UVs alone.
    kSpriteHoldUVs = 0x80,
    // The sprite renderer generates no sliced or tiled geometry for the sprite, and the
    // render data can be prepared without a texture (its geometry drawn as it stands).
    kSpriteNoTilingGeometry = 0x100,
    kSpritePreparedWithoutTexture = 0x100,
};

// How a packed sprite lies in its atlas page.
enum SpritePackingRotation : uint32_t
{
    kSpritePackingRotationNone = 0,
    kSpritePackingRotationFlipHorizontal = 1,
    kSpritePackingRotationFlipVertical = 2,
    kSpritePackingRotationRotate180 = 3,
};

class SpriteRenderData
{
  public:
    SpriteRenderData();
    ~SpriteRenderData();
    SpriteRenderData(const SpriteRenderData&) = delete;
    SpriteRenderData& operator=(const SpriteRenderData&) = delete;

    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    dynamic_array<SecondarySpriteTexture> secondaryTextures;
    Rectf textureRect;
    Vector2f textureRectOffset;
    // (-1, -1) until an atlas fills the record.
    Vector2f atlasRectOffset{-1.0f, -1.0f};
    // pixel x = position x * x + y; pixel y = position y * z + w.
    Vector4f uvTransform{1.0f, 0.0f, 1.0f, 0.0f};
    float downscaleMultiplier = 1.0f;
    uint32_t settingsRaw = 0;
    bool uvsDirty = true;
    bool buffersDirty = true;

    uint32_t GetPackingRotation() const
    {
        return (settingsRaw & kSpritePackingRotationMask) >> kSpritePackingRotationShift;
    }

    // Releases the GPU buffers and drops the mesh reference; the record then has no mesh
    // (the destructor's first step).
    void ReleaseMesh();
    // Releases the GPU buffers and marks UVs and buffers for regeneration.
    void InvalidateBuffers();
    // Copy on write: a private copy when someone else holds the mesh.
    void UnshareMesh();
    // One more reference on the mesh (the caller releases it); null without a mesh.
    SharedMeshData* AcquireMesh() const;
    SharedMeshData* AcquireUnsharedMesh();
    // The mesh for reading on the main thread (no reference taken).
    const SharedMeshData* GetMesh() const { return m_Mesh; }
    // The texture: the live object, else loaded through the persistent manager.
    Texture2D* GetTexture() const;

    // A 4-vertex quad covering `rect` (pixels), the pivot `pivotOffset` pixels from the
    // rectangle's centre placed at the origin, scaled by 1 / pixelsPerUnit.
    void GenerateQuadMesh(const Rectf& rect, const Vector2f& pivotOffset, float pixelsPerUnit);
    // A private mesh around the texture's opaque pixels in `rect` (holes filled, simplified by
    // the traced area), or the rectangle's quad when they give no triangles; uvTransform maps it.
    // Returns the outline's bounds in pixels of the rectangle's crop.
    Rectf GenerateTightMesh(Texture2D* texture, const Rectf& rect, const Vector2f& pivotOffset, uint32_t extrude,
                            float pixelsPerUnit);
    // A generated triangle mesh (positions in sprite units, 16-bit indices) with one
    // sub-mesh over all of it. The vertices gain the position and first texture coordinate
    // channels and keep the others. With no indices the vertex and index data stay as they
    // are and the sub-mesh covers nothing.
    void SetTriangleMesh(const Vector3f* positions, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);
    // Regenerates UV0 from the positions when the UVs are dirty or `force` (and the texture
    // resolves; a held UV set is kept unless forced).
    void GenerateUVs(bool force, const Vector2f& pivot, const Rectf& spriteRect);
    // After loading: false (and the mesh emptied) when the stored geometry disagrees with
    // its own sizes: channel records outside their streams, fewer vertex bytes than the
    // layout needs, an odd index-buffer size, sub-meshes outside the index buffer or
    // indices outside the vertices.
    bool ValidateLoadedGeometry();
    // Rebuilds the GPU buffers from the mesh when they are dirty (and a device exists).
    void UpdateBuffersIfDirty();
    const MeshBuffers& GetBuffers() const { return m_Buffers; }
    VertexFormat* GetVertexFormat() const { return m_VertexFormat; }

    static const char* GetTypeString() { return "SpriteRenderData"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

  private:
    void UploadBuffers();
    template <class TransferFunction> void TransferOldGeometry(TransferFunction& transfer);

    SharedMeshData* m_Mesh = nullptr;
    VertexFormat* m_VertexFormat = nullptr;
    MeshBuffers m_Buffers;
};

// Texture coordinates of sprite-local positions: each position goes to texture pixels
// through uvTransform, is mirrored by the packing rotation (0 none, 1 horizontally,
// 2 vertically, 3 both) across the packed rectangle (textureRect's size, placed where the
// transform maps the sprite rectangle, pivot in fractions, shifted by textureRectOffset) and
// scaled to 0..1 by the texture's texel size and the downscale multiplier. A rotation above 3
// writes nothing.
void GenerateSpriteUVs(uint8_t* uvs, uint32_t uvStride, const uint8_t* positions, uint32_t positionStride,
                       uint32_t count, const Vector2f& texelSize, const Vector2f& pivot, const Rectf& spriteRect,
                       const Vector4f& uvTransform, const Rectf& textureRect, float downscaleMultiplier,
                       const Vector2f& textureRectOffset, uint32_t packingRotation);
