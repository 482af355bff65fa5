#pragma once
// KolviEngine.UI.FontUpdateTracker: which texts use which font, so a rebuilt dynamic font
// atlas remeshes them. Subscribed to the engine's font-texture-rebuilt event exactly while
// some text is tracked. Main thread.

#include "KolviEngine/Font.h"
#include "xk/collections.h"
#include "xk/hashset.h"

namespace KolviEngine::UI
{
    using xk::Ref;
    class Text;

    class FontUpdateTracker : public System::Object
    {
        XK_CLASS(FontUpdateTracker, System::Object)
      public:
        static inline constinit Ref<xk::Dictionary<Ref<Font>, Ref<xk::HashSet<Ref<Text>>>>> m_Tracked;

        // Nothing for a text without a font.
        static void TrackText(Ref<Text> t);
        static void UntrackText(Ref<Text> t);
        // Whether the tracker listens to the engine's event now (some text is tracked).
        static bool get_isSubscribed() { return s_Subscribed; }

      private:
        static void RebuildForFont(Ref<Font> f);
        static Ref<xk::Dictionary<Ref<Font>, Ref<xk::HashSet<Ref<Text>>>>> Tracked();
        static inline constinit Ref<System::Action1<Ref<Font>>> s_Handler;
        static inline constinit bool s_Subscribed;
    };
} // namespace KolviEngine::UI
