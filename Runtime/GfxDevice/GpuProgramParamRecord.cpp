/*
 * Keeps the parameter lists of a program and turns them, together with property sheets, into a
 * byte stream. The Add methods fill the lists, Finalize sorts them and works out the size to
 * reserve, and only then can the Prepare methods write. The stream runs in a fixed order: loose
 * values, one block for each constant buffer, textures, buffers, inline samplers, then constant
 * buffers bound whole. A value is named in it by its place in the sorted list, so it can only be
 * read with the same finalized record. The functions at the end read or skip single blocks.
 */
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"

#include "Runtime/Allocator/ScopedTempAllocation.h"

#include "Runtime/Core/Services/ShaderServices.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Threads/Mutex.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

namespace
{
    // Names no installed resolver answers get IDs from 0, the same for the whole process.
    struct PropertyNameTable
    {
        Mutex mutex;
        std::unordered_map<std::string, int> ids;
    };
    PropertyNameTable& GetPropertyNameTable()
    {
        static PropertyNameTable table;
        return table;
    }

    // Bytes of one element, indexed by property kind: one float, four floats, sixteen floats. Only
    // the three value kinds may be used as an index.
    const uint32_t kPreparedElementSize[3] = {4, 16, 64};

    // Orders by rows, then columns, with a matrix after a non-matrix of the same shape. This puts
    // the 1x1 scalars first, which the counting in SortValueParams depends on.
    bool ValueParamLess(const ValueParamInfo& a, const ValueParamInfo& b)
    {
        if (a.rows != b.rows)
            return a.rows < b.rows;
        if (a.columns != b.columns)
            return a.columns < b.columns;
        return !a.IsMatrix() && b.IsMatrix();
    }

    // Sorts a value list and counts its scalars, vectors and matrices.
    void SortValueParams(dynamic_array<ValueParamInfo>& values, uint32_t& scalars, uint32_t& vectors,
                         uint32_t& matrices)
    {
        // The stable sort keeps parameters of equal shape in the order they were added. Added as
        // float4, float, float4x4, float2, the list becomes float, float2, float4, float4x4, which
        // counts as 1 scalar, 2 vectors and 1 matrix.
        std::stable_sort(values.begin(), values.end(), ValueParamLess);
        size_t i = 0;
        while (i < values.size() && values[i].columns == 1 && values[i].rows == 1 && !values[i].IsMatrix())
            ++i;
        scalars = static_cast<uint32_t>(i);
        while (i < values.size() && !values[i].IsMatrix())
            ++i;
        vectors = static_cast<uint32_t>(i) - scalars;
        matrices = static_cast<uint32_t>(values.size() - i);
    }

    // Counts 4 bytes for the terminator and, for each parameter, a 4-byte header and its elements.
    // A float and a float4[2] need 4 + (4 + 4) + (4 + 32) = 48 bytes. An array size of 0 counts as
    // one element, just as the writer treats it.
    uint32_t ValueBlockSize(const dynamic_array<ValueParamInfo>& values, uint32_t scalars, uint32_t vectors)
    {
        uint32_t size = 4;
        for (size_t i = 0; i < values.size(); ++i)
        {
            const uint32_t e = i < scalars ? 4 : (i < scalars + vectors ? 16 : 64);
            size += 4 + e * static_cast<uint32_t>(std::max(values[i].arraySize, 1));
        }
        return size;
    }

    // The kind follows from the position alone, so the list must be sorted and the counts must
    // belong to it. With 1 scalar and 2 vectors, position 0 is a float, 1 and 2 are vectors, and 3
    // onwards are matrices.
    ShaderPropertyKind PreparedKindOf(size_t position, uint32_t scalars, uint32_t vectors)
    {
        return position < scalars ? kPropertyKindFloat
                                  : (position < scalars + vectors ? kPropertyKindVector : kPropertyKindMatrix);
    }

    // Bytes are written into storage reserved up front (the record's prepared size).
    class PreparedStreamWriter
    {
      public:
        // Appends behind whatever `out` already holds. The cursor is a raw pointer into the array,
        // so nothing else may resize `out` until Finish, and the reserve has to cover all that is
        // written.
        PreparedStreamWriter(dynamic_array<uint8_t>& out, size_t reserve) : m_Out(out), m_Start(out.size())
        {
            m_Out.resize_uninitialized(m_Start + reserve);
            m_Cursor = m_Out.data() + m_Start;
        }
        // Cuts off the part of the reserve that wasn't used and returns the number of bytes added,
        // not the size of the whole array.
        size_t Finish()
        {
            size_t written = static_cast<size_t>(m_Cursor - (m_Out.data() + m_Start));
            m_Out.resize_uninitialized(m_Start + written);
            return written;
        }
        size_t Position() const { return static_cast<size_t>(m_Cursor - (m_Out.data() + m_Start)); }
        void U32(uint32_t value)
        {
            std::memcpy(m_Cursor, &value, 4);
            m_Cursor += 4;
        }
        void U64(uint64_t value)
        {
            std::memcpy(m_Cursor, &value, 8);
            m_Cursor += 8;
        }
        void Bytes(const void* data, size_t size)
        {
            std::memcpy(m_Cursor, data, size);
            m_Cursor += size;
        }
        void Zeros(size_t size)
        {
            std::memset(m_Cursor, 0, size);
            m_Cursor += size;
        }
        // Gives the current write address, either to fill bytes in place and then call Skip, or to
        // remember a spot whose count is filled in later.
        uint8_t* Here() { return m_Cursor; }
        void Skip(size_t size) { m_Cursor += size; }

      private:
        dynamic_array<uint8_t>& m_Out;
        size_t m_Start;
        uint8_t* m_Cursor;
    };

    // Describes where a value lies without owning it; the pointer is valid only as long as the
    // sheet or built-in table behind it. `offset` depends on the source: a table index for a
    // built-in, the lookup's own offset for a sheet.
    struct PreparedValueSource
    {
        const float* values = nullptr;
        int available = 0;
        int offset = 0;
        uint32_t sourceStride = 0; // bytes between elements of the source
        ShaderPropertySource source = kPropertySourceDefault;
    };

    const float kPreparedIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float kPreparedZeros[16] = {};

