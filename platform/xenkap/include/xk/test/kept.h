#pragma once
// A managed reference a test fixture keeps between its SetUp and its TearDown. Fixtures live
// on the C++ heap, which the collector does not scan: a plain Ref member there is no root, so
// an object only the fixture still refers to (a callback saved before a test replaces it, to be
// put back afterwards) can be collected while the test runs, and putting it back then hands
// out freed memory. The strong handle is the root.

#include "xk/embed/xenkap.h"
#include "xk/object.h"

#include <cstdint>

namespace xk::test
{
    template <class T> class Kept
    {
      public:
        Kept() = default;
        Kept(const Kept&) = delete;
        Kept& operator=(const Kept&) = delete;
        ~Kept() { Release(); }

        void Keep(const Ref<T>& ref)
        {
            Release();
            m_Handle = xk_gchandle_new(ref.raw(), false);
        }
        Ref<T> Get() const { return Ref<T>::FromRaw(m_Handle != 0 ? xk_gchandle_get_target(m_Handle) : nullptr); }

      private:
        void Release()
        {
            if (m_Handle != 0)
                xk_gchandle_free(m_Handle);
            m_Handle = 0;
        }
        uint32_t m_Handle = 0;
    };
} // namespace xk::test
