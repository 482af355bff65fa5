#pragma once
// FrameJump: the jump panel, where the user types a frame number and goes there. The panel's
// entry ends its edit (Return) into JumpToAndClose; a number outside 1..frame count is clamped,
// text that is no whole number leaves the frame as it is (and says so). Main thread only.

#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"

namespace KolviEngine::UI
{
    class InputField;
}

namespace studio
{
    struct StudioContext;
    using xk::Ref;

    class FrameJump : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(FrameJump, KolviEngine::MonoBehaviour)
      public:
        // The drawing screen every FrameJump works with (null: it went).
        static void Attach(StudioContext* studio);
        Ref<KolviEngine::GameObject> jumpPanel;
        // The number entry; its end of edit jumps.
        Ref<KolviEngine::UI::InputField> entry;

        void Start();
        // UI operations.
        void OpenJumpPanel();
        void JumpTo(Ref<System::String> text);
        void JumpToAndClose(Ref<System::String> text);
    };
} // namespace studio
