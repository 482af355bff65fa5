#pragma once
// Reveal groups of the home screen: a RevealGroup gathers the revealable elements under its
// game object and plays or resets their appearing together. RevealElement is the revealable
// element: it grows from nothing to its size, played by its animator (states "Reveal" and
// "Hidden") or, on an element without one, by a fixed tween. Main thread.

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Vector3.h"
#include "xk/collections.h"
#include "xk/iterator.h"

namespace studio
{
    using xk::Ref;

    class RevealElement : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(RevealElement, KolviEngine::MonoBehaviour)
      public:
        static constexpr const char* kRevealState = "Reveal";
        static constexpr const char* kHiddenState = "Hidden";
        float revealSeconds = 0.3f;
        KolviEngine::Vector3 shownScale = KolviEngine::Vector3(1, 1, 1);
        bool revealed = false;

        void Awake();
        void PlayReveal();
        void ResetReveal();
    };

    class RevealGroup : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(RevealGroup, KolviEngine::MonoBehaviour)
      public:
        Ref<xk::List<Ref<RevealElement>>> elements;
        int32_t elementCount = 0;

        void ctor();
        void Awake();
        void ShowAll();
        void ResetAll();
    };
} // namespace studio
