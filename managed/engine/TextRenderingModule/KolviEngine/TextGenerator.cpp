#include "KolviEngine/TextGenerator.h"

#include "KolviEngine/Debug.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::TextGenerator, "KolviEngine.TextRenderingModule.dll", "KolviEngine", "TextGenerator", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_FIELD(m_LastString, xk::FA_Private)
    XK_FIELD(m_LastSettings, xk::FA_Private)
    XK_FIELD(m_HasGenerated, xk::FA_Private)
    XK_FIELD(m_LastValid, xk::FA_Private)
    XK_FIELD(m_Verts, xk::FA_Private)
    XK_FIELD(m_Characters, xk::FA_Private)
    XK_FIELD(m_Lines, xk::FA_Private)
    XK_FIELD(m_CachedVerts, xk::FA_Private)
    XK_FIELD(m_CachedCharacters, xk::FA_Private)
    XK_FIELD(m_CachedLines, xk::FA_Private)
    XK_CTOR()
    XK_CTOR_SIG(void(int32_t))
    XK_FINALIZER()
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(Dispose, xk::MA_Public)
    XK_METHOD(Invalidate, xk::MA_Public)
    XK_METHOD(Populate, xk::MA_Public)
    XK_METHOD(PopulateWithErrors, xk::MA_Public)
    XK_METHOD(GetPreferredWidth, xk::MA_Public)
    XK_METHOD(GetPreferredHeight, xk::MA_Public)
    XK_METHOD(get_verts, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_characters, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_lines, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetVertices, xk::MA_Public)
    XK_METHOD(GetCharacters, xk::MA_Public)
    XK_METHOD(GetLines, xk::MA_Public)
    XK_METHOD(get_rectExtents, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_characterCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_characterCountVisible, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_lineCount, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_Create, "KolviEngine.TextGenerator::Internal_Create()", void*())
    XK_INTERNAL_CALL(Internal_Destroy, "KolviEngine.TextGenerator::Internal_Destroy(System.IntPtr)", void(void*))
    XK_INTERNAL_CALL(Populate_Internal_Injected, "KolviEngine.TextGenerator::Populate_Internal_Injected(System.String,KolviEngine.Font,KolviEngine.Color&,System.Int32,System.Single,System.Single,KolviEngine.FontStyle,System.Boolean,System.Boolean,System.Int32,System.Int32,System.Int32,System.Int32,System.Boolean,KolviEngine.TextAnchor,System.Single,System.Single,System.Single,System.Single,System.Boolean,System.Boolean,System.UInt32&)",
                     int32_t(Ref<Self>, Ref<System::String>, Ref<KolviEngine::Font>, KolviEngine::Color*, int32_t, float, float, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float, float, float, float, int32_t, int32_t, uint32_t*))
    XK_INTERNAL_CALL(get_rectExtents_Injected, "KolviEngine.TextGenerator::get_rectExtents_Injected(KolviEngine.Rect&)", void(Ref<Self>, KolviEngine::Rect*))
    XK_INTERNAL_CALL(get_characterCount, "KolviEngine.TextGenerator::get_characterCount()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_lineCount, "KolviEngine.TextGenerator::get_lineCount()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(GetVerticesInternal, "KolviEngine.TextGenerator::GetVerticesInternal(System.Object)", void(Ref<Self>, Ref<System::Object>))
    XK_INTERNAL_CALL(GetCharactersInternal, "KolviEngine.TextGenerator::GetCharactersInternal(System.Object)", void(Ref<Self>, Ref<System::Object>))
    XK_INTERNAL_CALL(GetLinesInternal, "KolviEngine.TextGenerator::GetLinesInternal(System.Object)", void(Ref<Self>, Ref<System::Object>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    namespace
    {
        // Error value of a layout that had no font (the native generator's bit).
        constexpr int32_t kNoFontError = 4;
        constexpr uint32_t kSizeUnsupported = 1;
        constexpr uint32_t kStyleUnsupported = 2;

        Ref<xk::Array<Ref<System::Object>>> FontArgument(Ref<Font> font)
        {
            Ref<xk::Array<Ref<System::Object>>> args = xk::Array<Ref<System::Object>>::New(1);
            (*args)[0] = Ref<System::Object>(font);
            return args;
        }

        Ref<xk::Array<Ref<System::Object>>> FontNameArgument(Ref<Font> font)
        {
            Ref<xk::Array<Ref<System::Object>>> args = xk::Array<Ref<System::Object>>::New(1);
            (*args)[0] = font.raw() != nullptr ? Ref<System::Object>(font->get_name()) : nullptr;
            return args;
        }

        bool SameString(Ref<System::String> a, Ref<System::String> b)
        {
            if (a.raw() == nullptr || b.raw() == nullptr)
                return a.raw() == b.raw();
            return System::String::op_Equality(a, b);
        }
    } // namespace

    void TextGenerator::ctor()
    {
        ctor(50);
    }

    void TextGenerator::ctor(int32_t initialCapacity)
    {
        m_Ptr = XK_CALL(Internal_Create)();
        m_Verts = xk::New<xk::List<UIVertex>>((initialCapacity + 1) * 4);
        m_Characters = xk::New<xk::List<UICharInfo>>(initialCapacity + 1);
        m_Lines = xk::New<xk::List<UILineInfo>>(20);
    }

    void TextGenerator::Finalize()
    {
        Dispose();
    }

    void TextGenerator::Dispose()
    {
        if (m_Ptr != nullptr)
        {
            XK_CALL(Internal_Destroy)(m_Ptr);
            m_Ptr = nullptr;
        }
    }

    void TextGenerator::Invalidate()
    {
        m_HasGenerated = false;
    }

    bool TextGenerator::Populate(Ref<System::String> str, TextGenerationSettings settings)
    {
        return PopulateWithError(str, settings) == 0;
    }

    bool TextGenerator::PopulateWithErrors(Ref<System::String> str, TextGenerationSettings settings,
                                           Ref<GameObject> context)
    {
        const int32_t error = PopulateWithError(str, settings);
        if (error == 0)
            return true;
        if (uint32_t(error) & kSizeUnsupported)
            Debug::LogErrorFormatted(context, u"Font '{0}' is not dynamic, which is required to override its size"_s,
                                     FontArgument(settings.font));
        if (uint32_t(error) & kStyleUnsupported)
            Debug::LogErrorFormatted(context, u"Font '{0}' is not dynamic, which is required to override its style"_s,
                                     FontArgument(settings.font));
        return false;
    }

    int32_t TextGenerator::PopulateWithError(Ref<System::String> str, TextGenerationSettings settings)
    {
        if (m_HasGenerated && SameString(str, m_LastString) && settings.Equals(m_LastSettings))
            return m_LastValid;
        m_LastValid = PopulateAlways(str, settings);
        return m_LastValid;
    }

    TextGenerationSettings TextGenerator::ValidatedSettings(TextGenerationSettings settings)
    {
        if (KolviEngine::Object::op_Implicit(settings.font) && settings.font->get_dynamic())
            return settings;
        if (settings.fontSize != 0 || settings.fontStyle != FontStyle::Normal)
        {
            if (settings.font.raw() != nullptr)
                Debug::LogWarningFormatted(
                    settings.font,
                    u"Font size and style overrides are only supported for dynamic fonts. Font '{0}' is not dynamic."_s,
                    FontNameArgument(settings.font));
            settings.fontSize = 0;
            settings.fontStyle = FontStyle::Normal;
        }
        if (settings.resizeTextForBestFit)
        {
            if (settings.font.raw() != nullptr)
                Debug::LogWarningFormatted(settings.font,
                                           u"BestFit is only supported for dynamic fonts. Font '{0}' is not dynamic."_s,
                                           FontNameArgument(settings.font));
            settings.resizeTextForBestFit = false;
        }
        return settings;
    }

    int32_t TextGenerator::PopulateAlways(Ref<System::String> str, TextGenerationSettings settings)
    {
        m_LastString = str;
        m_HasGenerated = true;
        m_CachedVerts = m_CachedCharacters = m_CachedLines = false;
        m_LastSettings = settings;
        TextGenerationSettings s = ValidatedSettings(settings);
        if (!KolviEngine::Object::op_Implicit(s.font))
            return kNoFontError;
        uint32_t error = 0;
        XK_CALL(Populate_Internal_Injected)
        (this, str, s.font, &s.color, s.fontSize, s.scaleFactor, s.lineSpacing, int32_t(s.fontStyle),
         s.richText ? 1 : 0, s.resizeTextForBestFit ? 1 : 0, s.resizeTextMinSize, s.resizeTextMaxSize,
         int32_t(s.verticalOverflow), int32_t(s.horizontalOverflow), s.updateBounds ? 1 : 0, int32_t(s.textAnchor),
         s.generationExtents.x, s.generationExtents.y, s.pivot.x, s.pivot.y, s.generateOutOfBounds ? 1 : 0,
         s.alignByGeometry ? 1 : 0, &error);
        return int32_t(error);
    }

    float TextGenerator::GetPreferredWidth(Ref<System::String> str, TextGenerationSettings settings)
    {
        settings.horizontalOverflow = HorizontalWrapMode::Overflow;
        settings.verticalOverflow = VerticalWrapMode::Overflow;
        settings.updateBounds = true;
        Populate(str, settings);
        return get_rectExtents().get_width();
    }

    float TextGenerator::GetPreferredHeight(Ref<System::String> str, TextGenerationSettings settings)
    {
        settings.verticalOverflow = VerticalWrapMode::Overflow;
        settings.updateBounds = true;
        Populate(str, settings);
        return get_rectExtents().get_height();
    }

    Ref<xk::List<UIVertex>> TextGenerator::get_verts()
    {
        if (!m_CachedVerts)
        {
            GetVertices(m_Verts);
            m_CachedVerts = true;
        }
        return m_Verts;
    }

    Ref<xk::List<UICharInfo>> TextGenerator::get_characters()
    {
        if (!m_CachedCharacters)
        {
            GetCharacters(m_Characters);
            m_CachedCharacters = true;
        }
        return m_Characters;
    }

    Ref<xk::List<UILineInfo>> TextGenerator::get_lines()
    {
        if (!m_CachedLines)
        {
            GetLines(m_Lines);
            m_CachedLines = true;
        }
        return m_Lines;
    }

    void TextGenerator::GetVertices(Ref<xk::List<UIVertex>> vertices)
    {
        XK_CALL(GetVerticesInternal)(this, vertices);
    }

    void TextGenerator::GetCharacters(Ref<xk::List<UICharInfo>> characters)
    {
        XK_CALL(GetCharactersInternal)(this, characters);
    }

    void TextGenerator::GetLines(Ref<xk::List<UILineInfo>> lines)
    {
        XK_CALL(GetLinesInternal)(this, lines);
    }

    Rect TextGenerator::get_rectExtents()
    {
        Rect r;
        XK_CALL(get_rectExtents_Injected)(this, &r);
        return r;
    }

    int32_t TextGenerator::get_characterCount()
    {
        return XK_CALL(get_characterCount)(this);
    }

    int32_t TextGenerator::get_characterCountVisible()
    {
        return get_characterCount() - 1;
    }

    int32_t TextGenerator::get_lineCount()
    {
        return XK_CALL(get_lineCount)(this);
    }
} // namespace KolviEngine
