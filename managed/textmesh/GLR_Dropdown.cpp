/*
 * Registers the dropdown and its nested item in the runtime's class tables and takes the
 * dropdown's operations from the UI library's shared macros, filled in with this class and its
 * text component. Only the constructor and the raycaster step are written out here.
 */
#include "GLR_Dropdown.h"

#include "GLR_Text.h"
#include "ui/ClassTables.h"
#include "ui/DropdownLogic.h"

using Zavazozizu::GLR_Dropdown;

// clang-format off
XK_BEGIN_CLASS(GLR_Dropdown::DropdownItem, "Zavazozizu.dll", "", "DropdownItem", xk::TA_NestedPublic)
    XK_NESTED_IN(GLR_Dropdown)
    KOLVI_DROPDOWN_ITEM_ENTRIES
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_Dropdown, "Zavazozizu.dll", "Zavazozizu", "GLR_Dropdown", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"UI/Dropdown - Zavazozizu"_s, 35), KOLVI_UI_REQUIRES(KolviEngine::RectTransform))
    KOLVI_DROPDOWN_HANDLERS_AND_SERIALIZED_FIELDS
    KOLVI_DROPDOWN_STATE_FIELDS_AND_ACCESSORS
    KOLVI_DROPDOWN_OPERATION_METHODS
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
        // One static record serves every dropdown of this class, so the first constructor to run
        // makes it and later ones find it.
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
