#pragma once
// A contiguous block of events back to back (each on a 4-byte boundary) with their count and
// the bytes they use. It either borrows memory owned elsewhere (the native queue of an
// update) or owns memory it grows and frees; a borrowing buffer that must grow copies the
// borrowed bytes into memory of its own and leaves the borrowed memory to its owner.
//
// Walking stops at an event whose size is below the 20-byte header (logged once per
// process): its next event would be itself, or lie inside it. It also stops at an event that
// would reach past the bytes in use.
//
// One thread at a time. Move-only; Clone copies.

#include "input/Events/InputEvent.h"

#include <cstdint>
#include <memory>
#include <span>

namespace KolviEngine::InputSystem::LowLevel
{
    // True (after logging once per process) when the event's size cannot carry a walk on.
    bool EventSizeEndsWalk(const InputEvent* event);

    class InputEventBuffer
    {
      public:
        static constexpr int64_t kUnknownSize = -1;
        static constexpr uint32_t kDefaultIncrement = 2048;

        InputEventBuffer() = default;
        // Over foreign memory; -1 stands for a size or capacity that is not given.
        InputEventBuffer(InputEvent* events, int32_t eventCount, int64_t sizeInBytes = -1,
                         int64_t capacityInBytes = -1);
        // Over a byte array the caller keeps owning, its length the capacity; a negative size
        // stands for the whole array. ArgumentException for events in an array never made
        // (no memory), ArgumentOutOfRangeException for a size past its length.
        InputEventBuffer(std::span<uint8_t> array, int32_t eventCount, int64_t sizeInBytes = -1);
        InputEventBuffer(InputEventBuffer&& other) noexcept;
        InputEventBuffer& operator=(InputEventBuffer&& other) noexcept;
        InputEventBuffer(const InputEventBuffer&) = delete;
        InputEventBuffer& operator=(const InputEventBuffer&) = delete;
        ~InputEventBuffer() { Dispose(); }

        int32_t eventCount() const { return m_EventCount; }
        int64_t sizeInBytes() const { return m_SizeInBytes; }
        int64_t capacityInBytes() const { return m_Data != nullptr ? m_Capacity : 0; }
        InputEvent* bufferPtr() const { return reinterpret_cast<InputEvent*>(m_Data); }
        bool ownsMemory() const { return m_Owned != nullptr; }

        // ArgumentException below 20 bytes, or past 65535 once room is made (nothing counted);
        // NotImplementedException when the buffer would reach 2 GB (the buffer is then unchanged).
        InputEvent* AllocateEvent(uint32_t sizeInBytes, uint32_t capacityIncrementInBytes = kDefaultIncrement);
        // ArgumentNullException for a null event.
        void AppendEvent(const InputEvent* event, uint32_t capacityIncrementInBytes = kDefaultIncrement);
        bool Contains(const void* address) const;
        void Reset();
        // After an in-place pass: the buffer holds the first `eventCount` events, `sizeInBytes`
        // bytes (its memory and capacity stay).
        void KeepRetained(int32_t eventCount, int64_t sizeInBytes);
        // One step of an in-place pass that keeps some events compacted at the front.
        // InvalidOperationException (positions unchanged) when the next event lies outside.
        void AdvanceToNextEvent(InputEvent*& currentReadPos, InputEvent*& currentWritePos,
                                int32_t& numEventsRetainedInBuffer, int32_t& numRemainingEvents,
                                bool leaveEventInBuffer);
        // The next event within this buffer; InvalidOperationException when outside it.
        InputEvent* GetNextInMemoryWithinBuffer(InputEvent* event) const;
        void Dispose();
        InputEventBuffer Clone() const;

        class Iterator
        {
          public:
            // `end` bounds the walk when the buffer knows its size (null otherwise).
            Iterator(InputEvent* event, int32_t remaining, const uint8_t* end = nullptr)
                : m_Event(event), m_Remaining(remaining), m_End(end)
            {
                Check();
            }
            InputEventPtr operator*() const { return m_Event; }
            // Inline: an update walks every event of the frame through these two.
            Iterator& operator++()
            {
                if (--m_Remaining > 0)
                {
                    // Events of one size in a row are the common case (one device's stream).
                    // Stepping by the last step on a branch, rather than by the size just
                    // read, lets the processor reach the next event before that read is done.
                    const uint32_t size = m_Event->sizeInBytes;
                    if (size != m_LastSize) [[unlikely]]
                    {
                        m_LastSize = size;
                        m_LastStep = AlignTo4(size);
                        Barrier(m_LastStep);
                    }
                    m_Event = reinterpret_cast<InputEvent*>(reinterpret_cast<uint8_t*>(m_Event) + m_LastStep);
                    Check();
                }
                return *this;
            }
            bool operator!=(const Iterator& other) const { return m_Remaining != other.m_Remaining; }

          private:
            void Check()
            {
                if (m_Event == nullptr || m_Remaining <= 0)
                {
                    m_Remaining = 0;
                    return;
                }
                const uint8_t* at = reinterpret_cast<const uint8_t*>(m_Event);
                const uint32_t size = m_Event->sizeInBytes;
                if ((m_End != nullptr && (at + InputEvent::kBaseEventSize > m_End || at + size > m_End)) ||
                    (size < InputEvent::kBaseEventSize && EventSizeEndsWalk(m_Event)))
                    m_Remaining = 0;
            }
            // Keeps the compiler from turning the branch above into a select, which would
            // make the step wait for the size's read again.
            static void Barrier(uint32_t& value) { asm volatile("" : "+r"(value)); }
            InputEvent* m_Event;
            int32_t m_Remaining;
            const uint8_t* m_End;
            uint32_t m_LastSize = 0;
            uint32_t m_LastStep = 0;
        };
        Iterator begin() const
        {
            if (m_Data == nullptr)
                return end();
            return Iterator(bufferPtr(), m_EventCount, m_SizeInBytes >= 0 ? m_Data + m_SizeInBytes : nullptr);
        }
        Iterator end() const { return Iterator(nullptr, 0); }

      private:
        uint8_t* m_Data = nullptr;
        int64_t m_Capacity = 0;
        std::unique_ptr<uint8_t[]> m_Owned;
        int64_t m_SizeInBytes = 0;
        int32_t m_EventCount = 0;
    };
} // namespace KolviEngine::InputSystem::LowLevel
