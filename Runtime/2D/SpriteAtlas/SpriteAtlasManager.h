#pragma once
// SpriteAtlasManager: binds sprites to atlases that were not loaded with them. A sprite
// whose atlas reference does not resolve asks for a registered atlas carrying one of its
// atlas tags (FindAtlasForSprite); when there is none it waits, and on the next frame the
// manager asks managed code for the tag (the managed SpriteAtlasManager.RequestAtlas, which
// raises atlasRequested). Scripts hand atlases back through Register, which binds every
// sprite waiting for the atlas's tag and then reports the atlas to managed code
// (PostRegisteredAtlas).
//
// Atlases stay listed under their tag until a lookup meets one that no longer exists; the
// next Update purges them. There is no explicit unregistration.
//
// Storage: one manager per process (GetSpriteAtlasManager), created on first use and
// destroyed by the runtime cleanups; its containers use the SpriteAtlas label.
// Threading: main thread only (internal call, sprite wake-up and player-loop step).

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Sprite;
class SpriteAtlas;

class SpriteAtlasManager
{
  public:
    // How the manager reaches managed code. The default invokes the managed
    // SpriteAtlasManager's "RequestAtlas" and "PostRegisteredAtlas"; tests give their own.
    class ManagedCallbacks
    {
      public:
        virtual ~ManagedCallbacks() = default;
        // True when some listener took the request; false when nobody listens. A thrown
        // exception sets *threw (the callee logs it).
        virtual bool RequestAtlas(const char* tag, bool* threw) = 0;
        virtual void PostRegisteredAtlas(SpriteAtlas& atlas) = 0;
    };

    // Null callbacks: the managed class's methods. The callbacks must outlive the manager.
    explicit SpriteAtlasManager(MemLabelId label, ManagedCallbacks* callbacks = nullptr);
    virtual ~SpriteAtlasManager();

    // Registers the atlas of that instance ID under its tag (nothing for an ID that does
    // not resolve to an atlas), binds the sprites waiting for the tag in their order, then
    // calls PostRegisteredAtlas.
    void Register(int32_t atlasInstanceID);
    // The registered atlas to bind the sprite to: the lowest instance ID among those whose
    // tag the sprite carries (a warning when several match); null when none, in which
    // case the sprite waits and its tags are requested on the next Update.
    SpriteAtlas* FindAtlasForSprite(const Sprite& sprite);
    void QueueAtlasRequest(int32_t spriteInstanceID);
    // Player-loop step: purges atlases found dead, fires pending requests.
    void Update();

    // Inspection for tests.
    const dynamic_array<int32_t>* GetAtlasesForTag(const core::string& tag) const;
    const dynamic_array<int32_t>* GetWaitingSprites(const core::string& tag) const;
    const dynamic_array<core::string>& GetRequestedTags() const { return m_RequestedTags; }
    bool HasPendingRequests() const { return m_RequestsPending; }

  private:
    void PurgeDeadAtlases();
    void FireRequests();

    ManagedCallbacks* m_Callbacks;
    core::hash_map<core::string, dynamic_array<int32_t>> m_AtlasesByTag;
    core::hash_map<core::string, dynamic_array<int32_t>> m_WaitingSpritesByTag;
    dynamic_array<core::string> m_RequestedTags;
    bool m_RequestsPending = false;
    bool m_DeadAtlasFound = false;
};

SpriteAtlasManager& GetSpriteAtlasManager();
