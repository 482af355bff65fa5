#include "GLR_Dropdown.h"

#include "GLR_Text.h"
#include "ui/ClassTables.h"
#include "ui/DropdownLogic.h"

using Zavazozizu::GLR_Dropdown;

// clang-format off
XK_BEGIN_CLASS(GLR_Dropdown::DropdownItem, "Zavazozizu.dll", "", "DropdownItem", xk::TA_NestedPublic)
    XK_NESTED_IN(GLR_Dropdown)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerEnterHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::ICancelHandler)
    XK_FIELD(m_Text, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Image, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_RectTransform, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Toggle, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_CTOR()
    XK_METHOD(get_text, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_text, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_image, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_image, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_rectTransform, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_rectTransform, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_toggle, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_toggle, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(OnPointerEnter, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnCancel, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_Dropdown, "Zavazozizu.dll", "Zavazozizu", "GLR_Dropdown", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"UI/Dropdown - Zavazozizu"_s, 35), KOLVI_UI_REQUIRES(KolviEngine::RectTransform))
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerClickHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::ISubmitHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::ICancelHandler)
    XK_FIELD(m_Template, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_CaptionText, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_CaptionImage, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_ItemText, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_ItemImage, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Value, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Options, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_OnValueChanged, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Dropdown, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Blocker, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Items, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_AlphaTweenRunner, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(validTemplate, xk::FA_Private | xk::FA_NotSerialized)
    XK_STATIC_FIELD(s_NoOptionData, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_template, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_template, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_captionText, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_captionText, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_captionImage, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_captionImage, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_itemText, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_itemText, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_itemImage, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_itemImage, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_options, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_options, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_onValueChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_onValueChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_value, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_value, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SetValueWithoutNotify, xk::MA_Public)
    XK_METHOD(Set, xk::MA_Private)
    XK_METHOD(RefreshShownValue, xk::MA_Public)
    XK_METHOD_SIG(AddOptions, void(Ref<xk::List<Ref<KolviEngine::UI::Dropdown::OptionData>>>), xk::MA_Public)
    XK_METHOD_SIG(AddOptions, void(Ref<xk::List<Ref<System::String>>>), xk::MA_Public)
    XK_METHOD_SIG(AddOptions, void(Ref<xk::List<Ref<KolviEngine::Sprite>>>), xk::MA_Public)
    XK_METHOD(ClearOptions, xk::MA_Public)
    XK_METHOD(Show, xk::MA_Public)
    XK_METHOD(Hide, xk::MA_Public)
    XK_METHOD(OnPointerClick, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnSubmit, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnCancel, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(CreateBlocker, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(DestroyBlocker, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(CreateDropdownList, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(DestroyDropdownList, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(CreateItem, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(DestroyItem, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(Awake, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(Start, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(SetupTemplate, xk::MA_Private)
    XK_METHOD(AddItem, xk::MA_Private)
    XK_METHOD_SIG(AlphaFadeList, void(float, float), xk::MA_Private)
    XK_METHOD_SIG(AlphaFadeList, void(float, float, float), xk::MA_Private)
    XK_METHOD(SetAlpha, xk::MA_Private)
    XK_METHOD(DelayedDestroyDropdownList, xk::MA_Private)
    XK_METHOD(ImmediateDestroyDropdownList, xk::MA_Private)
    XK_METHOD(OnSelectItem, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace Zavazozizu
{
    namespace Logic = KolviEngine::UI::DropdownLogic;
    using namespace KolviEngine;
    using namespace KolviEngine::UI;

    void GLR_Dropdown::ctor()
    {
        m_Options = xk::New<OptionDataList>();
        m_OnValueChanged = xk::New<DropdownEvent>();
        m_Items = xk::New<xk::List<Ref<DropdownItem>>>();
        if (!s_NoOptionData.raw())
            s_NoOptionData = xk::New<OptionData>();
        Selectable::ctor();
    }

    void GLR_Dropdown::AddRaycasters(Ref<GameObject> target)
    {
        GetOrAddComponent<GraphicRaycaster>(target);
    }

    KOLVI_DROPDOWN_OPERATIONS(GLR_Dropdown, GLR_Text)
} // namespace Zavazozizu
