#pragma once
// One buffer of one realtime-GI system as an ordinary texture, for looking at what the
// runtime works with: albedo or emission input, irradiance or directionality output (the
// system's rectangle of its atlas), or the light its input sample points received. A
// terrain split into chunk systems is shown whole. Nothing in the player asks for these; a
// debug view does, building a job per request.
// Threading: main thread (the input-lighting copy runs on the kit's worker and is waited for).

#include "Runtime/GI/GIHelpers.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>

class EnlightenRuntimeManager;
class EnlightenSceneMapping;
class Texture2D;

// One counted use of a texture: the texture goes with its last use.
class GITextureReference
{
  public:
    GITextureReference() = default;
    explicit GITextureReference(Texture2D* texture);
    ~GITextureReference();
    GITextureReference(GITextureReference&& other) noexcept;
    GITextureReference& operator=(GITextureReference&& other) noexcept;
    GITextureReference(const GITextureReference&) = delete;
    GITextureReference& operator=(const GITextureReference&) = delete;
    Texture2D* Get() const { return m_Texture; }
    explicit operator bool() const { return m_Texture != nullptr; }

  private:
    Texture2D* m_Texture = nullptr;
};

enum GIRuntimeTextureStatus : int32_t
{
    kGIRuntimeTextureDone = 0,
    kGIRuntimeTextureNoSize = 2,
    kGIRuntimeTextureNoMapping = 3,
    kGIRuntimeTextureNoSource = 4,
    kGIRuntimeTextureNoData = 5,
    kGIRuntimeTextureNoResult = 6,
};

struct CreateEnlightenRuntimeTextureJob
{
    GITextureType type = kGITextureCharting; // 1, 2, 3, 4 or 7 give a texture
    Hash128 key;                             // the requester's; not read here
    Hash128 systemId;
    Texture2D* sourceTexture = nullptr; // types 3 and 4: the atlas texture holding the system
    GITextureReference result;

    // The filled and uploaded texture, or none (nothing is logged).
    GITextureReference Execute(EnlightenRuntimeManager& manager, const EnlightenSceneMapping& mapping);
    // What the last Execute stopped at.
    GIRuntimeTextureStatus status = kGIRuntimeTextureNoSize;
};
