/*
 * Carves the state buffers out of one zeroed allocation, moves device state between allocations
 * and keeps the statics that point at the current one. A device list change runs AllocateAll on a
 * fresh object, then MigrateAll while the old object is still alive, because bytes are copied out
 * of it. SwitchTo publishes the buffer table through a static, and FreeAll withdraws whichever
 * statics still point into the memory it releases. AllocateAll and MigrateAll both step through
 * the list with NextDeviceOffset, which keeps sizes and offsets in agreement.
 */
#include "input/State/InputStateBuffers.h"

#include "input/Devices/InputDevice.h"
#include "input/Utilities/NumberHelpers.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace KolviEngine::InputSystem::LowLevel
{
    DoubleBuffers InputStateBuffers::s_CurrentBuffers;
    // SwitchTo leaves this pointer and the noise mask pointer alone; in this code FreeAll only
    // clears them.
    uint8_t* InputStateBuffers::s_DefaultStateBuffer = nullptr;
    uint8_t* InputStateBuffers::s_NoiseMaskBuffer = nullptr;
    InputUpdateType InputUpdate::latestUpdateType = InputUpdateType::None;
    uint32_t InputUpdate::s_UpdateStepCount = 0;
    int32_t InputUpdate::lastUpdateRetainedEventBytes = 0;
    int32_t InputUpdate::lastUpdateRetainedEventCount = 0;

    InputUpdate::SerializedState InputUpdate::Save()
    {
        // Positional initialisation: the order must follow the fields of SerializedState, where a
        // swap of the two int32_t counts would still compile.
        return {int32_t(latestUpdateType), s_UpdateStepCount, lastUpdateRetainedEventBytes,
                lastUpdateRetainedEventCount};
    }

    void InputUpdate::Restore(const SerializedState& state)
    {
        // The number is cast back without a range check.
        latestUpdateType = InputUpdateType(state.latestUpdateType);
        s_UpdateStepCount = state.updateStepCount;
        lastUpdateRetainedEventBytes = state.lastUpdateRetainedEventBytes;
        lastUpdateRetainedEventCount = state.lastUpdateRetainedEventCount;
    }

    // Exchanges two pointers and moves no state bytes; device 3 uses entries 6 and 7. Copies of
    // DoubleBuffers share one table, so the swap shows through all of them. The index is not
    // checked.
    void DoubleBuffers::SwapBuffers(int32_t deviceIndex)
    {
        if (deviceToBufferMapping == nullptr)
            return;
        std::swap(deviceToBufferMapping[deviceIndex * 2], deviceToBufferMapping[deviceIndex * 2 + 1]);
    }

    // The in-class defaults are in place before the assignment runs, so its FreeAll finds nothing
    // to release.
    InputStateBuffers::InputStateBuffers(InputStateBuffers&& other) noexcept
    {
        *this = std::move(other);
    }

    InputStateBuffers& InputStateBuffers::operator=(InputStateBuffers&& other) noexcept
    {
        if (this != &other)
        {
            // Freeing first leaves nulls and zeros to swap into the other object, whose destructor
            // then releases nothing. The allocation keeps its address, so statics pointing into it
            // stay valid. Without the self test above, this would destroy the object's own
            // buffers.
            FreeAll();
            std::swap(m_SizePerBuffer, other.m_SizePerBuffer);
            std::swap(m_TotalSize, other.m_TotalSize);
            std::swap(m_DefaultStateBuffer, other.m_DefaultStateBuffer);
            std::swap(m_NoiseMaskBuffer, other.m_NoiseMaskBuffer);
            std::swap(m_AllBuffers, other.m_AllBuffers);
            std::swap(m_PlayerBuffers, other.m_PlayerBuffers);
        }
        return *this;
    }

    // The player update types share one pair of buffers. Values are matched whole, not as flags,
    // so Dynamic and Fixed combined (3) throws.
    DoubleBuffers InputStateBuffers::GetDoubleBuffersFor(InputUpdateType updateType) const
    {
        switch (updateType)
        {
        case InputUpdateType::Dynamic:
        case InputUpdateType::Fixed:
        case InputUpdateType::BeforeRender:
        case InputUpdateType::Manual:
            return m_PlayerBuffers;
        default:
            break;
        }
        throw ArgumentException("update type " + std::to_string(int32_t(updateType)) + " has no state buffers");
    }

    DoubleBuffers InputStateBuffers::SwitchTo(const InputStateBuffers& buffers, InputUpdateType updateType)
    {
        // The lookup may throw before the assignment, in which case the previous buffers stay
        // current.
        s_CurrentBuffers = buffers.GetDoubleBuffersFor(updateType);
        return s_CurrentBuffers;
    }

    uint32_t InputStateBuffers::NextDeviceOffset(uint32_t offset, const InputDevice& device)
    {
        const uint32_t size = device.stateBlock().alignedSizeInBytes();
        // A zero-byte device would get the same offset as the device after it.
        if (size == 0)
            throw ArgumentException("device '" + const_cast<InputDevice&>(device).path() + "' has no state");
        // Rounds the slice up to 4 bytes: from offset 8, a 6-byte device ends at 8 + 8 = 16.
        return offset + Utilities::NumberHelpers::AlignToMultipleOf(size, 4u);
    }

    uint32_t InputStateBuffers::ComputeSizeOfSingleStateBuffer(InputDevice* const* devices, int32_t deviceCount)
    {
        uint32_t offset = 0;
        for (int32_t i = 0; i < deviceCount; ++i)
            offset = NextDeviceOffset(offset, *devices[i]);
        return offset;
    }

    // Expects an object without an allocation, as m_AllBuffers is overwritten. An empty list
    // allocates nothing and leaves the table null.
    void InputStateBuffers::AllocateAll(InputDevice* const* devices, int32_t deviceCount)
    {
        const uint32_t size = ComputeSizeOfSingleStateBuffer(devices, deviceCount);
        if (size == 0)
        {
            m_SizePerBuffer = 0;
            return;
        }
        m_SizePerBuffer = Utilities::NumberHelpers::AlignToMultipleOf(size, 4u);
        // Four buffers plus two 8-byte pointers per device. Devices of 6 and 9 bytes take 8 + 12 =
        // 20 per buffer, so the total is 80 + 32 = 112: A at 0, B at 20, the table at 40, defaults
        // at 72, noise at 92.
        m_TotalSize = 4 * m_SizePerBuffer + 16 * uint32_t(deviceCount);
        m_AllBuffers = static_cast<uint8_t*>(std::calloc(1, m_TotalSize));
        if (m_AllBuffers == nullptr)
            throw std::bad_alloc();
        uint8_t* bufferA = m_AllBuffers;
        uint8_t* bufferB = m_AllBuffers + m_SizePerBuffer;
        // The buffer size is a multiple of 4, so twice that is a multiple of 8 and the pointers
        // are aligned.
        auto** table = reinterpret_cast<void**>(m_AllBuffers + 2 * m_SizePerBuffer);
        for (int32_t i = 0; i < deviceCount; ++i)
        {
            // Entries hold the start of the whole buffer, not of the device's slice; the state
            // block's offset supplies the rest.
            table[i * 2] = bufferA;
            table[i * 2 + 1] = bufferB;
        }
        m_PlayerBuffers.deviceToBufferMapping = table;
        m_DefaultStateBuffer = m_AllBuffers + 2 * m_SizePerBuffer + 16 * uint32_t(deviceCount);
        m_NoiseMaskBuffer = m_DefaultStateBuffer + m_SizePerBuffer;
    }

    // Can be called repeatedly. Each static is cleared only if it points into this allocation, so
    // freeing old buffers leaves statics already moved to new ones intact.
    void InputStateBuffers::FreeAll()
    {
        if (s_CurrentBuffers.deviceToBufferMapping == m_PlayerBuffers.deviceToBufferMapping)
            s_CurrentBuffers = DoubleBuffers();
        if (m_DefaultStateBuffer != nullptr && s_DefaultStateBuffer == m_DefaultStateBuffer)
            s_DefaultStateBuffer = nullptr;
        if (m_NoiseMaskBuffer != nullptr && s_NoiseMaskBuffer == m_NoiseMaskBuffer)
            s_NoiseMaskBuffer = nullptr;
        std::free(m_AllBuffers);
        m_AllBuffers = nullptr;
        m_PlayerBuffers = DoubleBuffers();
        m_DefaultStateBuffer = nullptr;
        m_NoiseMaskBuffer = nullptr;
        m_SizePerBuffer = 0;
        m_TotalSize = 0;
    }

    // Works in two passes: the first copies using the old offsets, the second overwrites those
    // offsets, so their order must stay.
    void InputStateBuffers::MigrateAll(InputDevice* const* devices, int32_t deviceCount, const InputStateBuffers& old)
    {
        if (old.m_TotalSize > 0 && old.m_PlayerBuffers.valid() && m_PlayerBuffers.valid())
        {
            uint32_t offset = 0;
            for (int32_t i = 0; i < deviceCount; ++i)
            {
                InputDevice& device = *devices[i];
                const uint32_t oldOffset = device.stateBlock().byteOffset;
                if (oldOffset == InputStateBlock::InvalidOffset)
                    break;
                const uint32_t size = device.stateBlock().alignedSizeInBytes();
                const int32_t oldIndex = device.deviceIndex();
                // The old table is indexed by the old device index, the new one by list position.
                // Going through the tables puts the current state in the new front buffer, even if
                // the device was swapped before.
                std::memcpy(static_cast<uint8_t*>(m_PlayerBuffers.GetFrontBuffer(i)) + offset,
                            static_cast<const uint8_t*>(old.m_PlayerBuffers.GetFrontBuffer(oldIndex)) + oldOffset,
                            size);
                std::memcpy(static_cast<uint8_t*>(m_PlayerBuffers.GetBackBuffer(i)) + offset,
                            static_cast<const uint8_t*>(old.m_PlayerBuffers.GetBackBuffer(oldIndex)) + oldOffset, size);
                std::memcpy(m_DefaultStateBuffer + offset, old.m_DefaultStateBuffer + oldOffset, size);
                std::memcpy(m_NoiseMaskBuffer + offset, old.m_NoiseMaskBuffer + oldOffset, size);
                offset = NextDeviceOffset(offset, device);
            }
        }
        // Runs even when nothing was copied, since new devices need offsets too. A device moving
        // down from 16 to 8 gets the difference 0xFFFFFFF8, and adding that wraps around to 8.
        uint32_t offset = 0;
        for (int32_t i = 0; i < deviceCount; ++i)
        {
            InputDevice& device = *devices[i];
            const uint32_t oldOffset = device.stateBlock().byteOffset;
            if (oldOffset == InputStateBlock::InvalidOffset)
            {
                // A new device's tree is laid out from 0.
                device.m_StateBlock.byteOffset = 0;
                if (offset != 0)
                    device.BakeOffsetIntoStateBlockRecursive(offset);
            }
            else if (oldOffset != offset)
                device.BakeOffsetIntoStateBlockRecursive(offset - oldOffset);
            offset = NextDeviceOffset(offset, device);
        }
    }
} // namespace KolviEngine::InputSystem::LowLevel
