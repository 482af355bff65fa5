#pragma once
// Value arrays: the flat container of every value one evaluation produces or consumes
// (positions, rotations and scales of animated transforms; floats, integers and booleans
// of generic curves and parameters), laid out by a ValueArrayConstant whose entries say,
// per 32-bit ID, which kind a value is and at which index of its kind it lives. A mask
// (one flag per value: which values a source defines or an output has received) and a
// weight set (accumulated weights) of the same shape accompany blending (ValueBlend.h).
//
// Every structure here is allocated through the caller's RuntimeBaseAllocator, which owns
// the result; Create* return null when the allocator refuses. A value array, mask or
// weight set is one header and one data block; offset pointers are relative, so copy
// values with the operations below, never byte by byte to another address.
//
// Value kinds (ValueConstant::m_Type): 1 float, 3 integer, 4 bool, 9 trigger (both in the
// bool group), 6 position, 7 quaternion, 8 scale; 2, 5 and 10 and above have no storage.
//
// Pure functions over caller memory; any thread (the per-frame operations never allocate).

#include "Modules/Animation/ravelon/Math.h"
#include "Modules/Animation/ravelon/OffsetPtr.h"

#include <cstdint>

namespace ravelon
{
    enum ValueType : uint32_t
    {
        kFloatType = 1,
        kInt32Type = 3,
        kBoolType = 4,
        kPositionType = 6,
        kQuaternionType = 7,
        kScaleType = 8,
        kTriggerType = 9,
        kLastType = 10
    };

    struct ValueConstant
    {
        uint32_t m_ID = 0;
        uint32_t m_Type = kLastType;
        uint32_t m_Index = 0;

        static constexpr size_t kStoredSize = 12;
        static const char* GetTypeString() { return "ValueConstant"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct ValueArrayConstant
    {
        uint32_t m_Count = 0;
        OffsetPtr<ValueConstant> m_ValueArray;

        static const char* GetTypeString() { return "ValueArrayConstant"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct ValueArray
    {
        uint32_t m_PositionCount = 0;
        OffsetPtr<float3> m_PositionValues;
        uint32_t m_QuaternionCount = 0;
        OffsetPtr<float4> m_QuaternionValues;
        uint32_t m_ScaleCount = 0;
        OffsetPtr<float3> m_ScaleValues;
        uint32_t m_FloatCount = 0;
        OffsetPtr<float> m_FloatValues;
        uint32_t m_IntCount = 0;
        OffsetPtr<int32_t> m_IntValues;
        uint32_t m_BoolCount = 0;
        OffsetPtr<bool> m_BoolValues;

        static ValueArray* CreateFromConstant(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator);

        static const char* GetTypeString() { return "ValueArray"; }
        // A stored value array is aligned to 4 as a whole, besides after its bool block: its
        // node in a type tree carries the align flag, and readers align after it.
        static constexpr bool kStoredAlignedAfter = true;
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };
    static_assert(sizeof(ValueArray) == 96, "a value array header is 96 bytes");

    // One flag per value; booleans have none.
    struct ValueArrayMask
    {
        uint32_t m_PositionCount = 0;
        OffsetPtr<bool> m_PositionValues;
        uint32_t m_QuaternionCount = 0;
        OffsetPtr<bool> m_QuaternionValues;
        uint32_t m_ScaleCount = 0;
        OffsetPtr<bool> m_ScaleValues;
        uint32_t m_FloatCount = 0;
        OffsetPtr<bool> m_FloatValues;
        uint32_t m_IntCount = 0;
        OffsetPtr<bool> m_IntValues;
    };
    static_assert(sizeof(ValueArrayMask) == 80, "a mask header is 80 bytes");

    // Accumulated weights; integers hold the largest weight seen in a weighted sum.
    struct ValueArrayWeight
    {
        uint32_t m_PositionCount = 0;
        OffsetPtr<float> m_PositionValues;
        uint32_t m_QuaternionCount = 0;
        OffsetPtr<float> m_QuaternionValues;
        uint32_t m_ScaleCount = 0;
        OffsetPtr<float> m_ScaleValues;
        uint32_t m_IntCount = 0;
        OffsetPtr<float> m_IntValues;
        uint32_t m_FloatCount = 0;
        OffsetPtr<float> m_FloatValues;
    };
    static_assert(sizeof(ValueArrayWeight) == 80, "a weight set header is 80 bytes");

    // --- Construction and destruction ---

    // Floats only (one per kind-1 entry, all 0); one block.
    ValueArray* CreateFloatValueArray(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator);
    // Value arrays are one block: DeallocateIfNotNull frees them.
    inline void DestroyValueArray(ValueArray* values, RuntimeBaseAllocator& allocator)
    {
        memory::DeallocateIfNotNull(values, allocator);
    }

    // Fills `count` entries {0, kind, i}; count 0 leaves a null entry pointer. False when
    // the allocator refuses.
    bool ValueArrayConstantFill(ValueArrayConstant& constant, uint32_t kind, uint32_t count,
                                RuntimeBaseAllocator& allocator);
    ValueArrayConstant* CreateValueArrayConstantOfKind(uint32_t kind, uint32_t count, RuntimeBaseAllocator& allocator);
    ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& constant, uint32_t count,
                                               RuntimeBaseAllocator& allocator);
    void DestroyValueArrayConstant(ValueArrayConstant* constant, RuntimeBaseAllocator& allocator);

    ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator);
    void DestroyValueArrayMask(ValueArrayMask* mask, RuntimeBaseAllocator& allocator);
    ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator);
    void DestroyValueArrayWeight(ValueArrayWeight* weights, RuntimeBaseAllocator& allocator);