    // A default offers just one element. An unset matrix array of 3 is therefore written as one
    // identity followed by two zero matrices, because the writer zero-fills what the source lacks.
    PreparedValueSource DefaultValue(ShaderPropertyKind kind)
    {
        PreparedValueSource value;
        value.values = kind == kPropertyKindMatrix ? kPreparedIdentity : kPreparedZeros;
        value.available = 1;
        value.sourceStride = kPreparedElementSize[kind];
        value.source = kPropertySourceDefault;
        return value;
    }

    // A property position meaning "search the sheet by name".
    constexpr int32_t kSearchByName = -2;
    // Used when no kept positions exist. It differs from -1, which the Find helpers take as "known
    // to be absent" and answer without a search.
    const ParamLookupCache::Positions kSearchBothByName{kSearchByName, kSearchByName};

    // Fills `out` only on success and leaves `source` alone, as it can't tell which of the two
    // sheets it was given; the caller sets that.
    bool FindInSheet(const ShaderPropertySheet* sheet, int nameID, ShaderPropertyKind kind, PreparedValueSource& out)
    {
        if (sheet == nullptr)
            return false;
        const float* values = nullptr;
        int available = 0, offset = 0;
        if (!ShaderPropertyLookup::Get().FindValue(*sheet, nameID, kind, values, available, offset))
            return false;
        out.values = values;
        out.available = available;
        out.offset = offset;
        out.sourceStride = kPreparedElementSize[kind];
        return true;
    }

    // A kept position is read directly, the by-name marker searches, and a null sheet or -1 fails
    // at once without touching the outputs.
    bool FindTextureInSheet(const ShaderPropertySheet* sheet, int position, int nameID, TextureID& texture,
                            int& dimension, int& offset)
    {
        if (sheet == nullptr || position == -1)
            return false;
        return position == kSearchByName
                   ? ShaderPropertyLookup::Get().FindTexture(*sheet, nameID, texture, dimension, offset)
                   : ShaderPropertyLookup::Get().TextureAt(*sheet, position, texture, dimension, offset);
    }

    bool FindBufferInSheet(const ShaderPropertySheet* sheet, int position, int nameID, uint32_t& handle, int& offset)
    {
        if (sheet == nullptr || position == -1)
            return false;
        return position == kSearchByName ? ShaderPropertyLookup::Get().FindBuffer(*sheet, nameID, handle, offset)
                                         : ShaderPropertyLookup::Get().BufferAt(*sheet, position, handle, offset);
    }

    // Tries the built-in tables first, then sheet A, then sheet B, then the default. A built-in ID
    // within its table never gets to the sheets, so a sheet can't override it. The requested kind
    // isn't compared with the built-in's, so the element sizes may differ; WriteValueElements
    // evens that out.
    PreparedValueSource LookUpValue(GfxDevice& device, const ShaderPropertySheet* a, const ShaderPropertySheet* b,
                                    int nameID, ShaderPropertyKind kind)
    {
        PreparedValueSource found;
        const uint32_t id = static_cast<uint32_t>(nameID);
        const uint32_t bits = id & kShaderPropBuiltinMask;
        const int index = static_cast<int>(id & kShaderPropBuiltinIndexMask);
        const BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        // -1 has all bits set and would look as if it carried the built-in bits, so it is ruled
        // out before they are tested.
        if (nameID != -1 && bits == kShaderPropBuiltinVectorBit && index < kShaderVecCount)
        {
            found.values = &builtins.GetVectors()[index].x;
            // Clipped to the end of the table: an array of 4 whose first entry is the second to
            // last gives 2 elements.
            found.available = std::min(BuiltinParamNameRegistry::GetVectorArraySize(index), kShaderVecCount - index);
            found.offset = index;
            found.sourceStride = 16;
            found.source = kPropertySourceBuiltin;
            return found;
        }
        if (nameID != -1 && bits == kShaderPropBuiltinMatrixBit && index < kShaderMatCount)
        {
            found.values = builtins.GetMatrices()[index].m_Data;
            found.available = std::min(BuiltinParamNameRegistry::GetMatrixArraySize(index), kShaderMatCount - index);
            found.offset = index;
            found.sourceStride = 64;
            found.source = kPropertySourceBuiltin;
            return found;
        }
        if (FindInSheet(a, nameID, kind, found))
        {
            found.source = kPropertySourceSheetA;
            return found;
        }
        if (FindInSheet(b, nameID, kind, found))
        {
            found.source = kPropertySourceSheetB;
            return found;
        }
        return DefaultValue(kind);
    }

    struct SheetBytes
    {
        const uint8_t* data = nullptr;
        size_t size = 0;
    };

    // Packs a lookup result into a small slot. The pointer is dropped on purpose: the slot stores
    // only the offset, so a later call reads whatever value the sheet or table holds by then. The
    // count is clamped to fit its 16 bits.
    ParamLookupCache::ValueSlot KeepValue(const PreparedValueSource& found)
    {
        ParamLookupCache::ValueSlot slot;
        slot.offset = static_cast<uint32_t>(found.offset);
        slot.available = static_cast<uint16_t>(std::clamp(found.available, 0, 0xFFFF));
        slot.stride = static_cast<uint16_t>(found.sourceStride);
        slot.source = static_cast<uint8_t>(found.source);
        return slot;
    }

    // The value a kept slot points at; a slot past the end of its sheet's bytes (a layout
    // key shared by two layouts) reads as the default.
    inline PreparedValueSource KeptValue(const ParamLookupCache::ValueSlot& slot, ShaderPropertyKind kind,
                                         const BuiltinShaderParamValues& builtins, const SheetBytes& a,
                                         const SheetBytes& b)
    {
        PreparedValueSource value;
        value.available = slot.available;
        value.offset = static_cast<int>(slot.offset);
        value.sourceStride = slot.stride;
        value.source = static_cast<ShaderPropertySource>(slot.source);
        switch (value.source)
        {
        case kPropertySourceSheetA:
        case kPropertySourceSheetB:
        {
            const SheetBytes& sheet = value.source == kPropertySourceSheetA ? a : b;
            // Computed in size_t so that it can't wrap in 32 bits. Offset 32 with 2 elements of 16
            // bytes ends at 64, so the sheet must have at least 64 bytes.
            const size_t end = size_t(slot.offset) + size_t(slot.available) * slot.stride;
            if (sheet.data == nullptr || end > sheet.size)
                return DefaultValue(kind);
            value.values = reinterpret_cast<const float*>(sheet.data + slot.offset);
            return value;
        }
        case kPropertySourceBuiltin:
            // A slot doesn't record which built-in table it came from; the stride tells, as
            // matrices are 64 bytes apart and vectors 16. The offset is a table index here, not a
            // byte offset.
            value.values =
                slot.stride == 64 ? builtins.GetMatrices()[slot.offset].m_Data : &builtins.GetVectors()[slot.offset].x;
            return value;
        default:
            return DefaultValue(kind);
        }
    }

