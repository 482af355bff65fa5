#pragma once
// One element or a read-only list of them, read as a list either way: a call that takes a
// collection (the control-scheme search over devices) gets a single element without a list
// made for it. TList is any list with Count() and an indexer (a ReadOnlyArrayView).
#include "input/Utilities/InputErrors.h"

#include <cstdint>
#include <string>
#include <utility>

namespace KolviEngine::InputSystem
{
    template <class TValue, class TList> class SingleOrMany
    {
      public:
        SingleOrMany() = default;
        explicit SingleOrMany(TValue single) : m_Single(std::move(single)), m_IsSingle(true) {}
        explicit SingleOrMany(TList multiple) : m_Multiple(std::move(multiple)) {}

        bool isSingle() const { return m_IsSingle; }
        int32_t Count() const { return m_IsSingle ? 1 : int32_t(m_Multiple.Count()); }
        // The single element at 0, or the list's element (with the list's own check);
        // ArgumentOutOfRangeException for any other index of a single element.
        TValue operator[](int32_t index) const
        {
            if (!m_IsSingle)
                return m_Multiple[index];
            if (index != 0)
                throw ArgumentOutOfRangeException("index " + std::to_string(index) + " outside 0..1");
            return m_Single;
        }

      private:
        TValue m_Single{};
        TList m_Multiple{};
        bool m_IsSingle = false;
    };
} // namespace KolviEngine::InputSystem
