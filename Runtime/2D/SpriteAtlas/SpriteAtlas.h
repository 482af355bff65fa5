#pragma once
// SpriteAtlas: the record of how a set of sprites was packed into shared atlas textures.
// For every packed sprite it keeps a SpriteAtlasData (texture, rectangle, UV transform,
// scale) under the sprite's render-data key; a sprite bound to the atlas copies its record
// into its own render data (Sprite::ApplyAtlasRenderData). The atlas itself does nothing on load:
// it is a lookup table that registers with the SpriteAtlasManager only when scripts hand it
// over (SpriteAtlasManager::Register).
//
// Storage: the object owns its containers; the map's buckets use the object's label, the
// arrays the dynamic-array label, the tag the string label. References inside are PPtrs.
// Threading: loaded on any loading thread, queried on the main thread.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Texture2D;

// The packed placement of one sprite. The stored order of the fields is this order.
struct SpriteAtlasData
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect;
    Vector2f textureRectOffset;
    Vector2f atlasRectOffset;
    Vector4f uvTransform;
    float downscaleMultiplier = 1.0f;
    uint32_t settingsRaw = 0;

    static const char* GetTypeString() { return "SpriteAtlasData"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SpriteRenderDataKeyHash
{
    uint32_t operator()(const SpriteRenderDataKey& key) const;
};

class SpriteAtlas : public NamedObject
{
    DECLARE_OBJECT_CLASS(SpriteAtlas, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    typedef core::hash_map<SpriteRenderDataKey, SpriteAtlasData, SpriteRenderDataKeyHash> RenderDataMap;

    SpriteAtlas(MemLabelId label, ObjectCreationMode mode);

    // Loading registers the atlas nowhere: the manager learns of it only through Register.
    void AwakeFromLoad(AwakeFromLoadMode) override {}
    void CheckConsistency() override {}
    void Reset() override {}

    // The record stored under the sprite's render-data key, or null. Valid until the map
    // is next loaded.
    const SpriteAtlasData* GetRenderData(const Sprite& sprite) const;
    // Whether the atlas holds the sprite's key; no sprite gives false.
    bool CanBindTo(const Sprite* sprite) const;

    const core::string& GetTag() const { return m_Tag; }
    bool IsVariant() const { return m_IsVariant; }
    const RenderDataMap& GetRenderDataMap() const { return m_RenderDataMap; }
    const dynamic_array<PPtr<Sprite>>& GetPackedSprites() const { return m_PackedSprites; }
    const dynamic_array<core::string>& GetPackedSpriteNames() const { return m_PackedSpriteNamesToIndex; }

    // For the tools that build atlases and for tests: the first record of a key wins.
    void SetTag(const core::string& tag) { m_Tag = tag; }
    void SetIsVariant(bool variant) { m_IsVariant = variant; }
    void AddPackedSprite(const Sprite& sprite, const core::string& name, const SpriteAtlasData& data);

  protected:
    ~SpriteAtlas() override;

  private:
    RenderDataMap m_RenderDataMap;
    dynamic_array<PPtr<Sprite>> m_PackedSprites;
    dynamic_array<core::string> m_PackedSpriteNamesToIndex;
    core::string m_Tag;
    bool m_IsVariant = false;
};

// Registers the class, its internal call ("KolviEngine.Z2I.SpriteAtlas::CanBindTo"), the
// atlas manager's internal call and its player-loop step. Idempotent.
void RegisterSpriteAtlasClass();
