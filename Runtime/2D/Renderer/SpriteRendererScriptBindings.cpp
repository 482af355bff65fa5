/*
 * Answers the managed sprite getter: a name is tied to a native function, which turns the wrapper
 * into its renderer and hands back the sprite's wrapper, or null without a sprite.
 */
#include "Runtime/2D/Renderer/SpriteRendererScriptBindings.h"

#include "Runtime/2D/Renderer/SpriteRenderer.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

namespace
{
    ScriptingObjectPtr SpriteRenderer_get_sprite(ScriptingObjectPtr self)
    {
        SpriteRenderer* renderer =
            dynamic_kolvi_object_cast<SpriteRenderer>(Scripting::GetEngineObjectFromWrapper(self));
        // The cast also gives null for an object of another type, so that case raises too.
        if (renderer == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        Sprite* sprite = renderer->GetSprite();
        return sprite != nullptr ? Scripting::GetManagedWrapperForObject(sprite) : nullptr;
    }
} // namespace

void RegisterSpriteRendererInternalCalls()
{
    Scripting::RegisterInternalCall("KolviEngine.SpriteRenderer::get_sprite", &SpriteRenderer_get_sprite);
}
