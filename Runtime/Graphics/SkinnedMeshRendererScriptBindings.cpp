/*
 * Connects the script-side SkinnedMeshRenderer properties and methods to the native renderer. Each
 * binding first turns the managed wrapper into a native reference through SkinnedSelf, then
 * forwards to the renderer, converting objects to wrappers on the way out and to instance IDs on
 * the way in. RegisterSkinnedMeshRendererInternalCalls publishes the bindings by name, and has to
 * run before scripts can call them.
 */
#include "Runtime/Graphics/SkinnedMeshRendererScriptBindings.h"

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Transform/Transform.h"

#include <vector>

namespace
{
    // Gives the bindings a reference they can use without a null check. A wrapper with no native
    // object behind it, or with one of another type, ends in a null reference exception in the
    // script.
    SkinnedMeshRenderer& SkinnedSelf(ScriptingObjectPtr self)
    {
        SkinnedMeshRenderer* renderer =
            dynamic_kolvi_object_cast<SkinnedMeshRenderer>(Scripting::GetEngineObjectFromWrapper(self));
        // The dereference below relies on this raise not returning.
        if (renderer == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *renderer;
    }

    // Lets getters pass on a missing object as a managed null instead of asking for a wrapper.
    ScriptingObjectPtr SkinnedWrapperOf(Object* object)
    {
        return object != nullptr ? Scripting::GetManagedWrapperForObject(object) : nullptr;
    }

    ScriptingObjectPtr SkinnedMeshRenderer_get_sharedMesh(ScriptingObjectPtr self)
    {
        return SkinnedWrapperOf(SkinnedSelf(self).GetMesh());
    }
    void SkinnedMeshRenderer_set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
    {
        // The mesh is handed over as an instance ID, not as a pointer, so this binding does not
        // check that it resolves to a Mesh.
        SkinnedSelf(self).SetMesh(Scripting::GetInstanceIDFromManagedWrapper(mesh));
    }
    ScriptingObjectPtr SkinnedMeshRenderer_get_rootBone(ScriptingObjectPtr self)
    {
        // The renderer stores only the bone's ID. It is resolved at the time of the call, so a
        // bone that no longer exists reads as null.
        return SkinnedWrapperOf(PPtr<Transform>(SkinnedSelf(self).GetRootBoneID()));
    }
    void SkinnedMeshRenderer_set_rootBone(ScriptingObjectPtr self, ScriptingObjectPtr bone)
    {
        SkinnedSelf(self).SetRootBone(Scripting::GetInstanceIDFromManagedWrapper(bone));
    }
    ScriptingArrayPtr SkinnedMeshRenderer_get_bones(ScriptingObjectPtr self)
    {
        // Resolved first, so an invalid renderer raises even when the class lookup below would
        // have returned null.
        SkinnedMeshRenderer& renderer = SkinnedSelf(self);
        ScriptingManager* manager = GetScriptingManagerPtr();
        // The managed array needs an element class. Without a scripting manager or a registered
        // Transform class the script gets null rather than an empty array.
        ScriptingClassPtr klass = manager != nullptr ? manager->GetClassForNativeType(TypeOf<Transform>()) : nullptr;
        if (klass == nullptr)
            return nullptr;
        const dynamic_array<PPtr<Transform>>& bones = renderer.GetBones();
        ScriptingArrayPtr array = ScriptingArrayNew(klass, sizeof(void*), int(bones.size()));
        if (array == nullptr)
            return nullptr;
        // A bone that does not resolve is written as null and not skipped, so array indices keep
        // matching the renderer's bone indices.
        for (size_t i = 0; i < bones.size(); ++i)
            ScriptingArraySetRef(array, int(i), SkinnedWrapperOf(bones[i]));
        return array;
    }
    void SkinnedMeshRenderer_set_bones(ScriptingObjectPtr self, ScriptingArrayPtr bones)
    {
        SkinnedMeshRenderer& renderer = SkinnedSelf(self);
        std::vector<int32_t> ids;
        // A null array is treated as an empty one, so assigning null passes zero bones to
        // SetBones.
        const int count = bones != nullptr ? int(ScriptingArrayLength(bones)) : 0;
        // IDs are collected in array order, null elements included, because a bone's position is
        // what identifies it.
        for (int i = 0; i < count; ++i)
            ids.push_back(Scripting::GetInstanceIDFromManagedWrapper(*ScriptingArrayElementPtrRef(bones, i)));
        // The pointer refers to a local vector, so it is valid only during this call.
        renderer.SetBones(ids.data(), ids.size());
    }
    float SkinnedMeshRenderer_GetBlendShapeWeight(ScriptingObjectPtr self, int32_t index)
    {
        // The index is forwarded as it came from the script; this layer does no range check.
        return SkinnedSelf(self).GetBlendShapeWeight(index);
    }
    void SkinnedMeshRenderer_SetBlendShapeWeight(ScriptingObjectPtr self, int32_t index, float weight)
    {
        SkinnedSelf(self).SetBlendShapeWeight(index, weight);
    }
    int32_t SkinnedMeshRenderer_get_quality(ScriptingObjectPtr self)
    {
        return SkinnedSelf(self).GetQuality();
    }
    void SkinnedMeshRenderer_set_quality(ScriptingObjectPtr self, int32_t quality)
    {
        SkinnedSelf(self).SetQuality(quality);
    }
    int32_t SkinnedMeshRenderer_get_updateWhenOffscreen(ScriptingObjectPtr self)
    {
        // Booleans cross this boundary as 32-bit integers: the getter returns exactly 0 or 1, and
        // the setter below takes any nonzero value as true.
        return SkinnedSelf(self).GetUpdateWhenOffscreen() ? 1 : 0;
    }
    void SkinnedMeshRenderer_set_updateWhenOffscreen(ScriptingObjectPtr self, int32_t update)
    {
        SkinnedSelf(self).SetUpdateWhenOffscreen(update != 0);
    }
    // The bounds are returned through a pointer supplied by the caller instead of as a return
    // value, and the setter likewise reads them through one.
    void SkinnedMeshRenderer_get_localBounds_Injected(ScriptingObjectPtr self, AABB* out)
    {
        *out = SkinnedSelf(self).ComputeLocalAABB();
    }
    void SkinnedMeshRenderer_set_localBounds_Injected(ScriptingObjectPtr self, AABB* bounds)
    {
        // Writes the stored bounds, while the getter above calls ComputeLocalAABB, so the two go
        // through different renderer functions.
        SkinnedSelf(self).SetStoredBounds(*bounds);
    }
} // namespace

void RegisterSkinnedMeshRendererInternalCalls()
{
    using Scripting::RegisterInternalCall;
    // The string is the only link to the managed method, so a rename on the script side has to be
    // repeated here. The function's parameters must also match the managed declaration, with the
    // instance passed first as `self`.
    RegisterInternalCall("KolviEngine.SkinnedMeshRenderer::get_sharedMesh", &SkinnedMeshRenderer_get_sharedMesh);
    RegisterInternalCall("KolviEngine.SkinnedMeshRenderer::set_sharedMesh", &SkinnedMeshRenderer_set_sharedMesh);
    RegisterInternalCall("KolviEngine.SkinnedMeshRenderer::get_rootBone", &SkinnedMeshRenderer_get_rootBone);
    RegisterInternalCall("KolviEngine.SkinnedMeshRenderer::set_rootBone", &SkinnedMeshRenderer_set_rootBone);
    RegisterInternalCall("KolviEngine.SkinnedMeshRenderer::get_bones", &SkinnedMeshRenderer_get_bones);
    RegisterInternalCall("KolviEngine.SkinnedMeshRenderer::set_bones", &SkinnedMeshRenderer_set_bones);
    RegisterInternalCall("KolviEngine.SkinnedMeshRenderer::GetBlendShapeWeight",
                         &SkinnedMeshRenderer_GetBlendShapeWeight);
    RegisterInternalCall("KolviEngine.SkinnedMeshRenderer::SetBlendShapeWeight",
                         &SkinnedMeshRenderer_SetBlendShapeWeight);
    RegisterInternalCall("KolviEngine.SkinnedMeshRenderer::get_quality", &SkinnedMeshRenderer_get_quality);
    RegisterInternalCall("KolviEngine.SkinnedMeshRenderer::set_quality", &SkinnedMeshRenderer_set_quality);
    RegisterInternalCall("KolviEngine.SkinnedMeshRenderer::get_updateWhenOffscreen",
                         &SkinnedMeshRenderer_get_updateWhenOffscreen);
    RegisterInternalCall("KolviEngine.SkinnedMeshRenderer::set_updateWhenOffscreen",
                         &SkinnedMeshRenderer_set_updateWhenOffscreen);
    RegisterInternalCall("KolviEngine.SkinnedMeshRenderer::get_localBounds_Injected",
                         &SkinnedMeshRenderer_get_localBounds_Injected);
    RegisterInternalCall("KolviEngine.SkinnedMeshRenderer::set_localBounds_Injected",
                         &SkinnedMeshRenderer_set_localBounds_Injected);
}
