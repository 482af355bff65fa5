/*
 * Bridges managed renderer calls to the native Renderer. Each binding first turns the managed
 * wrapper it receives into a native object through Self, then reads or changes that object and
 * converts the value between managed and native form. Objects going back to managed code pass
 * through WrapperOf, which keeps null as null. The bindings have internal linkage and are reached
 * through the function pointers that RegisterRendererInternalCalls hands over, so that function
 * has to run before managed code can call them.
 */
#include "Runtime/Graphics/RendererScriptBindings.h"

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>

namespace
{
    // A wrapper with no native object behind it and one whose object is not a Renderer end the
    // same way: the cast gives null and a managed null-reference exception is raised. The
    // dereference below relies on that raise not returning, so callers can use the reference
    // without a check.
    Renderer& Self(ScriptingObjectPtr self)
    {
        Renderer* renderer = dynamic_kolvi_object_cast<Renderer>(Scripting::GetEngineObjectFromWrapper(self));
        if (renderer == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *renderer;
    }

    ScriptingObjectPtr WrapperOf(Object* object)
    {
        return object != nullptr ? Scripting::GetManagedWrapperForObject(object) : nullptr;
    }

    int32_t Renderer_get_enabled(ScriptingObjectPtr self)
    {
        // Booleans cross the boundary as 32-bit integers: getters give exactly 1 or 0, while
        // setters take any nonzero value as true.
        return Self(self).GetEnabled() ? 1 : 0;
    }
    void Renderer_set_enabled(ScriptingObjectPtr self, int32_t value)
    {
        Self(self).SetEnabled(value != 0);
    }
    int32_t Renderer_get_isVisible(ScriptingObjectPtr self)
    {
        return Self(self).IsVisibleInScene() ? 1 : 0;
    }
    void Renderer_get_bounds_Injected(ScriptingObjectPtr self, AABB* result)
    {
        // The bounds are fetched before the output pointer is tested, so an invalid self raises
        // even when result is null.
        const AABB bounds = Self(self).GetWorldAABB();
        if (result != nullptr)
            *result = bounds;
    }
    int32_t Renderer_get_shadowCastingMode(ScriptingObjectPtr self)
    {
        return int32_t(Self(self).GetCastShadows());
    }
    void Renderer_set_shadowCastingMode(ScriptingObjectPtr self, int32_t mode)
    {
        Self(self).SetShadowCastingMode(uint32_t(mode));
    }
    int32_t Renderer_get_receiveShadows(ScriptingObjectPtr self)
    {
        return Self(self).GetReceiveShadows() ? 1 : 0;
    }
    // Only the flag: the scene node keeps no copy of it.
    void Renderer_set_receiveShadows(ScriptingObjectPtr self, int32_t value)
    {
        Self(self).SetReceiveShadows(value != 0);
    }
    int32_t Renderer_get_sortingLayerID(ScriptingObjectPtr self)
    {
        return Self(self).GetSortingLayerID();
    }
    void Renderer_set_sortingLayerID(ScriptingObjectPtr self, int32_t id)
    {
        Self(self).SetSortingLayerID(id);
    }
    int32_t Renderer_get_sortingOrder(ScriptingObjectPtr self)
    {
        return Self(self).GetSortingOrder();
    }
    void Renderer_set_sortingOrder(ScriptingObjectPtr self, int32_t order)
    {
        // The order is narrowed to 16 bits here, so only values from -32768 to 32767 arrive
        // unchanged.
        Self(self).SetSortingOrder(int16_t(order));
    }
    ScriptingObjectPtr Renderer_GetMaterial(ScriptingObjectPtr self)
    {
        return WrapperOf(Self(self).GetInstantiatedMaterial(0));
    }
    ScriptingObjectPtr Renderer_GetSharedMaterial(ScriptingObjectPtr self)
    {
        Renderer& renderer = Self(self);
        // A renderer with no material slots yields null instead of a read of slot 0.
        return renderer.GetMaterialCount() > 0 ? WrapperOf(renderer.GetMaterial(0)) : nullptr;
    }
    void Renderer_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
    {
        Renderer& renderer = Self(self);
        // A null managed material skips the wrapper lookup. Here a null result is an accepted
        // value, unlike in Self, and raises nothing.
        Material* native = dynamic_kolvi_object_cast<Material>(
            material != nullptr ? Scripting::GetEngineObjectFromWrapper(material) : nullptr);
        // Makes sure slot 0 exists before it is written: a count of 0 grows to 1, while a count of
        // 3 stays 3 and keeps the further slots.
        renderer.SetMaterialCount(std::max(renderer.GetMaterialCount(), 1));
        // The ID comes first and the slot index second; a null material is stored as ID 0.
        renderer.SetMaterialID(native != nullptr ? native->GetInstanceID() : 0, 0);
    }
    // The renderer's own instance of every slot, copies made as for GetMaterial.
    ScriptingArrayPtr Renderer_GetMaterialArray(ScriptingObjectPtr self)
    {
        Renderer& renderer = Self(self);
        ScriptingManager* manager = GetScriptingManagerPtr();
        // The managed class supplies the array's element type, so without a scripting manager or a
        // class for Material the result is null, not an empty array.
        ScriptingClassPtr klass = manager != nullptr ? manager->GetClassForNativeType(TypeOf<Material>()) : nullptr;
        if (klass == nullptr)
            return nullptr;
        const int count = renderer.GetMaterialCount();
        ScriptingArrayPtr array = ScriptingArrayNew(klass, sizeof(void*), count);
        if (array == nullptr)
            return nullptr;
        // The array was sized from the same count, so 3 slots fill indices 0 to 2, and a renderer
        // without slots returns an array of length 0.
        for (int i = 0; i < count; ++i)
            ScriptingArraySetRef(array, i, WrapperOf(renderer.GetInstantiatedMaterial(i)));
        return array;
    }
} // namespace

// Each string is the key that ties a managed method to its native function, so a renamed method or
// changed parameter list must be altered on both sides together.
void RegisterRendererInternalCalls()
{
    using Scripting::RegisterInternalCall;
    RegisterInternalCall("KolviEngine.Renderer::get_enabled", &Renderer_get_enabled);
    RegisterInternalCall("KolviEngine.Renderer::set_enabled", &Renderer_set_enabled);
    RegisterInternalCall("KolviEngine.Renderer::get_isVisible", &Renderer_get_isVisible);
    RegisterInternalCall("KolviEngine.Renderer::get_bounds_Injected", &Renderer_get_bounds_Injected);
    RegisterInternalCall("KolviEngine.Renderer::get_shadowCastingMode", &Renderer_get_shadowCastingMode);
    RegisterInternalCall("KolviEngine.Renderer::set_shadowCastingMode", &Renderer_set_shadowCastingMode);
    RegisterInternalCall("KolviEngine.Renderer::get_receiveShadows", &Renderer_get_receiveShadows);
    RegisterInternalCall("KolviEngine.Renderer::set_receiveShadows", &Renderer_set_receiveShadows);
    RegisterInternalCall("KolviEngine.Renderer::get_sortingLayerID", &Renderer_get_sortingLayerID);
    RegisterInternalCall("KolviEngine.Renderer::set_sortingLayerID", &Renderer_set_sortingLayerID);
    RegisterInternalCall("KolviEngine.Renderer::get_sortingOrder", &Renderer_get_sortingOrder);
    RegisterInternalCall("KolviEngine.Renderer::set_sortingOrder", &Renderer_set_sortingOrder);
    RegisterInternalCall("KolviEngine.Renderer::GetMaterial", &Renderer_GetMaterial);
    RegisterInternalCall("KolviEngine.Renderer::GetSharedMaterial", &Renderer_GetSharedMaterial);
    RegisterInternalCall("KolviEngine.Renderer::SetMaterial", &Renderer_SetMaterial);
    RegisterInternalCall("KolviEngine.Renderer::GetMaterialArray", &Renderer_GetMaterialArray);
}
