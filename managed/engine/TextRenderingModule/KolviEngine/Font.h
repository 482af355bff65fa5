#pragma once
// KolviEngine.Font (image "KolviEngine.TextRenderingModule.dll"): a font asset, dynamic
// (glyphs rasterised on demand) or with a fixed glyph texture. The engine calls the static
// InvokeTextureRebuilt_Internal when it rebuilt a font's atlas: subscribers of the static
// textureRebuilt event hear of it with the font, then the font's own callback. Main
// thread; the event is added to and removed from with a compare-exchange from any thread.

#include "KolviEngine/Object.h"
#include "KolviEngine/Shader.h"
#include "xk/actions.h"

namespace KolviEngine
{
    using xk::Ref;

    class Font : public Object
    {
        XK_CLASS(Font, Object)
      public:
        class FontTextureRebuildCallback : public xk::DelegateOf<void()>
        {
            XK_CLASS(FontTextureRebuildCallback, xk::DelegateOf<void()>)
        };

        Ref<FontTextureRebuildCallback> m_FontTextureRebuildCallback;
        static inline constinit Ref<System::Action1<Ref<Font>>> textureRebuilt;

        // A new static font without glyphs.
        void ctor();

        Ref<Material> get_material();
        bool get_dynamic();
        int32_t get_fontSize();
        bool HasCharacter(char16_t c);

        static void add_textureRebuilt(Ref<System::Action1<Ref<Font>>> handler);
        static void remove_textureRebuilt(Ref<System::Action1<Ref<Font>>> handler);
        static void InvokeTextureRebuilt_Internal(Ref<Font> font);
    };
} // namespace KolviEngine
