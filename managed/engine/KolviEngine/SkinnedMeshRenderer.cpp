/*
 * Exposes the skinned mesh renderer to managed code: the tables register the quality enum, the
 * class and its internal calls, and each method forwards to the engine with the wrapper as first
 * argument. The methods keep nothing between calls, so a getter asks the engine each time. Flags
 * and the enum cross as int32_t and are converted here, while bounds cross by pointer. Names used
 * in XK_CALL have to match the entries in the table.
 */
#include "KolviEngine/SkinnedMeshRenderer.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::SkinQuality, "KolviEngine.CoreModule.dll", "KolviEngine", "SkinQuality", xk::TA_Public)
    XK_ENUM_VALUE(Auto) XK_ENUM_VALUE(Bone1) XK_ENUM_VALUE(Bone2) XK_ENUM_VALUE(Bone4)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::SkinnedMeshRenderer, "KolviEngine.CoreModule.dll", "KolviEngine", "SkinnedMeshRenderer", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD(get_sharedMesh, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_sharedMesh, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_rootBone, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_rootBone, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_bones, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_bones, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_quality, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_quality, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_updateWhenOffscreen, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_updateWhenOffscreen, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_localBounds, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_localBounds, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetBlendShapeWeight, xk::MA_Public)
    XK_METHOD(SetBlendShapeWeight, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_sharedMesh, "KolviEngine.SkinnedMeshRenderer::get_sharedMesh()", Ref<KolviEngine::Mesh>(Ref<Self>))
    XK_INTERNAL_CALL(set_sharedMesh, "KolviEngine.SkinnedMeshRenderer::set_sharedMesh(KolviEngine.Mesh)", void(Ref<Self>, Ref<KolviEngine::Mesh>))
    XK_INTERNAL_CALL(get_rootBone, "KolviEngine.SkinnedMeshRenderer::get_rootBone()", Ref<KolviEngine::Transform>(Ref<Self>))
    XK_INTERNAL_CALL(set_rootBone, "KolviEngine.SkinnedMeshRenderer::set_rootBone(KolviEngine.Transform)", void(Ref<Self>, Ref<KolviEngine::Transform>))
    XK_INTERNAL_CALL(get_bones, "KolviEngine.SkinnedMeshRenderer::get_bones()", Ref<xk::Array<Ref<KolviEngine::Transform>>>(Ref<Self>))
    XK_INTERNAL_CALL(set_bones, "KolviEngine.SkinnedMeshRenderer::set_bones(KolviEngine.Transform[])", void(Ref<Self>, Ref<xk::Array<Ref<KolviEngine::Transform>>>))
    XK_INTERNAL_CALL(get_quality, "KolviEngine.SkinnedMeshRenderer::get_quality()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_quality, "KolviEngine.SkinnedMeshRenderer::set_quality(KolviEngine.SkinQuality)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_updateWhenOffscreen, "KolviEngine.SkinnedMeshRenderer::get_updateWhenOffscreen()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_updateWhenOffscreen, "KolviEngine.SkinnedMeshRenderer::set_updateWhenOffscreen(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_localBounds_Injected, "KolviEngine.SkinnedMeshRenderer::get_localBounds_Injected(KolviEngine.Bounds&)", void(Ref<Self>, KolviEngine::Bounds*))
    XK_INTERNAL_CALL(set_localBounds_Injected, "KolviEngine.SkinnedMeshRenderer::set_localBounds_Injected(KolviEngine.Bounds&)", void(Ref<Self>, KolviEngine::Bounds*))
    XK_INTERNAL_CALL(GetBlendShapeWeight, "KolviEngine.SkinnedMeshRenderer::GetBlendShapeWeight(System.Int32)", float(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(SetBlendShapeWeight, "KolviEngine.SkinnedMeshRenderer::SetBlendShapeWeight(System.Int32,System.Single)", void(Ref<Self>, int32_t, float))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    Ref<Mesh> SkinnedMeshRenderer::get_sharedMesh()
    {
        return XK_CALL(get_sharedMesh)(this);
    }
    // The reference is passed on without a test, null included, so what a null mesh does is
    // decided by the engine.
    void SkinnedMeshRenderer::set_sharedMesh(Ref<Mesh> value)
    {
        XK_CALL(set_sharedMesh)(this, value);
    }
    Ref<Transform> SkinnedMeshRenderer::get_rootBone()
    {
        return XK_CALL(get_rootBone)(this);
    }
    void SkinnedMeshRenderer::set_rootBone(Ref<Transform> value)
    {
        XK_CALL(set_rootBone)(this, value);
    }
    // The array comes from the engine on each call. Fetch it once before a loop instead of calling
    // the getter for each element.
    Ref<xk::Array<Ref<Transform>>> SkinnedMeshRenderer::get_bones()
    {
        return XK_CALL(get_bones)(this);
    }
    // Takes the whole array; there is no call for a single bone. To replace one, get the array,
    // change the element and assign the array again.
    void SkinnedMeshRenderer::set_bones(Ref<xk::Array<Ref<Transform>>> value)
    {
        XK_CALL(set_bones)(this, value);
    }
    SkinQuality SkinnedMeshRenderer::get_quality()
    {
        // The cast does no range check: whatever number the engine returns becomes a SkinQuality,
        // so the enumerator values have to agree with the engine's numbering.
        return SkinQuality(XK_CALL(get_quality)(this));
    }
    void SkinnedMeshRenderer::set_quality(SkinQuality value)
    {
        // Sends the enumerator's underlying number, the inverse of the cast in the getter.
        // Renumbering the enum would change what the engine receives.
        XK_CALL(set_quality)(this, int32_t(value));
    }
    bool SkinnedMeshRenderer::get_updateWhenOffscreen()
    {
        return XK_CALL(get_updateWhenOffscreen)(this) != 0;
    }
    void SkinnedMeshRenderer::set_updateWhenOffscreen(bool value)
    {
        // Gives the engine exactly 1 or 0, matching the int32_t in the registered signature; the
        // getter accepts any nonzero value as true.
        XK_CALL(set_updateWhenOffscreen)(this, value ? 1 : 0);
    }
    // Returns a copy, so changing its centre or size has no effect on the renderer until the
    // result is passed to set_localBounds.
    Bounds SkinnedMeshRenderer::get_localBounds()
    {
        Bounds bounds;
        // The result comes back through the pointer, because the registered call returns void.
        XK_CALL(get_localBounds_Injected)(this, &bounds);
        return bounds;
    }
    void SkinnedMeshRenderer::set_localBounds(Bounds value)
    {
        // The address is that of the local parameter, valid only during the call. The registered
        // pointer is not const, but a write through it would reach this copy and not the caller's
        // bounds.
        XK_CALL(set_localBounds_Injected)(this, &value);
    }
    // The index goes to the engine as given, so the engine decides how an index outside the mesh's
    // blend shapes is treated.
    float SkinnedMeshRenderer::GetBlendShapeWeight(int32_t index)
    {
        return XK_CALL(GetBlendShapeWeight)(this, index);
    }
    // The weight is neither clamped nor scaled here: SetBlendShapeWeight(2, 150) hands index 2 and
    // 150 to the engine. Each call sets one shape, so a pose of several shapes takes one call for
    // each.
    void SkinnedMeshRenderer::SetBlendShapeWeight(int32_t index, float value)
    {
        XK_CALL(SetBlendShapeWeight)(this, index, value);
    }
} // namespace KolviEngine
