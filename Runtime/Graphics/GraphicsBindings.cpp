/*
 * Script calls on GL and RenderTexture land here as plain functions that turn integers, pointers
 * and managed wrappers into engine calls. A wrapper is first resolved to its native render
 * texture; instance members raise a null reference exception when that fails, while the calls that
 * take a texture as an argument pass the null on. Calls that depend on the graphics device or the
 * temporary pool test for it first and do nothing, or return null, without it. No state is kept
 * here. RegisterGraphicsBindings has to run before scripts can reach any of these functions.
 */
#include "Runtime/Graphics/GraphicsBindings.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/MatrixStack.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

namespace
{
    // The checked cast makes a wrapper around some other kind of object come out as null, so
    // callers have one failure case to handle, not two.
    RenderTexture* RenderTextureOf(ScriptingObjectPtr wrapper)
    {
        return dynamic_kolvi_object_cast<RenderTexture>(Scripting::GetEngineObjectFromWrapper(wrapper));
    }

    // Used by the instance members, where a missing object is the script's error. The reference is
    // formed straight after the raise, so this relies on the raise not returning.
    RenderTexture& SelfRenderTexture(ScriptingObjectPtr self)
    {
        RenderTexture* texture = RenderTextureOf(self);
        if (texture == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *texture;
    }

    void GL_Begin(int32_t mode)
    {
        // GLBegin itself decides which modes are valid; its refusal becomes a managed argument
        // exception carrying the rejected number.
        if (!GLBegin(mode))
            Scripting::RaiseArgumentException("Invalid mode for GL.Begin: %i", mode);
    }

    void GL_End()
    {
        // Without a graphics device the call is a no-op and raises nothing.
        if (HasGfxDevice())
            GetGfxDevice().ImmediateEnd();
    }

    int32_t Graphics_Internal_GetMaxDrawMeshInstanceCount()
    {
        // A fixed limit: the device is not asked, so scripts get the same answer on every machine.
        return 1023;
    }

    void RenderTexture_Internal_Create(ScriptingObjectPtr self)
    {
        RenderTexture* texture = Object::Produce<RenderTexture>();
        // When no object could be made, the managed wrapper stays unconnected, and later instance
        // calls on it raise through SelfRenderTexture.
        if (texture == nullptr)
            return;
        // The order matters: the object is marked and reset to its defaults first, then tied to
        // its wrapper, and woken last, so that waking sees a complete object which already has its
        // managed side.
        texture->SetCreatedFromScript(true);
        texture->Reset();
        Scripting::ConnectManagedWrapper(self, texture);
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    }

    void RenderTexture_SetActive(ScriptingObjectPtr texture)
    {
        // Uses RenderTextureOf, not SelfRenderTexture, so a wrapper with no render texture behind
        // it passes null on to SetActive and raises no exception.
        if (HasGfxDevice())
            RenderTexture::SetActive(RenderTextureOf(texture), 0, -1, 0, 0);
    }

    ScriptingObjectPtr RenderTexture_GetActive()
    {
        return Scripting::GetManagedWrapperForObject(RenderTexture::GetActive(0));
    }

    void RenderTexture_set_depth(ScriptingObjectPtr self, int32_t bits)
    {
        // The requested bits pick one of three formats: 0 or less gives no depth, 1 to 16 the
        // 16-bit format without stencil, anything above the 24-bit format with stencil. So 16 has
        // no stencil, while 24 and 32 both end in the same format.
        SelfRenderTexture(self).SetDepthFormat(bits <= 0    ? kDepthFormatNone
                                               : bits <= 16 ? kDepthFormatMin16bits_NoStencil
                                                            : kDepthFormatMin24bits_Stencil);
    }

    void RenderTexture_SetSRGBReadWrite(ScriptingObjectPtr self, int32_t sRGB)
    {
        // The managed flag crosses as a 32-bit integer, and any non-zero value counts as true.
        SelfRenderTexture(self).SetSRGBReadWrite(sRGB != 0);
    }

    void RenderTexture_SetRenderTextureDescriptor_Injected(ScriptingObjectPtr self, const RenderTextureDesc* desc)
    {
        // The descriptor arrives by pointer and is read without a null test, so the managed side
        // must always pass a valid one.
        SelfRenderTexture(self).SetRenderTextureDescFromScript(*desc);
    }

    void RenderTexture_GetDescriptor_Injected(ScriptingObjectPtr self, RenderTextureDesc* out)
    {
        *out = SelfRenderTexture(self).GetRenderTextureDesc();
    }

    ScriptingObjectPtr RenderTexture_GetTemporary_Internal_Injected(const RenderTextureDesc* desc)
    {
        RenderBufferManager* manager = GetRenderBufferManager();
        // The pool belongs to the render buffer manager; before that exists, or after it is gone,
        // the script receives null.
        if (manager == nullptr)
            return nullptr;
        return Scripting::GetManagedWrapperForObject(manager->GetTextures().GetTempBuffer(*desc));
    }

    void RenderTexture_ReleaseTemporary(ScriptingObjectPtr texture)
    {
        // With no manager there is no pool to return the texture to, so the call does nothing.
        if (RenderBufferManager* manager = GetRenderBufferManager())
            manager->GetTextures().ReleaseTempBuffer(RenderTextureOf(texture));
    }

    int32_t RenderTexture_get_width(ScriptingObjectPtr self)
    {
        // Width and height are read from the descriptor, whereas the setters below go through the
        // texture's own methods.
        return SelfRenderTexture(self).GetRenderTextureDesc().width;
    }
    int32_t RenderTexture_get_height(ScriptingObjectPtr self)
    {
        return SelfRenderTexture(self).GetRenderTextureDesc().height;
    }
    void RenderTexture_set_width(ScriptingObjectPtr self, int32_t width)
    {
        SelfRenderTexture(self).SetWidth(width);
    }
    void RenderTexture_set_height(ScriptingObjectPtr self, int32_t height)
    {
        SelfRenderTexture(self).SetHeight(height);
    }
    void RenderTexture_set_graphicsFormat(ScriptingObjectPtr self, int32_t format)
    {
        // The format crosses as an integer and is cast unchanged; no range check happens at this
        // point.
        SelfRenderTexture(self).SetGraphicsFormat(GraphicsFormat(format));
    }
    int32_t RenderTexture_get_graphicsFormat(ScriptingObjectPtr self)
    {
        return int32_t(SelfRenderTexture(self).GetGraphicsFormat());
    }
} // namespace

// Each string pairs a managed class and method with its native function. Renaming the managed
// method, or changing its parameters, needs the same change here, since the name is plain text the
// C++ compiler cannot check.
void RegisterGraphicsBindings()
{
    // The three matrix calls need no adaptation, so the engine functions are registered directly,
    // with no wrapper above.
    Scripting::RegisterInternalCall("KolviEngine.GL::PushMatrix", &GLPushMatrix);
    Scripting::RegisterInternalCall("KolviEngine.GL::PopMatrix", &GLPopMatrix);
    Scripting::RegisterInternalCall("KolviEngine.GL::LoadOrtho", &GLLoadOrtho);
    Scripting::RegisterInternalCall("KolviEngine.GL::Begin", &GL_Begin);
    Scripting::RegisterInternalCall("KolviEngine.GL::End", &GL_End);
    Scripting::RegisterInternalCall("KolviEngine.Graphics::Internal_GetMaxDrawMeshInstanceCount",
                                    &Graphics_Internal_GetMaxDrawMeshInstanceCount);
    Scripting::RegisterInternalCall("KolviEngine.RenderTexture::Internal_Create", &RenderTexture_Internal_Create);
    Scripting::RegisterInternalCall("KolviEngine.RenderTexture::SetActive", &RenderTexture_SetActive);
    Scripting::RegisterInternalCall("KolviEngine.RenderTexture::GetActive", &RenderTexture_GetActive);
    Scripting::RegisterInternalCall("KolviEngine.RenderTexture::set_depth", &RenderTexture_set_depth);
    Scripting::RegisterInternalCall("KolviEngine.RenderTexture::SetSRGBReadWrite", &RenderTexture_SetSRGBReadWrite);
    Scripting::RegisterInternalCall("KolviEngine.RenderTexture::SetRenderTextureDescriptor_Injected",
                                    &RenderTexture_SetRenderTextureDescriptor_Injected);
    Scripting::RegisterInternalCall("KolviEngine.RenderTexture::GetDescriptor_Injected",
                                    &RenderTexture_GetDescriptor_Injected);
    Scripting::RegisterInternalCall("KolviEngine.RenderTexture::GetTemporary_Internal_Injected",
                                    &RenderTexture_GetTemporary_Internal_Injected);
    Scripting::RegisterInternalCall("KolviEngine.RenderTexture::ReleaseTemporary", &RenderTexture_ReleaseTemporary);
    Scripting::RegisterInternalCall("KolviEngine.RenderTexture::get_width", &RenderTexture_get_width);
    Scripting::RegisterInternalCall("KolviEngine.RenderTexture::get_height", &RenderTexture_get_height);
    Scripting::RegisterInternalCall("KolviEngine.RenderTexture::set_width", &RenderTexture_set_width);
    Scripting::RegisterInternalCall("KolviEngine.RenderTexture::set_height", &RenderTexture_set_height);
    Scripting::RegisterInternalCall("KolviEngine.RenderTexture::set_graphicsFormat", &RenderTexture_set_graphicsFormat);
    Scripting::RegisterInternalCall("KolviEngine.RenderTexture::get_graphicsFormat", &RenderTexture_get_graphicsFormat);
}
