/*
 * Answers the managed Sprite class by finding the native sprite behind a wrapper and handing over
 * its values. The getters go through SpriteSelf, which raises when there is no sprite; structs are
 * written through a pointer from the caller, flags travel as 0 or 1 in an int32_t, and textures go
 * back as wrappers. RegisterSpriteInternalCalls ties each function to its managed name, so a
 * changed signature or name has to change on both sides.
 */
#include "Runtime/2D/Sprite/SpriteScriptBindings.h"

#include "Runtime/2D/Common/SpriteDataAccess.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

namespace
{
    Sprite& SpriteSelf(ScriptingObjectPtr self)
    {
        // The cast yields null for a wrapper with no native object and for one whose object is not
        // a Sprite, so both raise the same exception. The raise must not come back here, because
        // the pointer is dereferenced next.
        Sprite* sprite = dynamic_kolvi_object_cast<Sprite>(Scripting::GetEngineObjectFromWrapper(self));
        if (sprite == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *sprite;
    }

    ScriptingObjectPtr WrapperOf(Texture2D* texture)
    {
        // A sprite without a texture answers managed null, and no wrapper is asked for.
        return texture != nullptr ? Scripting::GetManagedWrapperForObject(texture) : nullptr;
    }

    void Sprite_get_bounds(ScriptingObjectPtr self, AABB* result)
    {
        *result = SpriteSelf(self).GetBounds();
    }
    void Sprite_get_rect(ScriptingObjectPtr self, Rectf* result)
    {
        *result = SpriteSelf(self).GetRect();
    }
    void Sprite_get_border(ScriptingObjectPtr self, Vector4f* result)
    {
        *result = SpriteSelf(self).GetBorder();
    }
    ScriptingObjectPtr Sprite_get_texture(ScriptingObjectPtr self)
    {
        return WrapperOf(SpriteSelf(self).GetRenderData().texture);
    }
    ScriptingObjectPtr Sprite_get_associatedAlphaSplitTexture(ScriptingObjectPtr self)
    {
        return WrapperOf(SpriteSelf(self).GetRenderData().alphaTexture);
    }
    float Sprite_get_pixelsPerUnit(ScriptingObjectPtr self)
    {
        return SpriteSelf(self).GetPixelsToUnits();
    }
    void Sprite_get_pivot(ScriptingObjectPtr self, Vector2f* result)
    {
        // The native pivot is a fraction of the rectangle while managed code gets pixels: a 32 x
        // 16 sprite with pivot (0.25, 0.75) answers (8, 12).
        const Sprite& sprite = SpriteSelf(self);
        *result = Vector2f(sprite.GetRect().width * sprite.GetPivot().x, sprite.GetRect().height * sprite.GetPivot().y);
    }
    int32_t Sprite_GetPacked(ScriptingObjectPtr self)
    {
        // Reduced to 1 or 0, since the masked bits alone would carry the flag's own value.
        return (SpriteSelf(self).GetRenderData().settingsRaw & kSpritePacked) != 0 ? 1 : 0;
    }
    int32_t Sprite_GetPackingMode(ScriptingObjectPtr self)
    {
        // The answer doubles as the managed packing mode: 1 with the rectangle bit set, 0 without
        // it.
        return (SpriteSelf(self).GetRenderData().settingsRaw & kSpritePackingModeRectangle) != 0 ? 1 : 0;
    }
    // This is the part of the texture the mesh covers, which can be smaller than the sprite's
    // rectangle: a tight 64 x 64 sprite around a 32 pixel box with an extrude of 1 answers 34 x
    // 34.
    void Sprite_GetTextureRect(ScriptingObjectPtr self, Rectf* result)
    {
        *result = SpriteSelf(self).GetRenderData().textureRect;
    }
    void Sprite_GetInnerUVs(ScriptingObjectPtr self, Vector4f* result)
    {
        *result = SpriteSelf(self).GetInnerUVs();
    }
    void Sprite_GetOuterUVs(ScriptingObjectPtr self, Vector4f* result)
    {
        *result = SpriteSelf(self).GetOuterUVs();
    }
    void Sprite_GetPadding(ScriptingObjectPtr self, Vector4f* result)
    {
        *result = SpriteSelf(self).GetPadding();
    }
    ScriptingArrayPtr Sprite_get_vertices(ScriptingObjectPtr self)
    {
        // The sprite is resolved before the call, so a destroyed one raises before an array is
        // built. The same holds for triangles and texture coordinates.
        return GetSpriteVertices(SpriteSelf(self));
    }
    ScriptingArrayPtr Sprite_get_triangles(ScriptingObjectPtr self)
    {
        return GetSpriteTriangles(SpriteSelf(self));
    }
    ScriptingArrayPtr Sprite_get_uv(ScriptingObjectPtr self)
    {
        return GetSpriteUVs(SpriteSelf(self));
    }
    // The texture comes as its native object (null for none) without a check: a sprite
    // without a texture is made and simply has nothing to sample.
    ScriptingObjectPtr Sprite_CreateSprite(ScriptingObjectPtr texture, const Rectf* rect, const Vector2f* pivot,
                                           float pixelsPerUnit, uint32_t extrude, int32_t meshType,
                                           const Vector4f* border, int32_t generateFallbackPhysicsShape)
    {
        // An object of another class is cast to null as well, and is then treated as no texture.
        Texture2D* source = dynamic_kolvi_object_cast<Texture2D>(Scripting::GetEngineObjectFromWrapper(texture));
        // The mesh type crosses as a plain number and is cast unchanged, so the managed
        // enumeration has to use the values of SpriteMeshType.
        Sprite* sprite = Sprite::CreateSprite(source, *rect, *pivot, pixelsPerUnit, extrude, SpriteMeshType(meshType),
                                              *border, generateFallbackPhysicsShape != 0);
        return Scripting::GetManagedWrapperForObject(sprite);
    }
} // namespace

void RegisterSpriteInternalCalls()
{
    using Scripting::RegisterInternalCall;
    // The compiler cannot compare these functions with their managed declarations, so the name and
    // the parameters must be matched by hand. Names ending in _Injected belong to the calls that
    // pass structs by pointer; the others use plain values, wrappers or arrays.
    RegisterInternalCall("KolviEngine.Sprite::get_bounds_Injected", &Sprite_get_bounds);
    RegisterInternalCall("KolviEngine.Sprite::get_rect_Injected", &Sprite_get_rect);
    RegisterInternalCall("KolviEngine.Sprite::get_border_Injected", &Sprite_get_border);
    RegisterInternalCall("KolviEngine.Sprite::get_texture", &Sprite_get_texture);
    RegisterInternalCall("KolviEngine.Sprite::get_associatedAlphaSplitTexture",
                         &Sprite_get_associatedAlphaSplitTexture);
    RegisterInternalCall("KolviEngine.Sprite::get_pixelsPerUnit", &Sprite_get_pixelsPerUnit);
    RegisterInternalCall("KolviEngine.Sprite::get_pivot_Injected", &Sprite_get_pivot);
    RegisterInternalCall("KolviEngine.Sprite::GetPacked", &Sprite_GetPacked);
    RegisterInternalCall("KolviEngine.Sprite::GetPackingMode", &Sprite_GetPackingMode);
    RegisterInternalCall("KolviEngine.Sprite::GetTextureRect_Injected", &Sprite_GetTextureRect);
    RegisterInternalCall("KolviEngine.Sprite::GetInnerUVs_Injected", &Sprite_GetInnerUVs);
    RegisterInternalCall("KolviEngine.Sprite::GetOuterUVs_Injected", &Sprite_GetOuterUVs);
    RegisterInternalCall("KolviEngine.Sprite::GetPadding_Injected", &Sprite_GetPadding);
    RegisterInternalCall("KolviEngine.Sprite::get_vertices", &Sprite_get_vertices);
    RegisterInternalCall("KolviEngine.Sprite::get_triangles", &Sprite_get_triangles);
    RegisterInternalCall("KolviEngine.Sprite::get_uv", &Sprite_get_uv);
    RegisterInternalCall("KolviEngine.Sprite::CreateSprite_Injected", &Sprite_CreateSprite);
}
