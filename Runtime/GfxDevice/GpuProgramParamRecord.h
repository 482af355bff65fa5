#pragma once
// GpuProgramParamRecord: what one GPU program reads (values alone or in constant buffers,
// textures, random-write targets, buffers, inline samplers) and where; and the prepared
// value stream: the bytes gathered from the material's and the global property sheets
// and the device's built-in values that back ends read in one pass when a draw binds a
// shader pass.
//
// The shader code fills a record from the serialised sub-program, the OpenGL ES back end
// from the linked program's reflection; Finalize sorts the values and computes the most
// bytes a stream of the record can take (so writers can reserve it up front). The record
// is read-only afterwards and may be read from any thread.
//
// Property sheets are read through the installed ShaderPropertyLookup (the shader code's
// property sheet installs it); property names resolve to IDs through
// ResolveShaderPropertyName: built-in names give 0x40000000 | vector index,
// 0x80000000 | matrix index or 0xC0000000 | texture index, other names the installed
// resolver's ID.
//
// Prepared value stream (little-endian), in order:
//  1. the record's own values: per parameter a 32-bit header (low 16 bits its position in
//     the list, high 16 bits the array size written) and its elements (4 bytes per
//     scalar, 16 per vector, 64 per matrix), then the terminator 0x0000FFFF;
//  2. per constant buffer, a value block of the same form, or the terminator alone;
//  3. a 32-bit texture count and that many TextureBinding records;
//  4. pairs {buffer parameter position, buffer handle}, ended by -1;
//  5. a 32-bit inline-sampler count and that many 64-bit words;
//  6. a 32-bit count of constant buffers bound from a sheet and that many 16-byte
//     entries {buffer position, handle, 64-bit rest}.

#include "Runtime/Core/Services/Service.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class GfxDevice;
class GpuProgram;
class GpuProgramParamRecord;
class ParamLookupCache;
class ShaderPropertySheet;
class ShaderSubProgram;

// Built-in property ID ranges.
enum : uint32_t
{
    kShaderPropBuiltinVectorBit = 0x40000000u,
    kShaderPropBuiltinMatrixBit = 0x80000000u,
    kShaderPropBuiltinTextureBits = 0xC0000000u,
    kShaderPropBuiltinMask = 0xC0000000u,
    kShaderPropBuiltinIndexMask = 0x3FFFFFFFu,
};

// Value data types.
enum ShaderParamType : int32_t
{
    kShaderParamFloat = 0,
    kShaderParamInt = 1,
    kShaderParamBool = 2,
    kShaderParamHalf = 3,
    kShaderParamShort = 4,
    kShaderParamUInt = 5,
};

// Constant-buffer kinds.
enum ConstantBufferKind : uint32_t
{
    kConstantBufferOrdinary = 0,
    kConstantBufferInstancing = 1, // name begins "KolviInstancing"
    kConstantBufferStereo = 2,     // a built-in stereo buffer of the expected size
};

const uint32_t kPreparedValueTerminator = 0x0000FFFFu;

struct ValueParamInfo
{
    int32_t nameID;
    int32_t index;     // byte offset in its constant buffer, or the location
    int32_t arraySize; // 0: not an array
    int32_t type;      // ShaderParamType
    uint8_t rows;
    uint8_t columns;
    uint8_t flags; // bit 0 matrix, bit 1 matrix stored as vectors
    uint8_t padding;

    bool IsMatrix() const { return (flags & 1) != 0; }
};

struct TextureParamInfo
{
    int32_t nameID;
    int32_t textureUnit;
    int32_t samplerUnit; // -1 none
    int32_t multisampled;
    int32_t dimension; // kTexDimAny accepts any dimension
};

struct UAVParamInfo
{
    int32_t nameID;
    int32_t index;
    int32_t originalIndex;
};

struct BufferParamInfo
{
    int32_t nameID;
    int32_t index;
    int32_t word1; // -1 unless the OpenGL ES back end gives storage-block details
    int32_t word2;
};

