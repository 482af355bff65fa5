/*
 * Registers the line renderer class and forwards its members to the engine, keeping no copy of
 * points, widths or colours on the managed side. Colours and single points cross through pointers
 * to locals, plain numbers by value, and the point array as a managed reference. The three methods
 * marked obsolete make no engine call of their own: they go through the newer setters, so both
 * forms act on the same engine state.
 */
#include "KolviEngine/LineRenderer.h"

#include "xk/attributes.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/string.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::LineRenderer, "KolviEngine.CoreModule.dll", "KolviEngine", "LineRenderer", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD(get_widthMultiplier, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_startWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_endWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_startColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_endColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_positionCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_positionCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetPosition, xk::MA_Public)
    XK_METHOD(SetPosition, xk::MA_Public)
    XK_METHOD(SetPositions, xk::MA_Public)
    XK_METHOD(SetWidth, xk::MA_Public, XK_ATTRS(XK_ATTR(System::ObsoleteAttribute, u"Use startWidth, endWidth or widthCurve instead."_s)))
    XK_METHOD(SetColors, xk::MA_Public, XK_ATTRS(XK_ATTR(System::ObsoleteAttribute, u"Use startColor, endColor or colorGradient instead."_s)))
    XK_METHOD(SetVertexCount, xk::MA_Public, XK_ATTRS(XK_ATTR(System::ObsoleteAttribute, u"Use positionCount instead."_s)))
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_widthMultiplier, "KolviEngine.LineRenderer::get_widthMultiplier()", float(Ref<Self>))
    XK_INTERNAL_CALL(set_startWidth, "KolviEngine.LineRenderer::set_startWidth(System.Single)", void(Ref<Self>, float))
    XK_INTERNAL_CALL(set_endWidth, "KolviEngine.LineRenderer::set_endWidth(System.Single)", void(Ref<Self>, float))
    XK_INTERNAL_CALL(set_startColor_Injected, "KolviEngine.LineRenderer::set_startColor_Injected(KolviEngine.Color&)", void(Ref<Self>, KolviEngine::Color*))
    XK_INTERNAL_CALL(set_endColor_Injected, "KolviEngine.LineRenderer::set_endColor_Injected(KolviEngine.Color&)", void(Ref<Self>, KolviEngine::Color*))
    XK_INTERNAL_CALL(set_positionCount, "KolviEngine.LineRenderer::set_positionCount(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_positionCount, "KolviEngine.LineRenderer::get_positionCount()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(GetPosition_Injected, "KolviEngine.LineRenderer::GetPosition_Injected(System.Int32,KolviEngine.Vector3&)", void(Ref<Self>, int32_t, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(SetPosition_Injected, "KolviEngine.LineRenderer::SetPosition_Injected(System.Int32,KolviEngine.Vector3&)", void(Ref<Self>, int32_t, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(SetPositions, "KolviEngine.LineRenderer::SetPositions(KolviEngine.Vector3[])", void(Ref<Self>, Ref<xk::Array<KolviEngine::Vector3>>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    float LineRenderer::get_widthMultiplier()
    {
        return XK_CALL(get_widthMultiplier)(this);
    }
    void LineRenderer::set_startWidth(float value)
    {
        XK_CALL(set_startWidth)(this, value);
    }
    void LineRenderer::set_endWidth(float value)
    {
        XK_CALL(set_endWidth)(this, value);
    }
    void LineRenderer::set_startColor(Color value)
    {
        // The engine takes the colour by address. value is a by-value parameter, so the pointer
        // refers to this call's copy and stays valid until the method returns.
        XK_CALL(set_startColor_Injected)(this, &value);
    }
    void LineRenderer::set_endColor(Color value)
    {
        XK_CALL(set_endColor_Injected)(this, &value);
    }
    void LineRenderer::set_positionCount(int32_t value)
    {
        // The count goes on as given, with no check for negative numbers on this side.
        XK_CALL(set_positionCount)(this, value);
    }
    int32_t LineRenderer::get_positionCount()
    {
        return XK_CALL(get_positionCount)(this);
    }
    Vector3 LineRenderer::GetPosition(int32_t index)
    {
        Vector3 ret;
        // index is not checked here; the engine judges it and answers through the pointer to ret,
        // as the call itself returns void.
        XK_CALL(GetPosition_Injected)(this, index, &ret);
        return ret;
    }
    void LineRenderer::SetPosition(int32_t index, Vector3 position)
    {
        // The address is that of the local copy of position, so later changes to the caller's
        // vector do not reach the line; moving a point takes another call.
        XK_CALL(SetPosition_Injected)(this, index, &position);
    }
    void LineRenderer::SetPositions(Ref<xk::Array<Vector3>> positions)
    {
        // There is no null test in this wrapper, so the exception for a null array comes from the
        // other side of the call. The array's length is not compared with the point count here
        // either.
        XK_CALL(SetPositions)(this, positions);
    }
    void LineRenderer::SetWidth(float start, float end)
    {
        // Two separate engine calls, start before end. If the first one raises, the end width
        // keeps its old value.
        set_startWidth(start);
        set_endWidth(end);
    }
    void LineRenderer::SetColors(Color start, Color end)
    {
        // Same pattern as SetWidth: each end is its own engine call, and the colours between the
        // ends are not touched from here.
        set_startColor(start);
        set_endColor(end);
    }
    void LineRenderer::SetVertexCount(int32_t count)
    {
        // Only the name differs from set_positionCount, so the rule of setting the count before
        // the points holds for this form too.
        set_positionCount(count);
    }
} // namespace KolviEngine
