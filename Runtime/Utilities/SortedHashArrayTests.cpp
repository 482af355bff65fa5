/*
 * Compares QSort with std::sort over several input shapes and sizes, then checks the ordering,
 * duplicate removal, combined hash and Diff of SortedHashArray. GrowableBuffer is covered last,
 * for appends and independent copies. The array sorts lazily, so the size and index reads in these
 * tests are also what triggers the sorting they check.
 */
#include "Runtime/Utilities/SortedHashArray.h"

#include "Runtime/Utilities/GrowableBuffer.h"
#include "Runtime/Utilities/qsort_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

TEST(QSort, MatchesStdSortOnAwkwardInputs)
{
    struct Case
    {
        const char* name;
        // The lambdas below capture nothing, so they convert to this plain function pointer.
        std::vector<int> (*make)(size_t n);
    };
    const Case cases[] = {
        {"random",
         [](size_t n)
         {
             std::mt19937 rng(7);
             std::vector<int> v(n);
             for (int& x : v)
                 x = static_cast<int>(rng() % 100000);
             return v;
         }},
        {"few distinct",
         [](size_t n)
         {
             std::vector<int> v(n);
             for (size_t i = 0; i < n; ++i)
                 v[i] = static_cast<int>((i * 7919) % 3);
             return v;
         }},
        {"sorted",
         [](size_t n)
         {
             std::vector<int> v(n);
             for (size_t i = 0; i < n; ++i)
                 v[i] = static_cast<int>(i);
             return v;
         }},
        {"reversed",
         [](size_t n)
         {
             std::vector<int> v(n);
             for (size_t i = 0; i < n; ++i)
                 v[i] = static_cast<int>(n - i);
             return v;
         }},
        {"organ pipe",
         [](size_t n)
         {
             std::vector<int> v(n);
             // Rises, then falls: n = 6 gives 0, 1, 2, 3, 2, 1.
             for (size_t i = 0; i < n; ++i)
                 v[i] = static_cast<int>(i < n / 2 ? i : n - i);
             return v;
         }},
        {"all equal", [](size_t n) { return std::vector<int>(n, 4); }},
    };
    for (const Case& c : cases)
        for (size_t n : {0, 1, 2, 31, 32, 65, 1000, 20000})
        {
            std::vector<int> v = c.make(n);
            std::vector<int> expected = v;
            std::sort(expected.begin(), expected.end());
            QSort(v.begin(), v.end());
            EXPECT_EQ(v, expected) << c.name << " " << n;
        }

    std::vector<int> heap = {5, 3, 9, 1, 1, 8, 2, 7};
    // Calls the heap sort directly, with a repeated 1 so that equal elements are met too.
    qsort_internal::HeapSort(heap.begin(), heap.end(), [](int a, int b) { return a < b; });
    EXPECT_TRUE(std::is_sorted(heap.begin(), heap.end()));
    // A zero budget goes straight to heap sort.
    std::vector<int> big = cases[0].make(500);
    // The comparison is reversed, so the result is descending and must read as ascending from the
    // back.
    qsort_internal::Sort(big.begin(), big.end(), 0, [](int a, int b) { return a > b; });
    EXPECT_TRUE(std::is_sorted(big.rbegin(), big.rend()));
}

namespace
{
    struct KeyedValue
    {
        // Must stay the first member: the default key functor copies the record's first 16 bytes.
        Hash128 key;
        int value;
    };

    KeyedValue R(uint64_t a, uint64_t b, int value)
    {
        return KeyedValue{Hash128(a, b), value};
    }
} // namespace

TEST(SortedHashArray, SortsByWordsAndKeepsTheFirstOfEqualKeys)
{
    SortedHashArray<KeyedValue> array;
    array.push_back(R(2, 0, 1));
    array.push_back(R(1, 9, 2));
    array.push_back(R(2, 0, 3)); // duplicate key: dropped, the first stays
    array.push_back(R(0xFFFFFFFFFFFFFFFFull, 0, 4));
    array.push_back(R(1, 1, 5));
    // This read sorts the five records and drops one, leaving the values 5, 2, 1, 4 in key order.
    ASSERT_EQ(array.size(), 4u);
    EXPECT_EQ(array[0].value, 5);
    EXPECT_EQ(array[1].value, 2);
    EXPECT_EQ(array[2].value, 1);
    EXPECT_EQ(array[3].value, 4); // unsigned words: the largest first word sorts last
    ASSERT_NE(array.find(Hash128(1, 9)), nullptr);
    EXPECT_EQ(array.find(Hash128(1, 9))->value, 2);
    EXPECT_EQ(array.find(Hash128(3, 3)), nullptr);

    // Erasing moves the last record, value 4, into the gap at index 0. The next lookup has to sort
    // again before its binary search, and value 2 then comes first.
    EXPECT_TRUE(array.erase(Hash128(1, 1)));
    EXPECT_FALSE(array.erase(Hash128(1, 1)));
    EXPECT_EQ(array.size(), 3u);
    EXPECT_EQ(array[0].value, 2);
}

TEST(SortedHashArray, CombinedHashAndDiff)
{
    SortedHashArray<KeyedValue> a, b;
    for (uint64_t k : {5, 1, 3})
        a.push_back(R(k, 0, 0));
    for (uint64_t k : {3, 5, 1})
        b.push_back(R(k, 0, 0));
    EXPECT_EQ(a.GetHash(), b.GetHash()); // order of insertion does not matter
    dynamic_array<Hash128> onlyA, onlyB;
    // Hashes and sizes agree, so Diff returns before walking the keys.
    SortedHashArray<KeyedValue>::Diff(a, b, onlyA, onlyB);
    EXPECT_TRUE(onlyA.empty());
    EXPECT_TRUE(onlyB.empty());

    // b now holds 3, 4, 5 against 1, 3, 5 in a, so the walk should report 1 for a and 4 for b.
    // Diff appends to its lists, so the size checks below also rely on both still being empty.
    b.erase(Hash128(1, 0));
    b.push_back(R(4, 0, 0));
    EXPECT_NE(a.GetHash(), b.GetHash());
    SortedHashArray<KeyedValue>::Diff(a, b, onlyA, onlyB);
    ASSERT_EQ(onlyA.size(), 1u);
    EXPECT_EQ(onlyA[0], Hash128(1, 0));
    ASSERT_EQ(onlyB.size(), 1u);
    EXPECT_EQ(onlyB[0], Hash128(4, 0));
}

TEST(GrowableBuffer, AppendsAndCopies)
{
    GrowableBuffer buffer;
    buffer.Append("abc", 3);
    buffer.Append("defgh", 5);
    EXPECT_EQ(buffer.GetSize(), 8u);
    EXPECT_EQ(std::memcmp(buffer.GetData(), "abcdefgh", 8), 0);
    GrowableBuffer copy(buffer);
    // Emptying and refilling the source must leave the copy's bytes alone.
    buffer.Clear();
    buffer.Append("x", 1);
    EXPECT_EQ(copy.GetSize(), 8u);
    EXPECT_EQ(std::memcmp(copy.GetData(), "abcdefgh", 8), 0);
    // Grow extends the size by two and returns where the new bytes go.
    std::memcpy(copy.Grow(2), "ij", 2);
    EXPECT_EQ(copy.GetSize(), 10u);
}
