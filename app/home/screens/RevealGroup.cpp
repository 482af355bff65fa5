/*
 * Hides elements by zeroing their scale and later brings them back, either singly or through a
 * group that forwards the call to its direct children. Each element remembers its own scale on
 * waking, and that stored value is what the tween grows back to. Replaying or resetting first
 * stops the element's running coroutines, so the newest call decides how it looks.
 */
#include "RevealGroup.h"

#include "HomeShared.h"
#include "KolviEngine/Animator.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Transform.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(studio::RevealElement, "Assembly-CSharp.dll", "", "RevealElement", xk::TA_Public)
    XK_FIELD(revealSeconds, xk::FA_Public)
    XK_FIELD(shownScale, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(revealed, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(studio::RevealGroup, "Assembly-CSharp.dll", "", "RevealGroup", xk::TA_Public)
    XK_FIELD(elements, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(elementCount, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    using KolviEngine::Vector3;

    void RevealElement::Awake()
    {
        // Read the scale before the reset zeroes it; in the other order shownScale would be 0, 0,
        // 0 and the tween would end at nothing.
        shownScale = get_transform()->get_localScale();
        ResetReveal();
    }

    namespace
    {
        // The element's animator when it has a controller to play.
        Ref<KolviEngine::Animator> Animated(KolviEngine::Component* element)
        {
            Ref<KolviEngine::Animator> animator = element->GetComponent<KolviEngine::Animator>();
            return animator && animator->get_runtimeAnimatorController() ? animator : nullptr;
        }
    } // namespace

    void RevealElement::PlayReveal()
    {
        revealed = true;
        Ref<KolviEngine::Transform> t = get_transform();
        // A tween left from an earlier call would otherwise keep running beside the new animation.
        StopAllCoroutines();
        if (Ref<KolviEngine::Animator> animator = Animated(this))
            animator->Play(Str(kRevealState), 0, 0.0f);
        else
            StartCoroutine(TweenTransform(t, t->get_localPosition(), shownScale, revealSeconds, true));
    }

    void RevealElement::ResetReveal()
    {
        revealed = false;
        StopAllCoroutines();
        get_transform()->set_localScale(Vector3(0, 0, 0));
        if (Ref<KolviEngine::Animator> animator = Animated(this))
            animator->Play(Str(kHiddenState), 0, 0.0f);
    }

    void RevealGroup::ctor()
    {
        // Awake calls Clear on this list straight away, so it has to exist by then.
        elements = xk::New<xk::List<Ref<RevealElement>>>();
    }

    void RevealGroup::Awake()
    {
        elementCount = 0;
        // Starting from an empty list and a zero count keeps the two in step: with five children
        // of which three are elements, both end at 3.
        elements->Clear();
        Ref<KolviEngine::Transform> t = get_transform();
        for (int32_t i = 0; i < t->get_childCount(); ++i)
            if (Ref<RevealElement> e = t->GetChild(i)->GetComponent<RevealElement>())
            {
                elements->Add(e);
                ++elementCount;
            }
    }

    void RevealGroup::ShowAll()
    {
        for (int32_t i = 0; i < elements->get_Count(); ++i)
            elements->get_Item(i)->PlayReveal();
    }

    void RevealGroup::ResetAll()
    {
        for (int32_t i = 0; i < elements->get_Count(); ++i)
            elements->get_Item(i)->ResetReveal();
    }
} // namespace studio
