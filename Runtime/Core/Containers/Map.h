#pragma once
// Ordered containers of the engine: core::map, core::multimap and core::set are
// the standard balanced-tree containers with their nodes allocated under an
// engine memory label (Default unless given). Include only where an ordered
// tree is needed; the sorted-vector forms (vector_map, vector_set) are lighter.

#include "Runtime/Allocator/STLAllocator.h"

#include <functional>
#include <map>
#include <set>

namespace core
{
    template <class K, class V, class Compare = std::less<K>, MemLabelIdentifier Label = kMemLabel_Default>
    using map = std::map<K, V, Compare, stl_allocator<std::pair<const K, V>, Label>>;

    template <class K, class V, class Compare = std::less<K>, MemLabelIdentifier Label = kMemLabel_Default>
    using multimap = std::multimap<K, V, Compare, stl_allocator<std::pair<const K, V>, Label>>;

    template <class K, class Compare = std::less<K>, MemLabelIdentifier Label = kMemLabel_Default>
    using set = std::set<K, Compare, stl_allocator<K, Label>>;

    template <class K, class Compare = std::less<K>, MemLabelIdentifier Label = kMemLabel_Default>
    using multiset = std::multiset<K, Compare, stl_allocator<K, Label>>;
} // namespace core
