/*
 * Builds, loads and queries sprites and keeps their users informed. Stored sprites are read by
 * Transfer and then woken; sprites made in code are woken, set up by Initialize and woken again.
 * Both routes fill m_RD, and an atlas that holds the sprite overwrites the texture placement
 * there. Changes only set the dirty flags in m_RD, and PrepareRenderData does the rebuilding
 * before a draw. Users form a doubly linked list headed by m_FirstUser, which has to be emptied
 * before the sprite goes away.
 */
#include "Runtime/2D/Sprite/Sprite.h"

#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"
#include "Runtime/Core/RuntimeStatic.h"
#include "Runtime/Utilities/VersionedIndexAllocator.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/2D/Sprite/SpriteMeshGeneration.h"
#include "Runtime/2D/Sprite/SpriteScriptBindings.h"
#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <cstring>
#include <vector>

IMPLEMENT_REGISTER_CLASS(Sprite, "Sprite", 213)
IMPLEMENT_OBJECT_SERIALIZE(Sprite)

namespace
{
    // Made on first use; the runtime's clean-ups destroy it (a sprite freed after them frees
    // an id the new generator does not know, which it ignores).
    RuntimeStatic<VersionedIndexAllocator> s_SpriteIDGenerator(kMemSprites);

    VersionedIndexAllocator& SpriteIDGenerator()
    {
        // Tests for an existing generator first, so that the names are set only on the call that
        // creates it.
        if (VersionedIndexAllocator* generator = s_SpriteIDGenerator.GetIfExists())
            return *generator;
        VersionedIndexAllocator* generator = s_SpriteIDGenerator.Get();
        s_SpriteIDGenerator.SetNames("Rendering", "SpriteIDGenerator");
        return *generator;
    }

    struct SpriteStoredBone
    {
        SpriteBone b;
        static const char* GetTypeString() { return "SpriteBone"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(b.name, "name");
            // The name has a variable length, so the stream is aligned again before the numbers
            // that follow.
            transfer.Align();
            MathTransfer::Vector3 position{b.position};
            MathTransfer::Quaternion rotation{b.rotation};
            transfer.Transfer(position, "position");
            transfer.Transfer(rotation, "rotation");
            transfer.Transfer(b.length, "length");
            transfer.Transfer(b.parentId, "parentId");
        }
    };
    struct SpriteStoredPoint
    {
        Vector2f v;
        static const char* GetTypeString() { return "Vector2f"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(v.x, "x");
            transfer.Transfer(v.y, "y");
        }
    };

    // Copies between a live array and its stored records around one transfer; a matching
    // reader that does not find the field leaves the live array alone.
    template <class Stored, class Live, class TransferFunction, class ToStored, class FromStored>
    void TransferSpriteArray(TransferFunction& transfer, Live& live, const char* name, ToStored toStored,
                             FromStored fromStored, TransferMetaFlags flags = kNoTransferFlags)
    {
        // Stays empty when reading, so the transfer alone decides what it holds.
        std::vector<Stored> stored;
        if (!transfer.IsReading())
            for (const auto& item : live)
                stored.push_back(toStored(item));
        transfer.Transfer(stored, name, flags);
        // Without this test a field the reader did not find would look like an empty array and
        // wipe the live one.
        if (transfer.IsReading() && (!transfer.IsSafeBinaryRead() || transfer.DidReadLastProperty()))
        {
            live.clear();
            for (const Stored& item : stored)
                live.push_back(fromStored(item));
        }
    }

} // namespace