    // Copies one element of a fixed size (the compiler turns each into a few moves).
    inline void CopyElement(uint8_t* destination, const uint8_t* source, uint32_t elementSize)
    {
        switch (elementSize)
        {
        case 4:
            std::memcpy(destination, source, 4);
            break;
        case 16:
            std::memcpy(destination, source, 16);
            break;
        default:
            std::memcpy(destination, source, 64);
            break;
        }
    }

    // Writes the header and `count` elements (zero-filled up to `arraySize`).
    void WriteValueElements(PreparedStreamWriter& writer, size_t position, int arraySize, uint32_t elementSize,
                            const PreparedValueSource& source, int count)
    {
        // Position in the low 16 bits, array size in the high 16: position 3 with 2 elements gives
        // 0x00020003. SkipValueBlock takes the header apart the same way.
        writer.U32(static_cast<uint32_t>(position & 0xFFFF) | (static_cast<uint32_t>(arraySize) << 16));
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(source.values);
        if (source.sourceStride == elementSize)
        {
            if (count == 1)
            {
                CopyElement(writer.Here(), bytes, elementSize);
                writer.Skip(elementSize);
            }
            else
                writer.Bytes(bytes, static_cast<size_t>(count) * elementSize);
        }
        else
        {
            // Source and parameter differ in element size, so each element is cut or padded. A
            // built-in vector read as a float gives 4 of its 16 bytes; read as a matrix it gives
            // 16 bytes and 48 zeros.
            for (int e = 0; e < count; ++e)
            {
                const uint32_t copy = std::min(elementSize, source.sourceStride);
                writer.Bytes(bytes + e * source.sourceStride, copy);
                if (copy < elementSize)
                    writer.Zeros(elementSize - copy);
            }
        }
        // The header announces `arraySize` elements, so the missing ones must be written too, or a
        // reader would step into the next header.
        if (arraySize > count)
            writer.Zeros(static_cast<size_t>(arraySize - count) * elementSize);
    }

    // The common value, one element of its own size, inline; the others element by element.
    inline void WriteValue(PreparedStreamWriter& writer, size_t position, int arraySize, uint32_t elementSize,
                           const PreparedValueSource& source, int count)
    {
        // This shortcut must produce the same bytes as WriteValueElements; a change to the header
        // or layout has to be made in both.
        if (arraySize == 1 && count == 1 && source.sourceStride == elementSize)
        {
            uint8_t* at = writer.Here();
            const uint32_t header = static_cast<uint32_t>(position & 0xFFFF) | (1u << 16);
            std::memcpy(at, &header, 4);
            CopyElement(at + 4, reinterpret_cast<const uint8_t*>(source.values), elementSize);
            writer.Skip(4 + elementSize);
            return;
        }
        WriteValueElements(writer, position, arraySize, elementSize, source, count);
    }

    // Returns the list for the kind and points `total` at its counter, which counts array elements
    // while the list has one entry per parameter.
    dynamic_array<ParamPatchList::Entry>* PatchListFor(ParamPatchList& patches, ShaderPropertyKind kind,
                                                       uint64_t*& total)
    {
        switch (kind)
        {
        case kPropertyKindFloat:
            total = &patches.floatElements;
            return &patches.floats;
        case kPropertyKindVector:
            total = &patches.vectorElements;
            return &patches.vectors;
        default:
            total = &patches.matrixElements;
            return &patches.matrices;
        }
    }

    // find(position, param, kind) gives each value's source.
    template <class FindValueSource>
    void WriteValueBlock(PreparedStreamWriter& writer, const dynamic_array<ValueParamInfo>& values, uint32_t scalars,
                         uint32_t vectors, uint64_t basePosition, ParamPatchList* patches, FindValueSource&& find)
    {
        for (size_t i = 0; i < values.size(); ++i)
        {
            const ValueParamInfo& param = values[i];
            const ShaderPropertyKind kind = PreparedKindOf(i, scalars, vectors);
            const int n = std::max(param.arraySize, 1);
            PreparedValueSource source = find(i, param, kind);
            const int count = std::min(n, source.available);
            // Sheet A's values are final, so only those from sheet B, a built-in or the default
            // are noted for patching.
            if (patches != nullptr && source.source != kPropertySourceSheetA)
            {
                uint64_t* total = nullptr;
                // -1 marks a default, which has no place in a sheet or table to be read from
                // again.
                const int32_t offset = source.source == kPropertySourceDefault ? -1 : source.offset;
                // The 4 skips the header, so the entry points at the value itself. With a base of
                // 100 and 20 bytes written so far, the value lies at 124. This must run before
                // WriteValue moves the cursor.
                PatchListFor(*patches, kind, total)
                    ->push_back({basePosition + writer.Position() + 4, param.nameID, offset, 0,
                                 static_cast<uint16_t>(source.available), static_cast<uint16_t>(n), 0});
                *total += static_cast<uint64_t>(n);
            }
            WriteValue(writer, i, n, kPreparedElementSize[kind], source, count);
        }
        writer.U32(kPreparedValueTerminator);
    }

    // Unlike WriteValueBlock, leaves out parameters the sheet lacks and writes only the elements
    // it has: an array of 4 with 2 available gets a header with 2 and no zero fill. The position
    // in each header keeps the entries readable despite the gaps.
    void WriteSheetValueBlock(PreparedStreamWriter& writer, const dynamic_array<ValueParamInfo>& values,
                              uint32_t scalars, uint32_t vectors, const ShaderPropertySheet& sheet)
    {
        for (size_t i = 0; i < values.size(); ++i)
        {
            const ValueParamInfo& param = values[i];
            const ShaderPropertyKind kind = PreparedKindOf(i, scalars, vectors);
            PreparedValueSource source;
            if (!FindInSheet(&sheet, param.nameID, kind, source))
                continue;
            const int count = std::min(source.available, std::max(param.arraySize, 1));
            WriteValue(writer, i, count, kPreparedElementSize[kind], source, count);
        }
        writer.U32(kPreparedValueTerminator);
    }

