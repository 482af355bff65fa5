#pragma once
// Where a control's value lives in its device's state: a format, a byte offset from the
// start of the device's state, a bit offset (bit formats) and a size in bits. The
// primitive formats are a fixed table; a device's own block carries its state record's
// format instead ("GPAD", "KEYS"). Reads and writes take a pointer to the device's state
// (or a whole buffer, with absolute offsets); nothing checks offsets against the memory.
//
// Errors name the format: ReadInt, ReadFloat and WriteDouble raise
// InvalidOperationException; WriteInt, WriteFloat, ReadDouble and FloatToPrimitiveValue a
// std::runtime_error; WritePrimitiveValue and CopyBlock NotImplementedException.

#include "input/Utilities/FourCC.h"
#include "input/Utilities/PrimitiveValue.h"

#include <cstdint>

namespace KolviEngine::InputSystem::LowLevel
{
    using Utilities::FourCC;
    using Utilities::PrimitiveValue;

    enum class PrimitiveType
    {
        None,
        Int32,
        UInt32,
        Int16,
        UInt16,
        Byte,
        SByte,
        Single,
        Double,
        Int64,
        UInt64,
        Vector2,
        Vector3,
        Quaternion,
        Boolean,
    };

    struct InputStateBlock
    {
        static constexpr uint32_t InvalidOffset = 0xFFFFFFFFu;
        static constexpr uint32_t AutomaticOffset = 0xFFFFFFFEu;

        static constexpr FourCC FormatBit{'B', 'I', 'T', ' '};
        static constexpr FourCC FormatSBit{'S', 'B', 'I', 'T'};
        static constexpr FourCC FormatInt{'I', 'N', 'T', ' '};
        static constexpr FourCC FormatUInt{'U', 'I', 'N', 'T'};
        static constexpr FourCC FormatShort{'S', 'H', 'R', 'T'};
        static constexpr FourCC FormatUShort{'U', 'S', 'H', 'T'};
        static constexpr FourCC FormatByte{'B', 'Y', 'T', 'E'};
        static constexpr FourCC FormatSByte{'S', 'B', 'Y', 'T'};
        static constexpr FourCC FormatLong{'L', 'N', 'G', ' '};
        static constexpr FourCC FormatULong{'U', 'L', 'N', 'G'};
        static constexpr FourCC FormatFloat{'F', 'L', 'T', ' '};
        static constexpr FourCC FormatDouble{'D', 'B', 'L', ' '};
        static constexpr FourCC FormatVector2{'V', 'E', 'C', '2'};
        static constexpr FourCC FormatVector3{'V', 'E', 'C', '3'};
        static constexpr FourCC FormatQuaternion{'Q', 'U', 'A', 'T'};
        static constexpr FourCC FormatVector2Short{'V', 'C', '2', 'S'};
        static constexpr FourCC FormatVector3Short{'V', 'C', '3', 'S'};
        static constexpr FourCC FormatVector2Byte{'V', 'C', '2', 'B'};
        static constexpr FourCC FormatVector3Byte{'V', 'C', '3', 'B'};

        FourCC format;
        uint32_t byteOffset = InvalidOffset;
        uint32_t bitOffset = 0;
        uint32_t sizeInBits = 0;

        uint32_t alignedSizeInBytes() const { return (sizeInBits + 7) >> 3; }

        // -1 for formats outside the table.
        static int32_t GetSizeOfPrimitiveFormatInBits(FourCC format);
        // The zero FourCC for a type without a primitive format (booleans included).
        static FourCC GetPrimitiveFormatFromType(PrimitiveType type);
        static bool IsIntegerFormat(FourCC format);

        int32_t ReadInt(const void* statePtr) const;
        void WriteInt(void* statePtr, int32_t value) const;
        float ReadFloat(const void* statePtr) const;
        void WriteFloat(void* statePtr, float value) const;
        double ReadDouble(const void* statePtr) const;
        void WriteDouble(void* statePtr, double value) const;
        PrimitiveValue FloatToPrimitiveValue(float value) const;
        void WritePrimitiveValue(void* statePtr, PrimitiveValue value) const;
        void CopyBlock(void* toStatePtr, const void* fromStatePtr) const;

        friend bool operator==(const InputStateBlock& a, const InputStateBlock& b)
        {
            return a.format == b.format && a.byteOffset == b.byteOffset && a.bitOffset == b.bitOffset &&
                   a.sizeInBits == b.sizeInBits;
        }
    };
} // namespace KolviEngine::InputSystem::LowLevel
