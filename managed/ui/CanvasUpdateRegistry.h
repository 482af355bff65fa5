#pragma once
// KolviEngine.UI.CanvasUpdateRegistry: collects the layout and graphic rebuild requests
// of a frame and runs them once, in a fixed order, when the engine announces that the
// canvases are about to render: the layout queue in three phases (parents before
// children), then the clipping pass of the clippers, then the graphic queue in two
// phases. Each queue holds an element at most once and is empty after every update.
// Registering a graphic while the graphic phases run, and taking an element out of a
// queue while that queue's phases run, are logged as errors and refused. An exception
// from one element's rebuild is logged with the element as context and does not stop the
// others. The singleton subscribes to the canvases' notification on first use and never
// unsubscribes. Main thread.

#include "KolviEngine/Transform.h"
#include "ui/IndexedSet.h"

namespace KolviEngine::UI
{
    enum class CanvasUpdate : int32_t
    {
        Prelayout = 0,
        Layout = 1,
        PostLayout = 2,
        PreRender = 3,
        LatePreRender = 4,
        MaxUpdateValue = 5,
    };

    // Anything the registry rebuilds.
    class ICanvasElement
    {
        XK_INTERFACE(ICanvasElement)
      public:
        virtual void Rebuild(CanvasUpdate executing) = 0;
        virtual Ref<Transform> get_transform() = 0;
        virtual void LayoutComplete() = 0;
        virtual void GraphicUpdateComplete() = 0;
        virtual bool IsDestroyed() = 0;
    };

    class CanvasUpdateRegistry : public System::Object
    {
        XK_CLASS(CanvasUpdateRegistry, System::Object)
      public:
        using ElementSet = IndexedSet<Ref<ICanvasElement>>;

        bool m_PerformingLayoutUpdate;
        bool m_PerformingGraphicUpdate;
        Ref<ElementSet> m_LayoutRebuildQueue;
        Ref<ElementSet> m_GraphicRebuildQueue;
        static inline constinit Ref<CanvasUpdateRegistry> s_Instance;

        void ctor();
        static Ref<CanvasUpdateRegistry> get_instance();

        static void RegisterCanvasElementForLayoutRebuild(Ref<ICanvasElement> element);
        static bool TryRegisterCanvasElementForLayoutRebuild(Ref<ICanvasElement> element);
        static void RegisterCanvasElementForGraphicRebuild(Ref<ICanvasElement> element);
        static bool TryRegisterCanvasElementForGraphicRebuild(Ref<ICanvasElement> element);
        static void UnRegisterCanvasElementForRebuild(Ref<ICanvasElement> element);
        static bool IsRebuildingLayout();
        static bool IsRebuildingGraphics();

        // The canvases' will-render handler.
        void PerformUpdate();
        // The number of ancestors of the transform; 0 for none or a destroyed one.
        static int32_t ParentCount(Ref<Transform> child);
        static int32_t SortLayoutList(Ref<ICanvasElement> x, Ref<ICanvasElement> y);

      private:
        bool InternalRegisterCanvasElementForLayoutRebuild(Ref<ICanvasElement> element);
        bool InternalRegisterCanvasElementForGraphicRebuild(Ref<ICanvasElement> element);
        void InternalUnRegisterCanvasElementForLayoutRebuild(Ref<ICanvasElement> element);
        void InternalUnRegisterCanvasElementForGraphicRebuild(Ref<ICanvasElement> element);
        void CleanInvalidItems();
        static bool ObjectValidForUpdate(Ref<ICanvasElement> element);
        void RunPhases(Ref<ElementSet> queue, CanvasUpdate first, CanvasUpdate last);
    };

    // The element as an engine object, or none when it is not one.
    Ref<KolviEngine::Object> AsEngineObject(const Ref<ICanvasElement>& element);
} // namespace KolviEngine::UI

XK_ENUM_DECL(KolviEngine::UI::CanvasUpdate)