    // `index` is the constant buffer's place in the record; `handle` and `rest` are passed on as
    // the lookup gave them.
    struct BoundConstantBuffer
    {
        int32_t index;
        uint32_t handle;
        uint64_t rest;
    };

    bool FindBoundConstantBuffer(const ShaderPropertySheet* sheet, int position, int nameID, uint32_t& handle,
                                 uint64_t& rest)
    {
        if (sheet == nullptr || position == -1)
            return false;
        const bool found = position == kSearchByName
                               ? ShaderPropertyLookup::Get().FindConstantBuffer(*sheet, nameID, handle, rest)
                               : ShaderPropertyLookup::Get().ConstantBufferAt(*sheet, position, handle, rest);
        // A handle of 0 counts as not bound, so the caller goes on to the next sheet or writes the
        // buffer's values one by one.
        return found && handle != 0;
    }

    // Closes a prepared stream: the buffer list's end marker, the inline samplers and the
    // constant buffers bound whole from a sheet.
    void WritePreparedTail(PreparedStreamWriter& writer, const uint64_t* inlineSamplers, size_t inlineSamplerCount,
                           const BoundConstantBuffer* bound, int boundCount)
    {
        // The buffer list has no count in front, so it needs an end marker. Its entries start with
        // their index in the record, which can't reach this value in practice.
        writer.U32(0xFFFFFFFFu);
        writer.U32(static_cast<uint32_t>(inlineSamplerCount));
        if (inlineSamplerCount != 0)
            writer.Bytes(inlineSamplers, inlineSamplerCount * sizeof(uint64_t));
        writer.U32(static_cast<uint32_t>(boundCount));
        for (int i = 0; i < boundCount; ++i)
        {
            writer.U32(static_cast<uint32_t>(bound[i].index));
            writer.U32(bound[i].handle);
            writer.U64(bound[i].rest);
        }
    }
} // namespace

// ---------------------------------------------------------------------------------------
// Property lookups and names

int ResolveShaderPropertyName(const char* name)
{
    // Null gives -1. A built-in name wins over the name service, and its ID is the table index
    // combined with the bits of its table, which is how LookUpValue and PrepareValues recognise it
    // later without the name.
    if (name == nullptr)
        return -1;
    int index = 0;
    if (BuiltinParamNameRegistry::FindVector(name, index))
        return static_cast<int>(kShaderPropBuiltinVectorBit | static_cast<uint32_t>(index));
    if (BuiltinParamNameRegistry::FindMatrix(name, index))
        return static_cast<int>(kShaderPropBuiltinMatrixBit | static_cast<uint32_t>(index));
    if (BuiltinParamNameRegistry::FindTexture(name, index))
        return static_cast<int>(kShaderPropBuiltinTextureBits | static_cast<uint32_t>(index));
    return ShaderPropertyNameService::Get().ResolveName(name);
}

// The table's size is read before the insertion, so the first name gets 0 and the next new one 1.
// A known name keeps its ID, as emplace doesn't replace an entry. The lock covers both steps, or
// two threads could hand out the same number. `name` must not be null.
int NullShaderPropertyNameService::ResolveName(const char* name)
{
    PropertyNameTable& table = GetPropertyNameTable();
    Mutex::AutoLock lock(table.mutex);
    auto inserted = table.ids.emplace(name, static_cast<int>(table.ids.size()));
    return inserted.first->second;
}

// ---------------------------------------------------------------------------------------
// Filling

GpuProgramParamRecord::GpuProgramParamRecord()
    : m_ScalarCount(0), m_VectorCount(0), m_MatrixCount(0), m_PreparedSize(0), m_ValueParams(kMemGfxDevice),
      m_TextureParams(kMemGfxDevice), m_UAVParams(kMemGfxDevice), m_BufferParams(kMemGfxDevice),
      m_InlineSamplers(kMemGfxDevice), m_ConstantBuffers(kMemGfxDevice), m_ImageParams(kMemGfxDevice),
      m_ConstantBufferWords(kMemGfxDevice), m_Finalized(false)
{
}

GpuProgramParamRecord::~GpuProgramParamRecord() = default;

// Reports IDs without built-in bits, and also -1. Built-in values don't come from sheets, so they
// are left out.
static void OutputName(dynamic_array<int32_t>* usedNames, int32_t id)
{
    if (usedNames != nullptr && (id == -1 || static_cast<uint32_t>(id) < kShaderPropBuiltinVectorBit))
        usedNames->push_back(id);
}

void GpuProgramParamRecord::AddValueParam(const char* name, int index, int arraySize, int type, int rows, int columns,
                                          int cb, int memberOf, uint32_t flags, dynamic_array<int32_t>* usedNames)
{
    AddValue(name, index, arraySize, type, rows, columns, cb, memberOf, flags, usedNames, true);
}

// Sorts a value into one of three places: a constant buffer's list, the loose list, or a struct's
// members. `cb` and `memberOf` are the indices returned by AddConstantBuffer and AddStructParam,
// so those must be called first. A `memberOf` of -1 means the value isn't a struct member.
void GpuProgramParamRecord::AddValue(const char* name, int index, int arraySize, int type, int rows, int columns,
                                     int cb, int memberOf, uint32_t flags, dynamic_array<int32_t>* usedNames,
                                     bool checkBuiltinMatrix)
{
    int builtin = 0;
    if (checkBuiltinMatrix && memberOf == -1 && BuiltinParamNameRegistry::FindInstanceMatrix(name, builtin))
    {
        BuiltinMatrixParamInfo& info = m_BuiltinMatrices[builtin];
        info.location = index;
        info.rows = static_cast<uint16_t>(rows);
        info.columns = static_cast<uint16_t>(columns);
        if (cb >= 0 && cb < static_cast<int>(m_ConstantBuffers.size()))
        {
            const ConstantBufferInfo& buffer = m_ConstantBuffers[cb];
            // Buffer size in the high half, name ID in the low half: size 64 and ID 5 give
            // 0x0000004000000005.
            info.constantBufferKey = (static_cast<uint64_t>(buffer.size) << 32) | static_cast<uint32_t>(buffer.nameID);
            info.constantBufferIndex = cb;
        }
        info.storedAsVectors = (flags & 2) != 0;
        // These two live only in the instance matrix table. The other instance matrices go on and
        // are added as ordinary values as well.
        if (builtin == kShaderInstanceMatM || builtin == kShaderInstanceMatInvM)
            return;
    }
    const int32_t id = ResolveShaderPropertyName(name);
    if (memberOf == -1)
    {
        ValueParamInfo info = {id,
                               index,
                               arraySize,
                               type,
                               static_cast<uint8_t>(rows),
                               static_cast<uint8_t>(columns),
                               static_cast<uint8_t>(flags),
                               0};
        // A `cb` that names no buffer, such as -1, puts the value in the loose list.
        if (cb >= 0 && cb < static_cast<int>(m_ConstantBuffers.size()))
            m_ConstantBuffers[cb].values.push_back(info);
        else
            m_ValueParams.push_back(info);
    }
    else if (cb >= 0 && cb < static_cast<int>(m_ConstantBuffers.size()) &&
             memberOf < static_cast<int>(m_ConstantBuffers[cb].structs.size()))
    {
        StructMemberInfo member = {id, index, type, static_cast<uint8_t>(rows), static_cast<uint8_t>(columns), {0, 0}};
        m_ConstantBuffers[cb].structs[memberOf].members.push_back(member);
    }
    OutputName(usedNames, id);
}

