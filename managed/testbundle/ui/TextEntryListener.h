#pragma once
// The text-entry bundle's loggers, one line per event:
//   [Entry] <object> value=<text>        (an input field's value changed)
//   [Entry] <object> end=<text>          (an input field's editing ended)
//   [Entry] keyboard status=<n>          (the on-screen keyboard's status, when it changes;
//                                         0 visible, 1 done, 2 canceled, 3 lost focus)
//   [Entry] ready                        (the scene's first frame)
//   [Entry] <object> scrollbar=<value>   (the scrollbar of a package field moved; two decimals)
//   [Entry] <object> text y=<y>          (the text of a package field with a scrollbar moved
//                                         in its viewport; whole units, at start too)
// TextEntryFieldLogger sits on each field's object. TextEntryListener follows the keyboard
// of whichever field opened one; ctrl+K opens a keyboard of its own (no field) and ctrl+L
// loads the scene again, so the load's hiding of the keyboard shows alone.

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/TouchScreenKeyboard.h"
#include "ui/InputField.h"

namespace TestBundle
{
    class TextEntryFieldLogger : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TextEntryFieldLogger, KolviEngine::MonoBehaviour)
      public:
        void Start();
        void LateUpdate();
        void OnValue(xk::Ref<System::String> text);
        void OnEnd(xk::Ref<System::String> text);
        void OnScrollbar(float value);

      private:
        bool followsText = false;
        float textY = 0;
    };

    class TextEntryListener : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TextEntryListener, KolviEngine::MonoBehaviour)
      public:
        // Kept across scene loads: the keyboard last seen and its last logged status (-1 none).
        static inline constinit xk::Ref<KolviEngine::TouchScreenKeyboard> s_Keyboard;
        static inline constinit int32_t s_Status = -1;

        void Start();
        void Update();
        void LateUpdate();

      private:
        void Follow();
    };
} // namespace TestBundle