    // For a record of the value-array header shape whose position, quaternion and scale
    // arrays were allocated one by one.
    void DestroyTransformArrays(ValueArray* record, RuntimeBaseAllocator& allocator);

    // --- Queries and copies ---

    // Index of the first entry with that ID; -1 for a null or empty constant or no match.
    int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id);

    // Every kind (booleans too): the first min(source, destination) elements.
    void ValueArrayCopy(const ValueArray& source, ValueArray& destination);
    void ValueArrayCopyFloats(const ValueArray& source, ValueArray& destination);
    // Positions, quaternions, scales, floats and integers where the mask flag is set.
    void ValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
    void ValueArrayCopyFloatsMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
    // One transform's three elements; -1 skips an element.
    void ValueArrayCopyTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex,
                                 const ValueArray& source, ValueArray& destination);
    // For each destination entry i with map[i] != -1 and the same kind at source entry map[i].
    void ValueArrayCopyByMapFromSource(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                                       const ValueArrayConstant& destinationConstant, ValueArray& destination,
                                       const int32_t* map);
    // For each source entry i with map[i] != -1 and the same kind at destination entry map[i].
    void ValueArrayCopyByMapToDestination(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                                          const ValueArrayConstant& destinationConstant, ValueArray& destination,
                                          const int32_t* map);

    // --- Masks ---

    void ValueArrayMaskFill(ValueArrayMask& mask, bool flag);
    inline void ValueArrayMaskClear(ValueArrayMask& mask)
    {
        ValueArrayMaskFill(mask, false);
    }
    void ValueArrayMaskOr(const ValueArrayMask& source, ValueArrayMask& destination);
    void ValueArrayMaskAnd(const ValueArrayMask& source, ValueArrayMask& destination);
    void ValueArrayMaskNot(ValueArrayMask& mask);
    void ValueArrayMaskCopy(const ValueArrayMask& source, ValueArrayMask& destination);
    void ValueArrayMaskFillFloats(ValueArrayMask& mask, bool flag);
    inline void ValueArrayMaskClearFloats(ValueArrayMask& mask)
    {
        ValueArrayMaskFillFloats(mask, false);
    }
    void ValueArrayMaskCopyFloats(const ValueArrayMask& source, ValueArrayMask& destination);
    void ValueArrayMaskOrFloats(const ValueArrayMask& source, ValueArrayMask& destination);
    void ValueArrayMaskClearTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex,
                                      ValueArrayMask& mask);
    void ValueArrayMaskSetTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex,
                                    ValueArrayMask& mask, bool flag);
    void ValueArrayMaskCopyTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex,
                                     const ValueArrayMask& source, ValueArrayMask& destination);
    void ValueArrayWeightFill(ValueArrayWeight& weights, float value);
} // namespace ravelon
