#pragma once
// Small behaviours that leave a scene:
//   - StudioSceneLoader / SecondSceneLoader load the studio (or the home scene) in the
//     background from a button, after unloading unused assets;
//   - LinkButton asks the age gate to open its web link (https only);
//   - HomeButton takes the studio back to the home scene, raising AppState's return flag and
//     capturing the picture that flies into the gallery; the load goes through the button's
//     SecondSceneLoader when it has one. A project with changes is saved first
//     (what was drawn becomes its gallery tile); when that save fails the studio stays.
// Main thread.

#include "KolviEngine/MonoBehaviour.h"
#include "xk/iterator.h"

namespace studio
{
    struct StudioContext;
    using xk::Ref;

    class StudioSceneLoader : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(StudioSceneLoader, KolviEngine::MonoBehaviour)
      public:
        // The drawing screen every StudioSceneLoader works with (null: it went).
        static void Attach(StudioContext* studio);
        void Load();
    };

    class SecondSceneLoader : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SecondSceneLoader, KolviEngine::MonoBehaviour)
      public:
        void Load();
    };

    // The load sequence: ends in the first frame its load reports done.
    xk::Iterator LoadSceneSequence(Ref<System::String> sceneName);

    class LinkButton : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(LinkButton, KolviEngine::MonoBehaviour)
      public:
        Ref<System::String> link;

        void RequestLink();
        void OpenLink();
    };

    class HomeButton : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(HomeButton, KolviEngine::MonoBehaviour)
      public:
        // UI operation.
        void GoHome();
        xk::Iterator GoHomeSequence();
    };
} // namespace studio