Sprite::Sprite(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_AtlasTags(label), m_PhysicsShape(kMemDynamicArray), m_Bones(kMemDynamicArray)
{
}

Sprite::~Sprite()
{
    // A user still linked here would be left with a pointer to a destroyed sprite.
    DetachUsers();
}

// Pushes this user on the front of the sprite's list in constant time. A null sprite leaves the
// user unlinked with a null cached pointer.
void SpriteUser::LinkTo(Sprite* sprite)
{
    // Has to come first: the old neighbours would otherwise still point at this user after its
    // links are overwritten. It also leaves m_Previous null, as the head of a list needs. Linking
    // to the same sprite again just moves the user to the front.
    Unlink();
    m_CachedSprite = sprite;
    if (sprite == nullptr)
        return;
    m_Sprite = sprite;
    m_Next = sprite->m_FirstUser;
    if (m_Next != nullptr)
        m_Next->m_Previous = this;
    sprite->m_FirstUser = this;
}

// Takes the user out of its list and does nothing if it is in none. m_CachedSprite is left as it
// is, so DetachUsers clears that separately.
void SpriteUser::Unlink()
{
    if (m_Sprite == nullptr)
        return;
    // No previous user means this one is the head. With the list A, B, C, unlinking A makes B the
    // first user and sets B's m_Previous to null.
    if (m_Previous != nullptr)
        m_Previous->m_Next = m_Next;
    else
        m_Sprite->m_FirstUser = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
    m_Sprite = nullptr;
    m_Previous = m_Next = nullptr;
}

void Sprite::DetachUsers()
{
    // Takes the head anew each round, since Unlink moves m_FirstUser on and clears the m_Next a
    // normal walk would need. An empty list ends the loop at once, so repeated calls do no harm.
    while (SpriteUser* user = m_FirstUser)
    {
        user->Unlink();
        user->ClearCachedSprite();
    }
}

void Sprite::NotifyUsersChanged()
{
    // A user may unlink itself (or link elsewhere) while it hears of the change.
    for (SpriteUser* user = m_FirstUser; user != nullptr;)
    {
        // Read before the call, because Unlink clears m_Next and the walk would end early. A
        // callback may remove its own user but must leave this saved neighbour in the list.
        SpriteUser* next = user->m_Next;
        user->OnSpriteChanged();
        user = next;
    }
}

// The order of the calls is the stored layout and the strings are the stored field names, so
// changing either one affects existing data. The user list and m_SpriteID are run-time state and
// are not stored.
template <class TransferFunction> void Sprite::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    MathTransfer::Rect rect{m_Rect};
    MathTransfer::Vector2 offset{m_Offset}, pivot{m_Pivot};
    MathTransfer::Vector4 border{m_Border};
    transfer.Transfer(rect, "m_Rect");
    transfer.Transfer(offset, "m_Offset");
    transfer.Transfer(border, "m_Border");
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    transfer.Transfer(pivot, "m_Pivot");
    transfer.Transfer(m_Extrude, "m_Extrude");
    transfer.Transfer(m_IsPolygon, "m_IsPolygon");
    // The bool before this takes less than a full word, so the stream is padded before the key.
    transfer.Align();
    transfer.Transfer(m_RenderDataKey, "m_RenderDataKey");
    transfer.Transfer(m_AtlasTags, "m_AtlasTags");
    transfer.Transfer(m_SpriteAtlas, "m_SpriteAtlas");
    transfer.Align();
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();
    // The physics outline: paths of points.
    std::vector<std::vector<SpriteStoredPoint>> paths;
    if (!transfer.IsReading())
        for (const dynamic_array<Vector2f>& path : m_PhysicsShape)
        {
            std::vector<SpriteStoredPoint> stored;
            for (const Vector2f& point : path)
                stored.push_back(SpriteStoredPoint{point});
            paths.push_back(stored);
        }
    transfer.Transfer(paths, "m_PhysicsShape", kAlignBytesFlag);
    // The same guard as in TransferSpriteArray, written out here because the paths are nested one
    // level deeper.
    if (transfer.IsReading() && (!transfer.IsSafeBinaryRead() || transfer.DidReadLastProperty()))
    {
        m_PhysicsShape.clear();
        for (const std::vector<SpriteStoredPoint>& stored : paths)
        {
            dynamic_array<Vector2f> path(kMemDynamicArray);
            for (const SpriteStoredPoint& point : stored)
                path.push_back(point.v);
            m_PhysicsShape.push_back(path);
        }
    }
    TransferSpriteArray<SpriteStoredBone>(
        transfer, m_Bones, "m_Bones", [](const SpriteBone& b) { return SpriteStoredBone{b}; },
        [](const SpriteStoredBone& s) { return s.b; }, kAlignBytesFlag);
}

