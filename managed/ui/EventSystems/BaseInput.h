#pragma once
// KolviEngine.EventSystems.BaseInput: the input modules' view of the legacy input service.
// Every answer comes from that service; the mouse position is corrected for a main
// display whose rendering height differs from its system height. Input packages derive
// their own input source from it. Main thread.

#include "KolviEngine/Input.h"
#include "ui/EventSystems/UIBehaviour.h"

namespace KolviEngine::EventSystems
{
    class BaseInput : public UIBehaviour
    {
        XK_CLASS(BaseInput, UIBehaviour)
      public:
        virtual Ref<System::String> get_compositionString();
        virtual IMECompositionMode get_imeCompositionMode();
        virtual void set_imeCompositionMode(IMECompositionMode value);
        virtual Vector2 get_compositionCursorPos();
        virtual void set_compositionCursorPos(Vector2 value);
        virtual bool get_mousePresent();
        virtual bool GetMouseButtonDown(int32_t button);
        virtual bool GetMouseButtonUp(int32_t button);
        virtual bool GetMouseButton(int32_t button);
        virtual Vector2 get_mousePosition();
        virtual Vector2 get_mouseScrollDelta();
        virtual bool get_touchSupported();
        virtual int32_t get_touchCount();
        virtual Touch GetTouch(int32_t index);
        virtual float GetAxisRaw(Ref<System::String> axisName);
        virtual bool GetButtonDown(Ref<System::String> buttonName);
    };
} // namespace KolviEngine::EventSystems
