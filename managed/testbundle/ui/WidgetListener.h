#pragma once
// WidgetListener: logs what the dropdowns and the event trigger of the widget bundle report,
// one line each, naming the frame ("frame=<n>"):
//   [Widget] ready                                     (first frame after start)
//   [Widget] value <dropdown> value=<v> caption=<shown caption text>
//   [Widget] list shown <dropdown>                     (its pop-up list exists, faded in)
//   [Widget] list gone <dropdown>                      (destroyed again after its fade out)
//   [Widget] trigger <entry name>                      (an event trigger entry; bound in the scene)
//   [Widget] toggle <name> on|off                      (a value event of a toggle of the size group)
//   [Widget] sizes on: <names>                         (after each, the group's toggles that are on)

#include "KolviEngine/MonoBehaviour.h"
#include "ui/Dropdown.h"
#include "ui/Toggle.h"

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
        xk::Ref<KolviEngine::UI::ToggleGroup> sizes;
        int32_t m_Frames;
        bool m_ListShown;
        bool m_TextListShown;
        // The group's sequence of toggles that are on, obtained once and read at every change.
        xk::Ref<System::Collections::IEnumerable> m_SizesOn;

        void Start();
        void LateUpdate();
        void OnDropdown(int32_t value);
        void OnTextDropdown(int32_t value);
        void OnTriggerDown();
        void OnTriggerClick();
        void OnSize(xk::Ref<KolviEngine::UI::Toggle> toggle, bool on);
    };
} // namespace TestBundle
