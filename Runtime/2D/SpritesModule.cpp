/*
 * Registers the sprite classes and the renderer's internal calls behind a static flag, so later
 * calls skip them.
 */
#include "Runtime/2D/SpritesModule.h"

#include "Runtime/2D/Renderer/SpriteRenderer.h"
#include "Runtime/2D/Renderer/SpriteRendererScriptBindings.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

void RegisterSpritesModule()
{
    static bool s_Registered = false;
    if (!s_Registered)
    {
        s_Registered = true;
        RegisterSpriteClass();
        RegisterSpriteRendererClass();
        AddInternalCallRegistrar(&RegisterSpriteRendererInternalCalls);
    }
    // Outside the guard, so it runs on each call, after the registrations.
    TypeManager::InitializeAllTypes();
}