// May run more than once on a sprite, as CreateSprite does, so each step has to tolerate a repeat.
void Sprite::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Checked before anything else uses the geometry, since the stored sizes come from the data. A
    // mismatch is logged and waking goes on.
    if (!m_RD.ValidateLoadedGeometry())
        ErrorStringObject(
            Format("Sprite '%s' has geometry that does not match its stored sizes; it is loaded without geometry.",
                   GetName())
                .c_str(),
            GetInstanceID());
    // A sprite made or copied in code keeps the atlas it was given: its tags are not asked.
    ApplyAtlasRenderData((mode & kInstantiateOrCreateFromCodeAwakeFromLoad) == 0);
    // Zero means that no id is held. A second wake keeps the first id instead of taking another
    // and losing track of the old one.
    if (m_SpriteID == 0)
        m_SpriteID = SpriteIDGenerator().Allocate();
}

// On either null return the placement in m_RD stays as it was, so a sprite without an atlas entry
// keeps drawing from its own texture.
const SpriteAtlasData* Sprite::ApplyAtlasRenderData(bool allowLateBinding)
{
    SpriteAtlas* atlas = m_SpriteAtlas;
    if (allowLateBinding && atlas == nullptr && !m_AtlasTags.empty())
    {
        atlas = GetSpriteAtlasManager().FindAtlasForSprite(*this);
        // Keeps the atlas that was found, so later calls resolve it directly without a search by
        // tag.
        m_SpriteAtlas = atlas;
    }
    if (atlas == nullptr)
        return nullptr;
    const SpriteAtlasData* data = atlas->GetRenderData(*this);
    if (data == nullptr)
        return nullptr;
    m_RD.texture = data->texture;
    m_RD.alphaTexture = data->alphaTexture;
    m_RD.textureRect = data->textureRect;
    m_RD.textureRectOffset = data->textureRectOffset;
    m_RD.atlasRectOffset = data->atlasRectOffset;
    m_RD.settingsRaw = data->settingsRaw;
    m_RD.uvTransform = data->uvTransform;
    m_RD.downscaleMultiplier = data->downscaleMultiplier;
    // The UVs were computed for the former texture and rectangle, so they and the device buffers
    // have to be rebuilt from the new placement.
    m_RD.uvsDirty = m_RD.buffersDirty = true;
    return data;
}

void Sprite::Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsPerUnit,
                        uint32_t extrude, SpriteMeshType meshType, const Vector4f& border)
{
    // Small rectangles are not worth an outline.
    const bool tightWanted = meshType == kSpriteMeshTight && rect.width >= 32.0f && rect.height >= 32.0f;
    m_Rect = rect;
    // Needs m_Rect to be set already, because the offset is derived from its size. The mesh
    // builders below then use that offset.
    SetPivot(pivot);
    if (pixelsPerUnit > 0.0f)
        m_PixelsToUnits = pixelsPerUnit;
    m_Extrude = extrude;
    m_Border = border;
    m_IsPolygon = false;
    m_RD.texture = texture;
    // Cleared first so that a sprite set up a second time does not keep the bit from its earlier
    // mesh.
    m_RD.settingsRaw &= ~uint32_t(kSpriteMeshTypeTight);
    if (tightWanted && texture != nullptr && texture->GetSharedTextureData() != nullptr)
    {
        const Rectf bounds = m_RD.GenerateTightMesh(texture, rect, m_Offset, extrude, m_PixelsToUnits);
        // The bounds are relative to the rectangle, so its origin is added. With rect (10, 20, 64,
        // 64) and bounds (4, 6, 50, 40), textureRect becomes (14, 26, 50, 40) and the offset set
        // below becomes (4, 6).
        m_RD.textureRect = Rectf(bounds.x + rect.x, bounds.y + rect.y, bounds.width, bounds.height);
        m_RD.settingsRaw |= kSpriteMeshTypeTight;
    }
    else
    {
        m_RD.GenerateQuadMesh(rect, m_Offset, m_PixelsToUnits);
        m_RD.textureRect = rect;
        // The bit records the requested type, so it is set even when a small rectangle or missing
        // pixels led to a quad.
        if (meshType == kSpriteMeshTight)
            m_RD.settingsRaw |= kSpriteMeshTypeTight;
    }
    m_RD.textureRectOffset = Vector2f(m_RD.textureRect.x - rect.x, m_RD.textureRect.y - rect.y);
    m_RD.uvsDirty = m_RD.buffersDirty = true;
}

