#pragma once
// A small growable list whose first element lives in the list value itself: a list that never
// holds more than one element allocates nothing. Elements 1 and up live in an additional array
// (slot j holds element j + 1) that copies of the list share until one of them replaces it;
// Clone gives a list with its own array.
//
// Two sets of changes may be mixed on one list. The exact ones (AppendExact, AppendAll,
// AppendMissing, RemoveAtExact, Remove) keep the array exactly as long as the elements after
// the first; the storage-retaining ones (Append, RemoveAt, RemoveAtMovingLast,
// RemoveMovingLast, ClearKeepingStorage) grow it by the caller's increment and never shrink it.
// Every place that holds no element holds T's default value.
//
// Errors: an index outside 0..count - 1 raises ArgumentOutOfRangeException before anything
// changes. Main thread only; copies that share an array are not independent.
#include "input/Utilities/ArrayHelpers.h"
#include "input/Utilities/InputErrors.h"

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>

namespace KolviEngine::InputSystem::Utilities
{
    template <class T> struct InlineFirstArray
    {
        int32_t count = 0;
        T inlineValue{};
        SharedArray<T> extraValues;

        InlineFirstArray() = default;
        explicit InlineFirstArray(T value) : count(1), inlineValue(std::move(value)) {}
        // The array itself becomes the additional array, not a copy: later writes into it show
        // as elements. NullReferenceException for a missing array.
        InlineFirstArray(T first, SharedArray<T> additional)
            : count(1 + additional.Length()), inlineValue(std::move(first)), extraValues(std::move(additional))
        {
        }
        // Counted first, then filled.
        template <class TSequence>
        requires(!std::is_same_v<std::decay_t<TSequence>, T>) static InlineFirstArray
            FromSequence(const TSequence& values)
        {
            InlineFirstArray list;
            const int32_t n = int32_t(std::distance(std::begin(values), std::end(values)));
            list.count = n;
            if (n > 1)
                list.extraValues = SharedArray<T>::New(n - 1);
            int32_t index = 0;
            for (const T& value : values)
            {
                if (index == 0)
                    list.inlineValue = value;
                else
                    list.extraValues[index - 1] = value;
                ++index;
            }
            return list;
        }

        int32_t Count() const { return count; }
        int32_t Capacity() const { return 1 + ArrayHelpers::LengthOrZero(extraValues); }

        const T& operator[](int32_t index) const { return const_cast<InlineFirstArray*>(this)->Slot(index); }
        void Set(int32_t index, T value) { Slot(index) = std::move(value); }

        void Clear()
        {
            count = 0;
            inlineValue = T{};
            extraValues = nullptr;
        }
        void ClearKeepingStorage()
        {
            inlineValue = T{};
            for (int32_t j = 0; j < count - 1; ++j)
                extraValues[j] = T{};
            count = 0;
        }

        InlineFirstArray Clone() const
        {
            InlineFirstArray copy;
            copy.count = count;
            copy.inlineValue = inlineValue;
            copy.extraValues = ArrayOps::CopyOf(extraValues);
            return copy;
        }

        // Shrinking clears the elements it drops; growing gives default elements. The array is
        // never shortened here. ArgumentOutOfRangeException for a negative count, nothing changed.
        void SetCount(int32_t newCount)
        {
            for (int32_t i = newCount; i < count; ++i)
                Set(i, T{});
            count = newCount;
            if (newCount > 1 && (!extraValues || extraValues.Length() < newCount - 1))
                ArrayHelpers::Resize(extraValues, newCount - 1);
        }

        // The inline value and every slot of the array, spare slots included; for references a
        // null inline value is left out and nothing at all is a missing array.
        SharedArray<T> ToArray() const { return ArrayOps::JoinValueAndArray(inlineValue, extraValues); }
        // Exactly count converted elements in index order; missing for an empty list.
        template <class TConverter> auto ToArray(const TConverter& converter) const
        {
            using TOther = std::decay_t<std::invoke_result_t<const TConverter&, const T&>>;
            if (count == 0)
                return SharedArray<TOther>();
            if constexpr (requires { static_cast<bool>(converter); })
                if (!static_cast<bool>(converter))
                    throw NullReferenceException("no converter");
            SharedArray<TOther> converted = SharedArray<TOther>::New(count);
            for (int32_t i = 0; i < count; ++i)
                converted[i] = converter((*this)[i]);
            return converted;
        }

        // Spare slots are never compared.
        int32_t IndexOf(const T& value) const
        {
            if (count <= 0)
                return -1;
            if (inlineValue == value)
                return 0;
            if (!extraValues)
                return -1;
            for (int32_t j = 0; j < count - 1; ++j)
                if (extraValues[j] == value)
                    return j + 1;
            return -1;
        }
        // Whether some element equals the value by the element's own equality (interned names
        // ignore letter case); false for an empty list.
        bool Contains(const T& value) const
        {
            for (int32_t i = 0; i < count; ++i)
                if ((*this)[i] == value)
                    return true;
            return false;
        }
        // Whether the list holds this very object (references compare by address only).
        bool ContainsSame(const T& value) const
        {
            static_assert(std::is_pointer_v<T>, "identity needs references");
            return IndexOf(value) != -1;
        }
        // The list's element first, the sought value second.
        bool Contains(const T& value, const std::function<bool(const T&, const T&)>& equals) const
        {
            for (int32_t i = 0; i < count; ++i)
            {
                if (!equals)
                    throw NullReferenceException("no comparer");
                if (equals((*this)[i], value))
                    return true;
            }
            return false;
        }

        int32_t AppendExact(T value)
        {
            if (count == 0)
                inlineValue = std::move(value);
            else if (extraValues)
            {
                ArrayHelpers::Resize(extraValues, count);
                extraValues[count - 1] = std::move(value);
            }
            else
                extraValues = SharedArray<T>::Of({std::move(value)});
            return count++;
        }
        // Grows a full array by `increment` slots. An increment of 0 raises
        // IndexOutOfRangeException at the store, the elements and count unchanged.
        int32_t Append(T value, int32_t increment = 10)
        {
            if (count == 0)
            {
                inlineValue = std::move(value);
                count = 1;
                return 0;
            }
            int32_t inArray = count - 1;
            ArrayOps::AppendGrowing(extraValues, inArray, std::move(value), increment);
            return count++;
        }
        template <class TSequence> void AppendAll(const TSequence& values)
        {
            for (const T& value : values)
                AppendExact(value);
        }
        // Each of the other's elements this list does not hold yet, tested as the list grows.
        void AppendMissing(const InlineFirstArray& other)
        {
            for (int32_t i = 0; i < other.count; ++i)
            {
                const T& element = other[i];
                if (!Contains(element, [](const T& a, const T& b) { return a == b; }))
                    AppendExact(element);
            }
        }

        void Remove(const T& value)
        {
            const int32_t index = IndexOf(value);
            if (index != -1)
                RemoveAtExact(index);
        }

        // Later elements move down one place; the array keeps its length.
        void RemoveAt(int32_t index)
        {
            CheckIndex(index);
            int32_t inArray = count - 1;
            if (index >= 1)
                ArrayOps::EraseAtShifting(extraValues, inArray, index - 1);
            else if (count == 1)
                inlineValue = T{};
            else
            {
                inlineValue = extraValues[0];
                ArrayOps::EraseAtShifting(extraValues, inArray, 0);
            }
            --count;
        }

        // Later elements move down one place; the array is reallocated to the exact length.
        void RemoveAtExact(int32_t index)
        {
            CheckIndex(index);
            if (index >= 1)
            {
                if (count == 2)
                    extraValues = nullptr;
                else if (index == count - 1)
                    ArrayHelpers::Resize(extraValues, count - 2);
                else
                {
                    SharedArray<T> shrunk = SharedArray<T>::New(count - 2);
                    for (int32_t j = 0; j <= index - 2; ++j)
                        shrunk[j] = extraValues[j];
                    for (int32_t j = index; j <= count - 2; ++j)
                        shrunk[j - 1] = extraValues[j];
                    extraValues = std::move(shrunk);
                }
            }
            else if (!extraValues)
                inlineValue = T{};
            else
            {
                const int32_t length = extraValues.Length();
                inlineValue = extraValues[0];
                if (length == 1)
                    extraValues = nullptr;
                else
                {
                    SharedArray<T> shrunk = SharedArray<T>::New(length - 1);
                    for (int32_t j = 1; j < length; ++j)
                        shrunk[j - 1] = extraValues[j];
                    extraValues = std::move(shrunk);
                }
            }
            --count;
        }

        // The last element takes the removed one's place; the array keeps its length.
        void RemoveAtMovingLast(int32_t index)
        {
            CheckIndex(index);
            if (index >= 1)
            {
                int32_t inArray = count - 1;
                ArrayOps::EraseAtMovingLast(extraValues, inArray, index - 1);
            }
            else if (count > 1)
            {
                inlineValue = extraValues[count - 2];
                extraValues[count - 2] = T{};
            }
            else
                inlineValue = T{};
            --count;
        }
        bool RemoveMovingLast(const T& value)
        {
            const int32_t index = IndexOf(value);
            if (index == -1)
                return false;
            RemoveAtMovingLast(index);
            return true;
        }

        // Enumerates a copy taken now: its count and inline element stay as they were, later
        // writes into the shared array slots show.
        struct Enumerator
        {
            InlineFirstArray source;
            int32_t position = -1;

            bool MoveNext()
            {
                if (position >= source.count)
                    return false;
                ++position;
                return position < source.count;
            }
            void Reset() { position = -1; }
            // ArgumentOutOfRangeException before the first step and after the last.
            const T& Current() const { return source[position]; }
            void Dispose() {}
        };
        Enumerator GetEnumerator() const { return Enumerator{*this, -1}; }

        // Range-for over the list as it is when the loop starts.
        struct Iterator
        {
            Enumerator enumerator;
            bool atEnd = false;
            const T& operator*() const { return enumerator.Current(); }
            Iterator& operator++()
            {
                atEnd = !enumerator.MoveNext();
                return *this;
            }
            bool operator==(std::default_sentinel_t) const { return atEnd; }
        };
        Iterator begin() const
        {
            Iterator iterator{GetEnumerator()};
            ++iterator;
            return iterator;
        }
        std::default_sentinel_t end() const { return {}; }

      private:
        void CheckIndex(int32_t index) const
        {
            if (uint32_t(index) >= uint32_t(count))
                ThrowOutsideTheList(index, count);
        }
        // Out of line, so the checked access stays small enough to inline into per-event loops.
        [[noreturn]] [[gnu::noinline]] [[gnu::cold]] static void ThrowOutsideTheList(int32_t index, int32_t count)
        {
            throw ArgumentOutOfRangeException("index " + std::to_string(index) + " outside 0.." +
                                              std::to_string(count));
        }
        T& Slot(int32_t index)
        {
            CheckIndex(index);
            return index == 0 ? inlineValue : extraValues[index - 1];
        }
    };
} // namespace KolviEngine::InputSystem::Utilities
