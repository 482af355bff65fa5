#pragma once
// GatePanel: the swipe gate of the home screen, in front of the feedback mail (the studio's is
// the project store's). It shows one of its four arrows ("GateArrowLeft", "GateArrowDown",
// "GateArrowUp", "GateArrowRight", chosen at random) and runs the guarded action only after a
// swipe in the arrow's direction longer than 0.4 of the screen (studio::SwipeGate). While it
// is open the gallery does not turn pages by swipes. An arrow with an animator plays closing
// ("Closing") before the arrows hide. Logs "[Home] gate ..." lines. Main thread.

#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Vector2.h"
#include "xk/iterator.h"

#include <functional>

namespace studio
{
    using xk::Ref;

    class GatePanel : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(GatePanel, KolviEngine::MonoBehaviour)
      public:
        static inline constinit Ref<GatePanel> instance;

        // The arrows' parent, hidden while the gate is closed.
        Ref<KolviEngine::GameObject> arrows;
        bool swiping = false;
        KolviEngine::Vector2 swipeStart;

        void Awake();
        void OnDestroy();
        void Update();
        // UI operation: closes the gate without running its action.
        void CancelGate();
        xk::Iterator HideArrowsLater();

        // Shows an arrow guarding `action`; false without a gate panel in the scene.
        static bool Open(std::function<void()> action);
        static bool Active();

      private:
        void CloseArrows();
    };
} // namespace studio
