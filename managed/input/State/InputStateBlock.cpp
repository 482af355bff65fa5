/*
 * Turns a device's raw state bytes into ints, floats and doubles and back, choosing the encoding
 * from the block's format. Reads and writes add the byte offset to the caller's pointer, then test
 * the format in an if chain: whole-byte formats go through Load, Store or direct byte access, bit
 * fields through MemoryHelpers with bit offset and width. The int methods carry raw integers,
 * while the float and double methods scale integer formats to roughly 0..1 or -1..1.
 * FloatToPrimitiveValue does that scaling without touching memory; WritePrimitiveValue stores
 * without scaling. The block holds no state pointer, so it can serve several buffers laid out
 * alike.
 */
#include "input/State/InputStateBlock.h"

#include "input/Utilities/InputErrors.h"
#include "input/Utilities/MemoryHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace KolviEngine::InputSystem::LowLevel
{
    namespace MemoryHelpers = Utilities::MemoryHelpers;

    namespace
    {
        // One entry per primitive format. The integer flag describes the format as a whole, so
        // vectors of shorts or bytes carry false.
        struct FormatRow
        {
            FourCC format;
            int32_t sizeInBits;
            bool integer;
        };
        // Searched linearly by the size and integer lookups. A new row makes a format known to
        // those two only; the reads and writes pick formats in their own if chains and need a
        // branch of their own. Vector sizes are component count times component width, e.g. three
        // shorts give 3 * 16 = 48.
        constexpr FormatRow kFormats[] = {
            {InputStateBlock::FormatBit, 1, true},
            {InputStateBlock::FormatSBit, 1, true},
            {InputStateBlock::FormatInt, 32, true},
            {InputStateBlock::FormatUInt, 32, true},
            {InputStateBlock::FormatShort, 16, true},
            {InputStateBlock::FormatUShort, 16, true},
            {InputStateBlock::FormatByte, 8, true},
            {InputStateBlock::FormatSByte, 8, true},
            {InputStateBlock::FormatLong, 64, true},
            {InputStateBlock::FormatULong, 64, true},
            {InputStateBlock::FormatFloat, 32, false},
            {InputStateBlock::FormatDouble, 64, false},
            {InputStateBlock::FormatVector2, 64, false},
            {InputStateBlock::FormatVector3, 96, false},
            {InputStateBlock::FormatQuaternion, 128, false},
            {InputStateBlock::FormatVector2Short, 32, false},
            {InputStateBlock::FormatVector3Short, 48, false},
            {InputStateBlock::FormatVector2Byte, 16, false},
            {InputStateBlock::FormatVector3Byte, 24, false},
        };

        // Goes through memcpy because a byte offset need not be aligned for T, and a cast pointer
        // would also break the aliasing rules. The offset is applied as a signed 32-bit number, so
        // values above 0x7FFFFFFF address bytes before statePtr. T's size decides how many bytes
        // are read, not sizeInBits.
        template <class T> T Load(const void* statePtr, uint32_t byteOffset)
        {
            T value;
            std::memcpy(&value, static_cast<const uint8_t*>(statePtr) + int32_t(byteOffset), sizeof(T));
            return value;
        }
        // Counterpart of Load with the same signed offset. T is named explicitly by the callers,
        // since it fixes how many bytes are overwritten.
        template <class T> void Store(void* statePtr, uint32_t byteOffset, T value)
        {
            std::memcpy(static_cast<uint8_t*>(statePtr) + int32_t(byteOffset), &value, sizeof(T));
        }

        std::string Named(const char* what, FourCC format)
        {
            return std::string(what) + " is not supported for state format '" + format.ToString() + "'";
        }

        // The mask of a field's n low bits. A field of 32 bits or more has no shift of its
        // own width; its write is refused by the bit writer, which this leaves to decide.
        uint32_t LowBits(uint32_t sizeInBits)
        {
            // A width of 4 gives 16 - 1 = 0xF and a width of 0 gives an empty mask. Shifting a
            // 32-bit value by 32 is undefined, hence the separate case.
            return sizeInBits >= 32 ? 0xFFFFFFFFu : (1u << sizeInBits) - 1u;
        }

        // Truncation toward zero with saturation at the target's range.
        template <class T> T Saturate(double value)
        {
            // Must come first: every ordered comparison with NaN is false, so it would reach the
            // cast below, which is undefined for NaN.
            if (std::isnan(value))
                return 0;
            // The test is >= because the int64_t maximum rounds up to 2^63 as a double. With > a
            // value of exactly 2^63 would pass on to an undefined cast.
            if (value >= double(std::numeric_limits<T>::max()))
                return std::numeric_limits<T>::max();
            if (value <= double(std::numeric_limits<T>::min()))
                return std::numeric_limits<T>::min();
            return T(value);
        }
        // The low bits of a truncated product, as the stores cut it to the field's width;
        // products far out of range wrap through 64 bits instead of being undefined.
        int64_t Truncated(double value)
        {
            // Callers cast the result down to the field's type. For a short, -0.5 * 32768 gives
            // -16384, whose low 16 bits are 0xC000. The detour through a signed 64-bit integer is
            // needed because casting a negative double straight to an unsigned type is undefined.
            return Saturate<int64_t>(value);
        }
    } // namespace

    int32_t InputStateBlock::GetSizeOfPrimitiveFormatInBits(FourCC format)
    {
        for (const FormatRow& row : kFormats)
            if (row.format == format)
                return row.sizeInBits;
        return -1;
    }

    FourCC InputStateBlock::GetPrimitiveFormatFromType(PrimitiveType type)
    {
        switch (type)
        {
        case PrimitiveType::Int32:
            return FormatInt;
        case PrimitiveType::UInt32:
            return FormatUInt;
        case PrimitiveType::Int16:
            return FormatShort;
        case PrimitiveType::UInt16:
            return FormatUShort;
        case PrimitiveType::Byte:
            return FormatByte;
        case PrimitiveType::SByte:
            return FormatSByte;
        case PrimitiveType::Single:
            return FormatFloat;
        case PrimitiveType::Double:
            return FormatDouble;
        case PrimitiveType::Int64:
            return FormatLong;
        case PrimitiveType::UInt64:
            return FormatULong;
        case PrimitiveType::Vector2:
            return FormatVector2;
        case PrimitiveType::Vector3:
            return FormatVector3;
        case PrimitiveType::Quaternion:
            return FormatQuaternion;
        // None and Boolean end up here, as does a number outside the enum.
        default:
            return FourCC();
        }
    }

    // False also covers formats outside the table, so it does not by itself mean a floating-point
    // format; GetSizeOfPrimitiveFormatInBits tells the two apart with its -1.
    bool InputStateBlock::IsIntegerFormat(FourCC format)
    {
        for (const FormatRow& row : kFormats)
            if (row.format == format)
                return row.integer;
        return false;
    }

    // Returns the stored number unscaled. Float, double, 64-bit and vector formats have no branch
    // and reach the throw.
    int32_t InputStateBlock::ReadInt(const void* statePtr) const
    {
        const uint8_t* at = static_cast<const uint8_t*>(statePtr) + int32_t(byteOffset);
        // Both formats share the same 32 bits, so an unsigned 0xFFFFFFFF comes back as -1.
        if (format == FormatInt || format == FormatUInt)
            return Load<int32_t>(statePtr, byteOffset);
        if (format == FormatBit)
        {
            if (sizeInBits == 1)
                return MemoryHelpers::ReadSingleBit(at, bitOffset) ? 1 : 0;
            return int32_t(MemoryHelpers::ReadMultipleBitsAsUInt(at, bitOffset, sizeInBits));
        }
        if (format == FormatSBit)
        {
            // A single signed bit has two states, -1 and 1, and no zero.
            if (sizeInBits == 1)
                return MemoryHelpers::ReadSingleBit(at, bitOffset) ? 1 : -1;
            // Signed fields are stored with half their range added, not in two's complement. In a
            // 4-bit field half is 16 / 2 = 8, so raw 0 reads as -8, raw 8 as 0 and raw 15 as 7.
            const int32_t raw = int32_t(MemoryHelpers::ReadMultipleBitsAsUInt(at, bitOffset, sizeInBits));
            return raw - int32_t((1u << sizeInBits) / 2);
        }
        if (format == FormatByte)
            return *at;
        // The cast to int8_t makes the widening sign-extend: 0xFF reads as -1, where FormatByte
        // gives 255.
        if (format == FormatSByte)
            return int8_t(*at);
        if (format == FormatShort)
            return Load<int16_t>(statePtr, byteOffset);
        if (format == FormatUShort)
            return Load<uint16_t>(statePtr, byteOffset);
        throw InvalidOperationException(Named("Reading an int", format));
    }

    // Stores the number unscaled and does not clamp: a value too large for the field loses its
    // high bits, so 300 written to a byte leaves 300 - 256 = 44. Signed and unsigned formats of
    // one width share a branch because their low bits are the same.
    void InputStateBlock::WriteInt(void* statePtr, int32_t value) const
    {
        uint8_t* at = static_cast<uint8_t*>(statePtr) + int32_t(byteOffset);
        if (format == FormatInt || format == FormatUInt)
            Store<int32_t>(statePtr, byteOffset, value);
        else if (format == FormatBit)
        {
            if (sizeInBits == 1)
                MemoryHelpers::WriteSingleBit(at, bitOffset, value != 0);
            else
                MemoryHelpers::WriteMultipleBitsAsUInt(at, bitOffset, sizeInBits,
                                                       uint32_t(value) & LowBits(sizeInBits));
        }
        else if (format == FormatSBit)
        {
            // Only positive values set the bit, matching the 1 that ReadInt returns for it; zero
            // and negatives clear it.
            if (sizeInBits == 1)
                MemoryHelpers::WriteSingleBit(at, bitOffset, value > 0);
            else
            {
                // In 64 bits: a value near the int range plus half the field must not overflow.
                const int64_t half = sizeInBits >= 32 ? int64_t(1) << 31 : int64_t(1u << sizeInBits) / 2;
                // Adds the half that ReadInt subtracts. In a 4-bit field -8 becomes 0 and 7
                // becomes 15. The mask then keeps the field's own bits, so 9 becomes 17 and is
                // stored as 1.
                const int64_t offsetValue = int64_t(value) + half;
                MemoryHelpers::WriteMultipleBitsAsUInt(at, bitOffset, sizeInBits,
                                                       uint32_t(offsetValue) & LowBits(sizeInBits));
            }
        }
        else if (format == FormatByte || format == FormatSByte)
            *at = uint8_t(value);
        else if (format == FormatShort || format == FormatUShort)
            Store<uint16_t>(statePtr, byteOffset, uint16_t(value));
        else
            throw std::runtime_error(Named("Writing an int", format));
    }

    // Scales integer formats by their range, while float and double formats pass through without
    // scaling or clamping. Signed formats divide by a power of two: short -32768 gives exactly -1
    // and 32767 just under 1. Bytes and unsigned shorts divide by their maximum, so 255 and 65535
    // give exactly 1.
    float InputStateBlock::ReadFloat(const void* statePtr) const
    {
        const uint8_t* at = static_cast<const uint8_t*>(statePtr) + int32_t(byteOffset);
        if (format == FormatFloat)
            return Load<float>(statePtr, byteOffset);
        if (format == FormatBit || format == FormatSBit)
        {
            if (sizeInBits == 1)
                return MemoryHelpers::ReadSingleBit(at, bitOffset) ? 1.0f : (format == FormatSBit ? -1.0f : 0.0f);
            // Checked before the division below, whose shift is undefined at a width of 32.
            if (sizeInBits >= 31)
                throw NotImplementedException("bit fields of 31 bits or more cannot be read as floats");
            // The divisor is the number of codes, 2^n. In a 4-bit field raw 8 gives 8 / 16 = 0.5
            // and raw 15 gives 0.9375.
            const float v =
                float(MemoryHelpers::ReadMultipleBitsAsUInt(at, bitOffset, sizeInBits)) / float(1u << sizeInBits);
            // Stretches 0..1 to -1..1, which undoes the added half: raw 8 of 4 bits is 0.5 and
            // becomes 0, raw 0 becomes -1.
            if (format == FormatSBit)
                return std::clamp(v * 2.0f - 1.0f, -1.0f, 1.0f);
            return std::clamp(v, 0.0f, 1.0f);
        }
        if (format == FormatShort)
            return float(Load<int16_t>(statePtr, byteOffset)) * (1.0f / 32768.0f);
        if (format == FormatUShort)
            return float(Load<uint16_t>(statePtr, byteOffset)) / 65535.0f;
        if (format == FormatByte)
            return float(*at) / 255.0f;
        if (format == FormatSByte)
            return float(int8_t(*at)) * (1.0f / 128.0f);
        // The int is rounded to a float's 24 significant bits before scaling, so values near the
        // maximum come out as exactly 1.
        if (format == FormatInt)
            return float(Load<int32_t>(statePtr, byteOffset)) * (1.0f / 2147483648.0f);
        if (format == FormatUInt)
            return float(Load<uint32_t>(statePtr, byteOffset)) * (1.0f / 4294967296.0f);
        if (format == FormatDouble)
            return float(Load<double>(statePtr, byteOffset));
        throw InvalidOperationException(Named("Reading a float", format));
    }

    // Scales and truncates toward zero, then keeps the low bits of the result. Nothing is clamped,
    // so callers should pass values in the format's range: 1.5 to a byte is 382.5, cut to 382 and
    // stored as 126. FormatInt, FormatUInt and FormatSBit have no branch here and throw.
    void InputStateBlock::WriteFloat(void* statePtr, float value) const
    {
        uint8_t* at = static_cast<uint8_t*>(statePtr) + int32_t(byteOffset);
        if (format == FormatFloat)
            Store<float>(statePtr, byteOffset, value);
        else if (format == FormatBit)
        {
            // One bit cannot hold a fraction, so 0.5 is the threshold; a NaN compares false and
            // clears the bit.
            if (sizeInBits == 1)
                MemoryHelpers::WriteSingleBit(at, bitOffset, value >= 0.5f);
            else
            {
                const uint32_t mask = sizeInBits >= 32 ? 0xFFFFFFFFu : (1u << sizeInBits) - 1u;
                // A 4-bit field has mask 15, so 0.5 gives 7.5 and stores 7. The product is formed
                // in float and only then widened.
                MemoryHelpers::WriteMultipleBitsAsUInt(at, bitOffset, sizeInBits,
                                                       uint32_t(Truncated(double(float(mask) * value))) & mask);
            }
        }
        else if (format == FormatShort)
            Store<uint16_t>(statePtr, byteOffset, uint16_t(Truncated(double(value * 32768.0f))));
        else if (format == FormatUShort)
            Store<uint16_t>(statePtr, byteOffset, uint16_t(Truncated(double(value * 65535.0f))));
        else if (format == FormatByte)
            *at = uint8_t(Truncated(double(value * 255.0f)));
        else if (format == FormatSByte)
            *at = uint8_t(Truncated(double(value * 128.0f)));
        else if (format == FormatDouble)
            Store<double>(statePtr, byteOffset, double(value));
        else
            throw std::runtime_error(Named("Writing a float", format));
    }

    // Integer formats and bit fields go through ReadFloat, so they share its scaling and its float
    // precision. Only FormatDouble keeps the full 53 significant bits.
    double InputStateBlock::ReadDouble(const void* statePtr) const
    {
        const uint8_t* at = static_cast<const uint8_t*>(statePtr) + int32_t(byteOffset);
        if (format == FormatFloat)
            return double(Load<float>(statePtr, byteOffset));
        if (format == FormatBit || format == FormatSBit)
        {
            if (sizeInBits == 1)
                return MemoryHelpers::ReadSingleBit(at, bitOffset) ? 1.0 : (format == FormatSBit ? -1.0 : 0.0);
            if (sizeInBits == 31)
                throw NotImplementedException("bit fields of 31 bits cannot be read as doubles");
            // The result is dropped because the call is made for its exception. Were it to return,
            // ReadFloat would still refuse the width.
            if (sizeInBits >= 32)
                MemoryHelpers::ReadMultipleBitsAsUInt(at, bitOffset, sizeInBits); // raises the bit reader's error
            return double(ReadFloat(statePtr));
        }
        if (format == FormatShort || format == FormatUShort || format == FormatByte || format == FormatSByte ||
            format == FormatInt || format == FormatUInt)
            return double(ReadFloat(statePtr));
        if (format == FormatDouble)
            return Load<double>(statePtr, byteOffset);
        throw std::runtime_error(Named("Reading a double", format));
    }

    // Same scaling and truncation as WriteFloat, but the products are formed in double, so wide
    // fields lose no low bits to float rounding. A FormatFloat target still narrows the value.
    void InputStateBlock::WriteDouble(void* statePtr, double value) const
    {
        uint8_t* at = static_cast<uint8_t*>(statePtr) + int32_t(byteOffset);
        if (format == FormatFloat)
            Store<float>(statePtr, byteOffset, float(value));
        else if (format == FormatBit)
        {
            if (sizeInBits == 1)
                MemoryHelpers::WriteSingleBit(at, bitOffset, value >= 0.5);
            else
            {
                const uint32_t mask = sizeInBits >= 32 ? 0xFFFFFFFFu : (1u << sizeInBits) - 1u;
                MemoryHelpers::WriteMultipleBitsAsUInt(at, bitOffset, sizeInBits,
                                                       uint32_t(Truncated(double(mask) * value)) & mask);
            }
        }
        else if (format == FormatShort)
            Store<uint16_t>(statePtr, byteOffset, uint16_t(Truncated(value * 32768.0)));
        else if (format == FormatUShort)
            Store<uint16_t>(statePtr, byteOffset, uint16_t(Truncated(value * 65535.0)));
        else if (format == FormatByte)
            *at = uint8_t(Truncated(value * 255.0));
        else if (format == FormatSByte)
            *at = uint8_t(Truncated(value * 128.0));
        else if (format == FormatDouble)
            Store<double>(statePtr, byteOffset, value);
        else
            throw InvalidOperationException(Named("Writing a double", format));
    }

    // Gives the number WriteFloat would scale to, wrapped in the type that suits the format, and
    // also handles FormatInt and FormatUInt. Offsets play no part; only format and sizeInBits
    // matter.
    PrimitiveValue InputStateBlock::FloatToPrimitiveValue(float value) const
    {
        if (format == FormatFloat || format == FormatDouble)
            return PrimitiveValue::FromSingle(value);
        if (format == FormatBit)
        {
            if (sizeInBits == 1)
                return PrimitiveValue::FromBoolean(value >= 0.5f);
            const double mask = sizeInBits >= 32 ? 4294967295.0 : double((1u << sizeInBits) - 1u);
            return PrimitiveValue::FromInt32(int32_t(Truncated(double(float(mask) * value))));
        }
        // 1.0 scales to 2147483648, one past the int maximum, so it is saturated to 2147483647
        // instead of wrapping to a negative number.
        if (format == FormatInt)
            return PrimitiveValue::FromInt32(Saturate<int32_t>(double(value * 2147483648.0f)));
        if (format == FormatUInt)
        {
            // Negative products saturate as signed and then convert modulo 2^32: -0.25 gives
            // -1073741824, which is 0xC0000000. Others saturate as unsigned, so 1.0 gives
            // 4294967295.
            const double product = double(value * 4294967296.0f);
            return PrimitiveValue::FromUInt32(product < 0 ? uint32_t(Saturate<int32_t>(product))
                                                          : Saturate<uint32_t>(product));
        }
        if (format == FormatShort)
            return PrimitiveValue::FromInt16(int16_t(Truncated(double(value * 32768.0f))));
        if (format == FormatUShort)
            return PrimitiveValue::FromUInt16(uint16_t(Truncated(double(value * 65535.0f))));
        if (format == FormatByte)
            return PrimitiveValue::FromByte(uint8_t(Truncated(double(value * 255.0f))));
        if (format == FormatSByte)
            return PrimitiveValue::FromSByte(int8_t(Truncated(double(value * 128.0f))));
        throw std::runtime_error(Named("Converting a float", format));
    }

    // The value is converted to the format's type by PrimitiveValue and stored as it is. A
    // normalised float therefore has to pass through FloatToPrimitiveValue first when the target
    // is an integer format. FormatDouble, the 64-bit integers and the vectors throw.
    void InputStateBlock::WritePrimitiveValue(void* statePtr, PrimitiveValue value) const
    {
        uint8_t* at = static_cast<uint8_t*>(statePtr) + int32_t(byteOffset);
        if (format == FormatBit || format == FormatSBit)
        {
            // Tested ahead of the write, so a refused width leaves the state untouched.
            if (sizeInBits > 32)
                throw NotImplementedException("bit fields of more than 32 bits are not supported");
            if (sizeInBits == 1)
                MemoryHelpers::WriteSingleBit(at, bitOffset, value.ToBoolean());
            else
                MemoryHelpers::WriteMultipleBitsAsUInt(at, bitOffset, sizeInBits,
                                                       uint32_t(value.ToInt32()) &
                                                           (sizeInBits >= 32 ? 0xFFFFFFFFu : (1u << sizeInBits) - 1u));
        }
        else if (format == FormatFloat)
            Store<float>(statePtr, byteOffset, value.ToSingle());
        else if (format == FormatByte)
            *at = value.ToByte();
        else if (format == FormatShort)
            Store<int16_t>(statePtr, byteOffset, value.ToInt16());
        else if (format == FormatInt)
            Store<int32_t>(statePtr, byteOffset, value.ToInt32());
        else if (format == FormatSByte)
            *at = uint8_t(value.ToSByte());
        else if (format == FormatUShort)
            Store<uint16_t>(statePtr, byteOffset, value.ToUInt16());
        else if (format == FormatUInt)
            Store<uint32_t>(statePtr, byteOffset, value.ToUInt32());
        else
            throw NotImplementedException("Writing primitive value '" + value.ToString() + "' to state format '" +
                                          format.ToString() + "' is not supported");
    }

    // The block's offset is applied to both pointers, so both must point to state of the same
    // layout, and the two ranges must not overlap because of memcpy.
    void InputStateBlock::CopyBlock(void* toStatePtr, const void* fromStatePtr) const
    {
        // The size is rounded up to whole bytes, so a 12-bit field would copy 16 bits and
        // overwrite 4 bits of its neighbour. A nonzero bitOffset is refused even when it is a
        // multiple of 8.
        if (bitOffset != 0 || sizeInBits % 8 != 0)
            throw NotImplementedException("copying state blocks that are not whole bytes is not supported");
        std::memcpy(static_cast<uint8_t*>(toStatePtr) + int32_t(byteOffset),
                    static_cast<const uint8_t*>(fromStatePtr) + int32_t(byteOffset), alignedSizeInBytes());
    }
} // namespace KolviEngine::InputSystem::LowLevel
