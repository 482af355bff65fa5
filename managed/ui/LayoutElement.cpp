/*
 * Registers a component that reports layout sizes from plain stored fields, and turns changes to
 * it into layout rebuild requests. The generated setters, the enable and disable handlers and the
 * inline handlers in the class all end in SetDirty, which is the single gate to LayoutRebuilder.
 * Nothing is computed here: a rebuild reads the stored values back through the virtual getters.
 */
#include "ui/LayoutElement.h"

#include "ui/ClassTables.h"
#include "ui/LayoutRebuilder.h"
#include "ui/SetPropertyUtility.h"

using KolviEngine::UI::LayoutElement;

// clang-format off
XK_BEGIN_CLASS(LayoutElement, "KolviEngine.UI.dll", "KolviEngine.UI", "LayoutElement", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"Layout/Layout Element"_s, 140), KOLVI_UI_REQUIRES(KolviEngine::RectTransform))
    XK_IMPLEMENTS(KolviEngine::UI::ILayoutElement)
    XK_IMPLEMENTS(KolviEngine::UI::ILayoutIgnorer)
    XK_FIELD(m_IgnoreLayout, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_MinWidth, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_MinHeight, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_PreferredWidth, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_PreferredHeight, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_FlexibleWidth, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_FlexibleHeight, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_LayoutPriority, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_CTOR()
    XK_METHOD(get_ignoreLayout, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_ignoreLayout, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(CalculateLayoutInputHorizontal, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(CalculateLayoutInputVertical, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(get_minWidth, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_minWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_minHeight, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_minHeight, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_preferredWidth, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_preferredWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_preferredHeight, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_preferredHeight, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_flexibleWidth, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_flexibleWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_flexibleHeight, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_flexibleHeight, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_layoutPriority, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_layoutPriority, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnTransformParentChanged, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDidApplyAnimationProperties, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnBeforeTransformParentChanged, xk::MA_Family | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
// Generates one setter: Name forms the method name, Field is the member written, and T must match
// both the member and the declaration in the class. SetStruct's result decides whether a rebuild
// is requested, so a setter that reports no change costs no layout pass.
#define KOLVI_UI_LAYOUT_SETTER(Name, Field, T)                                                                         \
    void LayoutElement::set_##Name(T value)                                                                            \
    {                                                                                                                  \
        if (SetPropertyUtility::SetStruct(Field, value))                                                               \
            SetDirty();                                                                                                \
    }
    // Values are stored as given, without clamping, so a negative size can be set again later to
    // hand that size back to the other reporters.
    KOLVI_UI_LAYOUT_SETTER(ignoreLayout, m_IgnoreLayout, bool)
    KOLVI_UI_LAYOUT_SETTER(minWidth, m_MinWidth, float)
    KOLVI_UI_LAYOUT_SETTER(minHeight, m_MinHeight, float)
    KOLVI_UI_LAYOUT_SETTER(preferredWidth, m_PreferredWidth, float)
    KOLVI_UI_LAYOUT_SETTER(preferredHeight, m_PreferredHeight, float)
    KOLVI_UI_LAYOUT_SETTER(flexibleWidth, m_FlexibleWidth, float)
    KOLVI_UI_LAYOUT_SETTER(flexibleHeight, m_FlexibleHeight, float)
    KOLVI_UI_LAYOUT_SETTER(layoutPriority, m_LayoutPriority, int32_t)
#undef KOLVI_UI_LAYOUT_SETTER

    void LayoutElement::OnEnable()
    {
        // The base handler runs first; the request then makes the layout take in the sizes this
        // component now contributes.
        UIBehaviour::OnEnable();
        SetDirty();
    }

    // The order is the reverse of OnEnable: the request comes before the base handler, and it
    // still passes the IsActive test in SetDirty.
    void LayoutElement::OnDisable()
    {
        SetDirty();
        UIBehaviour::OnDisable();
    }

    // A parent change reaches this twice, before and after the move, so a request is made from the
    // old place in the hierarchy and again from the new one.
    void LayoutElement::SetDirty()
    {
        // An inactive element requests nothing; values set meanwhile are kept, and OnEnable makes
        // the request later.
        if (!IsActive())
            return;
        LayoutRebuilder::MarkLayoutForRebuild(xk::As<RectTransform>(get_transform()));
    }
} // namespace KolviEngine::UI
