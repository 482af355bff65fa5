#pragma once
// The binary event records of the input package: every event starts with a 20-byte header
// (type, size, device, time, id; little-endian), followed by a payload that its type defines.
// The record is read and written by byte offset, never through a struct cast, because the
// header's 8-byte time sits at offset 8 of a 20-byte record that is only 4-byte aligned in
// a buffer of events.

#include <cstdint>
#include <cstring>

// (c0 << 24) | (c1 << 16) | (c2 << 8) | c3: "STAT" is 0x53544154.
constexpr uint32_t MakeFourCC(char c0, char c1, char c2, char c3)
{
    return (uint32_t(uint8_t(c0)) << 24) | (uint32_t(uint8_t(c1)) << 16) | (uint32_t(uint8_t(c2)) << 8) |
           uint32_t(uint8_t(c3));
}

enum class InputEventType : uint32_t
{
    kState = MakeFourCC('S', 'T', 'A', 'T'),
    kDelta = MakeFourCC('D', 'L', 'T', 'A'),
    kDeviceConfiguration = MakeFourCC('D', 'C', 'F', 'G'),
    kDeviceRemoved = MakeFourCC('D', 'R', 'E', 'M'),
    kText = MakeFourCC('T', 'E', 'X', 'T'),
    kImeComposition = MakeFourCC('I', 'M', 'E', 'S'),
};

namespace InputEventRecord
{
    enum : uint32_t
    {
        kTypeOffset = 0,
        kSizeOffset = 4,
        kDeviceIdOffset = 6,
        kTimeOffset = 8,
        kEventIdOffset = 16,
        kHeaderSize = 20,
        // STAT: state format at 20, state from 24. DLTA: format at 20, offset at 24, bytes from 28.
        kStateFormatOffset = 20,
        kStateOffset = 24,
        kDeltaOffsetOffset = 24,
        kDeltaStateOffset = 28,
        // The longest record that one queue call carries; longer state events are split.
        kMaxEventSize = 1024,
    };

    template <class T> T Read(const void* record, uint32_t offset)
    {
        T value;
        std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof(T));
        return value;
    }
    template <class T> void Write(void* record, uint32_t offset, T value)
    {
        std::memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof(T));
    }

    inline uint32_t Type(const void* record)
    {
        return Read<uint32_t>(record, kTypeOffset);
    }
    inline uint16_t Size(const void* record)
    {
        return Read<uint16_t>(record, kSizeOffset);
    }
    inline uint16_t DeviceId(const void* record)
    {
        return Read<uint16_t>(record, kDeviceIdOffset);
    }
    inline double Time(const void* record)
    {
        return Read<double>(record, kTimeOffset);
    }
    inline uint32_t EventId(const void* record)
    {
        return Read<uint32_t>(record, kEventIdOffset);
    }

    // Writes a header with event id 0 into `record` (at least kHeaderSize bytes).
    inline void WriteHeader(void* record, uint32_t type, uint16_t size, uint16_t deviceId, double time)
    {
        Write<uint32_t>(record, kTypeOffset, type);
        Write<uint16_t>(record, kSizeOffset, size);
        Write<uint16_t>(record, kDeviceIdOffset, deviceId);
        Write<double>(record, kTimeOffset, time);
        Write<uint32_t>(record, kEventIdOffset, 0);
    }
} // namespace InputEventRecord

// The record handed to the managed package at each update. What the package leaves in
// eventCount and sizeInBytes stays buffered for the next update.
struct NativeInputEventBuffer
{
    void* eventBuffer = nullptr; // first event; null when there are none
    int32_t eventCount = 0;
    int32_t sizeInBytes = 0;     // bytes in use
    int32_t capacityInBytes = 0; // usable length of the buffer
};

// KolviEngineInternal.Input.NativeInputUpdateType.
enum class NativeInputUpdateType : int32_t
{
    kDynamic = 1,
    kFixed = 2,
    kBeforeRender = 4,
};
