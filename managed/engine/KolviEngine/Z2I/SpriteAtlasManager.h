#pragma once
// KolviEngine.Z2I.SpriteAtlasManager: the managed end of the engine's atlas registry. The
// engine calls RequestAtlas for each atlas tag that sprites wait for (raising
// atlasRequested with the tag and a callback that registers the atlas it is given), and
// PostRegisteredAtlas after it registered an atlas (raising atlasRegistered). Main thread,
// except the add and remove of atlasRegistered (any thread, without a lock).

#include "KolviEngine/Z2I/SpriteAtlas.h"
#include "xk/actions.h"

namespace KolviEngine::Z2I
{
    class SpriteAtlasManager : public System::Object
    {
        XK_CLASS(SpriteAtlasManager, System::Object)
      public:
        using AtlasCallback = System::Action1<Ref<SpriteAtlas>>;
        using AtlasRequestHandler = System::Action2<Ref<System::String>, Ref<AtlasCallback>>;

        // Read by RequestAtlas; the class offers no subscription member for it.
        static inline constinit Ref<AtlasRequestHandler> atlasRequested;
        static inline constinit Ref<AtlasCallback> atlasRegistered;
        // The callback handed to atlasRequested's listeners, made on first use.
        static inline constinit Ref<AtlasCallback> s_RegisterCallback;

        static void add_atlasRegistered(Ref<AtlasCallback> handler);
        static void remove_atlasRegistered(Ref<AtlasCallback> handler);

        // Called by the engine: false when atlasRequested has no listener.
        static bool RequestAtlas(Ref<System::String> tag);
        // Called by the engine after it registered an atlas.
        static void PostRegisteredAtlas(Ref<SpriteAtlas> atlas);
        static void Register(Ref<SpriteAtlas> atlas);
    };
} // namespace KolviEngine::Z2I