void Sprite::GenerateOutlinePhysicsShape(int alphaThreshold, bool includeHoles, OutlinePaths& paths, int extrude,
                                         float tolerance)
{
    // Must be empty before the call to GenerateSpriteOutline, which takes non-empty paths as a
    // ready outline and skips the tracing.
    paths.clear();
    // A polygon sprite ignores the threshold, holes, extrude and tolerance arguments and yields at
    // most one path. Its mesh positions are used as they are, so this branch returns before the
    // division by m_PixelsToUnits.
    if (m_IsPolygon)
    {
        const SharedMeshData* mesh = m_RD.GetMesh();
        if (mesh == nullptr || mesh->subMeshes.empty() || mesh->indexBuffer.size() < 2)
            return;
        const VertexData& vertices = mesh->vertexData;
        std::vector<Vector2f> path;
        // The index buffer is counted in bytes and holds 16-bit indices: 12 bytes are 6 indices,
        // or two triangles.
        MeshOutlineFromTriangles(reinterpret_cast<const uint16_t*>(mesh->indexBuffer.data()),
                                 uint32_t(mesh->indexBuffer.size() / 2),
                                 vertices.GetChannelDataPtr(kShaderChannelVertex),
                                 vertices.GetChannelStride(kShaderChannelVertex), vertices.GetVertexCount(), path);
        if (!path.empty())
            paths.push_back(std::move(path));
        return;
    }
    SpriteOutlineRequest request;
    request.rect = m_Rect;
    request.pivotOffset = m_Offset;
    request.alphaThreshold = alphaThreshold;
    request.includeHoles = includeHoles;
    request.extrude = extrude < 0 ? m_Extrude : uint32_t(extrude);
    request.pixelsPerUnit = m_PixelsToUnits;
    request.tolerance = tolerance;
    GenerateSpriteOutline(m_RD.GetTexture(), request, &paths, nullptr, nullptr, nullptr);
    // Traced paths come back in pixels around the pivot. At 100 pixels per unit a point 50 pixels
    // to the right ends up at x = 0.5.
    for (auto& path : paths)
        for (Vector2f& p : path)
            p = Vector2f(p.x / m_PixelsToUnits, p.y / m_PixelsToUnits);
}

bool Sprite::PrepareRenderData(bool upload)
{
    // A sprite flagged kSpritePreparedWithoutTexture goes on even though its texture does not
    // resolve.
    if (m_RD.GetTexture() == nullptr && (m_RD.settingsRaw & kSpritePreparedWithoutTexture) == 0)
        return false;
    // Comes before the upload, so that the buffers are filled with the current UVs.
    m_RD.GenerateUVs(false, m_Pivot, m_Rect);
    if (upload)
        m_RD.UpdateBuffersIfDirty();
    return true;
}