struct StructMemberInfo
{
    int32_t nameID;
    int32_t index;
    int32_t type;
    uint8_t rows;
    uint8_t columns;
    uint8_t padding[2];
};

struct StructParamInfo
{
    int32_t nameID;
    int32_t index;
    int32_t structSize;
    int32_t arraySize;
    dynamic_array<StructMemberInfo> members{kMemGfxDevice};
};

struct ConstantBufferInfo
{
    int32_t nameID = -1;
    dynamic_array<ValueParamInfo> values{kMemGfxDevice};
    dynamic_array<StructParamInfo> structs{kMemGfxDevice};
    uint32_t size = 0; // rounded up to 16
    int32_t bindIndex = -1;
    uint32_t kind = kConstantBufferOrdinary;
    uint32_t scalarCount = 0;
    uint32_t vectorCount = 0;
    uint32_t matrixCount = 0;
};

struct BuiltinMatrixParamInfo
{
    int32_t location = -1; // -1: the program does not read this matrix
    uint16_t rows = 0;
    uint16_t columns = 0;
    uint64_t constantBufferKey = 0; // size << 32 | name ID; 0 outside a buffer
    int32_t constantBufferIndex = -1;
    bool storedAsVectors = false;
};

// Where a looked-up value came from.
enum ShaderPropertySource : int32_t
{
    kPropertySourceSheetA = 0,
    kPropertySourceSheetB = 1,
    kPropertySourceBuiltin = 2,
    kPropertySourceDefault = 3,
};

// Kinds of property a sheet holds (the sheets' own type numbering).
enum ShaderPropertyKind : int32_t
{
    kPropertyKindFloat = 0,
    kPropertyKindVector = 1,
    kPropertyKindMatrix = 2,
    kPropertyKindTexture = 3,
    kPropertyKindConstantBuffer = 4,
    kPropertyKindBuffer = 5,
};

// The shader code's property sheets and sub-programs as the device layer reads them: the
// stream writer's lookups, and the threaded client's copies and references of sheets it
// hands to the render thread. The shaders module installs its implementation; the null
// implementation finds nothing (no defaults, no positions, empty sheets, no programs).
// Installed on the main thread; read on the thread that writes streams (the render thread
// drops the sheets it was handed).
class ShaderPropertyLookup
{
  public:
    KOLVI_SERVICE_ACCESS(ShaderPropertyLookup)
    virtual ~ShaderPropertyLookup() {}
    // A float, vector or matrix property. On success: the elements (floats, 4 per vector,
    // 16 per matrix), how many are available and the value's offset in the sheet.
    virtual bool FindValue(const ShaderPropertySheet& sheet, int nameID, ShaderPropertyKind kind, const float*& values,
                           int& availableElements, int& offset) const = 0;
    // A texture property: its texture ID and dimension, and its offset in the sheet.
    virtual bool FindTexture(const ShaderPropertySheet& sheet, int nameID, TextureID& texture, int& dimension,
                             int& offset) const = 0;
    // A constant buffer bound in the sheet (non-zero handle) and the 64-bit rest of its value.
    virtual bool FindConstantBuffer(const ShaderPropertySheet& sheet, int nameID, uint32_t& handle,
                                    uint64_t& rest) const = 0;
    virtual bool FindBuffer(const ShaderPropertySheet& sheet, int nameID, uint32_t& handle, int& offset) const = 0;
    // The default texture of a dimension and the default buffer handle.
    virtual TextureID GetDefaultTexture(int dimension) const { return TextureID(); }
    virtual uint32_t GetDefaultBuffer() const { return 0; }

