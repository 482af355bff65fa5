#pragma once
// KolviEngine.TextGenerator (image "KolviEngine.TextRenderingModule.dll"): lays one text out
// with one set of settings through its native generator (the first field points to it) and
// keeps the vertices, character and line records. A populate with the same text and equal
// settings (TextGenerationSettings.Equals) as the last one lays out nothing; the lists are
// copied from the native side on first read after a layout. Settings a font that is not
// dynamic cannot honour (size, style, best fit) are dropped with a warning before a layout.
// A disposed generator raises ArgumentNullException "_kolvi_self" from its internal calls.
// Main thread; the finalizer frees the native generator on the collector's thread.

#include "KolviEngine/Font.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/TextGenerationSettings.h"
#include "KolviEngine/UIVertex.h"
#include "xk/collections.h"

namespace KolviEngine
{
    using xk::Ref;

    class TextGenerator : public System::Object
    {
        XK_CLASS(TextGenerator, System::Object)
      public:
        void* m_Ptr = nullptr;
        Ref<System::String> m_LastString;
        TextGenerationSettings m_LastSettings;
        bool m_HasGenerated = false;
        int32_t m_LastValid = 0;
        Ref<xk::List<UIVertex>> m_Verts;
        Ref<xk::List<UICharInfo>> m_Characters;
        Ref<xk::List<UILineInfo>> m_Lines;
        bool m_CachedVerts = false;
        bool m_CachedCharacters = false;
        bool m_CachedLines = false;

        // Room for 50 characters.
        void ctor();
        void ctor(int32_t initialCapacity);
        void Finalize() override;
        void Dispose();

        // The next populate lays out again.
        void Invalidate();
        // True when the layout went without error.
        bool Populate(Ref<System::String> str, TextGenerationSettings settings);
        // As Populate, logging the errors of sizes and styles the font cannot honour with
        // `context`.
        bool PopulateWithErrors(Ref<System::String> str, TextGenerationSettings settings, Ref<GameObject> context);
        float GetPreferredWidth(Ref<System::String> str, TextGenerationSettings settings);
        float GetPreferredHeight(Ref<System::String> str, TextGenerationSettings settings);

        Ref<xk::List<UIVertex>> get_verts();
        Ref<xk::List<UICharInfo>> get_characters();
        Ref<xk::List<UILineInfo>> get_lines();
        void GetVertices(Ref<xk::List<UIVertex>> vertices);
        void GetCharacters(Ref<xk::List<UICharInfo>> characters);
        void GetLines(Ref<xk::List<UILineInfo>> lines);
        Rect get_rectExtents();
        int32_t get_characterCount();
        int32_t get_characterCountVisible();
        int32_t get_lineCount();

      private:
        int32_t PopulateWithError(Ref<System::String> str, TextGenerationSettings settings);
        int32_t PopulateAlways(Ref<System::String> str, TextGenerationSettings settings);
        TextGenerationSettings ValidatedSettings(TextGenerationSettings settings);
    };
} // namespace KolviEngine
