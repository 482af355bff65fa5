/*
 * Finds markup styles by the hash of their name, through a dictionary derived from a serialized
 * list. Access to the shared sheet goes through get_instance, which keeps the sheet it finds in
 * s_Instance and fills its dictionary once. Filling runs RefreshStyle on each listed style before
 * reading its hash, so edits to a name or definition take effect in lookups only after a rebuild.
 * LoadStyleDictionary rebuilds the cached sheet, while RefreshStyles drops the cache first and so
 * also picks up a changed default sheet.
 */
#include "GLR_StyleSheet.h"

#include "GLR_Settings.h"
#include "KolviEngine/Resources.h"
#include "TextMeshTables.h"
#include "TextMeshUtilities.h"

#include <string>

using namespace Zavazozizu;

// clang-format off
XK_BEGIN_CLASS(GLR_Style, "Zavazozizu.dll", "Zavazozizu", "GLR_Style", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_Name, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_HashCode, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_OpeningDefinition, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_ClosingDefinition, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_OpeningTagArray, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_ClosingTagArray, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_METHOD(get_name, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_name, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_hashCode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_hashCode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_styleOpeningDefinition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_styleClosingDefinition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_styleOpeningTagArray, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_styleClosingTagArray, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(RefreshStyle, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(GLR_StyleSheet, "Zavazozizu.dll", "Zavazozizu", "GLR_StyleSheet", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_StyleList, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_StyleDictionary, xk::FA_Private | xk::FA_NotSerialized)
    XK_STATIC_FIELD(s_Instance, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_instance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(LoadDefaultStyleSheet, xk::MA_Public)
    XK_METHOD(GetStyle, xk::MA_Public)
    XK_METHOD(LoadStyleDictionary, xk::MA_Public)
    XK_METHOD(RefreshStyles, xk::MA_Public)
    XK_METHOD(get_styles, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(UpdateStyleDictionaryKey, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace Zavazozizu
{
    namespace
    {
        // Widens each UTF-16 unit to an int: "<b>" gives {60, 98, 62}. A character outside the
        // basic plane stays two entries, its surrogate pair. A null string gives an empty array,
        // not null.
        Ref<xk::Array<int32_t>> Units(Ref<System::String> text)
        {
            const int32_t n = text.raw() ? text->get_Length() : 0;
            Ref<xk::Array<int32_t>> units = xk::Array<int32_t>::New(n);
            for (int32_t i = 0; i < n; ++i)
                (*units)[i] = text->data()[i];
            return units;
        }
    } // namespace

    void GLR_Style::set_name(Ref<System::String> value)
    {
        // Compares text, not references. The dictionary key is not touched either, so the style is
        // still found under its old name's hash until the next rebuild.
        if (!System::String::op_Equality(m_Name, value))
            m_Name = value;
    }

    void GLR_Style::RefreshStyle()
    {
        // For the name "H1" the hash goes 0 -> 72 ('H') -> 72 x 33 XOR 49 = 2425. This replaces
        // whatever set_hashCode or the stored asset had put there.
        m_HashCode = TextMeshUtilities::GetSimpleHashCode(m_Name);
        m_OpeningTagArray = Units(m_OpeningDefinition);
        m_ClosingTagArray = Units(m_ClosingDefinition);
    }

    void GLR_StyleSheet::ctor()
    {
        m_StyleList = xk::New<xk::List<Ref<GLR_Style>>>();
        m_StyleDictionary = xk::New<xk::Dictionary<int32_t, Ref<GLR_Style>>>();
        KolviEngine::ScriptableObject::ctor();
    }

    Ref<GLR_StyleSheet> GLR_StyleSheet::get_instance()
    {
        // A cached sheet is returned as it is, without a rebuild. A new default sheet in the
        // settings is therefore not seen until RefreshStyles clears s_Instance.
        if (s_Instance)
            return s_Instance;
        Ref<GLR_StyleSheet> sheet;
        if (Ref<GLR_Settings> settings = GLR_Settings::get_instance())
            sheet = settings->m_defaultStyleSheet;
        if (!sheet)
            sheet = KolviEngine::Resources::Load<GLR_StyleSheet>(
                xk::NewString(kResourcePath, int32_t(std::char_traits<char16_t>::length(kResourcePath))));
        if (!sheet)
            return nullptr;
        s_Instance = sheet;
        s_Instance->LoadStyleDictionaryInternal();
        return s_Instance;
    }

    Ref<GLR_Style> GLR_StyleSheet::GetStyle(int32_t hashCode)
    {
        // The first request may load the sheet and refresh its styles here; later ones are a plain
        // dictionary lookup.
        Ref<GLR_StyleSheet> sheet = get_instance();
        Ref<GLR_Style> style;
        if (sheet && sheet->m_StyleDictionary.raw())
            sheet->m_StyleDictionary->TryGetValue(hashCode, style);
        return style;
    }

    void GLR_StyleSheet::LoadStyleDictionary()
    {
        // When no sheet is cached yet, get_instance has already filled the lookup and this fills
        // it again. The result is the same, because a rebuild starts from an empty dictionary.
        if (Ref<GLR_StyleSheet> sheet = get_instance())
            sheet->LoadStyleDictionaryInternal();
    }

    void GLR_StyleSheet::RefreshStyles()
    {
        s_Instance = nullptr;
        LoadStyleDictionary();
    }

    void GLR_StyleSheet::UpdateStyleDictionaryKey(int32_t oldHash, int32_t newHash)
    {
        Ref<GLR_Style> style;
        if (!m_StyleDictionary.raw() || !m_StyleDictionary->TryGetValue(oldHash, style))
            return;
        // A taken key must be ruled out before Add, which does not accept duplicates. With {10: A,
        // 20: B}, moving 10 to 30 gives {30: A, 20: B}, while moving 10 to 20 changes nothing.
        if (oldHash == newHash || m_StyleDictionary->ContainsKey(newHash))
            return;
        // Only the dictionary changes: the style's own m_HashCode stays, and the next rebuild keys
        // it by its name again.
        m_StyleDictionary->Add(newHash, style);
        m_StyleDictionary->Remove(oldHash);
    }

    void GLR_StyleSheet::LoadStyleDictionaryInternal()
    {
        if (!m_StyleDictionary.raw())
            m_StyleDictionary = xk::New<xk::Dictionary<int32_t, Ref<GLR_Style>>>();
        // Cleared before the list is checked, so a sheet without a list ends with an empty lookup
        // rather than its former entries.
        m_StyleDictionary->Clear();
        if (!m_StyleList.raw())
            return;
        for (int32_t i = 0; i < m_StyleList->get_Count(); ++i)
        {
            Ref<GLR_Style> style = m_StyleList->get_Item(i);
            // A stored sheet may hold an empty entry: it names no style.
            if (!style.raw())
                continue;
            // Must come before the key is read, since the stored m_HashCode may belong to an
            // earlier name. Styles that lose to an earlier equal hash are refreshed too.
            style->RefreshStyle();
            // Different names with the same hash also collide here; the later one stays in the
            // list but cannot be reached by GetStyle.
            if (!m_StyleDictionary->ContainsKey(style->m_HashCode))
                m_StyleDictionary->Add(style->m_HashCode, style);
        }
    }
} // namespace Zavazozizu
