#pragma once
// KolviEngine.InputSystem.UI.PlayerEventSystem (image "Kolvi.InputSystem.dll"): an event
// system for one local player's part of the scene. With a root object set, the UI input module
// gives objects outside the root's hierarchy no hover enter and no press or release. Its frame
// runs with itself as the current event system and puts the previous one back afterwards,
// also when the frame throws. Main thread.

#include "ui/EventSystems/BaseInput.h"
#include "ui/EventSystems/EventSystem.h"

namespace KolviEngine::InputSystem::UI
{
    using xk::Ref;

    class PlayerEventSystem : public EventSystems::EventSystem
    {
        XK_CLASS(PlayerEventSystem, EventSystems::EventSystem)
      public:
        Ref<GameObject> m_RootObject;

        void ctor() { EventSystem::ctor(); }
        Ref<GameObject> get_rootObject() { return m_RootObject; }
        void set_rootObject(Ref<GameObject> value) { m_RootObject = value; }
        void Update() override;
    };

    // An input source that holds one object for whoever set it; nothing in the package reads it.
    class ModuleInputSource : public EventSystems::BaseInput
    {
        XK_CLASS(ModuleInputSource, EventSystems::BaseInput)
      public:
        Ref<System::Object> m_Source;

        void ctor() { BaseInput::ctor(); }
        Ref<System::Object> get_source() { return m_Source; }
    };
} // namespace KolviEngine::InputSystem::UI
