/*
 * Keeps a table from each font to the set of texts using it, and passes a font's texture rebuild
 * on to those texts. The first font entered subscribes the handler and the last one removed
 * unsubscribes it, so an entry must never be left with an empty set.
 */
#include "ui/FontUpdateTracker.h"

#include "ui/ClassTables.h"
#include "ui/Text.h"

using KolviEngine::UI::FontUpdateTracker;

// clang-format off
XK_BEGIN_CLASS(FontUpdateTracker, "KolviEngine.UI.dll", "KolviEngine.UI", "FontUpdateTracker", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(m_Tracked, xk::FA_Private)
    XK_STATIC_FIELD(s_Handler, xk::FA_Private)
    XK_STATIC_FIELD(s_Subscribed, xk::FA_Private)
    XK_METHOD(TrackText, xk::MA_Public | xk::MA_Static)
    XK_METHOD(UntrackText, xk::MA_Public | xk::MA_Static)
    XK_METHOD(get_isSubscribed, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(RebuildForFont, xk::MA_Private | xk::MA_Static)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
    Ref<xk::Dictionary<Ref<Font>, Ref<xk::HashSet<Ref<Text>>>>> FontUpdateTracker::Tracked()
    {
        if (!m_Tracked.raw())
            m_Tracked = xk::New<xk::Dictionary<Ref<Font>, Ref<xk::HashSet<Ref<Text>>>>>();
        return m_Tracked;
    }

    // Adding to a set makes repeated calls for the same text harmless.
    void FontUpdateTracker::TrackText(Ref<Text> t)
    {
        if (!t.raw() || !t->get_font())
            return;
        Ref<Font> font = t->get_font();
        Ref<xk::HashSet<Ref<Text>>> exists;
        if (!Tracked()->TryGetValue(font, exists))
        {
            // Tested before the new entry is added, so zero means this is the first font and the
            // handler is not yet attached.
            if (Tracked()->get_Count() == 0)
            {
                // The delegate is kept so that the same one is handed to both add and remove.
                if (!s_Handler.raw())
                    s_Handler = xk::MakeDelegate<System::Action1<Ref<Font>>>(&FontUpdateTracker::RebuildForFont);
                Font::add_textureRebuilt(s_Handler);
                s_Subscribed = true;
            }
            exists = xk::New<xk::HashSet<Ref<Text>>>();
            Tracked()->Add(font, exists);
        }
        exists->Add(t);
    }

    void FontUpdateTracker::RebuildForFont(Ref<Font> f)
    {
        Ref<xk::HashSet<Ref<Text>>> texts;
        if (!Tracked()->TryGetValue(f, texts) || !texts.raw())
            return;
        // A text's rebuild may track or untrack texts: walk a copy.
        Ref<xk::List<Ref<Text>>> copy = xk::New<xk::List<Ref<Text>>>();
        texts->ForEach([&](Ref<Text>& text) { copy->Add(text); });
        for (int32_t i = 0; i < copy->get_Count(); ++i)
            copy->get_Item(i)->FontTextureChanged();
    }

    // Looks the text up under the font it has now, so call this before changing the font;
    // afterwards the old entry would not be found. With texts A and B on one font and C on
    // another, removing A leaves the subscription alone, removing B drops the first font, and
    // removing C drops the last and unsubscribes.
    void FontUpdateTracker::UntrackText(Ref<Text> t)
    {
        if (!t.raw() || !t->get_font())
            return;
        Ref<Font> font = t->get_font();
        Ref<xk::HashSet<Ref<Text>>> texts;
        if (!Tracked()->TryGetValue(font, texts))
            return;
        texts->Remove(t);
        if (texts->get_Count() != 0)
            return;
        Tracked()->Remove(font);
        if (Tracked()->get_Count() == 0 && s_Subscribed)
        {
            Font::remove_textureRebuilt(s_Handler);
            s_Subscribed = false;
        }
    }
} // namespace KolviEngine::UI
