#pragma once
// KolviEngine.Gradient: managed wrapper of an engine colour gradient. The first
// field after the header points to the native gradient, made by the
// constructor with the gradient's defaults and freed by the finalizer.

#include "xk/object.h"

namespace KolviEngine
{
    using xk::Ref;

    class Gradient : public System::Object
    {
        XK_CLASS(Gradient, System::Object)
      public:
        void* m_Ptr = nullptr;

        void ctor();
        void Finalize() override;
        // Another object equals this one only when it is a gradient of exactly this class.
        bool Equals(Ref<System::Object> other) override;
        // Two wrappers of one native gradient are equal without asking the engine.
        bool Equals(Ref<Gradient> other);
        // The native address's hash, so equal wrappers of one gradient hash alike.
        int32_t GetHashCode() override;
    };
} // namespace KolviEngine
