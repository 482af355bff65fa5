/*
 * Bridges managed line renderer calls to the native component. Each bound function first turns its
 * managed wrapper into a LineRenderer through LineSelf, then forwards to the component, which
 * keeps the points and shape. Vectors and colours cross as pointers, and a null one makes the call
 * do nothing. The table at the end ties each managed name to its function, so a new binding needs
 * both parts.
 */
#include "Runtime/Graphics/LineRendererScriptBindings.h"

#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace
{
    // Gives the native line behind a wrapper. A wrapper with no native object, or with one of
    // another type, ends as null after the cast and raises the managed null reference exception.
    // The raise must not return, because the pointer is dereferenced right after it.
    LineRenderer& LineSelf(ScriptingObjectPtr self)
    {
        LineRenderer* line = dynamic_kolvi_object_cast<LineRenderer>(Scripting::GetEngineObjectFromWrapper(self));
        if (line == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *line;
    }

    float LineRenderer_get_widthMultiplier(ScriptingObjectPtr self)
    {
        return LineSelf(self).GetParameters().widthMultiplier;
    }
    // The width is the final one, not the curve value: with a multiplier of 0.5, a start width of
    // 2 is stored as a curve key of 4.
    void LineRenderer_set_startWidth(ScriptingObjectPtr self, float width)
    {
        LineSelf(self).SetStartWidth(width);
    }
    void LineRenderer_set_endWidth(ScriptingObjectPtr self, float width)
    {
        LineSelf(self).SetEndWidth(width);
    }
    void LineRenderer_set_startColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* color)
    {
        // Resolved before the colour is looked at, so a dead wrapper raises even when the colour
        // is null.
        LineRenderer& line = LineSelf(self);
        if (color != nullptr)
            line.SetStartColor(*color);
    }
    void LineRenderer_set_endColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* color)
    {
        LineRenderer& line = LineSelf(self);
        if (color != nullptr)
            line.SetEndColor(*color);
    }
    void LineRenderer_set_positionCount(ScriptingObjectPtr self, int32_t count)
    {
        LineSelf(self).SetPositionCount(count);
    }
    int32_t LineRenderer_get_positionCount(ScriptingObjectPtr self)
    {
        return LineSelf(self).GetPositionsCount();
    }
    void LineRenderer_GetPosition_Injected(ScriptingObjectPtr self, int32_t index, Vector3f* ret)
    {
        LineRenderer& line = LineSelf(self);
        if (ret == nullptr)
            return;
        // Valid indices run from 0 to count - 1. Otherwise the error is logged and the result
        // zeroed, so the caller does not read an unset vector.
        if (index < 0 || index >= line.GetPositionsCount())
        {
            ErrorStringObject("LineRenderer.GetPosition index out of bounds!", line.GetInstanceID());
            *ret = Vector3f(0, 0, 0);
            return;
        }
        *ret = line.GetPositions()[index];
    }
    void LineRenderer_SetPosition_Injected(ScriptingObjectPtr self, int32_t index, const Vector3f* position)
    {
        LineRenderer& line = LineSelf(self);
        if (position != nullptr)
            line.SetPosition(index, *position);
    }
    void LineRenderer_SetPositions(ScriptingObjectPtr self, ScriptingArrayPtr positions)
    {
        LineRenderer& line = LineSelf(self);
        if (positions == nullptr)
            Scripting::RaiseArgumentNullException("positions");
        // A negative length would become a huge size_t, so it is cut to 0. SetPositions keeps the
        // point count: with 3 points, an array of 5 fills 3 and drops 2.
        const int32_t length = ScriptingArrayLength(positions);
        line.SetPositions(static_cast<const Vector3f*>(ScriptingArrayElementPtr(positions, 0, sizeof(Vector3f))),
                          size_t(length > 0 ? length : 0));
    }
} // namespace

void RegisterLineRendererInternalCalls()
{
    using Scripting::RegisterInternalCall;
    RegisterInternalCall("KolviEngine.LineRenderer::get_widthMultiplier", &LineRenderer_get_widthMultiplier);
    RegisterInternalCall("KolviEngine.LineRenderer::set_startWidth", &LineRenderer_set_startWidth);
    RegisterInternalCall("KolviEngine.LineRenderer::set_endWidth", &LineRenderer_set_endWidth);
    RegisterInternalCall("KolviEngine.LineRenderer::set_startColor_Injected", &LineRenderer_set_startColor_Injected);
    RegisterInternalCall("KolviEngine.LineRenderer::set_endColor_Injected", &LineRenderer_set_endColor_Injected);
    RegisterInternalCall("KolviEngine.LineRenderer::set_positionCount", &LineRenderer_set_positionCount);
    RegisterInternalCall("KolviEngine.LineRenderer::get_positionCount", &LineRenderer_get_positionCount);
    RegisterInternalCall("KolviEngine.LineRenderer::GetPosition_Injected", &LineRenderer_GetPosition_Injected);
    RegisterInternalCall("KolviEngine.LineRenderer::SetPosition_Injected", &LineRenderer_SetPosition_Injected);
    RegisterInternalCall("KolviEngine.LineRenderer::SetPositions", &LineRenderer_SetPositions);
}
