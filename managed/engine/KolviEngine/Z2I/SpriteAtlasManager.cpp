/*
 * Carries atlas requests and registrations between the engine and managed listeners. A request
 * goes out through atlasRequested together with a callback; when a listener calls that callback
 * with an atlas, Register passes it to the engine, and PostRegisteredAtlas later tells the
 * atlasRegistered listeners. The delegates are static, so they are shared by the whole program.
 */
#include "KolviEngine/Z2I/SpriteAtlasManager.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Z2I::SpriteAtlasManager, "KolviEngine.CoreModule.dll", "KolviEngine.Z2I", "SpriteAtlasManager", xk::TA_Public | xk::TA_Sealed | xk::TA_Abstract)
    XK_STATIC_FIELD(atlasRequested, xk::FA_Private)
    XK_STATIC_FIELD(atlasRegistered, xk::FA_Private)
    XK_STATIC_FIELD(s_RegisterCallback, xk::FA_Private)
    XK_METHOD(add_atlasRegistered, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(remove_atlasRegistered, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(RequestAtlas, xk::MA_Private)
    XK_METHOD(PostRegisteredAtlas, xk::MA_Private)
    XK_METHOD(Register, xk::MA_Assembly)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Register, "KolviEngine.Z2I.SpriteAtlasManager::Register(KolviEngine.Z2I.SpriteAtlas)", void(Ref<KolviEngine::Z2I::SpriteAtlas>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Z2I
{
    void SpriteAtlasManager::add_atlasRegistered(Ref<AtlasCallback> handler)
    {
        xk::EventAdd(atlasRegistered, handler);
    }
    void SpriteAtlasManager::remove_atlasRegistered(Ref<AtlasCallback> handler)
    {
        xk::EventRemove(atlasRegistered, handler);
    }

    bool SpriteAtlasManager::RequestAtlas(Ref<System::String> tag)
    {
        // Taken once into a local, so the delegate that was tested is the one invoked.
        Ref<AtlasRequestHandler> handlers = atlasRequested;
        if (!handlers.raw())
            return false;
        // One delegate serves all requests: it carries no tag, so nothing in it depends on which
        // request it was made for.
        if (!s_RegisterCallback.raw())
            s_RegisterCallback = xk::MakeDelegate<AtlasCallback>(&SpriteAtlasManager::Register);
        handlers->Invoke(tag, s_RegisterCallback);
        // True says that listeners were asked, not that one of them supplied an atlas.
        return true;
    }

    void SpriteAtlasManager::PostRegisteredAtlas(Ref<SpriteAtlas> atlas)
    {
        if (Ref<AtlasCallback> handlers = atlasRegistered; handlers.raw())
            handlers->Invoke(atlas);
    }

    void SpriteAtlasManager::Register(Ref<SpriteAtlas> atlas)
    {
        XK_CALL(Register)(atlas);
    }
} // namespace KolviEngine::Z2I
