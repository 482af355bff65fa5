/*
 * Keeps the placement of packed sprites in the atlas textures and finds one by the sprite's render
 * data key. Placements arrive from a stored stream through Transfer or one at a time through
 * AddPackedSprite; GetRenderData looks them up and CanBindTo rests on that lookup.
 * RegisterSpriteAtlasClass sets things going: it registers the class, whose initialization hooks
 * the atlas manager's update into the player loop, and queues the managed calls.
 */
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"

#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Core/Callbacks/PlayerLoopSteps.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Core/HashFunctions.h"

#include <cstring>
#include <type_traits>

namespace
{
    // Declared ahead because the registration macro below takes their addresses; the definitions
    // follow in the same unnamed namespace further down.
    void InitializeSpriteAtlasClass();
    void CleanupSpriteAtlasClass();
} // namespace

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(SpriteAtlas, "SpriteAtlas", "Core", 687078895, &InitializeSpriteAtlasClass,
                                        nullptr, &CleanupSpriteAtlasClass)
IMPLEMENT_OBJECT_SERIALIZE(SpriteAtlas)

template <class TransferFunction> void SpriteAtlasData::Transfer(TransferFunction& transfer)
{
    // The order and the names here are the stored form, so moving or renaming a field changes how
    // existing data is read.
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    // Nothing is copied back after the transfers, so when reading, the values reach the fields
    // through these wrappers.
    MathTransfer::Rect rect{textureRect};
    MathTransfer::Vector2 rectOffset{textureRectOffset}, atlasOffset{atlasRectOffset};
    MathTransfer::Vector4 transform{uvTransform};
    transfer.Transfer(rect, "textureRect");
    transfer.Transfer(rectOffset, "textureRectOffset");
    transfer.Transfer(atlasOffset, "atlasRectOffset");
    transfer.Transfer(transform, "uvTransform");
    transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");
    transfer.Transfer(settingsRaw, "settingsRaw");
}

uint32_t SpriteRenderDataKeyHash::operator()(const SpriteRenderDataKey& key) const
{
    // The key is packed into 24 bytes, 16 for the first part and 8 for the second. Hashing the
    // struct itself could take in padding, and equal keys might then hash differently. If a part
    // changes size, the array and the offset must follow.
    uint8_t bytes[24];
    std::memcpy(bytes, key.first.data, 16);
    std::memcpy(bytes + 16, &key.second, 8);
    return ComputeXXHash32(bytes, sizeof(bytes), 0);
}

SpriteAtlas::SpriteAtlas(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_RenderDataMap(label), m_PackedSprites(kMemDynamicArray),
      m_PackedSpriteNamesToIndex(kMemDynamicArray), m_Tag(kMemString)
{
}

SpriteAtlas::~SpriteAtlas() = default;

template <class TransferFunction> void SpriteAtlas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The sprites and their names are parallel lists: entry i of one belongs to entry i of the
    // other.
    transfer.Transfer(m_PackedSprites, "m_PackedSprites", kAlignBytesFlag);
    transfer.Transfer(m_PackedSpriteNamesToIndex, "m_PackedSpriteNamesToIndex", kAlignBytesFlag);
    transfer.Align();
    transfer.Transfer(m_RenderDataMap, "m_RenderDataMap");
    transfer.Transfer(m_Tag, "m_Tag", kAlignBytesFlag);
    transfer.Transfer(m_IsVariant, "m_IsVariant");
    transfer.Align();
    // A damaged stream (counts beyond its bytes) has been reported once by the reader; a
    // half-read table would bind sprites to zeroed placements, so the atlas holds nothing.
    if constexpr (std::is_same_v<TransferFunction, BinaryStreamRead>)
        if (transfer.GetCachedReader().IsOutOfBounds())
        {
            m_RenderDataMap.clear();
            m_PackedSprites.clear();
            m_PackedSpriteNamesToIndex.clear();
            m_Tag.clear();
            m_IsVariant = false;
        }
}

const SpriteAtlasData* SpriteAtlas::GetRenderData(const Sprite& sprite) const
{
    // The result points into the table, so it should not be kept across a new read or an added
    // sprite. Null means the atlas has no placement for this sprite.
    auto it = m_RenderDataMap.find(sprite.GetRenderDataKey());
    return it != m_RenderDataMap.end() ? &it->second : nullptr;
}

bool SpriteAtlas::CanBindTo(const Sprite* sprite) const
{
    return sprite != nullptr && GetRenderData(*sprite) != nullptr;
}

void SpriteAtlas::AddPackedSprite(const Sprite& sprite, const core::string& name, const SpriteAtlasData& data)
{
    m_PackedSprites.push_back(PPtr<Sprite>(&sprite));
    m_PackedSpriteNamesToIndex.push_back(name);
    // Filed under the render data key and not by list position, so lookups do not depend on the
    // order of the two lists.
    m_RenderDataMap.insert(sprite.GetRenderDataKey(), data);
}

namespace
{
    void SpriteAtlasManagerUpdateStep()
    {
        GetSpriteAtlasManager().Update();
    }

    void InitializeSpriteAtlasClass()
    {
        // The name must be the same as in the cleanup below, or the step would stay hooked after
        // the class is gone.
        PlayerLoop::SetStepFunction("EarlyUpdate/SpriteAtlasManagerUpdate", &SpriteAtlasManagerUpdateStep);
    }

    void CleanupSpriteAtlasClass()
    {
        // A null function empties the step, so the loop no longer calls the manager.
        PlayerLoop::SetStepFunction("EarlyUpdate/SpriteAtlasManagerUpdate", nullptr);
    }

    // The sprite must not be null; a missing sprite answers false rather than raising.
    int32_t SpriteAtlas_CanBindTo(ScriptingObjectPtr self, ScriptingObjectPtr sprite)
    {
        // An object of another class casts to null and raises like a destroyed atlas.
        SpriteAtlas* atlas = dynamic_kolvi_object_cast<SpriteAtlas>(Scripting::GetEngineObjectFromWrapper(self));
        if (atlas == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        Sprite* target = dynamic_kolvi_object_cast<Sprite>(Scripting::GetEngineObjectFromWrapper(sprite));
        return atlas->CanBindTo(target) ? 1 : 0;
    }

    void SpriteAtlasManager_Register(ScriptingObjectPtr atlas)
    {
        // Hands over the instance id, without resolving the atlas or checking its class here.
        GetSpriteAtlasManager().Register(Scripting::GetInstanceIDFromManagedWrapper(atlas));
    }

    void RegisterSpriteAtlasInternalCalls()
    {
        Scripting::RegisterInternalCall("KolviEngine.Z2I.SpriteAtlas::CanBindTo", &SpriteAtlas_CanBindTo);
        Scripting::RegisterInternalCall("KolviEngine.Z2I.SpriteAtlasManager::Register", &SpriteAtlasManager_Register);
    }
} // namespace

void RegisterSpriteAtlasClass()
{
    // Makes repeated calls harmless: the class and the registrar are added once. The flag is set
    // before the work, so a nested call returns at once too.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterClass_SpriteAtlas();
    // Only queues the function; the managed names are bound when the registrars are run.
    AddInternalCallRegistrar(&RegisterSpriteAtlasInternalCalls);
}
