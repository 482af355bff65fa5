#pragma once
// KolviEngine.TextAsset: a stored block of text or bytes. `text` decodes the
// payload as UTF-8; `bytes` copies it whole (zero bytes included) into a new
// array on every call.

#include "KolviEngine/Object.h"
#include "xk/array.h"

namespace KolviEngine
{
    class TextAsset : public Object
    {
        XK_CLASS(TextAsset, Object)
      public:
        Ref<System::String> get_text();
        Ref<xk::Array<uint8_t>> get_bytes();
        Ref<System::String> ToString() override;
    };
} // namespace KolviEngine
