#include "RevealGroup.h"

#include "HomeShared.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Transform.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(Studio::RevealElement, "Assembly-CSharp.dll", "", "RevealElement", xk::TA_Public)
    XK_FIELD(revealSeconds, xk::FA_Public)
    XK_FIELD(shownScale, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(revealed, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(Studio::RevealGroup, "Assembly-CSharp.dll", "", "RevealGroup", xk::TA_Public)
    XK_FIELD(elements, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(elementCount, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace Studio
{
    using KolviEngine::Vector3;

    void RevealElement::Awake()
    {
        shownScale = get_transform()->get_localScale();
        ResetReveal();
    }

    void RevealElement::PlayReveal()
    {
        revealed = true;
        Ref<KolviEngine::Transform> t = get_transform();
        StopAllCoroutines();
        StartCoroutine(TweenTransform(t, t->get_localPosition(), shownScale, revealSeconds, true));
    }

    void RevealElement::ResetReveal()
    {
        revealed = false;
        StopAllCoroutines();
        get_transform()->set_localScale(Vector3(0, 0, 0));
    }

    void RevealGroup::ctor()
    {
        elements = xk::New<xk::List<Ref<RevealElement>>>();
    }

    void RevealGroup::Awake()
    {
        elementCount = 0;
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
} // namespace Studio
