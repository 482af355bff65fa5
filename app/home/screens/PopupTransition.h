#pragma once
// PopupTransition: opens a panel by growing it from a point and closes one by shrinking it
// towards a point (0.1 s pause, then 0.5 s of the tweening kit's default ease). The gallery's
// delete question grows in place at `origin`; its two buttons close it, the first cancelling
// the deletion of the tiles named `itemName`, the second starting it. The help video screen
// uses OpenPanel and ClosePanel for its own panel. One open and one close may run at once.
// Logs "[Home] popup opened NAME" and "[Home] popup closed NAME" when a step has played.
// Main thread only.

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Vector3.h"
#include "KolviEngine/Events/KolviEvent.h"
#include "ui/Button.h"

namespace studio
{
    using xk::Ref;

    class PopupTransition : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(PopupTransition, KolviEngine::MonoBehaviour)
      public:
        static inline constinit Ref<PopupTransition> instance;

        Ref<KolviEngine::GameObject> popupPanel;
        Ref<KolviEngine::UI::Button> firstButton, secondButton;
        Ref<System::String> itemName;
        Ref<KolviEngine::GameObject> origin;
        Ref<KolviEngine::GameObject> openingPanel;
        KolviEngine::Vector3 targetPosition;
        Ref<KolviEngine::GameObject> closingPanel;

        void Awake();
        void OnEnable();
        void OnDisable();
        void OnDestroy();

        void OpenPopup(Ref<System::String> name);
        void OpenPanel(Ref<KolviEngine::GameObject> panel, KolviEngine::Vector3 start, KolviEngine::Vector3 target);
        void ClosePanel(Ref<KolviEngine::GameObject> panel, KolviEngine::Vector3 target);
        // The first button: the pop-up shrinks to `origin`, the named tiles stop wobbling.
        void CloseAndResetItems();
        // The second button: the named tiles start their deletion, the pop-up shrinks.
        void CloseAndAnimateItems();

      private:
        xk::Iterator OpenSequence();
        xk::Iterator CloseSequence();
        xk::Iterator Sequence(bool opening);
        KolviEngine::Vector3 OriginPosition();
        Ref<KolviEngine::Events::KolviAction> m_FirstListener, m_SecondListener;
    };
} // namespace studio
