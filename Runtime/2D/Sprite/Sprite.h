#pragma once
// Sprite: the asset naming a rectangle of a texture as a drawable 2D image: its rectangle
// in texture pixels, pivot, pixels-per-unit scale, nine-slice border, the render data
// (texture, texture rectangle and geometry) that renderers and the UI build meshes from,
// an optional physics outline and optional bones.
//
// Storage: the object model owns sprites; the sprite owns its render data, whose mesh is
// reference-counted shared data (readers on other threads hold their own reference). A
// sprite packed into an atlas takes its texture placement from the atlas when it wakes
// (ApplyAtlasRenderData). Renderers drawing the sprite are linked in its user list (SpriteUser):
// they hear when it is bound to an atlas and when it goes away. A sprite holds a run-time id from the process-wide
// SpriteIDGenerator from its first AwakeFromLoad until MainThreadCleanup (a reused slot gives a different id).
// Threading: main thread only.

#include "Runtime/2D/Common/SpriteRenderData.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Graphics/AlphaOutline.h"
#include "Runtime/2D/Sprite/SpriteUser.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class SpriteAtlas;
struct SpriteAtlasData;
class Texture2D;

// Stored form of a GUID: "GUID" {"data[0]" .. "data[3]"}, transferred in place.
struct GUIDTransferProxy
{
    uint32_t* words;
    static const char* GetTypeString() { return "GUID"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(words[0], "data[0]");
        transfer.Transfer(words[1], "data[1]");
        transfer.Transfer(words[2], "data[2]");
        transfer.Transfer(words[3], "data[3]");
    }
};

// The identity of a sprite's source image and of the sprite within it; atlases find their
// records by it. Stored as "pair" {"first" GUID, "second" SInt64}.
struct SpriteRenderDataKey
{
    GUID first;
    int64_t second = 0;

    bool operator==(const SpriteRenderDataKey& o) const { return first == o.first && second == o.second; }
    bool operator!=(const SpriteRenderDataKey& o) const { return !(*this == o); }

    static const char* GetTypeString() { return "pair"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        GUIDTransferProxy guid{first.data};
        transfer.Transfer(guid, "first");
        transfer.Transfer(second, "second");
    }
};

struct SpriteBone
{
    core::string name;
    Vector3f position;
    Quaternionf rotation;
    float length = 0.0f;
    int32_t parentId = -1;
};

// The mesh a sprite asks for at creation.
enum SpriteMeshType : int32_t
{
    kSpriteMeshFullRect = 0,
    kSpriteMeshTight = 1,
};

