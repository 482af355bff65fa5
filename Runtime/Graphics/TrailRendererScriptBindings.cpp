/*
 * Bridges script calls on a trail to its native renderer. Each accessor resolves the script object
 * through one shared helper, then reads or writes a single value; the function at the end binds
 * the accessors to their script names. No pointer is kept between calls, so the object is looked
 * up afresh each time.
 */
#include "Runtime/Graphics/TrailRendererScriptBindings.h"

#include "Runtime/Graphics/TrailRenderer.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace
{
    TrailRenderer& TrailSelf(ScriptingObjectPtr self)
    {
        // A wrapper that yields no object and one of another type both end as null here. The raise
        // must not return, because the line after it dereferences the pointer.
        TrailRenderer* trail = dynamic_kolvi_object_cast<TrailRenderer>(Scripting::GetEngineObjectFromWrapper(self));
        if (trail == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *trail;
    }

    float TrailRenderer_get_time(ScriptingObjectPtr self)
    {
        return TrailSelf(self).GetTime();
    }
    void TrailRenderer_set_time(ScriptingObjectPtr self, float seconds)
    {
        TrailSelf(self).SetTime(seconds);
    }
    float TrailRenderer_get_startWidth(ScriptingObjectPtr self)
    {
        return TrailSelf(self).GetParameters().GetStartWidth();
    }
    void TrailRenderer_set_startWidth(ScriptingObjectPtr self, float width)
    {
        // Edits the curve, not a stored width: with a multiplier of 2, a width of 1 puts 0.5 in
        // the first key.
        TrailSelf(self).GetWritableParameters().SetStartWidth(width);
    }
    float TrailRenderer_get_endWidth(ScriptingObjectPtr self)
    {
        return TrailSelf(self).GetParameters().GetEndWidth();
    }
    void TrailRenderer_set_endWidth(ScriptingObjectPtr self, float width)
    {
        TrailSelf(self).GetWritableParameters().SetEndWidth(width);
    }
} // namespace

void RegisterTrailRendererInternalCalls()
{
    using Scripting::RegisterInternalCall;
    RegisterInternalCall("KolviEngine.TrailRenderer::get_time", &TrailRenderer_get_time);
    RegisterInternalCall("KolviEngine.TrailRenderer::set_time", &TrailRenderer_set_time);
    RegisterInternalCall("KolviEngine.TrailRenderer::get_startWidth", &TrailRenderer_get_startWidth);
    RegisterInternalCall("KolviEngine.TrailRenderer::set_startWidth", &TrailRenderer_set_startWidth);
    RegisterInternalCall("KolviEngine.TrailRenderer::get_endWidth", &TrailRenderer_get_endWidth);
    RegisterInternalCall("KolviEngine.TrailRenderer::set_endWidth", &TrailRenderer_set_endWidth);
}
