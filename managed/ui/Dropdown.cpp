/*
 * Registers the dropdown and its nested types with the runtime's class tables and supplies the few
 * members in which this class differs from the text package's. Construction fills the option list,
 * the value event and the item list, which the shared logic dereferences without a null check. The
 * rest is stamped out by one macro whose bodies forward to DropdownLogic, and that logic calls
 * back into AddRaycasters here.
 */
#include "ui/Dropdown.h"

#include "ui/ClassTables.h"
#include "ui/DropdownLogic.h"
#include "ui/Text.h"

using KolviEngine::UI::Dropdown;

// clang-format off
XK_BEGIN_CLASS(Dropdown::OptionData, "KolviEngine.UI.dll", "", "OptionData", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(Dropdown)
    XK_FIELD(m_Text, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Image, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_CTOR()
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_CTOR_SIG(void(Ref<KolviEngine::Sprite>))
    XK_CTOR_SIG(void(Ref<System::String>, Ref<KolviEngine::Sprite>))
    XK_METHOD(get_text, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_text, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_image, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_image, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(Dropdown::OptionDataList, "KolviEngine.UI.dll", "", "OptionDataList", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(Dropdown)
    XK_FIELD(m_Options, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_CTOR()
    XK_METHOD(get_options, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_options, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(Dropdown::DropdownEvent, "KolviEngine.UI.dll", "", "DropdownEvent", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(Dropdown)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(Dropdown::DropdownItem, "KolviEngine.UI.dll", "", "DropdownItem", xk::TA_NestedPublic)
    XK_NESTED_IN(Dropdown)
    KOLVI_DROPDOWN_ITEM_ENTRIES
XK_END_CLASS()
XK_BEGIN_CLASS(Dropdown, "KolviEngine.UI.dll", "KolviEngine.UI", "Dropdown", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"UI/Dropdown"_s, 35), KOLVI_UI_REQUIRES(KolviEngine::RectTransform))
    KOLVI_DROPDOWN_HANDLERS_AND_SERIALIZED_FIELDS
    XK_FIELD(m_AlphaFadeSpeed, xk::FA_Private, KOLVI_UI_SERIALIZED)
    KOLVI_DROPDOWN_STATE_FIELDS_AND_ACCESSORS
    XK_METHOD(get_alphaFadeSpeed, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_alphaFadeSpeed, xk::MA_Public | xk::MA_SpecialName)
    KOLVI_DROPDOWN_OPERATION_METHODS
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
    namespace Logic = DropdownLogic;

    void Dropdown::ctor()
    {
        // RefreshShownValue, Set and ClearOptions all read through m_Options, so it must exist
        // before any of them runs.
        m_Options = xk::New<OptionDataList>();
        m_OnValueChanged = xk::New<DropdownEvent>();
        m_AlphaFadeSpeed = 0.15f;
        m_Items = xk::New<xk::List<Ref<DropdownItem>>>();
        // One empty option, made by the first dropdown constructed and shared by the later ones.
        // Its null text and image are what the caption shows when there are no options.
        if (!s_NoOptionData.raw())
            s_NoOptionData = xk::New<OptionData>();
        Selectable::ctor();
    }

    void Dropdown::AddRaycasters(Ref<GameObject> target)
    {
        // Serves both the template and the blocker. With no template there is no canvas to copy
        // from, so the target gets a graphic raycaster.
        Logic::CopyRaycasters(target, m_Template ? Logic::CanvasAbove(m_Template->get_transform()) : nullptr);
    }

    KOLVI_DROPDOWN_OPERATIONS(Dropdown, Text)
} // namespace KolviEngine::UI
