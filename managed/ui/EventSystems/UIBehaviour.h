#pragma once
// KolviEngine.EventSystems.UIBehaviour (image "KolviEngine.UI.dll"): the base of every UI
// component. The engine calls its hooks by their message names on the main thread; all
// are empty here. IsActive is the behaviour's active-and-enabled state; IsDestroyed
// tells whether the component's engine object is gone, and serves the rebuild
// interface of subclasses. Main thread.

#include "KolviEngine/MonoBehaviour.h"

namespace KolviEngine::EventSystems
{
    using xk::Ref;

    class UIBehaviour : public MonoBehaviour
    {
        XK_CLASS(UIBehaviour, MonoBehaviour)
      public:
        virtual void Awake() {}
        virtual void OnEnable() {}
        virtual void Start() {}
        virtual void OnDisable() {}
        virtual void OnDestroy() {}
        virtual bool IsActive() { return get_isActiveAndEnabled(); }
        virtual void OnRectTransformDimensionsChange() {}
        virtual void OnBeforeTransformParentChanged() {}
        virtual void OnTransformParentChanged() {}
        virtual void OnDidApplyAnimationProperties() {}
        virtual void OnCanvasGroupChanged() {}
        virtual void OnCanvasHierarchyChanged() {}
        // True when this component's native object is gone (a destroyed shell).
        bool IsDestroyed() { return !Object::op_Implicit(Ref<Object>(this)); }
    };
} // namespace KolviEngine::EventSystems
