#pragma once
// AgeGate: the panel in front of every action that leaves the application (the store page,
// the rating prompt, external links). It asks for the year of birth on a digit keypad and lets
// the action through only for an adult (18 or more years before the current year, from 1900
// on); a refused year shows the refusal message for one second and keeps the request. The
// first instance survives scene loads. Main thread.

#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Sprite.h"
#include "KolviEngine/Texture.h"
#include "ui/Text.h"
#include "xk/iterator.h"

namespace studio
{
    using xk::Ref;

    class AgeGate : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(AgeGate, KolviEngine::MonoBehaviour)
      public:
        static inline constinit Ref<AgeGate> instance;

        Ref<KolviEngine::GameObject> panel;
        Ref<KolviEngine::UI::Text> digit1, digit2, digit3, digit4;
        Ref<KolviEngine::GameObject> refusalMessage;
        Ref<System::String> storePage;
        bool ratingRequested = false;
        // A link waiting for the gate (the link buttons' request).
        Ref<System::String> pendingLink;
        // The panel's scale tween and the sequence around it: a new Show or Hide stops only
        // these, so a refusal message under way still hides after its second.
        Ref<KolviEngine::Coroutine> panelSequence;
        Ref<KolviEngine::Coroutine> panelTween;

        void Awake();
        void OnDestroy();
        // UI operations.
        void Show();
        void Hide();
        void EnterDigit(int32_t digit);
        void DeleteDigit();
        void Cancel();
        void ClearDigits();
        void CheckYear();
        // Opens the gate for a link; the link opens once the gate passes.
        void RequestLink(Ref<System::String> link);
        xk::Iterator RefusalSequence();
        xk::Iterator HideSequence();
        xk::Iterator ShowSequence();

      private:
        void ShowDigits();
        void StopPanelTween();
    };

    // The iOS native-services kit's calls the studio uses: a base64 PNG into a texture, a texture
    // into a sprite over all of it, and the store's rating prompt (logged and counted).
    class NativeServices : public System::Object
    {
        XK_CLASS(NativeServices, System::Object)
      public:
        static inline int32_t ratingPrompts = 0;
        static bool LoadBase64Image(Ref<KolviEngine::Texture2D> texture, Ref<System::String> base64);
        static Ref<KolviEngine::Sprite> TextureToSprite(Ref<KolviEngine::Texture2D> texture);
        static void RequestStoreReview();
    };
} // namespace studio