// A vector has one row and no flags, and it skips the instance matrix check, so it stays an
// ordinary value whatever its name is.
void GpuProgramParamRecord::AddVectorParam(const char* name, int index, int arraySize, int type, int columns, int cb,
                                           int memberOf, dynamic_array<int32_t>* usedNames)
{
    AddValue(name, index, arraySize, type, 1, columns, cb, memberOf, 0, usedNames, false);
}

void GpuProgramParamRecord::AddMatrixParam(const char* name, int index, int arraySize, int type, int rows, int columns,
                                           int cb, int memberOf, dynamic_array<int32_t>* usedNames)
{
    AddValueParam(name, index, arraySize, type, rows, columns, cb, memberOf, 1, usedNames);
}

void GpuProgramParamRecord::AddTextureParam(const char* name, int textureUnit, int samplerUnit, bool multisampled,
                                            int dimension, dynamic_array<int32_t>* usedNames)
{
    const int32_t id = ResolveShaderPropertyName(name);
    m_TextureParams.push_back({id, textureUnit, samplerUnit, multisampled ? 1 : 0, dimension});
    OutputName(usedNames, id);
}

void GpuProgramParamRecord::AddUAVParam(const char* name, int index, int originalIndex,
                                        dynamic_array<int32_t>* usedNames)
{
    const int32_t id = ResolveShaderPropertyName(name);
    m_UAVParams.push_back({id, index, originalIndex});
    OutputName(usedNames, id);
}

void GpuProgramParamRecord::AddBufferParam(const char* name, int index, dynamic_array<int32_t>* usedNames, int word1,
                                           int word2)
{
    const int32_t id = ResolveShaderPropertyName(name);
    m_BufferParams.push_back({id, index, word1, word2});
    OutputName(usedNames, id);
}

int GpuProgramParamRecord::AddConstantBuffer(const char* name, uint32_t size, int bindIndex, bool stereoKind)
{
    ConstantBufferInfo info;
    info.nameID = ResolveShaderPropertyName(name);
    // Rounds up to a multiple of 16: 20 becomes 32, while 32 stays.
    info.size = (size + 15u) & ~15u;
    info.bindIndex = bindIndex;
    // The caller's stereo flag goes before the name test. The name test compares only the first 15
    // characters, so longer names with that prefix match too.
    if (stereoKind)
        info.kind = kConstantBufferStereo;
    else if (name != nullptr && std::strncmp(name, "KolviInstancing", 15) == 0)
        info.kind = kConstantBufferInstancing;
    m_ConstantBuffers.push_back(std::move(info));
    // One word is added for each constant buffer, so this array keeps the same length and indices
    // as the buffer list.
    m_ConstantBufferWords.push_back(0);
    return static_cast<int>(m_ConstantBuffers.size()) - 1;
}

// The returned index is what the value methods take as `memberOf`, and it counts only within this
// constant buffer. An unknown buffer gives -1 and adds nothing.
int GpuProgramParamRecord::AddStructParam(int cb, const char* name, int index, int structSize, int arraySize)
{
    if (cb < 0 || cb >= static_cast<int>(m_ConstantBuffers.size()))
        return -1;
    StructParamInfo info;
    info.nameID = ResolveShaderPropertyName(name);
    info.index = index;
    info.structSize = structSize;
    info.arraySize = arraySize;
    m_ConstantBuffers[cb].structs.push_back(std::move(info));
    return static_cast<int>(m_ConstantBuffers[cb].structs.size()) - 1;
}

void GpuProgramParamRecord::AddInlineSampler(uint32_t bindPoint, uint32_t samplerState)
{
    // Bind point in the low half, sampler state in the high half: bind point 2 with state 7 gives
    // 0x0000000700000002.
    m_InlineSamplers.push_back(static_cast<uint64_t>(bindPoint) | (static_cast<uint64_t>(samplerState) << 32));
}

// Has to run after the last Add call and before a stream is prepared: it fixes the positions, the
// counts the kinds are derived from, and the size to reserve. A value added later would be in none
// of them.
void GpuProgramParamRecord::Finalize()
{
    SortValueParams(m_ValueParams, m_ScalarCount, m_VectorCount, m_MatrixCount);
    // The fixed 16 bytes are four 4-byte words: the texture count, the end marker of the buffer
    // list, the inline sampler count and the count of buffers bound whole. Each constant buffer
    // adds 16 for its possible entry in that last list: index, handle and the 8-byte rest.
    uint32_t size =
        16 + 20 * static_cast<uint32_t>(m_BufferParams.size()) + 16 * static_cast<uint32_t>(m_ConstantBuffers.size()) +
        ValueBlockSize(m_ValueParams, m_ScalarCount, m_VectorCount) +
        8 * static_cast<uint32_t>(m_InlineSamplers.size()) + 16 * static_cast<uint32_t>(m_TextureParams.size());
    for (ConstantBufferInfo& buffer : m_ConstantBuffers)
    {
        SortValueParams(buffer.values, buffer.scalarCount, buffer.vectorCount, buffer.matrixCount);
        size += buffer.kind == kConstantBufferOrdinary
                    ? ValueBlockSize(buffer.values, buffer.scalarCount, buffer.vectorCount)
                    : 4;
    }
    m_PreparedSize = static_cast<int32_t>(size);
    m_Finalized = true;
}

