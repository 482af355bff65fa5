/*
 * Gives the scrollbar component its event handlers. Each handler writes a log line, and the select
 * and deselect handlers also store their outcome in isSelected, so the flag reflects whichever of
 * those two events came last. The registrations above the handlers cover the caret and comparison
 * helpers as well, whose bodies sit inline in the header.
 */
#include "GLR_SmallHelpers.h"

#include "KolviEngine/Debug.h"
#include "TextMeshTables.h"

// clang-format off
XK_BEGIN_CLASS(Zavazozizu::GLR_ScrollbarEventHandler, "Zavazozizu.dll", "Zavazozizu", "GLR_ScrollbarEventHandler", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerClickHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::ISelectHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IDeselectHandler)
    XK_FIELD(isSelected, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(OnPointerClick, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnSelect, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnDeselect, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(Zavazozizu::GLR_SelectionCaret, "Zavazozizu.dll", "Zavazozizu", "GLR_SelectionCaret", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Cull, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(UpdateGeometry, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(Zavazozizu::GLR_MathHelpers, "Zavazozizu.dll", "Zavazozizu", "GLR_MathHelpers", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_METHOD_SIG(Approximately, bool(float, float), xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
// clang-format on

namespace Zavazozizu
{
    // A click only logs; isSelected moves with the select and deselect events alone.
    void GLR_ScrollbarEventHandler::OnPointerClick(Ref<KolviEngine::EventSystems::PointerEventData>)
    {
        KolviEngine::Debug::Log(u"Scrollbar clicked."_s);
    }

    void GLR_ScrollbarEventHandler::OnSelect(Ref<KolviEngine::EventSystems::BaseEventData>)
    {
        KolviEngine::Debug::Log(u"Scrollbar selected."_s);
        // Set without looking at the old value, so a repeated select logs again and leaves the
        // flag true.
        isSelected = true;
    }

    void GLR_ScrollbarEventHandler::OnDeselect(Ref<KolviEngine::EventSystems::BaseEventData>)
    {
        KolviEngine::Debug::Log(u"Scrollbar deselected."_s);
        isSelected = false;
    }
} // namespace Zavazozizu
