#pragma once
// KolviEngine.GUIContent: what a control shows (text, image, tooltip). The native GUI reads
// the three fields by name. Controls that take a string wrap it in the one shared
// temporary record of Temp instead of allocating one per call; the record is valid until
// the next such call and is cleared at the end of every GUI call. Main thread.

#include "KolviEngine/Texture.h"

namespace KolviEngine
{
    using xk::Ref;

    class GUIContent : public System::Object
    {
        XK_CLASS(GUIContent, System::Object)
      public:
        Ref<System::String> m_Text;
        Ref<Texture> m_Image;
        Ref<System::String> m_Tooltip;

        static inline constinit Ref<GUIContent> s_Text;
        static inline constinit Ref<GUIContent> s_Image;
        static inline constinit Ref<GUIContent> s_TextImage;
        static inline constinit Ref<GUIContent> s_None;

        void ctor();
        void ctor(Ref<System::String> text);
        void ctor(Ref<System::String> text, Ref<Texture> image, Ref<System::String> tooltip);
        // A null src raises NullReferenceException.
        void ctor(Ref<GUIContent> src);

        Ref<System::String> get_text() { return m_Text; }
        void set_text(Ref<System::String> value) { m_Text = value; }
        Ref<Texture> get_image() { return m_Image; }
        void set_image(Ref<Texture> value) { m_Image = value; }
        Ref<System::String> get_tooltip() { return m_Tooltip; }
        void set_tooltip(Ref<System::String> value) { m_Tooltip = value; }

        // The shared empty content; controls compare against it by reference.
        static Ref<GUIContent> get_none();
        static Ref<GUIContent> Temp(Ref<System::String> t);
        static void ClearStaticCache();
        static void cctor();
    };
} // namespace KolviEngine
