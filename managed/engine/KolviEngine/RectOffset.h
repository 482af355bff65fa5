#pragma once
// KolviEngine.RectOffset: managed wrapper of four integer offsets (left,
// right, top, bottom). The first field after the header points to the native
// offsets, made by the constructor; an offset that belongs to a style
// (m_SourceStyle set) leaves the native value to the style.

#include "xk/object.h"

namespace KolviEngine
{
    using xk::Ref;

    class RectOffset : public System::Object
    {
        XK_CLASS(RectOffset, System::Object)
      public:
        void* m_Ptr = nullptr;
        Ref<System::Object> m_SourceStyle;

        void ctor();
        void Finalize() override;
    };
} // namespace KolviEngine
