/*
 * Keeps events back to back in one block of memory, either borrowed from the caller or owned
 * through m_Owned; m_Data points at the block in use in both cases. AllocateEvent appends behind
 * the used bytes and may move everything to a larger owned block, so event pointers taken earlier
 * must not be used after it. AdvanceToNextEvent walks the events and packs the retained ones
 * towards the front, and KeepRetained sets the count and size for events packed that way.
 */
#include "input/Events/InputEventBuffer.h"

#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InputLog.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace KolviEngine::InputSystem::LowLevel
{
    // A walk steps by the size in the header, so a size of 0 would return to the same event
    // forever. The atomic exchange lets just one call log, however many short events follow.
    bool EventSizeEndsWalk(const InputEvent* event)
    {
        if (event->sizeInBytes >= InputEvent::kBaseEventSize)
            return false;
        static std::atomic<bool> s_Logged{false};
        if (!s_Logged.exchange(true))
            InputLog::Error("Input event of " + std::to_string(event->sizeInBytes) +
                            " bytes is smaller than its 20-byte header; the rest of its buffer is skipped");
        return true;
    }

    InputEventBuffer::InputEventBuffer(InputEvent* events, int32_t eventCount, int64_t sizeInBytes,
                                       int64_t capacityInBytes)
    {
        if (events == nullptr && eventCount != 0)
            throw ArgumentException("an event buffer without memory cannot hold events");
        if (capacityInBytes != 0 && capacityInBytes < sizeInBytes)
            throw ArgumentException("capacity " + std::to_string(capacityInBytes) + " is below the size " +
                                    std::to_string(sizeInBytes));
        if (events == nullptr)
            return;
        m_Data = reinterpret_cast<uint8_t*>(events);
        m_Capacity = capacityInBytes >= 0 ? capacityInBytes : std::max<int64_t>(sizeInBytes, 0);
        m_SizeInBytes = sizeInBytes >= 0 ? sizeInBytes : kUnknownSize;
        m_EventCount = eventCount;
    }

    InputEventBuffer::InputEventBuffer(std::span<uint8_t> array, int32_t eventCount, int64_t sizeInBytes)
    {
        if (eventCount > 0 && array.data() == nullptr)
            throw ArgumentException("an event buffer over an array that was never made cannot hold events");
        if (sizeInBytes > int64_t(array.size()))
            throw ArgumentOutOfRangeException("size " + std::to_string(sizeInBytes) + " is past the array's " +
                                              std::to_string(array.size()) + " bytes");
        m_Data = array.data();
        m_Capacity = int64_t(array.size());
        // A negative size means the whole array is in use: over 64 bytes the next AllocateEvent
        // starts at 64 and has to grow.
        m_SizeInBytes = sizeInBytes >= 0 ? sizeInBytes : int64_t(array.size());
        m_EventCount = eventCount;
    }

    InputEventBuffer::InputEventBuffer(InputEventBuffer&& other) noexcept
    {
        *this = std::move(other);
    }

    InputEventBuffer& InputEventBuffer::operator=(InputEventBuffer&& other) noexcept
    {
        // On self-assignment, Dispose would free the very block that is to be kept.
        if (this != &other)
        {
            Dispose();
            m_Data = other.m_Data;
            m_Capacity = other.m_Capacity;
            m_Owned = std::move(other.m_Owned);
            m_SizeInBytes = other.m_SizeInBytes;
            m_EventCount = other.m_EventCount;
            other.m_Data = nullptr;
            other.m_Capacity = 0;
            other.m_SizeInBytes = 0;
            other.m_EventCount = 0;
        }
        return *this;
    }

    // Only the size is written to the new event; the caller fills the rest, which may hold old
    // bytes when the block is reused after Reset.
    InputEvent* InputEventBuffer::AllocateEvent(uint32_t sizeInBytes, uint32_t capacityIncrementInBytes)
    {
        if (sizeInBytes < InputEvent::kBaseEventSize)
            throw ArgumentException("an event needs at least 20 bytes, not " + std::to_string(sizeInBytes));
        const int64_t aligned = AlignTo4(sizeInBytes);
        const int64_t used = std::max<int64_t>(m_SizeInBytes, 0);
        const int64_t capacity = capacityInBytes();
        if (used + aligned > capacity)
        {
            // The larger term includes at least the rounded event, so it fits. With 40 of 64 bytes
            // used, a 30-byte event (32 rounded) and an increment of 2048, the length is 40 +
            // max(2112, 96) = 2152.
            const int64_t newLength =
                used + std::max<int64_t>(capacity + int64_t(capacityIncrementInBytes), capacity + aligned);
            if (newLength >= (int64_t(1) << 31))
                throw NotImplementedException("event buffers of 2 GB or more are not supported");
            std::unique_ptr<uint8_t[]> grown(new uint8_t[size_t(newLength)]());
            if (m_Data != nullptr && used > 0)
                std::memcpy(grown.get(), m_Data, size_t(used));
            // Frees the old owned block, so it must follow the copy. Borrowed memory is left
            // alone, and the buffer owns its events from here on.
            m_Owned = std::move(grown);
            m_Data = m_Owned.get();
            m_Capacity = newLength;
        }
        InputEvent* event = reinterpret_cast<InputEvent*>(m_Data + used);
        // The header refuses a size past 65535 before the event is counted; the room made for
        // it stays for later events.
        event->SetSizeInBytes(sizeInBytes);
        m_SizeInBytes = used + aligned;
        ++m_EventCount;
        return event;
    }

    void InputEventBuffer::AppendEvent(const InputEvent* event, uint32_t capacityIncrementInBytes)
    {
        if (event == nullptr)
            throw ArgumentNullException("event");
        // The source may lie inside this buffer: copy it out before the buffer can move.
        const uint32_t size = event->sizeInBytes;
        std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
        std::memcpy(copy.get(), event, size);
        InputEvent* target = AllocateEvent(size, capacityIncrementInBytes);
        std::memcpy(target, copy.get(), size);
    }

    bool InputEventBuffer::Contains(const void* address) const
    {
        const uint8_t* at = static_cast<const uint8_t*>(address);
        if (at == nullptr || m_SizeInBytes == 0 || m_Data == nullptr)
            return false;
        if (at < m_Data)
            return false;
        if (m_SizeInBytes == kUnknownSize)
            return true;
        return at < m_Data + m_SizeInBytes;
    }

    void InputEventBuffer::Reset()
    {
        m_EventCount = 0;
        // An unknown size stays unknown: at 0, Contains would refuse every address.
        if (m_SizeInBytes != kUnknownSize)
            m_SizeInBytes = 0;
    }

    // Moves no bytes: the retained events must already be packed at the start, and sizeInBytes
    // must be their rounded total, since AllocateEvent appends there.
    void InputEventBuffer::KeepRetained(int32_t eventCount, int64_t sizeInBytes)
    {
        if (eventCount <= 0)
            return Reset();
        m_EventCount = eventCount;
        if (m_SizeInBytes != kUnknownSize)
            m_SizeInBytes = sizeInBytes;
    }

    InputEvent* InputEventBuffer::GetNextInMemoryWithinBuffer(InputEvent* event) const
    {
        InputEvent* next = InputEvent::GetNextInMemory(event);
        if (!Contains(next))
            throw InvalidOperationException("the event after " + event->ToString() +
                                            " lies outside the event buffer of " + std::to_string(m_SizeInBytes) +
                                            " bytes");
        return next;
    }

    void InputEventBuffer::AdvanceToNextEvent(InputEvent*& currentReadPos, InputEvent*& currentWritePos,
                                              int32_t& numEventsRetainedInBuffer, int32_t& numRemainingEvents,
                                              bool leaveEventInBuffer)
    {
        // Found before the move below, which may overwrite the header at currentReadPos. The last
        // event has no next one, so the read position stays.
        InputEvent* next = currentReadPos;
        if (numRemainingEvents > 1)
            next = GetNextInMemoryWithinBuffer(currentReadPos);
        if (leaveEventInBuffer)
        {
            const uint32_t size = currentReadPos->sizeInBytes;
            // Three 24-byte events with the first dropped: the second moves from 24 to 0, the
            // third from 48 to 24, and the write position ends at 48. Ranges can overlap, hence
            // memmove.
            if (currentReadPos != currentWritePos)
                std::memmove(currentWritePos, currentReadPos, size);
            currentWritePos =
                reinterpret_cast<InputEvent*>(reinterpret_cast<uint8_t*>(currentWritePos) + AlignTo4(size));
            ++numEventsRetainedInBuffer;
        }
        currentReadPos = next;
        --numRemainingEvents;
    }

    void InputEventBuffer::Dispose()
    {
        // Borrowed memory is not freed, and such a buffer keeps its pointer and counts.
        if (m_Owned == nullptr)
            return;
        m_Owned.reset();
        m_Data = nullptr;
        m_Capacity = 0;
        m_SizeInBytes = 0;
        m_EventCount = 0;
    }

    InputEventBuffer InputEventBuffer::Clone() const
    {
        InputEventBuffer clone;
        if (m_Data != nullptr)
        {
            // Copies the full capacity, so the clone has the same room to append, and it owns its
            // block even when this buffer only borrows.
            clone.m_Owned.reset(new uint8_t[size_t(m_Capacity)]());
            std::memcpy(clone.m_Owned.get(), m_Data, size_t(m_Capacity));
            clone.m_Data = clone.m_Owned.get();
            clone.m_Capacity = m_Capacity;
        }
        clone.m_SizeInBytes = m_SizeInBytes;
        clone.m_EventCount = m_EventCount;
        return clone;
    }
} // namespace KolviEngine::InputSystem::LowLevel
