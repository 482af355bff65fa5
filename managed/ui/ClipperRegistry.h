#pragma once
// KolviEngine.UI.ClipperRegistry: the enabled rectangular clippers of the UI, whose
// clipping pass the canvas update registry runs once per update, after layout and before
// the graphics are rebuilt. A clipper is listed at most once; removing one moves the last
// into its place. Main thread.

#include "ui/IndexedSet.h"

namespace KolviEngine::UI
{
    class IClipper
    {
        XK_INTERFACE(IClipper)
      public:
        virtual void PerformClipping() = 0;
    };

    class ClipperRegistry : public System::Object
    {
        XK_CLASS(ClipperRegistry, System::Object)
      public:
        Ref<IndexedSet<Ref<IClipper>>> m_Clippers;
        static inline constinit Ref<ClipperRegistry> s_Instance;

        void ctor() { m_Clippers = IndexedSet<Ref<IClipper>>::Make(); }
        static Ref<ClipperRegistry> get_instance();
        // Every clipper's PerformClipping, by index, the count read again at every step.
        void Cull();
        static void Register(Ref<IClipper> c);
        static void Unregister(Ref<IClipper> c);
    };
} // namespace KolviEngine::UI
