#include "Modules/Animation/ravelon/ValueArray.h"

#include "Modules/Animation/ravelon/BlobTransfer.h"

#include <algorithm>
#include <cstring>

namespace ravelon
{
    template <class TransferFunction> void ValueConstant::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ID);
        TRANSFER(m_Type);
        TRANSFER(m_Index);
    }

    template <class TransferFunction> void ValueArrayConstant::Transfer(TransferFunction& transfer)
    {
        RAVELON_TRANSFER_BLOB_ARRAY(m_Count, m_ValueArray, "m_ValueArray");
    }

    template <class TransferFunction> void ValueArray::Transfer(TransferFunction& transfer)
    {
        RAVELON_TRANSFER_BLOB_ARRAY(m_PositionCount, m_PositionValues, "m_PositionValues");
        RAVELON_TRANSFER_BLOB_ARRAY(m_QuaternionCount, m_QuaternionValues, "m_QuaternionValues");
        RAVELON_TRANSFER_BLOB_ARRAY(m_ScaleCount, m_ScaleValues, "m_ScaleValues");
        RAVELON_TRANSFER_BLOB_ARRAY(m_FloatCount, m_FloatValues, "m_FloatValues");
        RAVELON_TRANSFER_BLOB_ARRAY(m_IntCount, m_IntValues, "m_IntValues");
        RAVELON_TRANSFER_BLOB_ARRAY(m_BoolCount, m_BoolValues, "m_BoolValues");
        transfer.Align();
    }

    RAVELON_INSTANTIATE_TRANSFER(ValueConstant)
    RAVELON_INSTANTIATE_TRANSFER(ValueArrayConstant)
    RAVELON_INSTANTIATE_TRANSFER(ValueArray)

    bool ResizeUInt32BlobArray(uint32_t& count, OffsetPtr<uint32_t>& data, uint32_t newCount,
                               RuntimeBaseAllocator& allocator)
    {
        count = 0;
        data.Reset();
        if (newCount == 0)
            return true;
        uint32_t* elements = NewArray<uint32_t>(allocator, newCount, 4);
        if (elements == nullptr)
            return false;
        data.Set(elements);
        count = newCount;
        return true;
    }

    namespace
    {
        struct KindCounts
        {
            uint32_t positions = 0, quaternions = 0, scales = 0, floats = 0, ints = 0, bools = 0;
        };

        KindCounts CountKinds(const ValueArrayConstant* constant)
        {
            KindCounts counts;
            if (constant == nullptr)
                return counts;
            const ValueConstant* entries = constant->m_ValueArray.Get();
            for (uint32_t i = 0; i < constant->m_Count; ++i)
            {
                switch (entries[i].m_Type)
                {
                case kPositionType:
                    ++counts.positions;
                    break;
                case kQuaternionType:
                    ++counts.quaternions;
                    break;
                case kScaleType:
                    ++counts.scales;
                    break;
                case kFloatType:
                    ++counts.floats;
                    break;
                case kInt32Type:
                    ++counts.ints;
                    break;
                case kBoolType:
                case kTriggerType:
                    ++counts.bools;
                    break;
                default:
                    break;
                }
            }
            return counts;
        }

        uint8_t* AlignUp(uint8_t* p, size_t alignment)
        {
            const uintptr_t value = reinterpret_cast<uintptr_t>(p);
            return reinterpret_cast<uint8_t*>(value + memory::RoundUpAmount(value, alignment));
        }

        // Serves `count` elements of `size` bytes at `alignment` from the block cursor.
        template <class T> void PlaceArray(uint32_t& countField, OffsetPtr<T>& field, uint32_t count, uint8_t*& cursor)
        {
            countField = count;
            if (count == 0)
            {
                field.Reset();
                return;
            }
            cursor = AlignUp(cursor, alignof(T));
            field.Set(reinterpret_cast<T*>(cursor));
            cursor += sizeof(T) * count;
        }

        template <class T>
        void CopyPrefix(const OffsetPtr<T>& source, uint32_t sourceCount, OffsetPtr<T>& destination,
                        uint32_t destinationCount)
        {
            const uint32_t n = std::min(sourceCount, destinationCount);
            if (n != 0)
                std::memcpy(static_cast<void*>(destination.Get()), source.Get(), sizeof(T) * n);
        }

        template <class T>
        void CopyMaskedElements(const OffsetPtr<T>& source, uint32_t sourceCount, OffsetPtr<T>& destination,
                                uint32_t destinationCount, const OffsetPtr<bool>& mask, uint32_t maskCount)
        {
            const uint32_t n = std::min(std::min(sourceCount, destinationCount), maskCount);
            const bool* flags = mask.Get();
            for (uint32_t i = 0; i < n; ++i)
                if (flags[i])
                    destination[i] = source[i];
        }

        // Copies the element of `type` at sourceIndex to destinationIndex when both exist.
        void CopyElement(uint32_t type, const ValueArray& source, uint32_t sourceIndex, ValueArray& destination,
                         uint32_t destinationIndex)
        {
            switch (type)
            {
            case kPositionType:
                if (sourceIndex < source.m_PositionCount && destinationIndex < destination.m_PositionCount)
                    destination.m_PositionValues[destinationIndex] = source.m_PositionValues[sourceIndex];
                break;
            case kQuaternionType:
                if (sourceIndex < source.m_QuaternionCount && destinationIndex < destination.m_QuaternionCount)
                    destination.m_QuaternionValues[destinationIndex] = source.m_QuaternionValues[sourceIndex];
                break;
            case kScaleType:
                if (sourceIndex < source.m_ScaleCount && destinationIndex < destination.m_ScaleCount)
                    destination.m_ScaleValues[destinationIndex] = source.m_ScaleValues[sourceIndex];
                break;
            case kFloatType:
                if (sourceIndex < source.m_FloatCount && destinationIndex < destination.m_FloatCount)
                    destination.m_FloatValues[destinationIndex] = source.m_FloatValues[sourceIndex];
                break;
            case kInt32Type:
                if (sourceIndex < source.m_IntCount && destinationIndex < destination.m_IntCount)
                    destination.m_IntValues[destinationIndex] = source.m_IntValues[sourceIndex];
                break;
            case kBoolType:
            case kTriggerType:
                if (sourceIndex < source.m_BoolCount && destinationIndex < destination.m_BoolCount)
                    destination.m_BoolValues[destinationIndex] = source.m_BoolValues[sourceIndex];
                break;
            default:
                break;
            }
        }

        // A map copies a value only onto one of its own kind: a trigger is no bool, though both
        // live in the booleans.
        bool SameKind(uint32_t a, uint32_t b)
        {
            return a == b;
        }

        template <class T> void FillArray(OffsetPtr<T>& data, uint32_t count, const T& value)
        {
            T* elements = data.Get();
            for (uint32_t i = 0; i < count; ++i)
                elements[i] = value;
        }

        template <class Fn> void ForEachMaskArray(ValueArrayMask& mask, Fn fn)
        {
            fn(mask.m_PositionValues, mask.m_PositionCount);
            fn(mask.m_QuaternionValues, mask.m_QuaternionCount);
            fn(mask.m_ScaleValues, mask.m_ScaleCount);
            fn(mask.m_FloatValues, mask.m_FloatCount);
            fn(mask.m_IntValues, mask.m_IntCount);
        }

        template <class Fn> void ForEachMaskArrayPair(const ValueArrayMask& source, ValueArrayMask& destination, Fn fn)
        {
            fn(source.m_PositionValues, source.m_PositionCount, destination.m_PositionValues,
               destination.m_PositionCount);
            fn(source.m_QuaternionValues, source.m_QuaternionCount, destination.m_QuaternionValues,
               destination.m_QuaternionCount);
            fn(source.m_ScaleValues, source.m_ScaleCount, destination.m_ScaleValues, destination.m_ScaleCount);
            fn(source.m_FloatValues, source.m_FloatCount, destination.m_FloatValues, destination.m_FloatCount);
            fn(source.m_IntValues, source.m_IntCount, destination.m_IntValues, destination.m_IntCount);
        }
    } // namespace

    ValueArray* ValueArray::CreateFromConstant(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator)
    {
        const KindCounts c = CountKinds(constant);
        const size_t size = sizeof(ValueArray) + 16 * (size_t(c.positions) + c.quaternions + c.scales) +
                            4 * (size_t(c.floats) + c.ints) + c.bools;
        void* block = allocator.Allocate(size, 64);
        if (block == nullptr)
            return nullptr;
        ValueArray* values = new (block) ValueArray();
        uint8_t* cursor = static_cast<uint8_t*>(block) + sizeof(ValueArray);
        PlaceArray(values->m_PositionCount, values->m_PositionValues, c.positions, cursor);
        PlaceArray(values->m_QuaternionCount, values->m_QuaternionValues, c.quaternions, cursor);
        PlaceArray(values->m_ScaleCount, values->m_ScaleValues, c.scales, cursor);
        PlaceArray(values->m_FloatCount, values->m_FloatValues, c.floats, cursor);
        PlaceArray(values->m_IntCount, values->m_IntValues, c.ints, cursor);
        PlaceArray(values->m_BoolCount, values->m_BoolValues, c.bools, cursor);
        FillArray(values->m_PositionValues, c.positions, float3(0, 0, 0, 0));
        FillArray(values->m_QuaternionValues, c.quaternions, kQuaternionIdentity);
        FillArray(values->m_ScaleValues, c.scales, float3(1, 1, 1, 0));
        FillArray(values->m_FloatValues, c.floats, 0.0f);
        FillArray(values->m_IntValues, c.ints, int32_t(0));
        FillArray(values->m_BoolValues, c.bools, false);
        return values;
    }

    ValueArray* CreateFloatValueArray(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator)
    {
        const KindCounts c = CountKinds(constant);
        void* block = allocator.Allocate(sizeof(ValueArray) + 4 * size_t(c.floats), 64);
        if (block == nullptr)
            return nullptr;
        ValueArray* values = new (block) ValueArray();
        uint8_t* cursor = static_cast<uint8_t*>(block) + sizeof(ValueArray);
        PlaceArray(values->m_FloatCount, values->m_FloatValues, c.floats, cursor);
        FillArray(values->m_FloatValues, c.floats, 0.0f);
        return values;
    }

    bool ValueArrayConstantFill(ValueArrayConstant& constant, uint32_t kind, uint32_t count,
                                RuntimeBaseAllocator& allocator)
    {
        constant.m_Count = 0;
        constant.m_ValueArray.Reset();
        if (count == 0)
            return true;
        ValueConstant* entries = NewArray<ValueConstant>(allocator, count, 4);
        if (entries == nullptr)
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            entries[i].m_ID = 0;
            entries[i].m_Type = kind;
            entries[i].m_Index = i;
        }
        constant.m_ValueArray.Set(entries);
        constant.m_Count = count;
        return true;
    }

    ValueArrayConstant* CreateValueArrayConstantOfKind(uint32_t kind, uint32_t count, RuntimeBaseAllocator& allocator)
    {
        ValueArrayConstant* constant = New<ValueArrayConstant>(allocator, 8);
        if (constant == nullptr)
            return nullptr;
        if (!ValueArrayConstantFill(*constant, kind, count, allocator))
        {
            Delete(constant, allocator);
            return nullptr;
        }
        return constant;
    }

    ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& constant, uint32_t count,
                                               RuntimeBaseAllocator& allocator)
    {
        count = std::min(count, constant.m_Count);
        ValueArrayConstant* copy = New<ValueArrayConstant>(allocator, 8);
        if (copy == nullptr || count == 0)
            return copy;
        ValueConstant* entries = NewArray<ValueConstant>(allocator, count, 4);
        if (entries == nullptr)
        {
            Delete(copy, allocator);
            return nullptr;
        }
        std::memcpy(entries, constant.m_ValueArray.Get(), sizeof(ValueConstant) * count);
        copy->m_ValueArray.Set(entries);
        copy->m_Count = count;
        return copy;
    }

    void DestroyValueArrayConstant(ValueArrayConstant* constant, RuntimeBaseAllocator& allocator)
    {
        if (constant == nullptr)
            return;
        memory::DeallocateIfNotNull(constant->m_ValueArray.Get(), allocator);
        Delete(constant, allocator);
    }

    ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator)
    {
        const KindCounts c = CountKinds(constant);
        const uint32_t total = c.positions + c.quaternions + c.scales + c.floats + c.ints;
        ValueArrayMask* mask = New<ValueArrayMask>(allocator, 8);
        if (mask == nullptr)
            return nullptr;
        if (total == 0)
            return mask;
        bool* flags = NewArray<bool>(allocator, total, 1);
        if (flags == nullptr)
        {
            Delete(mask, allocator);
            return nullptr;
        }
        uint8_t* cursor = reinterpret_cast<uint8_t*>(flags);
        PlaceArray(mask->m_PositionCount, mask->m_PositionValues, c.positions, cursor);
        PlaceArray(mask->m_QuaternionCount, mask->m_QuaternionValues, c.quaternions, cursor);
        PlaceArray(mask->m_ScaleCount, mask->m_ScaleValues, c.scales, cursor);
        PlaceArray(mask->m_FloatCount, mask->m_FloatValues, c.floats, cursor);
        PlaceArray(mask->m_IntCount, mask->m_IntValues, c.ints, cursor);
        return mask;
    }

    namespace
    {
        // The first non-null array of a mask or weight set is the start of its one block.
        template <class Record> void* DataBlockOf(const Record& record)
        {
            if (!record.m_PositionValues.IsNull())
                return record.m_PositionValues.Get();
            if (!record.m_QuaternionValues.IsNull())
                return record.m_QuaternionValues.Get();
            if (!record.m_ScaleValues.IsNull())
                return record.m_ScaleValues.Get();
            if (!record.m_FloatValues.IsNull())
                return record.m_FloatValues.Get();
            if (!record.m_IntValues.IsNull())
                return record.m_IntValues.Get();
            return nullptr;
        }
    } // namespace

    void DestroyValueArrayMask(ValueArrayMask* mask, RuntimeBaseAllocator& allocator)
    {
        if (mask == nullptr)
            return;
        memory::DeallocateIfNotNull(DataBlockOf(*mask), allocator);
        Delete(mask, allocator);
    }

    ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator)
    {
        const KindCounts c = CountKinds(constant);
        const uint32_t total = c.positions + c.quaternions + c.scales + c.floats + c.ints;
        ValueArrayWeight* weights = New<ValueArrayWeight>(allocator, 8);
        if (weights == nullptr)
            return nullptr;
        if (total == 0)
            return weights;
        float* block = NewArray<float>(allocator, total, 4);
        if (block == nullptr)
        {
            Delete(weights, allocator);
            return nullptr;
        }
        // In the block the arrays lie positions, quaternions, scales, floats, integers.
        uint8_t* cursor = reinterpret_cast<uint8_t*>(block);
        PlaceArray(weights->m_PositionCount, weights->m_PositionValues, c.positions, cursor);
        PlaceArray(weights->m_QuaternionCount, weights->m_QuaternionValues, c.quaternions, cursor);
        PlaceArray(weights->m_ScaleCount, weights->m_ScaleValues, c.scales, cursor);
        PlaceArray(weights->m_FloatCount, weights->m_FloatValues, c.floats, cursor);
        PlaceArray(weights->m_IntCount, weights->m_IntValues, c.ints, cursor);
        return weights;
    }

    void DestroyValueArrayWeight(ValueArrayWeight* weights, RuntimeBaseAllocator& allocator)
    {
        if (weights == nullptr)
            return;
        memory::DeallocateIfNotNull(DataBlockOf(*weights), allocator);
        Delete(weights, allocator);
    }

    void DestroyTransformArrays(ValueArray* record, RuntimeBaseAllocator& allocator)
    {
        if (record == nullptr)
            return;
        memory::DeallocateIfNotNull(record->m_ScaleValues.Get(), allocator);
        memory::DeallocateIfNotNull(record->m_QuaternionValues.Get(), allocator);
        memory::DeallocateIfNotNull(record->m_PositionValues.Get(), allocator);
        Delete(record, allocator);
    }

    int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
    {
        if (constant == nullptr)
            return -1;
        const ValueConstant* entries = constant->m_ValueArray.Get();
        for (uint32_t i = 0; i < constant->m_Count; ++i)
            if (entries[i].m_ID == id)
                return int32_t(i);
        return -1;
    }

    void ValueArrayCopy(const ValueArray& source, ValueArray& destination)
    {
        CopyPrefix(source.m_PositionValues, source.m_PositionCount, destination.m_PositionValues,
                   destination.m_PositionCount);
        CopyPrefix(source.m_QuaternionValues, source.m_QuaternionCount, destination.m_QuaternionValues,
                   destination.m_QuaternionCount);
        CopyPrefix(source.m_ScaleValues, source.m_ScaleCount, destination.m_ScaleValues, destination.m_ScaleCount);
        ValueArrayCopyFloats(source, destination);
        CopyPrefix(source.m_IntValues, source.m_IntCount, destination.m_IntValues, destination.m_IntCount);
        CopyPrefix(source.m_BoolValues, source.m_BoolCount, destination.m_BoolValues, destination.m_BoolCount);
    }

    void ValueArrayCopyFloats(const ValueArray& source, ValueArray& destination)
    {
        CopyPrefix(source.m_FloatValues, source.m_FloatCount, destination.m_FloatValues, destination.m_FloatCount);
    }

    void ValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
    {
        CopyMaskedElements(source.m_PositionValues, source.m_PositionCount, destination.m_PositionValues,
                           destination.m_PositionCount, mask.m_PositionValues, mask.m_PositionCount);
        CopyMaskedElements(source.m_QuaternionValues, source.m_QuaternionCount, destination.m_QuaternionValues,
                           destination.m_QuaternionCount, mask.m_QuaternionValues, mask.m_QuaternionCount);
        CopyMaskedElements(source.m_ScaleValues, source.m_ScaleCount, destination.m_ScaleValues,
                           destination.m_ScaleCount, mask.m_ScaleValues, mask.m_ScaleCount);
        ValueArrayCopyFloatsMasked(source, destination, mask);
        CopyMaskedElements(source.m_IntValues, source.m_IntCount, destination.m_IntValues, destination.m_IntCount,
                           mask.m_IntValues, mask.m_IntCount);
    }

    void ValueArrayCopyFloatsMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
    {
        CopyMaskedElements(source.m_FloatValues, source.m_FloatCount, destination.m_FloatValues,
                           destination.m_FloatCount, mask.m_FloatValues, mask.m_FloatCount);
    }

    void ValueArrayCopyTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex,
                                 const ValueArray& source, ValueArray& destination)
    {
        if (positionIndex != -1)
            CopyElement(kPositionType, source, uint32_t(positionIndex), destination, uint32_t(positionIndex));
        if (rotationIndex != -1)
            CopyElement(kQuaternionType, source, uint32_t(rotationIndex), destination, uint32_t(rotationIndex));
        if (scaleIndex != -1)
            CopyElement(kScaleType, source, uint32_t(scaleIndex), destination, uint32_t(scaleIndex));
    }

    void ValueArrayCopyByMapFromSource(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                                       const ValueArrayConstant& destinationConstant, ValueArray& destination,
                                       const int32_t* map)
    {
        const ValueConstant* sourceEntries = sourceConstant.m_ValueArray.Get();
        const ValueConstant* destinationEntries = destinationConstant.m_ValueArray.Get();
        for (uint32_t i = 0; i < destinationConstant.m_Count; ++i)
        {
            const int32_t s = map[i];
            if (s < 0 || uint32_t(s) >= sourceConstant.m_Count)
                continue;
            const ValueConstant& from = sourceEntries[s];
            const ValueConstant& to = destinationEntries[i];
            if (SameKind(from.m_Type, to.m_Type))
                CopyElement(to.m_Type, source, from.m_Index, destination, to.m_Index);
        }
    }

    void ValueArrayCopyByMapToDestination(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                                          const ValueArrayConstant& destinationConstant, ValueArray& destination,
                                          const int32_t* map)
    {
        const ValueConstant* sourceEntries = sourceConstant.m_ValueArray.Get();
        const ValueConstant* destinationEntries = destinationConstant.m_ValueArray.Get();
        for (uint32_t i = 0; i < sourceConstant.m_Count; ++i)
        {
            const int32_t d = map[i];
            if (d < 0 || uint32_t(d) >= destinationConstant.m_Count)
                continue;
            const ValueConstant& from = sourceEntries[i];
            const ValueConstant& to = destinationEntries[d];
            if (SameKind(from.m_Type, to.m_Type))
                CopyElement(to.m_Type, source, from.m_Index, destination, to.m_Index);
        }
    }

    void ValueArrayMaskFill(ValueArrayMask& mask, bool flag)
    {
        ForEachMaskArray(mask, [flag](OffsetPtr<bool>& data, uint32_t count) { FillArray(data, count, flag); });
    }

    void ValueArrayMaskOr(const ValueArrayMask& source, ValueArrayMask& destination)
    {
        ForEachMaskArrayPair(source, destination,
                             [](const OffsetPtr<bool>& s, uint32_t sc, OffsetPtr<bool>& d, uint32_t dc)
                             {
                                 for (uint32_t i = 0; i < std::min(sc, dc); ++i)
                                     d[i] = d[i] || s[i];
                             });
    }

    void ValueArrayMaskAnd(const ValueArrayMask& source, ValueArrayMask& destination)
    {
        ForEachMaskArrayPair(source, destination,
                             [](const OffsetPtr<bool>& s, uint32_t sc, OffsetPtr<bool>& d, uint32_t dc)
                             {
                                 for (uint32_t i = 0; i < dc; ++i)
                                     d[i] = d[i] && i < sc && s[i];
                             });
    }

    void ValueArrayMaskNot(ValueArrayMask& mask)
    {
        ForEachMaskArray(mask,
                         [](OffsetPtr<bool>& data, uint32_t count)
                         {
                             for (uint32_t i = 0; i < count; ++i)
                                 data[i] = !data[i];
                         });
    }

    void ValueArrayMaskCopy(const ValueArrayMask& source, ValueArrayMask& destination)
    {
        ForEachMaskArrayPair(source, destination,
                             [](const OffsetPtr<bool>& s, uint32_t sc, OffsetPtr<bool>& d, uint32_t dc)
                             { CopyPrefix(s, sc, d, dc); });
    }

    void ValueArrayMaskFillFloats(ValueArrayMask& mask, bool flag)
    {
        FillArray(mask.m_FloatValues, mask.m_FloatCount, flag);
    }

    void ValueArrayMaskCopyFloats(const ValueArrayMask& source, ValueArrayMask& destination)
    {
        CopyPrefix(source.m_FloatValues, source.m_FloatCount, destination.m_FloatValues, destination.m_FloatCount);
    }

    void ValueArrayMaskOrFloats(const ValueArrayMask& source, ValueArrayMask& destination)
    {
        const uint32_t n = std::min(source.m_FloatCount, destination.m_FloatCount);
        for (uint32_t i = 0; i < n; ++i)
            destination.m_FloatValues[i] = destination.m_FloatValues[i] || source.m_FloatValues[i];
    }

    void ValueArrayMaskSetTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex,
                                    ValueArrayMask& mask, bool flag)
    {
        if (positionIndex >= 0 && uint32_t(positionIndex) < mask.m_PositionCount)
            mask.m_PositionValues[positionIndex] = flag;
        if (rotationIndex >= 0 && uint32_t(rotationIndex) < mask.m_QuaternionCount)
            mask.m_QuaternionValues[rotationIndex] = flag;
        if (scaleIndex >= 0 && uint32_t(scaleIndex) < mask.m_ScaleCount)
            mask.m_ScaleValues[scaleIndex] = flag;
    }

    void ValueArrayMaskClearTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex,
                                      ValueArrayMask& mask)
    {
        ValueArrayMaskSetTransform(positionIndex, rotationIndex, scaleIndex, mask, false);
    }

    void ValueArrayMaskCopyTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex,
                                     const ValueArrayMask& source, ValueArrayMask& destination)
    {
        if (positionIndex >= 0 &&
            uint32_t(positionIndex) < std::min(source.m_PositionCount, destination.m_PositionCount))
            destination.m_PositionValues[positionIndex] = source.m_PositionValues[positionIndex];
        if (rotationIndex >= 0 &&
            uint32_t(rotationIndex) < std::min(source.m_QuaternionCount, destination.m_QuaternionCount))
            destination.m_QuaternionValues[rotationIndex] = source.m_QuaternionValues[rotationIndex];
        if (scaleIndex >= 0 && uint32_t(scaleIndex) < std::min(source.m_ScaleCount, destination.m_ScaleCount))
            destination.m_ScaleValues[scaleIndex] = source.m_ScaleValues[scaleIndex];
    }

    void ValueArrayWeightFill(ValueArrayWeight& weights, float value)
    {
        FillArray(weights.m_PositionValues, weights.m_PositionCount, value);
        FillArray(weights.m_QuaternionValues, weights.m_QuaternionCount, value);
        FillArray(weights.m_ScaleValues, weights.m_ScaleCount, value);
        FillArray(weights.m_IntValues, weights.m_IntCount, value);
        FillArray(weights.m_FloatValues, weights.m_FloatCount, value);
    }
} // namespace ravelon
