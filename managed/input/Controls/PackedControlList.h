#pragma once
// A list of controls for results made, handed around and dropped often (the controls a path
// matches, a user's devices). It stores no control pointers: each element is a packed 64-bit
// index, the device's index in the current manager's device list in the high half and, in
// the low half, 0 for the device itself or 1 + the control's position in the device's
// allControls. Elements are resolved at every read, so an element names whatever device and
// control hold its position when it is read, and a list outlives the devices it was filled
// from without dangling.
//
// The list is a value: copies share one block of indices (each copy keeps its own count).
// The block goes with the last copy; Dispose releases it at once for every copy, after which
// a read of any copy raises InvalidOperationException instead of reaching freed memory.
// Reads resolve through InputManager::current() (ArgumentOutOfRangeException when the
// position names no device or control, InvalidCastException for a control of another class).
// Main thread, as the manager.
#include "input/Controls/InputControl.h"
#include "input/Devices/InputDevice.h"
#include "input/Utilities/InputErrors.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace KolviEngine::InputSystem
{
    // The kind a list names for its block. Lists the package releases before it returns are
    // Temp; lists it hands to callers are Persistent (also what Unspecified stands for). Both
    // come from the heap here: the kind is kept so that a list says what its maker meant.
    enum class ControlListAllocator : int32_t
    {
        Unspecified = 0,
        Temp = 2,
        Persistent = 4,
    };

    namespace PackedControlIndex
    {
        // The index of no control.
        constexpr uint64_t kNull = ~uint64_t(0);
        // kNull for none; InvalidOperationException for a control that belongs to no device.
        // A control its device's allControls lacks gets a low half of 0 (its device).
        uint64_t ToIndex(const InputControl* control);
        // Null for kNull; the errors of the list's reads otherwise.
        InputControl* FromIndex(uint64_t index);
    } // namespace PackedControlIndex

    // The untyped half every list shares; PackedControlList<TControl> adds the typed reads.
    class PackedControlListBase
    {
      public:
        int32_t Count() const { return m_Count; }
        // The block's length; 0 until the block is made or after Dispose.
        int32_t Capacity() const;
        // ArgumentException for a negative value. 0 releases a non-empty list's block and
        // empties the list; any other value resizes the block (the common prefix stays, new
        // slots are zero). The count is not changed: set no capacity below it.
        void SetCapacity(int32_t value);
        bool IsReadOnly() const { return false; }
        ControlListAllocator allocator() const { return m_Allocator; }

        void Add(const InputControl* control);
        // True when an element with the control's index was found and removed (order kept).
        bool Remove(const InputControl* control);
        // ArgumentOutOfRangeException outside 0 .. Count() - 1; order kept.
        void RemoveAt(int32_t index);
        int32_t IndexOf(const InputControl* control) const;
        bool Contains(const InputControl* control) const { return IndexOf(control) != -1; }
        // The block stays.
        void Clear() { m_Count = 0; }
        // ArgumentOutOfRangeException naming the first index out of range (index1 first).
        void SwapElements(int32_t index1, int32_t index2);
        void Dispose();
        // Left out of the list's collection interface: NotImplementedException.
        [[noreturn]] void CopyTo(InputControl** array, int32_t arrayIndex) const
        {
            (void)array;
            (void)arrayIndex;
            throw NotImplementedException("a packed control list is not copied into an array");
        }
        [[noreturn]] void Insert(int32_t index, const InputControl* control)
        {
            (void)index;
            (void)control;
            throw NotImplementedException("a packed control list takes no insertion at a position");
        }

        // "(first,second)", or "()" for an empty list (a null element adds nothing).
        std::string ToString() const;

      protected:
        struct Block
        {
            std::vector<uint64_t> indices;
        };

        explicit PackedControlListBase(ControlListAllocator allocator) : m_Allocator(allocator) {}
        // ArgumentOutOfRangeException naming the index and the count.
        void CheckIndex(int32_t index) const;
        uint64_t IndexAt(int32_t index) const;
        void SetIndexAt(int32_t index, uint64_t packed);
        uint64_t* Data() const;
        // Room for `count` more at `destination`: the block grows to max(Count() + count, 10)
        // when short, and the elements from the destination on move up by count.
        // ArgumentOutOfRangeException for a destination past Count(); nothing changes then.
        void OpenGap(int32_t count, int32_t destination);
        // Moves the `moved` elements behind an unfilled gap of `gap` slots at `start` down onto it.
        void CloseGap(int32_t start, int32_t gap, int32_t moved);
        void AppendIndex(uint64_t packed);

        std::shared_ptr<Block> m_Indices;
        int32_t m_Count = 0;
        ControlListAllocator m_Allocator = ControlListAllocator::Unspecified;
    };

    template <class TControl> class PackedControlList : public PackedControlListBase
    {
      public:
        // Over a list fixed when the enumerator is made; Current is valid after a true MoveNext.
        class Enumerator
        {
          public:
            Enumerator() = default;
            Enumerator(const uint64_t* indices, int32_t count) : m_Indices(indices), m_Count(count) {}
            bool MoveNext()
            {
                if (m_Current >= m_Count)
                    return false;
                ++m_Current;
                return m_Current != m_Count;
            }
            // InvalidOperationException over an empty list or outside a true MoveNext.
            TControl* Current() const
            {
                if (m_Indices == nullptr || m_Current < 0 || m_Current >= m_Count)
                    throw InvalidOperationException("the enumerator of a control list is not on an element");
                return FromIndex(m_Indices[m_Current]);
            }
            void Reset() { m_Current = -1; }
            void Dispose() {}

          private:
            const uint64_t* m_Indices = nullptr;
            int32_t m_Count = 0;
            int32_t m_Current = -1;
        };

        // For range-for: walks an Enumerator.
        class Iterator
        {
          public:
            Iterator() = default;
            explicit Iterator(Enumerator enumerator) : m_Enumerator(enumerator), m_AtEnd(!m_Enumerator.MoveNext()) {}
            TControl* operator*() const { return m_Enumerator.Current(); }
            Iterator& operator++()
            {
                m_AtEnd = !m_Enumerator.MoveNext();
                return *this;
            }
            bool operator==(const Iterator& other) const { return m_AtEnd && other.m_AtEnd; }

          private:
            Enumerator m_Enumerator;
            bool m_AtEnd = true;
        };

        explicit PackedControlList(ControlListAllocator allocator = ControlListAllocator::Unspecified,
                                   int32_t initialCapacity = 0)
            : PackedControlListBase(allocator)
        {
            if (initialCapacity != 0)
                SetCapacity(initialCapacity);
        }
        // Room for at least 10 from the start.
        PackedControlList(std::initializer_list<TControl*> controls)
            : PackedControlListBase(ControlListAllocator::Unspecified)
        {
            SetCapacity(std::max<int32_t>(int32_t(controls.size()), 10));
            for (TControl* control : controls)
                Add(control);
        }
        template <class Sequence>
        PackedControlList(const Sequence& controls, ControlListAllocator allocator) : PackedControlListBase(allocator)
        {
            for (TControl* control : controls)
                Add(control);
        }

        static uint64_t ToIndex(const TControl* control) { return PackedControlIndex::ToIndex(control); }
        // InvalidCastException for a control of another class.
        static TControl* FromIndex(uint64_t index)
        {
            InputControl* control = PackedControlIndex::FromIndex(index);
            if (control == nullptr)
                return nullptr;
            TControl* typed = dynamic_cast<TControl*>(control);
            if (typed == nullptr)
                throw InvalidCastException("control '" + control->path() + "' is not of the list's class");
            return typed;
        }

        TControl* operator[](int32_t index) const
        {
            CheckIndex(index);
            return FromIndex(IndexAt(index));
        }
        void Set(int32_t index, TControl* control)
        {
            CheckIndex(index);
            SetIndexAt(index, ToIndex(control));
        }

        // `count` elements of the sequence (all when negative) stored from `destination` (the
        // end when negative), the elements from there on moved up. The caller keeps count
        // within the sequence; a destination past Count() is refused (OpenGap).
        template <class Sequence> void AddRange(const Sequence& controls, int32_t count = -1, int32_t destination = -1)
        {
            if (count < 0)
                count = int32_t(std::distance(std::begin(controls), std::end(controls)));
            if (destination < 0)
                destination = m_Count;
            if (count == 0)
                return;
            const int32_t moved = m_Count - destination;
            OpenGap(count, destination);
            int32_t stored = 0;
            try
            {
                for (auto it = std::begin(controls); it != std::end(controls) && stored < count; ++it, ++stored)
                {
                    Data()[destination + stored] = ToIndex(*it);
                    ++m_Count;
                }
            }
            catch (...)
            {
                // The elements moved up for the range would lie past the count: bring them back
                // behind what was stored, so that a refused element loses none of the list's own.
                CloseGap(destination + stored, count - stored, moved);
                throw;
            }
            CloseGap(destination + stored, count - stored, moved);
        }

        // `count` elements (all when negative) of any list with Count() and an indexer, from
        // `sourceIndex`, stored at `destination` (the end when negative).
        // ArgumentOutOfRangeException when the source has too few or the destination is past
        // the end; the list is unchanged then.
        template <class Source>
        void AddSlice(const Source& source, int32_t count = -1, int32_t destination = -1, int32_t sourceIndex = 0)
        {
            const int32_t sourceCount = int32_t(source.Count());
            if (count < 0)
                count = sourceCount;
            if (destination < 0)
                destination = m_Count;
            if (count == 0)
                return;
            if (sourceIndex < 0 || sourceCount < sourceIndex + count)
                throw ArgumentOutOfRangeException("count: " + std::to_string(count) + " from source index " +
                                                  std::to_string(sourceIndex) + " is beyond the source's " +
                                                  std::to_string(sourceCount) + " elements");
            OpenGap(count, destination);
            for (int32_t i = 0; i < count; ++i)
                Data()[destination + i] = ToIndex(source[sourceIndex + i]);
            m_Count += count;
        }

        // Insertion sort of [startIndex, startIndex + count) that puts first what the comparer
        // ranks highest: neighbours are exchanged while compare(earlier, later) is negative.
        // Equal elements keep their order; a comparer that throws leaves the exchanges made.
        template <class Comparer> void Sort(int32_t startIndex, int32_t count, Comparer&& compare)
        {
            if (startIndex < 0 || startIndex >= m_Count)
                throw ArgumentOutOfRangeException("startIndex " + std::to_string(startIndex) + " outside 0.." +
                                                  std::to_string(m_Count - 1));
            if (count < 0 || startIndex + count > m_Count)
                throw ArgumentOutOfRangeException("count " + std::to_string(count) + " from " +
                                                  std::to_string(startIndex) + " beyond the list's " +
                                                  std::to_string(m_Count));
            for (int32_t i = 1; i < count; ++i)
                for (int32_t j = i; j > 0; --j)
                {
                    const int32_t later = startIndex + j;
                    if (compare((*this)[later - 1], (*this)[later]) >= 0)
                        break;
                    SwapElements(later - 1, later);
                }
        }

        // The resolved controls in order; Dispose after when asked.
        std::vector<TControl*> ToArray(bool dispose = false)
        {
            std::vector<TControl*> result;
            result.reserve(size_t(m_Count));
            for (int32_t i = 0; i < m_Count; ++i)
                result.push_back(FromIndex(IndexAt(i)));
            if (dispose)
                Dispose();
            return result;
        }
        // Onto a counted array (`count` in use of `array`'s slots): grown 10 slots at a time.
        template <class T> void AppendTo(std::vector<T*>& array, int32_t& count) const
        {
            for (int32_t i = 0; i < m_Count; ++i)
            {
                if (size_t(count) >= array.size())
                    array.resize(size_t(count) + 10);
                array[size_t(count++)] = FromIndex(IndexAt(i));
            }
        }

        Enumerator GetEnumerator() const { return Enumerator(m_Count > 0 ? Data() : nullptr, m_Count); }
        Iterator begin() const { return Iterator(GetEnumerator()); }
        Iterator end() const { return Iterator(); }
    };
} // namespace KolviEngine::InputSystem