// ---------------------------------------------------------------------------------------
// Kept positions

const ParamLookupCache* GpuProgramParamRecord::UpdateLookupCache(ParamLookupCache* cache, GfxDevice& device,
                                                                 const ShaderPropertySheet* sheetA,
                                                                 const ShaderPropertySheet* sheetB) const
{
    // Without the shaders' lookup there is nothing whose positions could be kept.
    if (ShaderPropertyLookup::IsNull())
        return nullptr;
    const ShaderPropertyLookup* lookup = &ShaderPropertyLookup::Get();
    // A key of 0 stands for "no sheet"; a lookup that gives none for a sheet gives no positions.
    const uint64_t keyA = sheetA != nullptr ? lookup->GetLayoutKey(*sheetA) : 0;
    const uint64_t keyB = sheetB != nullptr ? lookup->GetLayoutKey(*sheetB) : 0;
    if ((sheetA != nullptr && keyA == 0) || (sheetB != nullptr && keyB == 0))
        return nullptr;
    size_t valueCount = m_ValueParams.size();
    for (const ConstantBufferInfo& buffer : m_ConstantBuffers)
        valueCount += buffer.values.size();
    // The kept positions hold only for the same record, lookup and sheet layouts, so any
    // difference rebuilds them. The list sizes are compared as well, which catches a record that
    // got more parameters since. Two sheets with one layout key share the positions even if their
    // values differ.
    if (cache->m_Valid && cache->m_Record == this && cache->m_Lookup == lookup && cache->m_KeyA == keyA &&
        cache->m_KeyB == keyB && cache->m_Values.size() == valueCount &&
        cache->m_Textures.size() == m_TextureParams.size() && cache->m_Buffers.size() == m_BufferParams.size() &&
        cache->m_ConstantBuffers.size() == m_ConstantBuffers.size())
        return cache;

    // A sheet that isn't given leaves its position at the initial value; the Find helpers test for
    // a null sheet before they look at it.
    auto find = [&](int nameID, ShaderPropertyKind kind)
    {
        ParamLookupCache::Positions positions;
        if (sheetA != nullptr)
            positions.a = lookup->FindPosition(*sheetA, nameID, kind);
        if (sheetB != nullptr)
            positions.b = lookup->FindPosition(*sheetB, nameID, kind);
        return positions;
    };
    // Appends to one flat list: the loose values first, then those of each constant buffer in
    // order. PrepareValues counts through the slots in the same order, so both must change
    // together.
    auto findValues = [&](const dynamic_array<ValueParamInfo>& values, uint32_t scalars, uint32_t vectors)
    {
        for (size_t i = 0; i < values.size(); ++i)
        {
            const ShaderPropertyKind kind = PreparedKindOf(i, scalars, vectors);
            cache->m_Values.push_back(KeepValue(LookUpValue(device, sheetA, sheetB, values[i].nameID, kind)));
        }
    };
    // Emptied first because the loops below only append; old entries would shift every slot.
    cache->m_Values.clear();
    cache->m_ConstantBuffers.clear();
    cache->m_Textures.clear();
    cache->m_Buffers.clear();
    findValues(m_ValueParams, m_ScalarCount, m_VectorCount);
    for (const ConstantBufferInfo& buffer : m_ConstantBuffers)
    {
        cache->m_ConstantBuffers.push_back(find(buffer.nameID, kPropertyKindConstantBuffer));
        findValues(buffer.values, buffer.scalarCount, buffer.vectorCount);
    }
    for (const TextureParamInfo& param : m_TextureParams)
        cache->m_Textures.push_back(find(param.nameID, kPropertyKindTexture));
    for (const BufferParamInfo& param : m_BufferParams)
        cache->m_Buffers.push_back(find(param.nameID, kPropertyKindBuffer));
    cache->m_Valid = true;
    cache->m_Record = this;
    cache->m_Lookup = lookup;
    cache->m_KeyA = keyA;
    cache->m_KeyB = keyB;
    return cache;
}

// ---------------------------------------------------------------------------------------
// Writing the stream

