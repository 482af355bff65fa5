#pragma once
// KolviEngine.UI.LayoutRebuilder: one layout rebuild request per layout root. A layout
// change marks its rectangle; the rebuilder walks up to the top of the unbroken chain of
// active layout groups above it and queues one pooled request for that root in the canvas
// update registry (equal roots are queued once). In the layout phase the request computes
// sizes bottom-up and applies them top-down, every horizontal value before any vertical
// one. Main thread.

#include "KolviEngine/RectTransform.h"
#include "ui/CanvasUpdateRegistry.h"
#include "ui/LayoutInterfaces.h"
#include "ui/ObjectPool.h"

namespace KolviEngine::UI
{
    class LayoutRebuilder : public System::Object, public ICanvasElement
    {
        XK_CLASS(LayoutRebuilder, System::Object)
      public:
        Ref<RectTransform> m_ToRebuild;
        int32_t m_CachedHashFromTransform;
        static inline constinit Ref<ObjectPool<LayoutRebuilder>> s_Rebuilders;

        void ctor() {}
        void Initialize(Ref<RectTransform> controller);
        void Clear();

        static void MarkLayoutForRebuild(Ref<RectTransform> rect);
        static void ForceRebuildLayoutImmediate(Ref<RectTransform> layoutRoot);
        static void ReapplyDrivenProperties(Ref<RectTransform> driven) { MarkLayoutForRebuild(driven); }

        void Rebuild(CanvasUpdate executing) override;
        void LayoutComplete() override;
        void GraphicUpdateComplete() override {}
        Ref<Transform> get_transform() override { return m_ToRebuild; }
        bool IsDestroyed() override { return !m_ToRebuild; }
        int32_t GetHashCode() override { return m_CachedHashFromTransform; }
        bool Equals(Ref<System::Object> obj) override;
        Ref<System::String> ToString() override;

      private:
        static Ref<ObjectPool<LayoutRebuilder>> Pool();
        static void MarkLayoutRootForRebuild(Ref<RectTransform> controller);
        static bool ValidController(Ref<RectTransform> layoutRoot, Ref<xk::List<Ref<Component>>> comps);
        static bool ValidLayoutGroup(Ref<RectTransform> parent, Ref<xk::List<Ref<Component>>> comps);
        using Action = void (*)(Ref<Component>);
        static void PerformLayoutControl(Ref<RectTransform> rect, Action action);
        static void PerformLayoutCalculation(Ref<RectTransform> rect, Action action);
    };
} // namespace KolviEngine::UI
