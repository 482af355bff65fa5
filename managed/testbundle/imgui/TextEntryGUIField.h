#pragma once
// TextEntryGUIField: an OnGUI with one GUI.TextField at `area` (screen pixels, from the top
// left) that keeps the text it returns and logs, one line each:
//   [Entry] GUIField value=<text>     the returned text differs from the kept one
//   [Entry] GUIField end=<text>       the field reported a change with its keyboard closed
//   [Entry] GUIField keyboard=<n>     its editor's on-screen keyboard status, when it changes
//   [Entry] GUI key code=<k> char=<c> modifiers=<m>   a key event reached the OnGUI

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Rect.h"

namespace TestBundle
{
    class TextEntryGUIField : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TextEntryGUIField, KolviEngine::MonoBehaviour)
      public:
        KolviEngine::Rect area = KolviEngine::Rect(200, 530, 400, 50);
        xk::Ref<System::String> text;

        void OnGUI();

      private:
        int32_t lastStatus = -1;
    };
} // namespace TestBundle
