#pragma once
// Forward declaration of dynamic_array, for headers that only pass arrays by
// reference or pointer. Align 0 means max(alignof(T), 16), decided where the array
// is used, so the element type may still be incomplete here.

#include <cstddef>

template <class T, size_t Align = 0> class dynamic_array;
