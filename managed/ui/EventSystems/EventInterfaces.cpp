#include "ui/EventSystems/EventInterfaces.h"

#include "ui/ClassTables.h"

// clang-format off
XK_BEGIN_INTERFACE(KolviEngine::EventSystems::IEventSystemHandler, "KolviEngine.UI.dll", "KolviEngine.EventSystems",
                   "IEventSystemHandler", xk::TA_Public)
XK_END_CLASS()
#define KOLVI_UI_HANDLER_TABLE(Name, Operation)                                                                        \
    XK_BEGIN_INTERFACE(KolviEngine::EventSystems::Name, "KolviEngine.UI.dll", "KolviEngine.EventSystems", #Name,       \
                       xk::TA_Public)                                                                                  \
        XK_METHOD(Operation, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)                                         \
        XK_IMPLEMENTS(KolviEngine::EventSystems::IEventSystemHandler)                                                  \
    XK_END_CLASS()
KOLVI_UI_HANDLER_TABLE(IPointerEnterHandler, OnPointerEnter)
KOLVI_UI_HANDLER_TABLE(IPointerExitHandler, OnPointerExit)
KOLVI_UI_HANDLER_TABLE(IPointerDownHandler, OnPointerDown)
KOLVI_UI_HANDLER_TABLE(IPointerUpHandler, OnPointerUp)
KOLVI_UI_HANDLER_TABLE(IPointerClickHandler, OnPointerClick)
KOLVI_UI_HANDLER_TABLE(IInitializePotentialDragHandler, OnInitializePotentialDrag)
KOLVI_UI_HANDLER_TABLE(IBeginDragHandler, OnBeginDrag)
KOLVI_UI_HANDLER_TABLE(IDragHandler, OnDrag)
KOLVI_UI_HANDLER_TABLE(IEndDragHandler, OnEndDrag)
KOLVI_UI_HANDLER_TABLE(IDropHandler, OnDrop)
KOLVI_UI_HANDLER_TABLE(IScrollHandler, OnScroll)
KOLVI_UI_HANDLER_TABLE(IUpdateSelectedHandler, OnUpdateSelected)
KOLVI_UI_HANDLER_TABLE(ISelectHandler, OnSelect)
KOLVI_UI_HANDLER_TABLE(IDeselectHandler, OnDeselect)
KOLVI_UI_HANDLER_TABLE(IMoveHandler, OnMove)
KOLVI_UI_HANDLER_TABLE(ISubmitHandler, OnSubmit)
KOLVI_UI_HANDLER_TABLE(ICancelHandler, OnCancel)
#undef KOLVI_UI_HANDLER_TABLE
// clang-format on