class Sprite : public NamedObject
{
    DECLARE_OBJECT_CLASS(Sprite, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    Sprite(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    uint32_t GetExtrude() const { return m_Extrude; }
    bool IsPolygon() const { return m_IsPolygon; }
    uint32_t GetSpriteID() const { return m_SpriteID; }
    const SpriteRenderDataKey& GetRenderDataKey() const { return m_RenderDataKey; }
    const dynamic_array<core::string>& GetAtlasTags() const { return m_AtlasTags; }
    PPtr<SpriteAtlas> GetSpriteAtlas() const { return m_SpriteAtlas; }
    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    const dynamic_array<dynamic_array<Vector2f>>& GetPhysicsShape() const { return m_PhysicsShape; }
    const dynamic_array<SpriteBone>& GetBones() const { return m_Bones; }
    bool IsRenderDataClean() const { return !m_RD.uvsDirty && !m_RD.buffersDirty; }
    // Marks the UVs and GPU mesh of every live sprite to be rebuilt before their next use.
    static void DirtyAllSpriteRenderData();

    // (left, bottom, right, top) space between the texture rectangle and the rectangle.
    Vector4f GetPadding() const;
    // Texture coordinates of the texture rectangle; (0, 0, 1, 1) without a texture.
    Vector4f GetOuterUVs() const;
    // Texture coordinates of the area inside the border; (0, 0, 1, 1) without a texture.
    Vector4f GetInnerUVs() const;
    // Bounds in world units around the pivot (z from -0.1 to 0.1); `symmetric` makes the
    // box hold the sprite under either flip.
    AABB GetBounds(bool flipX = false, bool flipY = false, bool symmetric = false) const;

    // Sets the sprite up from a texture rectangle: rectangle, pivot (normalised), scale
    // (pixelsPerUnit <= 0 keeps the current one), extrude, requested mesh type and border,
    // and builds its mesh: a tight request on a rectangle of at least 32 x 32 pixels of a
    // texture with CPU pixels gets the outline of its opaque pixels (textureRect becomes the
    // outline's bounds), anything else the full-rectangle quad.
    void Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsPerUnit, uint32_t extrude,
                    SpriteMeshType meshType, const Vector4f& border);
    // Physics outline paths in sprite units around the pivot: a polygon sprite's mesh
    // boundary, else the traced alpha outline of its rectangle (a negative extrude takes the
    // sprite's own).
    void GenerateOutlinePhysicsShape(int alphaThreshold, bool includeHoles, OutlinePaths& paths, int extrude,
                                     float tolerance);
    // False when the texture does not resolve; else regenerates dirty UVs and, with
    // `upload`, rebuilds dirty GPU buffers.
    bool PrepareRenderData(bool upload);
    // A new sprite made from code (woken with mode 4 before and after Initialize).
    static Sprite* CreateSprite(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsPerUnit,
                                uint32_t extrude, SpriteMeshType meshType, const Vector4f& border,
                                bool generateFallbackPhysicsShape);

    // When late binding is allowed, the atlas reference does not resolve and the sprite has
    // atlas tags, asks the atlas manager for a registered atlas with one of them; then, when
    // the atlas resolves and holds this sprite, copies its placement into the render data
    // and marks the render data for regeneration.
    // Returns the atlas's entry for this sprite, or null.
    const SpriteAtlasData* ApplyAtlasRenderData(bool allowLateBinding);
    // Stores the atlas and copies its placement (ApplyAtlasRenderData with late binding); the
    // users then hear that the sprite changed.
    void SetSpriteAtlas(PPtr<SpriteAtlas> atlas);

    // The user list (newest first).
    SpriteUser* GetFirstUser() const { return m_FirstUser; }
    // Every user hears OnSpriteChanged (a user may unlink itself meanwhile).
    void NotifyUsersChanged();

    // Test and tool access to the stored fields.
    void SetRenderDataKey(const SpriteRenderDataKey& key) { m_RenderDataKey = key; }
    void SetAtlasTags(const dynamic_array<core::string>& tags) { m_AtlasTags = tags; }
    void SetSpriteAtlasReference(PPtr<SpriteAtlas> atlas) { m_SpriteAtlas = atlas; }
    void SetRect(const Rectf& rect) { m_Rect = rect; }
    void SetPivot(const Vector2f& pivot);
    void SetBorder(const Vector4f& border) { m_Border = border; }
    void SetPixelsToUnits(float pixelsToUnits) { m_PixelsToUnits = pixelsToUnits; }

  protected:
    ~Sprite() override;

  private:
    friend class SpriteUser;
    // Unlinks every user and tells each one to forget the sprite.
    void DetachUsers();

    SpriteUser* m_FirstUser = nullptr;
    Rectf m_Rect;
    Vector2f m_Offset;
    Vector4f m_Border;
    Vector2f m_Pivot;
    SpriteRenderData m_RD;
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;
    bool m_IsPolygon = false;
    SpriteRenderDataKey m_RenderDataKey;
    dynamic_array<core::string> m_AtlasTags;
    PPtr<SpriteAtlas> m_SpriteAtlas;
    dynamic_array<dynamic_array<Vector2f>> m_PhysicsShape;
    dynamic_array<SpriteBone> m_Bones;
    uint32_t m_SpriteID = 0;
};

// Registers the class. Idempotent.
void RegisterSpriteClass();