    // --- Positions, for callers that find a property once and read it many times. A
    // lookup that gives layout keys answers FindTexture, FindConstantBuffer and FindBuffer
    // as FindPosition followed by the matching *At call, and FindValue's `values` as
    // GetValueBytes plus its `offset`. The key covers the names, kinds, value offsets and
    // array sizes of a sheet's properties: sheets of equal keys hold every property at the
    // same position and offset. 0 (the default): this lookup gives no positions.
    virtual uint64_t GetLayoutKey(const ShaderPropertySheet& sheet) const { return 0; }
    // The position of the property of that name and kind; -1 when the sheet has none.
    virtual int FindPosition(const ShaderPropertySheet& sheet, int nameID, ShaderPropertyKind kind) const { return -1; }
    // The sheet's value bytes and their count.
    virtual const uint8_t* GetValueBytes(const ShaderPropertySheet& sheet, size_t& size) const
    {
        size = 0;
        return nullptr;
    }
    // The Find* answers for the property at a position FindPosition gave under the sheet's
    // current layout key (false for a position the sheet does not have).
    virtual bool TextureAt(const ShaderPropertySheet& sheet, int position, TextureID& texture, int& dimension,
                           int& offset) const
    {
        return false;
    }
    virtual bool ConstantBufferAt(const ShaderPropertySheet& sheet, int position, uint32_t& handle,
                                  uint64_t& rest) const
    {
        return false;
    }
    virtual bool BufferAt(const ShaderPropertySheet& sheet, int position, uint32_t& handle, int& offset) const
    {
        return false;
    }

    // --- Sheets and programs the threaded client passes on. A sheet of no properties sets
    // nothing, and is not passed on.
    virtual int PropertyCount(const ShaderPropertySheet& sheet) const { return 0; }
    // A copy the render thread owns (one reference, dropped with ReleaseSheet).
    virtual ShaderPropertySheet* CopySheet(const ShaderPropertySheet& sheet, MemLabelId label) const { return nullptr; }
    virtual void RetainSheet(const ShaderPropertySheet& sheet) const {}
    virtual void ReleaseSheet(const ShaderPropertySheet& sheet) const {}
    // The device program of a sub-program, its parameters and its lookup cache; false for
    // a sub-program without a device program.
    virtual bool ProgramParts(ShaderSubProgram& program, GpuProgram*& gpuProgram,
                              const GpuProgramParamRecord*& parameters, ParamLookupCache*& cache) const
    {
        return false;
    }
};

class NullShaderPropertyLookup : public ShaderPropertyLookup
{
  public:
    bool FindValue(const ShaderPropertySheet&, int, ShaderPropertyKind, const float*&, int&, int&) const override
    {
        return false;
    }
    bool FindTexture(const ShaderPropertySheet&, int, TextureID&, int&, int&) const override { return false; }
    bool FindConstantBuffer(const ShaderPropertySheet&, int, uint32_t&, uint64_t&) const override { return false; }
    bool FindBuffer(const ShaderPropertySheet&, int, uint32_t&, int&) const override { return false; }
};

// Built-in names first, then the installed name service (ShaderPropertyNameService,
// Runtime/Core/Services/ShaderServices.h).
int ResolveShaderPropertyName(const char* name);

// The optional patch bookkeeping of a display-list recording client: where the prepared
// stream holds values that came from the second sheet, the device's built-ins or the
// defaults (the material's own values are recorded as they are).
struct ParamPatchList
{
    struct Entry
    {
        uint64_t streamPosition; // of the values, the texture binding or the buffer handle
        int32_t id;              // the property's name ID (built-in IDs for built-in values)
        int32_t sourceOffset;    // its value offset in the sheet, the built-in's index; -1 for a default
        uint32_t word;           // textures: texture unit | sampler unit << 16
        uint16_t availableElements;
        uint16_t arraySize; // elements the stream holds
        uint32_t extra;     // textures: dimension << 8 | multisampled
    };
    dynamic_array<Entry> floats{kMemGfxDevice};
    dynamic_array<Entry> vectors{kMemGfxDevice};
    dynamic_array<Entry> matrices{kMemGfxDevice};
    dynamic_array<Entry> textures{kMemGfxDevice};
    dynamic_array<Entry> buffers{kMemGfxDevice};
    uint64_t floatElements = 0;
    uint64_t vectorElements = 0;
    uint64_t matrixElements = 0;
    uint64_t textureEntries = 0;
    uint64_t bufferEntries = 0;
};

