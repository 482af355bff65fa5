#include "ui/EventSystems/UIBehaviour.h"

#include "ui/ClassTables.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::EventSystems::UIBehaviour, "KolviEngine.UI.dll", "KolviEngine.EventSystems", "UIBehaviour", xk::TA_Public | xk::TA_Abstract)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(Start, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDestroy, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(IsActive, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnRectTransformDimensionsChange, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnBeforeTransformParentChanged, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnTransformParentChanged, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDidApplyAnimationProperties, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnCanvasGroupChanged, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnCanvasHierarchyChanged, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(IsDestroyed, xk::MA_Public)
XK_END_CLASS()
// clang-format on
