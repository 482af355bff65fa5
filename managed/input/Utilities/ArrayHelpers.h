#pragma once
// The package keeps its lists in arrays it manages itself rather than in growable list objects:
// a SharedArray is a fixed-length array held by reference (copies share the elements, a null
// one is a valid empty list for reading and growing), and ArrayHelpers grows, searches and
// shrinks such arrays, either whole (the length is the element count) or counted (the caller
// keeps the count; slots past it hold the default value, every removal clears the slot it
// vacates).
//
// Contract: indices are the caller's to get right. Every element access is bounds-tested and an
// index past the array raises IndexOutOfRangeException, a missing array where one is needed
// NullReferenceException; nothing is clamped. A resize builds the new array first and stores it
// only after the copy, so a failed allocation leaves the caller's array as it was. Main thread:
// no locking.
#include "input/Utilities/InputErrors.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace KolviEngine::InputSystem::Utilities
{
    template <class T> class SharedArray
    {
      public:
        SharedArray() = default;
        SharedArray(std::nullptr_t) {}
        // A new array of `length` default elements; ArgumentOutOfRangeException below 0.
        static SharedArray New(int32_t length)
        {
            if (length < 0)
                throw ArgumentOutOfRangeException("an array of " + std::to_string(length) + " elements");
            SharedArray array;
            array.m_Elements = std::make_shared<std::vector<T>>(size_t(length));
            return array;
        }
        static SharedArray Of(std::initializer_list<T> values)
        {
            SharedArray array;
            array.m_Elements = std::make_shared<std::vector<T>>(values);
            return array;
        }

        explicit operator bool() const { return m_Elements != nullptr; }
        bool operator==(std::nullptr_t) const { return m_Elements == nullptr; }
        // The same array, not equal elements.
        bool IsSameAs(const SharedArray& other) const { return m_Elements == other.m_Elements; }

        // NullReferenceException for a missing array.
        int32_t Length() const { return int32_t(Elements().size()); }
        T& operator[](int32_t index) const
        {
            std::vector<T>& elements = Elements();
            if (index < 0 || size_t(index) >= elements.size())
                ThrowIndexOutOfRange(index, elements.size());
            return elements[size_t(index)];
        }
        T* begin() const { return m_Elements ? m_Elements->data() : nullptr; }
        T* end() const { return m_Elements ? m_Elements->data() + m_Elements->size() : nullptr; }

      private:
        std::vector<T>& Elements() const
        {
            if (!m_Elements)
                throw NullReferenceException("the array is missing");
            return *m_Elements;
        }
        [[noreturn]] [[gnu::noinline]] [[gnu::cold]] static void ThrowIndexOutOfRange(int32_t index, size_t length)
        {
            throw IndexOutOfRangeException("index " + std::to_string(index) + " is outside the array of " +
                                           std::to_string(length));
        }

        std::shared_ptr<std::vector<T>> m_Elements;
    };

    struct ArrayHelpers
    {
        // ---- reading and searching ----

        template <class T> static int32_t LengthOrZero(const SharedArray<T>& array)
        {
            return array ? array.Length() : 0;
        }

        template <class T> static bool Contains(const SharedArray<T>& array, const T& value)
        {
            if (!array)
                return false;
            for (int32_t i = 0; i < array.Length(); ++i)
                if (array[i] == value)
                    return true;
            return false;
        }

        template <class T> static bool ContainsSame(const SharedArray<T>& array, const T& value)
        {
            return array ? ContainsSameInPrefix(array, array.Length(), value) : false;
        }
        template <class T> static bool ContainsSameInPrefix(const SharedArray<T>& array, int32_t count, const T& value)
        {
            return IndexOfSameInPrefix(array, value, count) != -1;
        }

        // Whether the first `count` elements of both agree; two missing arrays agree, a missing
        // and a present one do not.
        template <class T>
        static bool ElementsEqual(const SharedArray<T>& first, const SharedArray<T>& second, int32_t count)
        {
            if (!first || !second)
                return !first && !second;
            const int32_t firstLength = std::min(count, first.Length());
            const int32_t secondLength = std::min(count, second.Length());
            if (firstLength != secondLength)
                return false;
            for (int32_t i = 0; i < firstLength; ++i)
                if (!(first[i] == second[i]))
                    return false;
            return true;
        }

        // A negative count reaches the end; a window past the array raises at its first index
        // past the end.
        template <class T>
        static int32_t IndexOf(const SharedArray<T>& array, const T& value, int32_t startIndex = 0, int32_t count = -1)
        {
            return SearchWindow(array, startIndex, count, [&](const T& element) { return element == value; });
        }
        template <class T>
        static int32_t FindIndex(const SharedArray<T>& array, const std::function<bool(const T&)>& predicate)
        {
            if (!array)
                return -1;
            for (int32_t i = 0; i < array.Length(); ++i)
                if (predicate(array[i]))
                    return i;
            return -1;
        }
        // The identical object: references compare by address, never by their equality.
        template <class T>
        static int32_t IndexOfSame(const SharedArray<T>& array, const T& value, int32_t startIndex = 0,
                                   int32_t count = -1)
        {
            static_assert(std::is_pointer_v<T>, "identity needs references");
            return SearchWindow(array, startIndex, count, [&](const T& element) { return element == value; });
        }
        template <class T>
        static int32_t IndexOfSameInPrefix(const SharedArray<T>& array, const T& value, int32_t count)
        {
            return IndexOfSame(array, value, 0, count);
        }
        // The sought value's own typed equality, called with the element.
        template <class T>
        static int32_t IndexOfEquatable(const SharedArray<T>& array, const T& value, int32_t startIndex = 0,
                                        int32_t count = -1)
        {
            return SearchWindow(array, startIndex, count, [&](const T& element) { return value.Equals(element); });
        }
        // Identity search over any list with Count() and a checked indexer, the position within
        // the list (a view's, not its array's).
        template <class TList, class T> static int32_t IndexOfSameIn(const TList& list, const T& value)
        {
            static_assert(std::is_pointer_v<T>, "identity needs references");
            const int32_t count = int32_t(list.Count());
            for (int32_t i = 0; i < count; ++i)
                if (list[i] == value)
                    return i;
            return -1;
        }

        // ---- growing and inserting (whole arrays: every append reallocates) ----

        // As the class library resizes an array: the very array stays at its own length.
        template <class T> static void Resize(SharedArray<T>& array, int32_t length)
        {
            if (array && array.Length() == length)
                return;
            SharedArray<T> grown = SharedArray<T>::New(length);
            if (array)
                std::copy_n(array.begin(), std::min(array.Length(), length), grown.begin());
            array = std::move(grown);
        }

        template <class T> static int32_t Append(SharedArray<T>& array, T value)
        {
            if (!array)
            {
                array = SharedArray<T>::Of({std::move(value)});
                return 0;
            }
            const int32_t old = array.Length();
            ResizeTo(array, old + 1);
            array[old] = std::move(value);
            return old;
        }

        // The sequence is counted, then enumerated again.
        template <class T, class TSequence> static int32_t AppendAll(SharedArray<T>& array, const TSequence& values)
        {
            const int32_t n = int32_t(std::distance(std::begin(values), std::end(values)));
            const int32_t old = LengthOrZero(array);
            if (!array)
                array = SharedArray<T>::New(n);
            else
                ResizeTo(array, old + n);
            int32_t index = old;
            for (const T& value : values)
                array[index++] = value;
            return old;
        }

        // A missing array takes `values` itself, not a copy.
        template <class T> static int32_t AppendArray(SharedArray<T>& array, const SharedArray<T>& values)
        {
            if (!array)
            {
                array = values;
                return 0;
            }
            if (!values || values.Length() == 0)
                return array.Length();
            const int32_t old = array.Length();
            ResizeTo(array, old + values.Length());
            std::copy(values.begin(), values.end(), array.begin() + old);
            return old;
        }

        template <class T>
        static int32_t AppendCounted(SharedArray<T>& array, int32_t& count, T value, int32_t capacityIncrement = 10)
        {
            if (!array)
            {
                array = SharedArray<T>::New(capacityIncrement);
                array[0] = std::move(value);
                ++count;
                return 0;
            }
            const int32_t length = array.Length();
            if (length == count)
                ResizeTo(array, length + capacityIncrement);
            const int32_t index = count;
            array[index] = std::move(value);
            ++count;
            return index;
        }

        // `values`: anything with Count() and an indexer (a view, a packed list) or a SharedArray.
        template <class T, class TList>
        static int32_t AppendRangeCounted(SharedArray<T>& array, int32_t& count, const TList& values,
                                          int32_t capacityIncrement = 10)
        {
            const int32_t n = CountOf(values);
            if (!array)
            {
                array = SharedArray<T>::New(std::max(n, capacityIncrement));
                for (int32_t i = 0; i < n; ++i)
                    array[i] = values[i];
                count += n;
                return 0;
            }
            if (array.Length() < count + n)
                ResizeTo(array, array.Length() + std::max(count + n, capacityIncrement));
            const int32_t old = count;
            for (int32_t i = 0; i < n; ++i)
                array[old + i] = values[i];
            count += n;
            return old;
        }

        // A missing array takes only index 0 (ArgumentOutOfRangeException otherwise, nothing
        // changed).
        template <class T> static void Insert(SharedArray<T>& array, int32_t index, T value)
        {
            if (!array)
            {
                if (index != 0)
                    throw ArgumentOutOfRangeException("index " + std::to_string(index) + " of an empty array");
                array = SharedArray<T>::Of({std::move(value)});
                return;
            }
            const int32_t old = array.Length();
            SharedArray<T> grown = array;
            ResizeTo(grown, old + 1);
            T& slot = grown[index]; // the bounds test before anything moves
            if (index != old)
                std::move_backward(grown.begin() + index, grown.begin() + old, grown.begin() + old + 1);
            slot = std::move(value);
            array = std::move(grown);
        }

        template <class T>
        static void InsertCounted(SharedArray<T>& array, int32_t& count, int32_t index, T value,
                                  int32_t capacityIncrement = 10)
        {
            if (index < 0 || index > count)
                throw IndexOutOfRangeException("index " + std::to_string(index) + " outside 0.." +
                                               std::to_string(count));
            // The room asked is count + 1, not 1: a short array is reallocated although it has space.
            EnsureRoom(array, count, count + 1, capacityIncrement);
            if (index != count)
            {
                for (int32_t i = count; i > index; --i)
                    array[i] = std::move(array[i - 1]);
            }
            array[index] = std::move(value);
            ++count;
        }

        template <class T>
        static void EnsureRoom(SharedArray<T>& array, int32_t count, int32_t room, int32_t capacityIncrement = 10)
        {
            if (room == 0)
                return;
            if (!array)
                array = SharedArray<T>::New(std::max(room, capacityIncrement));
            else if (array.Length() - count < room)
                Reallocate(array, count, room, capacityIncrement);
        }

        template <class T>
        static void Reallocate(SharedArray<T>& array, int32_t count, int32_t growBy, int32_t capacityIncrement = 10)
        {
            const int32_t extra = std::max(growBy, capacityIncrement);
            if (!array)
            {
                array = SharedArray<T>::New(extra);
                return;
            }
            SharedArray<T> grown = SharedArray<T>::New(count + extra);
            for (int32_t i = 0; i < count; ++i)
                grown[i] = array[i];
            array = std::move(grown);
        }

        template <class T> static int32_t Extend(SharedArray<T>& array, int32_t n)
        {
            if (!array)
            {
                array = SharedArray<T>::New(n);
                return 0;
            }
            const int32_t old = array.Length();
            ResizeTo(array, old + n);
            return old;
        }

        template <class T>
        static int32_t ReserveCounted(SharedArray<T>& array, int32_t& count, int32_t n, int32_t capacityIncrement = 10)
        {
            if (LengthOrZero(array) < count + n)
                Extend(array, std::max(n, capacityIncrement));
            const int32_t old = count;
            count += n;
            return old;
        }

        // NullReferenceException for a missing factory when the slot needs filling.
        template <class T>
        static void EnsureSlotFilled(SharedArray<T>& array, int32_t index, const std::function<T()>& createValue)
        {
            if (LengthOrZero(array) < index + 1)
                ResizeTo(array, index + 1);
            if (array[index] == T{})
            {
                if (!createValue)
                    throw NullReferenceException("no factory for the slot");
                array[index] = createValue();
            }
        }

        // References: a null value is left out, and nothing at all is a missing array.
        template <class T> static SharedArray<T> Prepend(T value, const SharedArray<T>& values)
        {
            const int32_t rest = LengthOrZero(values);
            bool keepValue = true;
            if constexpr (std::is_pointer_v<T>)
                keepValue = value != nullptr;
            const int32_t total = rest + (keepValue ? 1 : 0);
            if (total == 0)
                return nullptr;
            SharedArray<T> result = SharedArray<T>::New(total);
            int32_t index = 0;
            if (keepValue)
                result[index++] = std::move(value);
            for (int32_t i = 0; i < rest; ++i)
                result[index++] = values[i];
            return result;
        }

        // The first's elements, then each of the second's that no collected element equals (the
        // collected element's typed equality asked with the second's). A missing side gives the
        // other array itself.
        template <class T>
        static SharedArray<T> MergeDistinct(const SharedArray<T>& first, const SharedArray<T>& second)
        {
            return MergeDistinctWith(
                first, second, [](const T& collected, const T& candidate) { return EqualsOf(collected, candidate); });
        }
        template <class T, class TComparer>
        static SharedArray<T> MergeDistinctWith(const SharedArray<T>& first, const SharedArray<T>& second,
                                                const TComparer& comparer)
        {
            if (!first)
                return second;
            if (!second)
                return first;
            std::vector<T> collected(first.begin(), first.end());
            for (int32_t i = 0; i < second.Length(); ++i)
            {
                const T& candidate = second[i];
                if (std::none_of(collected.begin(), collected.end(),
                                 [&](const T& element) { return comparer(element, candidate); }))
                    collected.push_back(candidate);
            }
            SharedArray<T> result = SharedArray<T>::New(int32_t(collected.size()));
            std::move(collected.begin(), collected.end(), result.begin());
            return result;
        }

        template <class T> static SharedArray<T> Copy(const SharedArray<T>& array)
        {
            if (!array)
                return nullptr;
            SharedArray<T> copy = SharedArray<T>::New(array.Length());
            std::copy(array.begin(), array.end(), copy.begin());
            return copy;
        }
        // Each element's own Clone(); a clone of another type raises InvalidCastException.
        template <class T> static SharedArray<T> CopyCloned(const SharedArray<T>& array)
        {
            static_assert(std::is_pointer_v<T>, "clones are of references");
            using Element = std::remove_pointer_t<T>;
            if (!array)
                return nullptr;
            SharedArray<T> copy = SharedArray<T>::New(array.Length());
            for (int32_t i = 0; i < array.Length(); ++i)
            {
                if (array[i] == nullptr)
                    throw NullReferenceException("no element to clone at " + std::to_string(i));
                auto* clone = array[i]->Clone();
                auto* typed = dynamic_cast<Element*>(clone);
                if (clone != nullptr && typed == nullptr)
                    throw InvalidCastException("a clone is not of its original's type");
                copy[i] = typed;
            }
            return copy;
        }
        template <class T, class TConverter>
        static auto Convert(const SharedArray<T>& array, const TConverter& converter)
        {
            using TOther = std::decay_t<std::invoke_result_t<const TConverter&, const T&>>;
            if (!array)
                return SharedArray<TOther>();
            SharedArray<TOther> converted = SharedArray<TOther>::New(array.Length());
            for (int32_t i = 0; i < array.Length(); ++i)
                converted[i] = converter(array[i]);
            return converted;
        }

        // ---- removing and clearing ----

        // The last element leaves a missing array, not an empty one.
        template <class T> static void RemoveAt(SharedArray<T>& array, int32_t index)
        {
            const int32_t length = array.Length();
            (void)array[index];
            if (index == 0 && length == 1)
            {
                array = nullptr;
                return;
            }
            SharedArray<T> shrunk = SharedArray<T>::New(length - 1);
            std::copy_n(array.begin(), index, shrunk.begin());
            std::copy(array.begin() + index + 1, array.end(), shrunk.begin() + index);
            array = std::move(shrunk);
        }
        template <class T> static bool Remove(SharedArray<T>& array, const T& value)
        {
            const int32_t index = IndexOf(array, value, 0, -1);
            if (index != -1)
                RemoveAt(array, index);
            return index != -1;
        }

        // Keeps the order; the vacated last slot is cleared.
        template <class T> static void RemoveAtCounted(SharedArray<T>& array, int32_t& count, int32_t index)
        {
            for (int32_t i = index; i < count - 1; ++i)
                array[i] = std::move(array[i + 1]);
            array[count - 1] = T{};
            --count;
        }
        // One copy instead of a move: the last element takes the removed one's place.
        template <class T> static void RemoveAtFillFromEnd(SharedArray<T>& array, int32_t& count, int32_t index)
        {
            const int32_t last = count - 1;
            if (index != last)
                array[index] = array[last];
            if (count > 0)
                array[last] = T{};
            --count;
        }
        template <class T>
        static void RemoveRangeCounted(SharedArray<T>& array, int32_t& count, int32_t index, int32_t n)
        {
            (void)array.Length();
            if (count > n)
                for (int32_t i = 0; i < count - index - n; ++i)
                    array[index + i] = std::move(array[index + n + i]);
            for (int32_t i = count - 1; i >= count - n; --i)
                array[i] = T{};
            count -= n;
        }

        template <class T> static void Clear(const SharedArray<T>& array)
        {
            if (array)
                std::fill(array.begin(), array.end(), T{});
        }
        template <class T> static void ClearFirst(const SharedArray<T>& array, int32_t n)
        {
            if (array)
                for (int32_t i = 0; i < n; ++i)
                    array[i] = T{};
        }
        template <class T> static void ClearCounted(const SharedArray<T>& array, int32_t& count)
        {
            if (!array)
                return;
            for (int32_t i = 0; i < count; ++i)
                array[i] = T{};
            count = 0;
        }

        // ---- reordering ----

        template <class T> static void Swap(T& first, T& second) { std::swap(first, second); }
        template <class T> static void SwapAt(const SharedArray<T>& array, int32_t index1, int32_t index2)
        {
            T& first = array[index1];
            T& second = array[index2];
            std::swap(first, second);
        }
        // Overlapping ranges are exchanged from the far end when moving up, from the near end
        // when moving down.
        template <class T>
        static void SwapRanges(const SharedArray<T>& array, int32_t sourceIndex, int32_t destinationIndex,
                               int32_t count)
        {
            (void)array.Length();
            if (sourceIndex < destinationIndex)
                for (int32_t k = count - 1; k >= 0; --k)
                    SwapAt(array, sourceIndex + k, destinationIndex + k);
            else
                for (int32_t k = 0; k < count; ++k)
                    SwapAt(array, sourceIndex + k, destinationIndex + k);
        }
        // The range ends up starting at the destination, in order; what lay between shifts by
        // `count` toward the vacated place, in order too.
        template <class T>
        static void MoveRange(const SharedArray<T>& array, int32_t sourceIndex, int32_t destinationIndex, int32_t count)
        {
            if (sourceIndex == destinationIndex || count < 1)
                return;
            const int32_t low = std::min(sourceIndex, destinationIndex);
            const int32_t high = std::max(sourceIndex, destinationIndex) + count;
            (void)array[low];
            (void)array[high - 1];
            T* const begin = array.begin();
            if (sourceIndex < destinationIndex)
                std::rotate(begin + low, begin + sourceIndex + count, begin + high);
            else
                std::rotate(begin + low, begin + sourceIndex, begin + high);
        }

      private:
        // The helpers' own growth: always a new array, even at the same length, so whoever still
        // holds the old one keeps it as it was (Resize keeps the very array at its own length).
        template <class T> static void ResizeTo(SharedArray<T>& array, int32_t length)
        {
            SharedArray<T> grown = SharedArray<T>::New(length);
            if (array)
                std::copy_n(array.begin(), std::min(array.Length(), length), grown.begin());
            array = std::move(grown);
        }

        template <class T, class TMatch>
        static int32_t SearchWindow(const SharedArray<T>& array, int32_t startIndex, int32_t count, const TMatch& match)
        {
            if (!array)
                return -1;
            if (count < 0)
                count = array.Length() - startIndex;
            for (int32_t i = startIndex; i < startIndex + count; ++i)
                if (match(array[i]))
                    return i;
            return -1;
        }

        template <class TList> static int32_t CountOf(const TList& values)
        {
            if constexpr (requires { values.Count(); })
                return int32_t(values.Count());
            else
                return LengthOrZero(values);
        }

        template <class T> static bool EqualsOf(const T& collected, const T& candidate)
        {
            if constexpr (requires { collected.Equals(candidate); })
                return collected.Equals(candidate);
            else
                return collected == candidate;
        }
    };

    // The five operations the inline-first list builds its additional array with.
    struct ArrayOps
    {
        // A null array becomes `increment` slots, a full one grows by `increment`; the value goes
        // to slot `count`. An increment of 0 makes the store raise IndexOutOfRangeException.
        template <class T>
        static int32_t AppendGrowing(SharedArray<T>& array, int32_t& count, T value, int32_t increment)
        {
            if (!array)
                array = SharedArray<T>::New(increment);
            else if (array.Length() == count)
                ArrayHelpers::Resize(array, count + increment);
            array[count] = std::move(value);
            return count++;
        }
        template <class T> static SharedArray<T> CopyOf(const SharedArray<T>& array)
        {
            return ArrayHelpers::Copy(array);
        }
        template <class T> static void EraseAtMovingLast(const SharedArray<T>& array, int32_t& count, int32_t index)
        {
            if (index != count - 1)
                array[index] = array[count - 1];
            array[count - 1] = T{};
            --count;
        }
        template <class T> static void EraseAtShifting(const SharedArray<T>& array, int32_t& count, int32_t index)
        {
            for (int32_t i = index; i < count - 1; ++i)
                array[i] = std::move(array[i + 1]);
            array[count - 1] = T{};
            --count;
        }
        // The value (left out when it is a null reference) followed by every slot of the array;
        // null when that holds nothing.
        template <class T> static SharedArray<T> JoinValueAndArray(T value, const SharedArray<T>& array)
        {
            return ArrayHelpers::Prepend(std::move(value), array);
        }
    };
} // namespace KolviEngine::InputSystem::Utilities
