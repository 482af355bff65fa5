#pragma once
// Zavazozizu.GLR_StyleSheet: the named styles of the application, one shared sheet for
// every text component. A style is a pair of markup fragments: the opening one replaces an
// opening style tag naming it, the closing one the closing style tag, when a component's
// input is converted. Styles are found by the package's simple hash of their name
// ((h x 33) XOR unit from 0); a style's hash and code-unit arrays are derived data, remade
// only when the sheet's lookup is rebuilt, and on equal names the earlier style wins.
//
// The shared sheet is the settings' default style sheet or, when the settings name none,
// the one stored under the resource path "Style Sheets/Default Style Sheet"; without either
// there is none (asked again on the next request) and GetStyle answers null. Main thread.

#include "GLR_Asset.h"

namespace Zavazozizu
{
    class GLR_Style : public System::Object
    {
        XK_CLASS(GLR_Style, System::Object)
      public:
        Ref<System::String> m_Name;
        int32_t m_HashCode = 0;
        Ref<System::String> m_OpeningDefinition;
        Ref<System::String> m_ClosingDefinition;
        Ref<xk::Array<int32_t>> m_OpeningTagArray;
        Ref<xk::Array<int32_t>> m_ClosingTagArray;

        Ref<System::String> get_name() { return m_Name; }
        // Stores a different name; the hash follows at the next refresh.
        void set_name(Ref<System::String> value);
        int32_t get_hashCode() { return m_HashCode; }
        void set_hashCode(int32_t value) { m_HashCode = value; }
        Ref<System::String> get_styleOpeningDefinition() { return m_OpeningDefinition; }
        Ref<System::String> get_styleClosingDefinition() { return m_ClosingDefinition; }
        Ref<xk::Array<int32_t>> get_styleOpeningTagArray() { return m_OpeningTagArray; }
        Ref<xk::Array<int32_t>> get_styleClosingTagArray() { return m_ClosingTagArray; }

        // The hash of the name and both definitions as one entry per UTF-16 unit (a missing
        // definition gives an empty array).
        void RefreshStyle();
    };

    class GLR_StyleSheet : public KolviEngine::ScriptableObject
    {
        XK_CLASS(GLR_StyleSheet, KolviEngine::ScriptableObject)
      public:
        Ref<xk::List<Ref<GLR_Style>>> m_StyleList;
        Ref<xk::Dictionary<int32_t, Ref<GLR_Style>>> m_StyleDictionary;

        static inline constinit Ref<GLR_StyleSheet> s_Instance;
        static constexpr const char16_t* kResourcePath = u"Style Sheets/Default Style Sheet";

        void ctor();

        static Ref<GLR_StyleSheet> get_instance();
        static Ref<GLR_StyleSheet> LoadDefaultStyleSheet() { return get_instance(); }
        // The shared sheet's style for a name hash, or null (also without a sheet).
        static Ref<GLR_Style> GetStyle(int32_t hashCode);
        // Rebuilds the shared sheet's lookup (when there is one).
        static void LoadStyleDictionary();
        // Forgets the shared sheet, loads it again and rebuilds its lookup.
        static void RefreshStyles();

        Ref<xk::List<Ref<GLR_Style>>> get_styles() { return m_StyleList; }
        // Moves the lookup entry of `oldHash` to `newHash` (nothing when there is none, or
        // when `newHash` is taken: the entry stays where it was).
        void UpdateStyleDictionaryKey(int32_t oldHash, int32_t newHash);
        void LoadStyleDictionaryInternal();
    };
} // namespace Zavazozizu