size_t GpuProgramParamRecord::PrepareValues(GfxDevice& device, const ShaderPropertySheet* sheetA,
                                            const ShaderPropertySheet* sheetB, dynamic_array<uint8_t>& out,
                                            uint64_t basePosition, ParamPatchList* patches, bool* outMissingTexture,
                                            ParamLookupCache* cache) const
{
    // Needs a finalized record, as the prepared size is all the space the writer gets.
    PreparedStreamWriter writer(out, static_cast<size_t>(m_PreparedSize));
    // Patch bookkeeping needs every value's search; kept positions serve the other calls.
    const ParamLookupCache* kept =
        cache != nullptr && patches == nullptr ? UpdateLookupCache(cache, device, sheetA, sheetB) : nullptr;
    const BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    SheetBytes bytesA, bytesB;
    if (kept != nullptr)
    {
        // Fetched anew on each call: the kept offsets outlast a change of values, but the bytes
        // they point into may have moved.
        if (sheetA != nullptr)
            bytesA.data = ShaderPropertyLookup::Get().GetValueBytes(*sheetA, bytesA.size);
        if (sheetB != nullptr)
            bytesB.data = ShaderPropertyLookup::Get().GetValueBytes(*sheetB, bytesB.size);
    }
    // Writes one block from kept slots or by searching. `firstSlot` is where the block's values
    // start in the flat slot list and has no effect in the search case.
    auto writeValues =
        [&](const dynamic_array<ValueParamInfo>& values, uint32_t scalars, uint32_t vectors, size_t firstSlot)
    {
        if (kept != nullptr)
        {
            const ParamLookupCache::ValueSlot* slots = kept->m_Values.data() + firstSlot;
            WriteValueBlock(writer, values, scalars, vectors, basePosition, patches,
                            [&](size_t i, const ValueParamInfo&, ShaderPropertyKind kind)
                            { return KeptValue(slots[i], kind, builtins, bytesA, bytesB); });
        }
        else
            WriteValueBlock(writer, values, scalars, vectors, basePosition, patches,
                            [&](size_t, const ValueParamInfo& param, ShaderPropertyKind kind)
                            { return LookUpValue(device, sheetA, sheetB, param.nameID, kind); });
    };

    writeValues(m_ValueParams, m_ScalarCount, m_VectorCount, 0);
    size_t valueSlots = m_ValueParams.size();

    // Holds up to 64 buffers bound whole. Any further ones are handled as if unbound, by the kind
    // test and value writing below.
    BoundConstantBuffer bound[64];
    int boundCount = 0;
    for (size_t i = 0; i < m_ConstantBuffers.size(); ++i)
    {
        const ConstantBufferInfo& buffer = m_ConstantBuffers[i];
        const ParamLookupCache::Positions positions = kept != nullptr ? kept->m_ConstantBuffers[i] : kSearchBothByName;
        const size_t firstSlot = valueSlots;
        // Advanced before any `continue`, so that a buffer whose values aren't written still uses
        // up its slots. With 3 loose values and buffers of 2 and 4, the blocks start at slots 3
        // and 5.
        valueSlots += buffer.values.size();
        uint32_t handle = 0;
        uint64_t rest = 0;
        if ((FindBoundConstantBuffer(sheetA, positions.a, buffer.nameID, handle, rest) ||
             FindBoundConstantBuffer(sheetB, positions.b, buffer.nameID, handle, rest)) &&
            boundCount < 64)
        {
            bound[boundCount++] = {static_cast<int32_t>(i), handle, rest};
            // A buffer bound whole still gets an empty block, because a reader matches blocks to
            // buffers by their order. Its handle follows in the tail of the stream.
            writer.U32(kPreparedValueTerminator);
            continue;
        }
        if (buffer.kind != kConstantBufferOrdinary)
        {
            writer.U32(kPreparedValueTerminator);
            continue;
        }
        writeValues(buffer.values, buffer.scalarCount, buffer.vectorCount, firstSlot);
    }

    bool missing = false;
    // The count's place is remembered and filled in after the loop. The pointer stays good because
    // the writer doesn't resize the array before Finish.
    uint8_t* countAt = writer.Here();
    writer.U32(0);
    for (size_t t = 0; t < m_TextureParams.size(); ++t)
    {
        const TextureParamInfo& param = m_TextureParams[t];
        const ParamLookupCache::Positions positions = kept != nullptr ? kept->m_Textures[t] : kSearchBothByName;
        TextureID texture;
        int offset = 0;
        int dimension = 0;
        ShaderPropertySource source = kPropertySourceDefault;
        const uint32_t id = static_cast<uint32_t>(param.nameID);
        // A built-in texture of another dimension than the sampler's is not used (its slot's
        // first sampling word holds the dimension).
        const bool builtinFits =
            param.nameID != -1 && (id & kShaderPropBuiltinMask) == kShaderPropBuiltinTextureBits &&
            (id & kShaderPropBuiltinIndexMask) < static_cast<uint32_t>(kShaderTexCount) &&
            (param.dimension <= kTexDimAny ||
             builtins.GetTextures()[id & kShaderPropBuiltinIndexMask].samplingWords[0] == param.dimension);
        // A fitting built-in goes before both sheets. One that fails the dimension test isn't an
        // error: the search goes on in sheet A, sheet B and then the default.
        if (builtinFits)
        {
            offset = static_cast<int>(id & kShaderPropBuiltinIndexMask);
            texture = builtins.GetTextures()[offset].textureID;
            source = kPropertySourceBuiltin;
        }
        else if (FindTextureInSheet(sheetA, positions.a, param.nameID, texture, dimension, offset))
            source = kPropertySourceSheetA;
        else if (FindTextureInSheet(sheetB, positions.b, param.nameID, texture, dimension, offset))
            source = kPropertySourceSheetB;
        else
        {
            // The default is chosen by the dimension the sampler declares, and one such case is
            // enough to report a missing texture for the whole call.
            texture = ShaderPropertyLookup::Get().GetDefaultTexture(param.dimension);
            missing = true;
        }
        // Textures from sheet A and defaults get no patch entry. This differs from values and
        // buffers, whose defaults are noted as well.
        if (patches != nullptr && (source == kPropertySourceSheetB || source == kPropertySourceBuiltin))
        {
            int32_t patchID =
                source == kPropertySourceBuiltin ? static_cast<int32_t>(0xC0000000u | offset) : param.nameID;
            // Texture unit in the low half, sampler unit in the high half: units 2 and 3 give
            // 0x00030002.
            uint32_t units = static_cast<uint32_t>(param.textureUnit & 0xFFFF) |
                             (static_cast<uint32_t>(param.samplerUnit & 0xFFFF) << 16);
            // The dimension starts at bit 8 and bit 0 tells whether the texture is multisampled,
            // so dimension 2 with multisampling gives 0x201.
            const uint32_t sampling =
                (static_cast<uint32_t>(param.dimension) << 8) | (param.multisampled != 0 ? 1u : 0u);
            // Taken before the binding is written, so the position is the start of the whole
            // binding, not of the texture ID within it.
            patches->textures.push_back({basePosition + writer.Position(), patchID, offset, units, 1, 1, sampling});
            ++patches->textureEntries;
        }
        TextureBinding binding;
        binding.textureUnit = param.textureUnit;
        binding.samplerUnit = param.samplerUnit;
        binding.multisampled = param.multisampled;
        binding.texture = texture;
        writer.Bytes(&binding, sizeof(binding));
    }
    if (!m_TextureParams.empty())
    {
        const uint32_t count = static_cast<uint32_t>(m_TextureParams.size());
        std::memcpy(countAt, &count, 4);
    }
    if (outMissingTexture != nullptr)
        *outMissingTexture = missing;

    // Each buffer takes two words, its index in the record and its handle. One that neither sheet
    // has still gets an entry, with the default handle.
    for (size_t j = 0; j < m_BufferParams.size(); ++j)
    {
        const ParamLookupCache::Positions positions = kept != nullptr ? kept->m_Buffers[j] : kSearchBothByName;
        uint32_t handle = 0;
        int offset = 0;
        ShaderPropertySource source = kPropertySourceDefault;
        if (FindBufferInSheet(sheetA, positions.a, m_BufferParams[j].nameID, handle, offset))
            source = kPropertySourceSheetA;
        else if (FindBufferInSheet(sheetB, positions.b, m_BufferParams[j].nameID, handle, offset))
            source = kPropertySourceSheetB;
        else
            handle = ShaderPropertyLookup::Get().GetDefaultBuffer();
        writer.U32(static_cast<uint32_t>(j));
        if (patches != nullptr && source != kPropertySourceSheetA)
        {
            // Recorded between the two writes so that the position is that of the handle, past the
            // index word.
            patches->buffers.push_back(
                {basePosition + writer.Position(), m_BufferParams[j].nameID, offset, 0, 1, 1, 0});
            ++patches->bufferEntries;
        }
        writer.U32(handle);
    }
    WritePreparedTail(writer, m_InlineSamplers.data(), m_InlineSamplers.size(), bound, boundCount);
    return writer.Finish();
}

