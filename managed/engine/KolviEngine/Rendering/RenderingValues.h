#pragma once
// Small value types of the rendering API: LodParameters (what a culling pass knows of the
// camera for level-of-detail choices) and ScriptableRenderContext (the engine's render
// context as scripts hold it). Both compare field by field.
//
// A context is the render a pipeline's Render is given: ExecuteCommandBuffer keeps the
// buffer's commands as they are at the call, Submit runs the kept buffers in order. It is
// valid only during that Render (the engine refuses it afterwards with
// InvalidOperationException); those two calls are main-thread only.

#include "KolviEngine/Vector3.h"

namespace KolviEngine::Rendering
{
    using xk::Ref;
    class CommandBuffer;

    struct LodParameters
    {
        XK_STRUCT(LodParameters)
        int32_t m_IsOrthographic = 0;
        Vector3 m_CameraPosition;
        float m_FieldOfView = 0;
        float m_OrthoSize = 0;
        int32_t m_CameraPixelHeight = 0;

        bool Equals(LodParameters other) const;
        bool Equals(Ref<System::Object> other) const;
        // h = f0, then h = h * 397 ^ hash(field) for each further field (32-bit wrap-around).
        int32_t GetHashCode() const;
    };

    struct ScriptableRenderContext
    {
        XK_STRUCT(ScriptableRenderContext)
        void* m_Ptr = nullptr;

        ScriptableRenderContext() = default;
        explicit ScriptableRenderContext(void* pointer) : m_Ptr(pointer) {}

        void ExecuteCommandBuffer(Ref<CommandBuffer> commandBuffer);
        void Submit();
        bool Equals(ScriptableRenderContext other) const { return m_Ptr == other.m_Ptr; }
        // False unless `other` is a boxed context holding the same pointer.
        bool Equals(Ref<System::Object> other) const;
        int32_t GetHashCode() const;
    };
} // namespace KolviEngine::Rendering
