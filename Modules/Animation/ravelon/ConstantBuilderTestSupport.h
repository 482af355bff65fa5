/*
 * Fills the count-and-pointer pairs of controller records from initializer lists, so a test can
 * write a whole tree of constants in place. All memory comes from the builder's own chain, so the
 * builder has to outlive the records made with it.
 */
#pragma once
// Controller-constant records built by hand in one chained allocator, for tests.
//
// Test-only header.

#include "Modules/Animation/ravelon/ControllerConstant.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"

#include <initializer_list>

namespace ravelon_test
{
    struct ConstantBuilderBase
    {
        ravelon::memory::ChainedAllocator chain{16384, kMemAnimation};

        template <class T> T* Make() { return ravelon::New<T>(chain); }
        template <class T> void Array(uint32_t& count, ravelon::OffsetPtr<T>& data, std::initializer_list<T> values)
        {
            T* elements = ravelon::NewArray<T>(chain, values.size(), alignof(T));
            size_t i = 0;
            for (const T& v : values)
                elements[i++] = v;
            data.Set(elements);
            count = uint32_t(values.size());
        }
        // Builds the pointer table that the constants use for nested records. The slots point at
        // the given records and do not copy them, so later changes to a record show through.
        template <class T>
        void Records(uint32_t& count, ravelon::OffsetPtr<ravelon::OffsetPtr<T>>& data,
                     std::initializer_list<T*> records)
        {
            ravelon::OffsetPtr<T>* slots = ravelon::NewArray<ravelon::OffsetPtr<T>>(chain, records.size(), 8);
            size_t i = 0;
            for (T* r : records)
                slots[i++].Set(r);
            data.Set(slots);
            count = uint32_t(records.size());
        }

        // Sets only the clip and the duration; the other fields keep their defaults.
        ravelon::BlendTreeNodeConstant* Leaf(uint32_t clip, float duration)
        {
            ravelon::BlendTreeNodeConstant* node = Make<ravelon::BlendTreeNodeConstant>();
            node->m_ClipID = clip;
            node->m_Duration = duration;
            return node;
        }
    };
} // namespace ravelon_test
