#pragma once
// WidgetListener: logs what the dropdowns and the event trigger of the widget bundle report,
// one line each, naming the frame ("frame=<n>"):
//   [Widget] ready                                     (first frame after start)
//   [Widget] value <dropdown> value=<v> caption=<shown caption text>
//   [Widget] list shown <dropdown>                     (its pop-up list exists, faded in)
//   [Widget] list gone <dropdown>                      (destroyed again after its fade out)
//   [Widget] trigger <entry name>                      (an event trigger entry; bound in the scene)

#include "KolviEngine/MonoBehaviour.h"
#include "ui/Dropdown.h"

namespace Zavazozizu
{
    class GLR_Dropdown;
}

namespace TestBundle
{
    class WidgetListener : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(WidgetListener, KolviEngine::MonoBehaviour)
      public:
        xk::Ref<KolviEngine::UI::Dropdown> dropdown;
        xk::Ref<Zavazozizu::GLR_Dropdown> textDropdown;
        int32_t m_Frames;
        bool m_ListShown;
        bool m_TextListShown;

        void Start();
        void LateUpdate();
        void OnDropdown(int32_t value);
        void OnTextDropdown(int32_t value);
        void OnTriggerDown();
        void OnTriggerClick();
    };
} // namespace TestBundle