Sprite* Sprite::CreateSprite(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsPerUnit,
                             uint32_t extrude, SpriteMeshType meshType, const Vector4f& border,
                             bool generateFallbackPhysicsShape)
{
    Sprite* sprite = Object::Produce<Sprite>();
    sprite->Reset();
    sprite->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    sprite->Initialize(texture, rect, pivot, pixelsPerUnit, extrude, meshType, border);
    if (generateFallbackPhysicsShape)
    {
        sprite->m_PhysicsShape.clear();
        // Without CPU pixels there is nothing to trace, and the physics shape stays empty.
        if (texture != nullptr && texture->GetSharedTextureData() != nullptr)
        {
            OutlinePaths paths;
            // Further down, the extrude of 0 is raised to 1 and the tolerance of 0.25 becomes a
            // detail of 0.75.
            sprite->GenerateOutlinePhysicsShape(200, true, paths, 0, 0.25f);
            for (const auto& path : paths)
            {
                dynamic_array<Vector2f> stored(kMemDynamicArray);
                stored.assign(path.begin(), path.end());
                sprite->m_PhysicsShape.push_back(std::move(stored));
            }
        }
    }
    // This second wake checks the geometry that Initialize has just built. The id from the first
    // wake is kept.
    sprite->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return sprite;
}

// A null atlas does not always leave the sprite unbound: if it has tags, late binding may find
// another one. Users are told even when no atlas entry was found and the placement did not change.
void Sprite::SetSpriteAtlas(PPtr<SpriteAtlas> atlas)
{
    m_SpriteAtlas = atlas;
    ApplyAtlasRenderData(true);
    NotifyUsersChanged();
}

void Sprite::MainThreadCleanup()
{
    // Users let go of the sprite first, while its mesh still exists.
    DetachUsers();
    // The device buffers go here, on the main thread; the object itself may be freed elsewhere.
    m_RD.ReleaseMesh();
    if (m_SpriteID != 0)
    {
        SpriteIDGenerator().Free(m_SpriteID);
        // Prevents a second cleanup from freeing the same id again, and lets a later wake take a
        // new one.
        m_SpriteID = 0;
    }
    Super::MainThreadCleanup();
}

// Stores the pivot and derives m_Offset, its distance in pixels from the centre of the rectangle.
// For a 32 x 16 rectangle and pivot (0.25, 0.5) the offset is (-8, 0). SetRect does not update the
// offset, so the pivot has to be set after the rectangle.
void Sprite::SetPivot(const Vector2f& pivot)
{
    m_Pivot = pivot;
    m_Offset = Vector2f(m_Rect.width * (pivot.x - 0.5f), m_Rect.height * (pivot.y - 0.5f));
}

// The right and top values are what remains after the offset and the texture rectangle. A 64 x 64
// sprite with a 50 x 40 texture rectangle at offset (4, 6) has padding (4, 6, 10, 18).
Vector4f Sprite::GetPadding() const
{
    const Rectf& tr = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    return Vector4f(o.x, o.y, m_Rect.width - (tr.width + o.x), m_Rect.height - (tr.height + o.y));
}

Vector4f Sprite::GetOuterUVs() const
{
    const Texture2D* texture = m_RD.texture;
    if (texture == nullptr)
        return Vector4f(0, 0, 1, 1);
    const Vector2f texel = texture->GetTexelSize();
    // The multiplier adjusts the rectangle to a downscaled texture: with a texel size of 1/1024
    // and a multiplier of 0.5, x = 512 maps to 0.25.
    const float kx = texel.x * m_RD.downscaleMultiplier, ky = texel.y * m_RD.downscaleMultiplier;
    const Rectf& tr = m_RD.textureRect;
    return Vector4f(kx * tr.x, ky * tr.y, kx * (tr.x + tr.width), ky * (tr.y + tr.height));
}

