#pragma once
// Instance-ID lookups the camera code shares: the object an ID names when it is still
// alive and of the expected class, else null; and giving a temporary texture back to the
// pool by ID (the ID is cleared).
//
// Threading: main thread.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"

inline Camera* CameraFromInstanceID(int32_t id)
{
    Object* object = Object::IDToPointer(id);
    return object != nullptr && object->IsDerivedFrom<Camera>() ? static_cast<Camera*>(object) : nullptr;
}

inline RenderTexture* RenderTextureFromInstanceID(int32_t id)
{
    Object* object = Object::IDToPointer(id);
    return object != nullptr && object->IsDerivedFrom<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
}

inline void ReleaseTemporaryTexture(RenderTexture* texture)
{
    if (texture != nullptr)
        if (RenderBufferManager* manager = GetRenderBufferManager())
            manager->GetTextures().ReleaseTempBuffer(texture);
}

inline void ReleaseTemporaryTextureByID(int32_t& id)
{
    // 0 names no object: most of a camera's texture slots stay empty every frame.
    if (id == 0)
        return;
    ReleaseTemporaryTexture(RenderTextureFromInstanceID(id));
    id = 0;
}