// Where each property a record reads was found in one pair of sheet layouts.
// PrepareValues given a cache searches the sheets by name only when a sheet's layout key
// differs from the one the positions were found under (or the lookup gives no keys).
// Owned by the caller, one per record; used by one thread at a time.
class ParamLookupCache
{
  public:
    ParamLookupCache() = default;
    ParamLookupCache(const ParamLookupCache&) = delete;
    ParamLookupCache& operator=(const ParamLookupCache&) = delete;

    // Forgets the positions (the next use searches again).
    void Invalidate() { m_Valid = false; }

    // A property's positions in the material's sheet and in the global one (-1: absent).
    struct Positions
    {
        int32_t a = -1;
        int32_t b = -1;
    };
    // Where a value is read: a sheet's bytes at an offset, a built-in value by index, or
    // the default.
    struct ValueSlot
    {
        uint32_t offset = 0; // in the sheet's value bytes, or the built-in value's index
        uint16_t available = 0;
        uint16_t stride = 0; // bytes between elements
        uint8_t source = 0;  // ShaderPropertySource
    };

  private:
    friend class GpuProgramParamRecord;

    bool m_Valid = false;
    const GpuProgramParamRecord* m_Record = nullptr;
    const ShaderPropertyLookup* m_Lookup = nullptr;
    uint64_t m_KeyA = 0; // 0: no sheet
    uint64_t m_KeyB = 0;
    // The record's own values, then those of each constant buffer in order.
    dynamic_array<ValueSlot> m_Values{kMemGfxDevice};
    dynamic_array<Positions> m_ConstantBuffers{kMemGfxDevice};
    dynamic_array<Positions> m_Textures{kMemGfxDevice};
    dynamic_array<Positions> m_Buffers{kMemGfxDevice};
};

class GpuProgramParamRecord
{
  public:
    GpuProgramParamRecord();
    ~GpuProgramParamRecord();

    // cb: constant-buffer position or -1; memberOf: structure position in that buffer or
    // -1; usedNames: optional output of the non-built-in property IDs read.
    void AddValueParam(const char* name, int index, int arraySize, int type, int rows, int columns, int cb,
                       int memberOf, uint32_t flags, dynamic_array<int32_t>* usedNames);
    void AddVectorParam(const char* name, int index, int arraySize, int type, int columns, int cb, int memberOf,
                        dynamic_array<int32_t>* usedNames);
    void AddMatrixParam(const char* name, int index, int arraySize, int type, int rows, int columns, int cb,
                        int memberOf, dynamic_array<int32_t>* usedNames);
    void AddTextureParam(const char* name, int textureUnit, int samplerUnit, bool multisampled, int dimension,
                         dynamic_array<int32_t>* usedNames);
    void AddUAVParam(const char* name, int index, int originalIndex, dynamic_array<int32_t>* usedNames);
    void AddBufferParam(const char* name, int index, dynamic_array<int32_t>* usedNames, int word1 = -1, int word2 = -1);
    // Appends a constant buffer; returns its position. Size rounds up to 16; kind from
    // the name ("KolviInstancing..." = 1) unless `stereoKind` marks a stereo buffer.
    int AddConstantBuffer(const char* name, uint32_t size, int bindIndex, bool stereoKind = false);
    // Appends a structure to a constant buffer; returns its position.
    int AddStructParam(int cb, const char* name, int index, int structSize, int arraySize);
    void AddInlineSampler(uint32_t bindPoint, uint32_t samplerState);
    void Finalize();