// Writes the blocks in the same order as PrepareValues, but from one sheet and always by name.
// What the sheet lacks is left out instead of being filled from built-ins or defaults, and nothing
// is noted for patching.
size_t GpuProgramParamRecord::PrepareValuesFromSheet(const ShaderPropertySheet& sheet,
                                                     dynamic_array<uint8_t>& out) const
{
    PreparedStreamWriter writer(out, static_cast<size_t>(m_PreparedSize));
    WriteSheetValueBlock(writer, m_ValueParams, m_ScalarCount, m_VectorCount, sheet);

    BoundConstantBuffer bound[64];
    int boundCount = 0;
    for (size_t i = 0; i < m_ConstantBuffers.size(); ++i)
    {
        const ConstantBufferInfo& buffer = m_ConstantBuffers[i];
        uint32_t handle = 0;
        uint64_t rest = 0;
        if (FindBoundConstantBuffer(&sheet, kSearchByName, buffer.nameID, handle, rest) && boundCount < 64)
        {
            bound[boundCount++] = {static_cast<int32_t>(i), handle, rest};
            writer.U32(kPreparedValueTerminator);
        }
        else if (buffer.kind == kConstantBufferStereo)
            writer.U32(kPreparedValueTerminator);
        else
            WriteSheetValueBlock(writer, buffer.values, buffer.scalarCount, buffer.vectorCount, sheet);
    }

    uint8_t* countAt = writer.Here();
    writer.U32(0);
    // Counted while writing, since the checks below may drop textures; the record's own count
    // could be too high.
    uint32_t textures = 0;
    for (const TextureParamInfo& param : m_TextureParams)
    {
        TextureID texture;
        int dimension = 0, offset = 0;
        // Skips a texture that the sheet lacks, whose ID isn't valid, or whose dimension differs
        // from the sampler's, unless the sampler takes any dimension.
        if (!ShaderPropertyLookup::Get().FindTexture(sheet, param.nameID, texture, dimension, offset) ||
            !texture.IsValid() || (param.dimension != kTexDimAny && dimension != param.dimension))
            continue;
        TextureBinding binding;
        binding.textureUnit = param.textureUnit;
        binding.samplerUnit = param.samplerUnit;
        binding.multisampled = param.multisampled;
        binding.texture = texture;
        writer.Bytes(&binding, sizeof(binding));
        ++textures;
    }
    std::memcpy(countAt, &textures, 4);

    for (size_t j = 0; j < m_BufferParams.size(); ++j)
    {
        uint32_t handle = 0;
        int offset = 0;
        // Leaving an entry out is harmless to a reader, because each one starts with its index.
        if (!ShaderPropertyLookup::Get().FindBuffer(sheet, m_BufferParams[j].nameID, handle, offset))
            continue;
        writer.U32(static_cast<uint32_t>(j));
        writer.U32(handle);
    }
    // No inline samplers are passed, so their count is written as 0 even if the record has some.
    WritePreparedTail(writer, nullptr, 0, bound, boundCount);
    return writer.Finish();
}

// ---------------------------------------------------------------------------------------
// Reading helpers

size_t ApplyTextureBlock(const uint8_t* stream, size_t position, GfxDevice& device, ShaderType stage)
{
    // `position` must be at the texture count, just behind the last value block. The return value
    // is the position after the bindings, where the buffer list starts; with a count of 0 that is
    // 4 bytes on, and the device isn't called.
    uint32_t count = 0;
    std::memcpy(&count, stream + position, 4);
    position += 4;
    if (count != 0)
    {
        // The records may sit at any 4-byte position of the stream.
        ALLOC_TEMP(bindings, TextureBinding, count);
        std::memcpy(bindings, stream + position, count * sizeof(TextureBinding));
        device.SetTextures(stage, static_cast<int>(count), bindings);
    }
    return position + count * sizeof(TextureBinding);
}

// Reads a count and that many 8-byte samplers, and returns the position after them. They are
// copied out first because the stream guarantees no 8-byte alignment. With a count of 0 the device
// isn't called.
size_t ApplyInlineSamplerBlock(const uint8_t* stream, size_t position, GfxDevice& device, ShaderType stage)
{
    uint32_t count = 0;
    std::memcpy(&count, stream + position, 4);
    position += 4;
    if (count != 0)
    {
        ALLOC_TEMP(samplers, uint64_t, count);
        std::memcpy(samplers, stream + position, count * sizeof(uint64_t));
        device.SetInlineSamplers(stage, static_cast<int>(count), samplers);
    }
    return position + count * sizeof(uint64_t);
}

// Steps over one value block without using its values and returns the position behind the
// terminator. The list and counts must be those the block was written with, since the element size
// comes from the position. With 1 scalar and 4 vectors, the header 0x00020003 means two vectors,
// so 32 bytes are skipped.
size_t SkipValueBlock(const uint8_t* stream, size_t position, const dynamic_array<ValueParamInfo>& params,
                      uint32_t scalarCount, uint32_t vectorCount)
{
    for (;;)
    {
        uint32_t header = 0;
        std::memcpy(&header, stream + position, 4);
        position += 4;
        if (header == kPreparedValueTerminator)
            return position;
        const uint32_t index = header & 0xFFFF;
        const uint32_t count = header >> 16;
        position += static_cast<size_t>(count) * kPreparedElementSize[PreparedKindOf(index, scalarCount, vectorCount)];
        // An index outside the list ends the walk right behind that entry instead of looking for a
        // terminator.
        if (index >= params.size())
            return position;
    }
}

KOLVI_SERVICE(ShaderPropertyLookup, NullShaderPropertyLookup, Subsystem::kShadersAndMaterials)
KOLVI_SERVICE(ShaderPropertyNameService, NullShaderPropertyNameService, Subsystem::kShadersAndMaterials)
