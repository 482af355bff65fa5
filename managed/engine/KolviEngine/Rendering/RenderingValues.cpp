/*
 * Implements equality and hashing for the two value types, and passes a context's work to the
 * engine through internal calls. A context holds just the engine's pointer, so its copies compare
 * equal and act on the same render. Buffers go in through ExecuteCommandBuffer first, and Submit
 * then runs what was kept.
 */
#include "KolviEngine/Rendering/RenderingValues.h"

#include "KolviEngine/Rendering/CommandBuffer.h"
#include "KolviEngine/ValueTypeSupport.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Rendering::LodParameters, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "LodParameters", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_IsOrthographic, xk::FA_Private)
    XK_FIELD(m_CameraPosition, xk::FA_Private)
    XK_FIELD(m_FieldOfView, xk::FA_Private)
    XK_FIELD(m_OrthoSize, xk::FA_Private)
    XK_FIELD(m_CameraPixelHeight, xk::FA_Private)
    XK_METHOD_SIG(Equals, bool(KolviEngine::Rendering::LodParameters), xk::MA_Public)
    XK_METHOD_SIG(Equals, bool(Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Rendering::ScriptableRenderContext, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "ScriptableRenderContext", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Ptr, xk::FA_Private)
    XK_METHOD_SIG(Equals, bool(KolviEngine::Rendering::ScriptableRenderContext), xk::MA_Public)
    XK_METHOD_SIG(Equals, bool(Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ExecuteCommandBuffer, xk::MA_Public)
    XK_METHOD(Submit, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(ExecuteCommandBuffer_Internal, "KolviEngine.Rendering.ScriptableRenderContext::ExecuteCommandBuffer_Internal(System.IntPtr,System.IntPtr)", void(void*, void*))
    XK_INTERNAL_CALL(Submit_Internal, "KolviEngine.Rendering.ScriptableRenderContext::Submit_Internal(System.IntPtr)", void(void*))
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Rendering
{
    bool LodParameters::Equals(LodParameters other) const
    {
        // The floats are compared with ==, so a NaN field of view makes a value unequal even to
        // its own copy, while 0 and -0 match.
        return m_IsOrthographic == other.m_IsOrthographic && m_CameraPosition.Equals(other.m_CameraPosition) &&
               m_FieldOfView == other.m_FieldOfView && m_OrthoSize == other.m_OrthoSize &&
               m_CameraPixelHeight == other.m_CameraPixelHeight;
    }

    bool LodParameters::Equals(Ref<System::Object> other) const
    {
        // The type test comes first and short-circuits, so Unbox is reached just for a boxed
        // LodParameters.
        return xk::Is<LodParameters>(other) && Equals(xk::Unbox<LodParameters>(other));
    }

    int32_t LodParameters::GetHashCode() const
    {
        // Unsigned arithmetic makes the overflow wrap; in int32_t it would be undefined. With
        // m_IsOrthographic 1 and a position hash of 5, the first step gives 397 ^ 5 = 392. The
        // fields hashed are those Equals compares, so a field added to one belongs in the other.
        uint32_t h = uint32_t(m_IsOrthographic);
        h = (h * 397u) ^ uint32_t(m_CameraPosition.GetHashCode());
        h = (h * 397u) ^ uint32_t(detail::FloatHash(m_FieldOfView));
        h = (h * 397u) ^ uint32_t(detail::FloatHash(m_OrthoSize));
        h = (h * 397u) ^ uint32_t(m_CameraPixelHeight);
        return int32_t(h);
    }

    bool ScriptableRenderContext::Equals(Ref<System::Object> other) const
    {
        return xk::Is<ScriptableRenderContext>(other) && Equals(xk::Unbox<ScriptableRenderContext>(other));
    }

    int32_t ScriptableRenderContext::GetHashCode() const
    {
        const uintptr_t bits = reinterpret_cast<uintptr_t>(m_Ptr);
        // Folds the upper half of the pointer into the lower, so both affect the hash: 0x100000010
        // gives 0x10 ^ 0x1 = 0x11. The shift by 32 needs a 64-bit uintptr_t.
        return int32_t(uint32_t(bits) ^ uint32_t(bits >> 32));
    }

    void ScriptableRenderContext::ExecuteCommandBuffer(Ref<CommandBuffer> commandBuffer)
    {
        using namespace xk::literals;
        // Has to precede the next test, which reads through the reference.
        if (!commandBuffer.raw())
            xk::Throw(xk::New<System::ArgumentNullException>(u"commandBuffer"_s));
        // A released buffer has a null m_Ptr; it is refused here, before the engine is called.
        if (commandBuffer->m_Ptr == nullptr)
            xk::Throw(xk::New<System::NullReferenceException>());
        // The context's own m_Ptr is passed unchecked; refusing a context that is no longer valid
        // is left to the engine.
        XK_CALL(ExecuteCommandBuffer_Internal)(m_Ptr, commandBuffer->m_Ptr);
    }

    void ScriptableRenderContext::Submit()
    {
        XK_CALL(Submit_Internal)(m_Ptr);
    }
} // namespace KolviEngine::Rendering
