#pragma once
// KolviEngine.AnimationCurve: managed wrapper of an engine curve. The first
// field after the header points to the native curve, made by the constructor
// and freed by the finalizer; the managed-field transfer reads and writes the
// curve through that pointer.

#include "KolviEngine/Keyframe.h"
#include "xk/array.h"

namespace KolviEngine
{
    using xk::Ref;

    class AnimationCurve : public System::Object
    {
        XK_CLASS(AnimationCurve, System::Object)
      public:
        void* m_Ptr = nullptr;

        void ctor();
        void ctor(Ref<xk::Array<Keyframe>> keys);
        void Finalize() override;
    };
} // namespace KolviEngine