// Borders are measured from the full rectangle, but the UVs start from the smaller texture
// rectangle, so the padding is taken off each border. A left border of 10 with an offset of 4 lies
// 6 pixels inside the texture rectangle. Nothing is clamped, so a border narrower than the padding
// gives a point outside it.
Vector4f Sprite::GetInnerUVs() const
{
    const Texture2D* texture = m_RD.texture;
    if (texture == nullptr)
        return Vector4f(0, 0, 1, 1);
    const Vector2f texel = texture->GetTexelSize();
    const float kx = texel.x * m_RD.downscaleMultiplier, ky = texel.y * m_RD.downscaleMultiplier;
    const Rectf& tr = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    const Vector4f padding = GetPadding();
    return Vector4f(kx * (tr.x + m_Border.x - o.x), ky * (tr.y + m_Border.y - o.y),
                    kx * (tr.x + tr.width - (m_Border.z - padding.z)),
                    ky * (tr.y + tr.height - (m_Border.w - padding.w)));
}

AABB Sprite::GetBounds(bool flipX, bool flipY, bool symmetric) const
{
    const float w = m_Rect.width / m_PixelsToUnits;
    const float h = m_Rect.height / m_PixelsToUnits;
    float minX, maxX, minY, maxY;
    if (symmetric)
    {
        // Takes the distance from the pivot to the farther edge on both sides. A width of 2 units
        // with pivot x = 0.25 gives -1.5 to 1.5, where the plain box runs from -0.5 to 1.5.
        const float hx = w * std::max(m_Pivot.x, 1.0f - m_Pivot.x);
        const float hy = h * std::max(m_Pivot.y, 1.0f - m_Pivot.y);
        minX = -hx;
        maxX = hx;
        minY = -hy;
        maxY = hy;
    }
    else
    {
        const float ox = m_Offset.x / m_PixelsToUnits, oy = m_Offset.y / m_PixelsToUnits;
        minX = -w * 0.5f - ox;
        maxX = w * 0.5f - ox;
        minY = -h * 0.5f - oy;
        maxY = h * 0.5f - oy;
    }
    if (flipX)
    {
        // Mirroring swaps the two ends as well as their signs, which keeps the minimum below the
        // maximum: -0.5 to 1.5 becomes -1.5 to 0.5. Both are computed before either is
        // overwritten.
        const float a = -maxX, b = -minX;
        minX = a;
        maxX = b;
    }
    if (flipY)
    {
        const float a = -maxY, b = -minY;
        minY = a;
        maxY = b;
    }
    const Vector3f centre((minX + maxX) * 0.5f, (minY + maxY) * 0.5f, 0.0f);
    const Vector3f extent((maxX - minX) * 0.5f, (maxY - minY) * 0.5f, 0.1f);
    return AABB(centre, extent);
}

void Sprite::DirtyAllSpriteRenderData()
{
    std::vector<Object*> sprites;
    Object::FindAllDerivedObjects(TypeOf<Sprite>(), sprites, false);
    for (Object* object : sprites)
    {
        // Only sets flags, so the cost of rebuilding falls on each sprite's next
        // PrepareRenderData.
        SpriteRenderData& data = static_cast<Sprite*>(object)->m_RD;
        data.uvsDirty = data.buffersDirty = true;
    }
}

namespace
{
    // Lets code that knows only the service interface reach the static refresh in Sprite.
    class SpriteRenderDataRefresh : public SpriteRenderDataService
    {
      public:
        void DirtyAllSpriteRenderData() override { Sprite::DirtyAllSpriteRenderData(); }
    };
    SpriteRenderDataRefresh s_SpriteRenderDataRefresh;
} // namespace

void RegisterSpriteClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Set before the calls below, so a nested call would return at once instead of registering
    // twice.
    s_Registered = true;
    RegisterClass_Sprite();
    RegisterSpriteAtlasClass();
    // The service is given the address of an object with static storage, so nothing has to free
    // it.
    SpriteRenderDataService::Set(&s_SpriteRenderDataRefresh);
    AddInternalCallRegistrar(&RegisterSpriteInternalCalls);
}
