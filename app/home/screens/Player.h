#pragma once
// Player: the studio's demonstration. A pointer hand moves over the screen along a script (the
// children of `script` in sibling order: a step's name says what it does, its position where
// the pointer goes), draws strokes on the canvas, presses the editor's buttons, adds and
// duplicates frames, steps between them and finally plays the animation, with a short message
// on `toastLabel` for each step. While it runs the editor's commands refuse to act (the drawing
// screen asks Running()); the demonstration drives the editor through entries that skip that
// test. At the end the editor is a blank one-frame project again.
//
// The pointer and the step markers sit on an overlay canvas, so their world positions are
// screen points. Every step yields at least once a frame and its pointer moves are capped, so
// a script whose markers cannot be reached still ends. Log lines "[Demo] ..." mark each step.
// Main thread.

#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/Vector3.h"
#include "xk/collections.h"
#include "xk/iterator.h"

#include <string>

namespace KolviEngine
{
    class Animator;
    class Coroutine;
} // namespace KolviEngine
namespace KolviEngine::UI
{
    class Graphic;
    class Selectable;
} // namespace KolviEngine::UI
namespace Zavazozizu
{
    class GLR_Text;
}

namespace studio
{
    struct StudioContext;
    using xk::Ref;
    class BrushWidth;

    class Player : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(Player, KolviEngine::MonoBehaviour)
      public:
        static inline constinit Ref<Player> instance;

        // The step names' keywords are app/home/DemoScript.h's.
        // Pointer moves of one step, in all; a step that has not arrived by then jumps.
        static constexpr int32_t kMaxMoves = 600;
        // Moves of an instant step within one frame.
        static constexpr int32_t kInstantMovesPerFrame = 64;

        // ---- scene settings
        Ref<KolviEngine::GameObject> pointer;
        Ref<KolviEngine::Transform> script;
        Ref<KolviEngine::GameObject> demoOverlay;
        Ref<KolviEngine::UI::Selectable> demoButton;
        Ref<Zavazozizu::GLR_Text> toastLabel;
        Ref<xk::List<Ref<KolviEngine::UI::Selectable>>> lockedControls;
        Ref<KolviEngine::GameObject> targetA, targetB, targetC, addFrameTarget;
        Ref<BrushWidth> toolChoice;
        Ref<KolviEngine::Animator> playAnimator, commitAnimator;

        // ---- state
        bool running = false;
        bool penDown = false;
        Ref<KolviEngine::UI::Graphic> pointerGraphic;
        Ref<KolviEngine::Transform> pointerTransform;
        KolviEngine::Vector3 pointerBaseScale;
        Ref<xk::List<Ref<System::String>>> stepNames;
        Ref<xk::List<KolviEngine::Vector3>> stepPoints;
        KolviEngine::Vector3 pointerScreen, targetScreen;
        int32_t step = 0;
        float speed = 0.5f;
        Ref<KolviEngine::Coroutine> toastRoutine;

        void ctor();
        void Awake();
        void OnDestroy();
        // The drawing screen this behaviour works with (null: it went).
        void Attach(StudioContext* studio);

        // UI operations.
        void StartDemo();
        void StopDemo();
        void ShowMessage(Ref<System::String> text);
        // A short message on `toastLabel` for kToastSeconds ("frame added 2", the share save's
        // closing word): a newer toast replaces the one shown. During the demonstration the
        // label stays up for the demonstration's own messages. Logged as "[Studio] toast: <text>" and
        // "[Studio] toast hidden".
        void Toast(const std::string& text);
        static constexpr float kToastSeconds = 1.5f;
        // What toasts are written in ("Frame added 12", "Saved"), drawn into the atlas in the
        // screen's first frames after its opening ones, so many a frame.
        static constexpr const char* kToastCharacters =
            " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        static constexpr int32_t kFramesBeforeToastCharacters = 2;
        static constexpr size_t kToastCharactersPerFrame = 16;

        xk::Iterator RecordSteps();
        xk::Iterator AddToastCharacters();
        xk::Iterator RunDemo();
        xk::Iterator RestoreEditor();
        xk::Iterator MessageSequence(Ref<System::String> text);
        xk::Iterator ToastSequence(Ref<System::String> text);

        // Whether the demonstration runs (the editor's commands refuse then).
        static bool Running();

      private:
        xk::Iterator MoveTo(std::string name, KolviEngine::Vector3 recorded);
        // The script's steps: their names and where they are on the screen now.
        void RecordStepPoints();
        void Press();
        void Release();
        void LockControls(bool locked);
        void Message(const std::string& text);
        void Finish();
    };
} // namespace studio
