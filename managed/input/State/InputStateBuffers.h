#pragma once
// All device state in one allocation: two player buffers that alternate per device as its
// current (front) and previous (back) state, a table of each device's front and back buffer,
// then the default-state and noise-mask buffers. Every device owns the same slice (its state
// block's byte offset, 4-byte aligned) in each buffer, so a control reads any of them by one
// offset. The input manager makes a new allocation whenever its device list changes, moves
// the surviving devices' bytes over (MigrateAll) and frees the old one.
//
// Thread of the input updates. Move-only; the destructor frees.
#include <cstdint>
#include <vector>

namespace KolviEngine::InputSystem
{
    class InputDevice;

    enum class InputUpdateType : int32_t
    {
        None = 0,
        Dynamic = 1,
        Fixed = 2,
        BeforeRender = 4,
        Editor = 8,
        Manual = 16,
    };
} // namespace KolviEngine::InputSystem

namespace KolviEngine::InputSystem::LowLevel
{
    struct DoubleBuffers
    {
        void** deviceToBufferMapping = nullptr;
        bool valid() const { return deviceToBufferMapping != nullptr; }
        void* GetFrontBuffer(int32_t deviceIndex) const { return deviceToBufferMapping[deviceIndex * 2]; }
        void* GetBackBuffer(int32_t deviceIndex) const { return deviceToBufferMapping[deviceIndex * 2 + 1]; }
        void SwapBuffers(int32_t deviceIndex);
    };

    class InputStateBuffers
    {
      public:
        InputStateBuffers() = default;
        InputStateBuffers(InputStateBuffers&& other) noexcept;
        InputStateBuffers& operator=(InputStateBuffers&& other) noexcept;
        InputStateBuffers(const InputStateBuffers&) = delete;
        InputStateBuffers& operator=(const InputStateBuffers&) = delete;
        ~InputStateBuffers() { FreeAll(); }

        uint32_t sizePerBuffer() const { return m_SizePerBuffer; }
        uint32_t totalSize() const { return m_TotalSize; }
        uint8_t* defaultStateBuffer() const { return m_DefaultStateBuffer; }
        uint8_t* noiseMaskBuffer() const { return m_NoiseMaskBuffer; }

        // ArgumentException for any other value than Dynamic, Fixed, BeforeRender or Manual.
        DoubleBuffers GetDoubleBuffersFor(InputUpdateType updateType) const;
        // Points the statics the controls read through at these buffers for `updateType`.
        static DoubleBuffers SwitchTo(const InputStateBuffers& buffers, InputUpdateType updateType);
        static void* GetFrontBuffer(int32_t deviceIndex) { return s_CurrentBuffers.GetFrontBuffer(deviceIndex); }
        static void* GetBackBuffer(int32_t deviceIndex) { return s_CurrentBuffers.GetBackBuffer(deviceIndex); }

        // Lays the devices one after another (their blocks must start at 0 or at their old
        // offsets, see MigrateAll) and allocates zeroed buffers. ArgumentException for a
        // device whose state is 0 bytes, before anything is allocated.
        void AllocateAll(InputDevice* const* devices, int32_t deviceCount);
        void FreeAll();
        // `devices` is the new list: surviving devices keep their old offsets and indices,
        // new ones (offset InvalidOffset) come last. Copies the survivors' bytes from `old`
        // and rebases every device's control tree onto its new offset.
        void MigrateAll(InputDevice* const* devices, int32_t deviceCount, const InputStateBuffers& old);

        static uint32_t ComputeSizeOfSingleStateBuffer(InputDevice* const* devices, int32_t deviceCount);
        static uint32_t NextDeviceOffset(uint32_t offset, const InputDevice& device);

        // The buffers of the running update and the current allocation's default and noise
        // buffers; set by the input manager.
        static DoubleBuffers s_CurrentBuffers;
        static uint8_t* s_DefaultStateBuffer;
        static uint8_t* s_NoiseMaskBuffer;

      private:
        uint32_t m_SizePerBuffer = 0;
        uint32_t m_TotalSize = 0;
        uint8_t* m_DefaultStateBuffer = nullptr;
        uint8_t* m_NoiseMaskBuffer = nullptr;
        uint8_t* m_AllBuffers = nullptr;
        DoubleBuffers m_PlayerBuffers;
    };

    // The latest update, stamped by the input manager at the start of each update.
    struct InputUpdate
    {
        static InputUpdateType latestUpdateType;
        static uint32_t s_UpdateStepCount;
        // The events the last update held back, packed at the start of its buffer.
        static int32_t lastUpdateRetainedEventBytes;
        static int32_t lastUpdateRetainedEventCount;

        // The four fields above, in that order, as one 16-byte record.
        struct SerializedState
        {
            int32_t latestUpdateType = 0;
            uint32_t updateStepCount = 0;
            int32_t lastUpdateRetainedEventBytes = 0;
            int32_t lastUpdateRetainedEventCount = 0;
        };
        static SerializedState Save();
        // A default record puts every field back to 0.
        static void Restore(const SerializedState& state);
    };
    static_assert(sizeof(InputUpdate::SerializedState) == 16);
} // namespace KolviEngine::InputSystem::LowLevel
