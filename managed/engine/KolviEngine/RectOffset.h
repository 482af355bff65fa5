#pragma once
// KolviEngine.RectOffset: four integer margins (left, right, top, bottom) held in native
// memory. The first field after the header points to them. An offset made by its own
// constructors owns that memory and frees it in its finalizer; one made over a style's
// memory (m_SourceStyle set) keeps the style alive and leaves the memory to it. Every
// member reads or writes through internal calls; a zero pointer raises
// ArgumentNullException "_kolvi_self". Main thread (the finalizer runs on the
// collector's thread).

#include "KolviEngine/Rect.h"

namespace KolviEngine
{
    using xk::Ref;

    class RectOffset : public System::Object
    {
        XK_CLASS(RectOffset, System::Object)
      public:
        void* m_Ptr = nullptr;
        Ref<System::Object> m_SourceStyle;

        // Four zeros.
        void ctor();
        // Memory owned by sourceStyle.
        void ctor(Ref<System::Object> sourceStyle, void* source);
        void ctor(int32_t left, int32_t right, int32_t top, int32_t bottom);
        void Finalize() override;

        int32_t get_left();
        void set_left(int32_t value);
        int32_t get_right();
        void set_right(int32_t value);
        int32_t get_top();
        void set_top(int32_t value);
        int32_t get_bottom();
        void set_bottom(int32_t value);
        // left + right, top + bottom.
        int32_t get_horizontal();
        int32_t get_vertical();
        // rect shrunk by the margins (width or height negative when they are larger).
        Rect Remove(Rect rect);

        Ref<System::String> ToString() override;
    };
} // namespace KolviEngine
