#pragma once
// KolviEngine.UI.ListPool<T>: one pool of lists of T per element type, made on first use;
// a released list is emptied before it goes back. Main thread.

#include "ui/ObjectPool.h"

namespace KolviEngine::UI
{
    template <class T> class ListPool
    {
      public:
        using ListT = xk::List<T>;

        static Ref<ListT> Get() { return Pool()->Get(); }
        static void Release(Ref<ListT> toRelease) { Pool()->Release(toRelease); }

      private:
        static void Clear(Ref<ListT> list) { list->Clear(); }
        static Ref<ObjectPool<ListT>> Pool()
        {
            if (!s_ListPool.raw())
                s_ListPool = xk::New<ObjectPool<ListT>>(
                    nullptr, xk::MakeDelegate<typename ObjectPool<ListT>::Action>(&ListPool::Clear));
            return s_ListPool;
        }
        // In static storage, which the collector scans.
        static inline constinit Ref<ObjectPool<ListT>> s_ListPool;
    };
} // namespace KolviEngine::UI
