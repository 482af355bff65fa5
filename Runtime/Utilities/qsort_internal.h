#pragma once
// Introspective sort of a random-access range with a less-than function, in place
// and not stable (equal elements end in no defined order). Partitions around a
// median-of-three pivot (above 64 elements the median of three medians spaced
// count/8 apart) into less / equal / greater runs, recurses into the smaller side
// and loops on the larger; a depth budget that starts at the element count shrinks
// to budget/2 + budget/4 per level and, once used up, the range is heap-sorted;
// ranges of 31 elements or fewer are finished by insertion sort.
// Threading: none beyond the range the caller owns.

#include <cstddef>
#include <utility>

namespace qsort_internal
{
    template <class It, class Less> void InsertionSort(It first, It last, Less less)
    {
        if (first == last)
            return;
        for (It i = first + 1; i != last; ++i)
        {
            auto value = std::move(*i);
            It j = i;
            for (; j != first && less(value, *(j - 1)); --j)
                *j = std::move(*(j - 1));
            *j = std::move(value);
        }
    }

    template <class It, class Less> void SiftDown(It first, ptrdiff_t root, ptrdiff_t count, Less less)
    {
        for (;;)
        {
            ptrdiff_t child = root * 2 + 1;
            if (child >= count)
                return;
            if (child + 1 < count && less(first[child], first[child + 1]))
                ++child;
            if (!less(first[root], first[child]))
                return;
            std::swap(first[root], first[child]);
            root = child;
        }
    }

    template <class It, class Less> void HeapSort(It first, It last, Less less)
    {
        ptrdiff_t count = last - first;
        for (ptrdiff_t i = count / 2; i-- > 0;)
            SiftDown(first, i, count, less);
        for (ptrdiff_t end = count - 1; end > 0; --end)
        {
            std::swap(first[0], first[end]);
            SiftDown(first, 0, end, less);
        }
    }

    template <class It, class Less> It Median3(It a, It b, It c, Less less)
    {
        if (less(*a, *b))
        {
            if (less(*b, *c))
                return b;
            return less(*a, *c) ? c : a;
        }
        if (less(*a, *c))
            return a;
        return less(*b, *c) ? c : b;
    }

    template <class It, class Less> void Sort(It first, It last, ptrdiff_t budget, Less less)
    {
        while (last - first > 31)
        {
            if (budget <= 0)
            {
                HeapSort(first, last, less);
                return;
            }
            budget = budget / 2 + budget / 4;
            const ptrdiff_t n = last - first;
            It mid = first + n / 2;
            It pivotAt;
            if (n > 64)
            {
                const ptrdiff_t s = n / 8;
                pivotAt = Median3(Median3(first, first + s, first + 2 * s, less), Median3(mid - s, mid, mid + s, less),
                                  Median3(last - 1 - 2 * s, last - 1 - s, last - 1, less), less);
            }
            else
                pivotAt = Median3(first, mid, last - 1, less);
            auto pivot = *pivotAt;

            // Three-way partition: [first, lt) < pivot, [lt, gt) equal, [gt, last) > pivot.
            // The equal run holds at least the pivot, so both sides shrink.
            It lt = first, i = first, gt = last;
            while (i < gt)
            {
                if (less(*i, pivot))
                    std::swap(*lt++, *i++);
                else if (less(pivot, *i))
                    std::swap(*i, *--gt);
                else
                    ++i;
            }
            if (lt - first < last - gt)
            {
                Sort(first, lt, budget, less);
                first = gt;
            }
            else
            {
                Sort(gt, last, budget, less);
                last = lt;
            }
        }
        InsertionSort(first, last, less);
    }
} // namespace qsort_internal

template <class It, class Less> void QSort(It first, It last, Less less)
{
    qsort_internal::Sort(first, last, last - first, less);
}

template <class It> void QSort(It first, It last)
{
    QSort(first, last, [](const auto& a, const auto& b) { return a < b; });
}