    // Appends one prepared stream to `out`. sheetA: the material's, sheetB: the global
    // one (either may be null). Returns the stream's size.
    // With a cache, properties are found by their kept positions while the sheets' layouts
    // stay as they were.
    size_t PrepareValues(GfxDevice& device, const ShaderPropertySheet* sheetA, const ShaderPropertySheet* sheetB,
                         dynamic_array<uint8_t>& out, uint64_t basePosition = 0, ParamPatchList* patches = nullptr,
                         bool* outMissingTexture = nullptr, ParamLookupCache* cache = nullptr) const;
    // The single-sheet form (OpenGL ES SetShaderPropertiesCopied).
    size_t PrepareValuesFromSheet(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& out) const;

    uint32_t GetScalarCount() const { return m_ScalarCount; }
    uint32_t GetVectorCount() const { return m_VectorCount; }
    uint32_t GetMatrixCount() const { return m_MatrixCount; }
    int32_t GetPreparedSize() const { return m_PreparedSize; }
    const dynamic_array<ValueParamInfo>& GetValueParams() const { return m_ValueParams; }
    const dynamic_array<TextureParamInfo>& GetTextureParams() const { return m_TextureParams; }
    const dynamic_array<UAVParamInfo>& GetUAVParams() const { return m_UAVParams; }
    const dynamic_array<BufferParamInfo>& GetBufferParams() const { return m_BufferParams; }
    const dynamic_array<uint64_t>& GetInlineSamplers() const { return m_InlineSamplers; }
    const dynamic_array<ConstantBufferInfo>& GetConstantBuffers() const { return m_ConstantBuffers; }
    dynamic_array<ConstantBufferInfo>& GetConstantBuffers() { return m_ConstantBuffers; }
    dynamic_array<uint64_t>& GetImageParams() { return m_ImageParams; }
    dynamic_array<int32_t>& GetConstantBufferWords() { return m_ConstantBufferWords; }
    const BuiltinMatrixParamInfo& GetBuiltinMatrixParam(int index) const { return m_BuiltinMatrices[index]; }
    bool IsFinalized() const { return m_Finalized; }

  private:
    // The cache's positions for these sheets, found again when a layout changed; null when
    // the sheets can only be searched by name.
    const ParamLookupCache* UpdateLookupCache(ParamLookupCache* cache, GfxDevice& device,
                                              const ShaderPropertySheet* sheetA,
                                              const ShaderPropertySheet* sheetB) const;
    void AddValue(const char* name, int index, int arraySize, int type, int rows, int columns, int cb, int memberOf,
                  uint32_t flags, dynamic_array<int32_t>* usedNames, bool checkBuiltinMatrix);

    uint32_t m_ScalarCount;
    uint32_t m_VectorCount;
    uint32_t m_MatrixCount;
    int32_t m_PreparedSize;
    dynamic_array<ValueParamInfo> m_ValueParams;
    dynamic_array<TextureParamInfo> m_TextureParams;
    dynamic_array<UAVParamInfo> m_UAVParams;
    dynamic_array<BufferParamInfo> m_BufferParams;
    dynamic_array<uint64_t> m_InlineSamplers;
    dynamic_array<ConstantBufferInfo> m_ConstantBuffers;
    dynamic_array<uint64_t> m_ImageParams;
    dynamic_array<int32_t> m_ConstantBufferWords;
    BuiltinMatrixParamInfo m_BuiltinMatrices[6];
    bool m_Finalized;
};

// The name the other back ends use for the record.
typedef GpuProgramParamRecord GpuProgramParameters;

// Readers of the stream: each takes the position of its block and returns the position
// after it.
size_t ApplyTextureBlock(const uint8_t* stream, size_t position, GfxDevice& device, ShaderType stage);
size_t ApplyInlineSamplerBlock(const uint8_t* stream, size_t position, GfxDevice& device, ShaderType stage);
// Skips one value block (own values or one constant buffer's).
size_t SkipValueBlock(const uint8_t* stream, size_t position, const dynamic_array<ValueParamInfo>& params,
                      uint32_t scalarCount, uint32_t vectorCount);
