// Native peers of the managed wrapper classes of engine values (animation curve,
// gradient, edge offsets): creation, destruction and equality. The wrappers' finalizers
// run on the collector's finalizer thread; each peer belongs to exactly one wrapper.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace
{
    // A null array gives a curve without keys.
    void* AnimationCurve_Internal_Create(ScriptingArrayPtr keys)
    {
        static_assert(sizeof(Keyframe) == 28, "managed keyframes are 28 bytes");
        const int32_t count = ScriptingArrayLength(keys);
        const Keyframe* first =
            count > 0 ? static_cast<const Keyframe*>(ScriptingArrayElementPtr(keys, 0, 28)) : nullptr;
        return AnimationCurve::Create(first, size_t(count));
    }

    void AnimationCurve_Internal_Destroy(void* curve)
    {
        AnimationCurve::Destroy(static_cast<AnimationCurve*>(curve));
    }

    void* Gradient_Init()
    {
        return KOLVI_NEW(Gradient, kMemNewDelete)();
    }

    void Gradient_Cleanup(void* pointer)
    {
        Gradient* gradient = static_cast<Gradient*>(pointer);
        KOLVI_DELETE(gradient, kMemNewDelete);
    }

    int32_t Gradient_Internal_Equals(void* a, void* b)
    {
        if (a == b)
            return 1;
        if (a == nullptr || b == nullptr)
            return 0;
        return *static_cast<Gradient*>(a) == *static_cast<Gradient*>(b) ? 1 : 0;
    }

    void* RectOffset_InternalCreate()
    {
        return KOLVI_NEW(RectOffset, kMemNewDelete)();
    }

    void RectOffset_InternalDestroy(void* pointer)
    {
        RectOffset* offset = static_cast<RectOffset*>(pointer);
        KOLVI_DELETE(offset, kMemNewDelete);
    }
} // namespace

void RegisterValueWrapperBindings()
{
    Scripting::RegisterInternalCall("KolviEngine.AnimationCurve::Internal_Create", AnimationCurve_Internal_Create);
    Scripting::RegisterInternalCall("KolviEngine.AnimationCurve::Internal_Destroy", AnimationCurve_Internal_Destroy);
    Scripting::RegisterInternalCall("KolviEngine.Gradient::Init", Gradient_Init);
    Scripting::RegisterInternalCall("KolviEngine.Gradient::Cleanup", Gradient_Cleanup);
    Scripting::RegisterInternalCall("KolviEngine.Gradient::Internal_Equals", Gradient_Internal_Equals);
    Scripting::RegisterInternalCall("KolviEngine.RectOffset::InternalCreate", RectOffset_InternalCreate);
    Scripting::RegisterInternalCall("KolviEngine.RectOffset::InternalDestroy", RectOffset_InternalDestroy);
}
