/*
 * Describes a shader as nested plain records: a shader holds sub-shaders, these hold passes, a
 * pass holds a render state and six program slots, and a slot holds the variants with their
 * parameters. Each Transfer passes its children on through the transfer object, so one call on the
 * top record walks the tree, and the order of the calls is the order of the fields in a plain
 * stream. Defaults matter, because a field that a stored type tree lacks keeps its value in
 * memory. Transfer moves only name indices, so the tables must be built before it writes and
 * resolved after it reads.
 */
#pragma once
// The stored form of a shader: declared properties, sub-shaders, passes with their render
// state, and per stage the compiled variants with their parameter tables, vertex channel
// bindings and keywords. Each record lists its fields once in a Transfer template, so the
// same description writes, reads (plain and type-tree checked), describes and remaps it.
//
// Names that the parameter records and keyword lists carry are stored once per pass in
// its name table ("m_NameIndices"); BuildPassNameTables fills the tables before writing,
// ResolvePassNames turns the indices back into names and keyword bits after reading.
// Property names of render-state values are FastPropertyNames in memory (-1 none,
// written as "<noninit>"); tag maps are tag ids in memory and strings in files.
//
// Ownership: plain values; a Shader owns its parsed form until its runtime form is built.
// Threading: the thread that reads or writes the owning object.

#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ShaderLocalKeywordMap;

// Transfers a FastPropertyName as its name string.
template <class TransferFunction>
void TransferPropertyName(FastPropertyName& name, const char* field, TransferFunction& transfer)
{
    // Starts from the current name, so a field a stored tree lacks leaves it unchanged.
    std::string text = name.GetName();
    transfer.Transfer(text, field);
    // A plain read always fills the field, while a type-tree read may not find it; in that case
    // the name is not looked up again.
    if (transfer.IsReading() && (!transfer.IsSafeBinaryRead() || transfer.DidReadLastProperty()))
        name.Init(text.c_str());
}

// Transfers a stored narrow signed integer into a 32-bit in-memory field.
template <class TransferFunction> void TransferInt8(int32_t& value, const char* field, TransferFunction& transfer)
{
    // Starts from the current value, so a field missing in a stored tree leaves it as it was. Only
    // -128 to 127 survive the narrowing: 200 would come back as -56.
    int8_t narrow = int8_t(value);
    transfer.Transfer(narrow, field);
    if (transfer.IsReading())
        value = narrow;
}

// Goes through strings in both directions: ids become text for writing, and reading looks the ids
// up again, so a file does not depend on the id numbers of the run that wrote it.
struct SerializedTagMap
{
    ShaderTagMap tags;
    static const char* GetTypeString() { return "SerializedTagMap"; }
    // The records here hold numbers and text and name other shaders and textures instead of
    // pointing at them. A record that gains an object reference has to answer true, and so do the
    // records that contain it.
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // An ordered map, so tags are written sorted by their key text whatever ids they have.
        std::map<std::string, std::string> named;
        if (!transfer.IsReading())
            for (const auto& pair : tags)
                named[GetShaderTagName(pair.first)] = GetShaderTagName(pair.second);
        transfer.Transfer(named, "tags");
        // Keys the stored map does not name keep their values.
        if (transfer.IsReading() && (!transfer.IsSafeBinaryRead() || transfer.DidReadLastProperty()))
        {
            for (const auto& pair : named)
                tags[GetShaderTagID(pair.first.c_str())] = GetShaderTagID(pair.second.c_str());
        }
    }
};

// One render-state value: a constant together with a property name. Both are stored in every case,
// so the constant is not lost when a name is set.
struct SerializedShaderFloatValue
{
    float val = 0.0f;
    FastPropertyName name;
    SerializedShaderFloatValue() = default;
    // Explicit, yet it still allows brace defaults such as colMask{15} below.
    explicit SerializedShaderFloatValue(float v) : val(v) {}
    static const char* GetTypeString() { return "SerializedShaderFloatValue"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(val, "val");
        TransferPropertyName(name, "name", transfer);
    }
};

// Each component has a property name of its own and the vector has one more, so five names are
// stored for each value.
struct SerializedShaderVectorValue
{
    SerializedShaderFloatValue x, y, z, w;
    FastPropertyName name;
    static const char* GetTypeString() { return "SerializedShaderVectorValue"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
        TransferPropertyName(name, "name", transfer);
    }
};

// Blend settings of one slot. Even the fields that look like whole numbers are float values with a
// name, so that each can refer to a property. The field names also serve version 1 of
// SerializedShaderState, which reads them without a record around them; renaming one changes that
// path too.
struct SerializedShaderRTBlendState
{
    // Slots 1 to 7 keep these defaults when a version 1 state is read into a fresh object.
    SerializedShaderFloatValue srcBlend{1}, destBlend{0}, srcBlendAlpha{1}, destBlendAlpha{0}, blendOp{0},
        blendOpAlpha{0}, colMask{15};
    static const char* GetTypeString() { return "SerializedShaderRTBlendState"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(srcBlend, "srcBlend");
        transfer.Transfer(destBlend, "destBlend");
        transfer.Transfer(srcBlendAlpha, "srcBlendAlpha");
        transfer.Transfer(destBlendAlpha, "destBlendAlpha");
        transfer.Transfer(blendOp, "blendOp");
        transfer.Transfer(blendOpAlpha, "blendOpAlpha");
        transfer.Transfer(colMask, "colMask");
    }
};

// Used three times in a state, for the general, front and back entries. The order of the calls in
// Transfer sets the layout, not the order of the declarations.
struct SerializedStencilOp
{
    SerializedShaderFloatValue pass, fail, zFail, comp;
    static const char* GetTypeString() { return "SerializedStencilOp"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(pass, "pass");
        transfer.Transfer(fail, "fail");
        transfer.Transfer(zFail, "zFail");
        transfer.Transfer(comp, "comp");
    }
};

struct SerializedShaderState
{
    std::string m_Name;
    SerializedShaderRTBlendState rtBlend[8];
    bool rtSeparateBlend = false;
    // Without braces these start at 0 with no property name, unlike fogMode and gpuProgramID,
    // which start at -1.
    SerializedShaderFloatValue zClip, zTest, zWrite, culling, offsetFactor, offsetUnits, alphaToMask;
    SerializedStencilOp stencilOp, stencilOpFront, stencilOpBack;
    SerializedShaderFloatValue stencilReadMask, stencilWriteMask, stencilRef, fogStart, fogEnd, fogDensity;
    SerializedShaderVectorValue fogColor;
    int32_t fogMode = -1;
    int32_t gpuProgramID = -1;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    bool lighting = false;

    static const char* GetTypeString() { return "SerializedShaderState"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // A change to the fields needs a higher number here and a branch like the one below for
        // older trees. A plain read takes no such branch and expects the current layout.
        transfer.SetVersion(2);
        transfer.Transfer(m_Name, "m_Name");
        static const char* const kNames[8] = {"rtBlend0", "rtBlend1", "rtBlend2", "rtBlend3",
                                              "rtBlend4", "rtBlend5", "rtBlend6", "rtBlend7"};
        // All eight slots are written whatever rtSeparateBlend says, so the set of fields is
        // fixed. A type-tree read finds a slot by its text, so name i has to stay with slot i.
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(rtBlend[i], kNames[i]);
        transfer.Transfer(rtSeparateBlend, "rtSeparateBlend");
        // The bool is narrower than the fields around it; Align brings the stream back to a
        // boundary. Reader and writer share this call, and dropping it would shift everything a
        // plain read takes next.
        transfer.Align();
        // Version 1 kept one blend state, as fields of the state itself.
        if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1))
        {
            // Calling Transfer on the slot directly reads srcBlend and the others at the level of
            // the state, where version 1 has them; going through transfer.Transfer would look for
            // a nested record instead.
            rtBlend[0].Transfer(transfer);
            // A single blend state cannot differ between targets, so the flag is cleared whatever
            // the object held before.
            rtSeparateBlend = false;
        }
        transfer.Transfer(zClip, "zClip");
        transfer.Transfer(zTest, "zTest");
        transfer.Transfer(zWrite, "zWrite");
        transfer.Transfer(culling, "culling");
        transfer.Transfer(offsetFactor, "offsetFactor");
        transfer.Transfer(offsetUnits, "offsetUnits");
        transfer.Transfer(alphaToMask, "alphaToMask");
        transfer.Transfer(stencilOp, "stencilOp");
        transfer.Transfer(stencilOpFront, "stencilOpFront");
        transfer.Transfer(stencilOpBack, "stencilOpBack");
        transfer.Transfer(stencilReadMask, "stencilReadMask");
        transfer.Transfer(stencilWriteMask, "stencilWriteMask");
        transfer.Transfer(stencilRef, "stencilRef");
        transfer.Transfer(fogStart, "fogStart");
        transfer.Transfer(fogEnd, "fogEnd");
        transfer.Transfer(fogDensity, "fogDensity");
        transfer.Transfer(fogColor, "fogColor");
        transfer.Transfer(fogMode, "fogMode");
        transfer.Transfer(gpuProgramID, "gpuProgramID");
        transfer.Transfer(m_Tags, "m_Tags");
        transfer.Transfer(m_LOD, "m_LOD");
        transfer.Transfer(lighting, "lighting");
        transfer.Align();
    }
};

// ---- parameter records (names are filled from the pass name table) ----

struct VectorParameter
{
    // Not transferred: only nameIndex goes into the file, and ResolvePassNames brings the text
    // back. For a struct member it is the part after the dot.
    std::string name;
    // nameIndex stays -1 until a table is built, and resolving leaves such a record's name alone.
    int32_t nameIndex = -1, index = -1, arraySize = 0, type = 0, dim = 0;
    static const char* GetTypeString() { return "VectorParameter"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(nameIndex, "m_NameIndex");
        transfer.Transfer(index, "m_Index");
        transfer.Transfer(arraySize, "m_ArraySize");
        // type and dim take one byte each in the file; the Align below closes the gap before the
        // next array element starts.
        TransferInt8(type, "m_Type", transfer);
        TransferInt8(dim, "m_Dim", transfer);
        transfer.Align();
    }
};

// Laid out like VectorParameter, but its last byte is rowCount. The field names differ in the type
// tree, so one record cannot stand in for the other.
struct MatrixParameter
{
    std::string name;
    int32_t nameIndex = -1, index = -1, arraySize = 0, type = 0, rowCount = 0;
    static const char* GetTypeString() { return "MatrixParameter"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(nameIndex, "m_NameIndex");
        transfer.Transfer(index, "m_Index");
        transfer.Transfer(arraySize, "m_ArraySize");
        TransferInt8(type, "m_Type", transfer);
        TransferInt8(rowCount, "m_RowCount", transfer);
        transfer.Align();
    }
};

struct TextureParameter
{
    std::string name;
    int32_t nameIndex = -1, index = -1, samplerIndex = -1;
    // Followed in the file by the 8-bit dim with no padding between them, so a single Align after
    // both is enough.
    bool multiSampled = false;
    int32_t dim = 0;
    static const char* GetTypeString() { return "TextureParameter"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(nameIndex, "m_NameIndex");
        transfer.Transfer(index, "m_Index");
        transfer.Transfer(samplerIndex, "m_SamplerIndex");
        transfer.Transfer(multiSampled, "m_MultiSampled");
        TransferInt8(dim, "m_Dim", transfer);
        transfer.Align();
    }
};

// Serves two lists of a sub-program, its buffers and its constant buffer bindings. The stored
// fields are all 32 bits wide, so no Align is needed.
struct BufferBinding
{
    std::string name;
    int32_t nameIndex = -1, index = -1;
    static const char* GetTypeString() { return "BufferBinding"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(nameIndex, "m_NameIndex");
        transfer.Transfer(index, "m_Index");
    }
};

struct UAVParameter
{
    std::string name;
    // index and originalIndex are independent: the builder stores both as given and derives
    // neither from the other.
    int32_t nameIndex = -1, index = -1, originalIndex = -1;
    static const char* GetTypeString() { return "UAVParameter"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(nameIndex, "m_NameIndex");
        transfer.Transfer(index, "m_Index");
        transfer.Transfer(originalIndex, "m_OriginalIndex");
    }
};

// Has no name and no name index, so the walk that fills and resolves the pass name table leaves it
// out.
struct SamplerParameter
{
    uint32_t sampler = 0;
    int32_t bindPoint = -1;
    static const char* GetTypeString() { return "SamplerParameter"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sampler, "sampler");
        transfer.Transfer(bindPoint, "bindPoint");
    }
};

// A struct inside a constant buffer, with members named relative to it. The builders match the
// text before the first dot, so a struct whose own name contains a dot would never receive
// members.
struct StructParameter
{
    std::string name;
    int32_t nameIndex = -1, index = -1, arraySize = 0, structSize = 0;
    std::vector<VectorParameter> vectorMembers;
    std::vector<MatrixParameter> matrixMembers;
    static const char* GetTypeString() { return "StructParameter"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(nameIndex, "m_NameIndex");
        transfer.Transfer(index, "m_Index");
        transfer.Transfer(arraySize, "m_ArraySize");
        transfer.Transfer(structSize, "m_StructSize");
        // Vectors come before matrices here, while ConstantBuffer stores matrices first. Both
        // orders are part of the layout and must not be made alike.
        transfer.Transfer(vectorMembers, "m_VectorMembers");
        transfer.Align();
        transfer.Transfer(matrixMembers, "m_MatrixMembers");
        transfer.Align();
    }
};

// Collects the parameters added while it is the last buffer of its sub-program. If two of its
// structs have the same name, the builders give the members to the first.
struct ConstantBuffer
{
    std::string name;
    int32_t nameIndex = -1;
    std::vector<MatrixParameter> matrixParams;
    std::vector<VectorParameter> vectorParams;
    std::vector<StructParameter> structParams;
    int32_t size = 0;
    static const char* GetTypeString() { return "ConstantBuffer"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The stored order, matrices before vectors, differs from the order in which the name
        // table visits them. That does no harm, because records are tied to the table by index and
        // not by position.
        transfer.Transfer(nameIndex, "m_NameIndex");
        transfer.Transfer(matrixParams, "m_MatrixParams");
        transfer.Align();
        transfer.Transfer(vectorParams, "m_VectorParams");
        transfer.Align();
        transfer.Transfer(structParams, "m_StructParams");
        transfer.Align();
        transfer.Transfer(size, "m_Size");
    }
};

// One source and target pair, two bytes in the file with no Align of its own. Three pairs take 6
// bytes after the array's length, so the owner has to align after the list. Both numbers must fit
// in 8 signed bits.
struct ShaderBindChannel
{
    int32_t source = 0;
    int32_t target = 0;
    static const char* GetTypeString() { return "ShaderBindChannel"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferInt8(source, "source", transfer);
        TransferInt8(target, "target", transfer);
    }
};

// Lives in memory only and has no Transfer. An empty file and line -1 stand for an error without a
// position.
struct ShaderError
{
    std::string message, details, file;
    int32_t line = -1;
    int32_t platform = 0;
    bool warning = false;
    bool programError = false;
    bool operator<(const ShaderError& other) const;
};

// Errors first, then by file, platform, line and message; equal errors are kept once.
class ShaderErrors
{
  public:
    void AddError(const std::string& message, int platform, bool warning);
    // Hands out the list as const, because the binary search in AddError needs its order intact. A
    // later AddError may move the elements, so do not keep pointers or iterators into it.
    const std::vector<ShaderError>& Get() const { return m_Errors; }

  private:
    std::vector<ShaderError> m_Errors; // kept sorted
};

// Valid channel pairs of a vertex input binding; an invalid pair adds "Invalid channel binding".
bool IsValidChannelBinding(int source, int target, ShaderErrors& errors);

// Keeps the bindings and a bit mask of their sources. The mask is stored beside the list because
// it also holds sources bound to target -1, which add no channel and could not be worked out from
// the list.
struct ParserBindChannels
{
    std::vector<ShaderBindChannel> channels;
    uint32_t sourceMap = 0;
    static const char* GetTypeString() { return "ParserBindChannels"; }
    static bool MightContainPPtr() { return false; }
    // validate: refuse invalid pairs. Target -1 only marks the source as used.
    void Bind(int source, int target, bool validate, ShaderErrors& errors);
    // Returns the mask without storing it; sourceMap stays as it is unless the caller assigns the
    // result.
    uint32_t ComputeSourceMap() const;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(channels, "m_Channels");
        transfer.Align();
        transfer.Align();
        // The stored field is a signed 32-bit number. The casts keep every bit, so a mask with bit
        // 31 set is written as a negative number and comes back the same.
        int32_t map = int32_t(sourceMap);
        transfer.Transfer(map, "m_SourceMap");
        if (transfer.IsReading())
            sourceMap = uint32_t(map);
    }
};

// One compiled variant of a stage. keywords is the working form and the two index lists are the
// stored form, so a change to keywords reaches a file only after the pass name table has been
// rebuilt. The records of the variant depend on the same table.
struct SerializedSubProgram
{
    uint32_t blobIndex = 0xFFFFFFFFu;
    ParserBindChannels channels;
    // Positions in the nameIndices of the pass that holds this variant, not numbers from a keyword
    // map. A variant moved to another pass needs that pass's table rebuilt before it is written.
    std::vector<uint16_t> globalKeywordIndices;
    std::vector<uint16_t> localKeywordIndices;
    int32_t hardwareTier = 3;
    int32_t gpuProgramType = 0;
    std::vector<VectorParameter> vectorParams;
    std::vector<MatrixParameter> matrixParams;
    std::vector<TextureParameter> textureParams;
    std::vector<BufferBinding> bufferParams;
    // The order counts while building, because the last entry receives new parameters.
    std::vector<ConstantBuffer> constantBuffers;
    std::vector<BufferBinding> constantBufferBindings;
    std::vector<UAVParameter> uavParams;
    std::vector<SamplerParameter> samplers;
    int32_t shaderRequirements = 0;
    // In memory only: the program bytes of an entry read from the program data, and the
    // variant's keywords.
    std::vector<uint8_t> code;
    ShaderKeywordSet keywords;

    static const char* GetTypeString() { return "SerializedSubProgram"; }
    static bool MightContainPPtr() { return false; }

    // Builders: a name with a '.' whose head names a struct of the last constant buffer
    // goes into that struct; otherwise into the last constant buffer, or the own lists.
    void AddVectorParam(const char* name, int index, int arraySize, int type, int dimension);
    void AddMatrixParam(const char* name, int index, int arraySize, int type, int rowCount);
    void AddConstantBuffer(const char* name, int size);
    // Has to come after AddConstantBuffer and before the members of the struct, which are matched
    // to it by name.
    void AddStructParam(const char* name, int index, int arraySize, int structSize);
    void AddTextureParam(const char* name, int index, int samplerIndex, bool multiSampled, int dimension);
    void AddUAVParam(const char* name, int index, int originalIndex);
    void AddBufferParam(const char* name, int index);
    void AddConstantBufferBinding(const char* name, int index);
    void AddSamplerParam(uint32_t sampler, int bindPoint);

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(blobIndex, "m_BlobIndex");
        transfer.Transfer(channels, "m_Channels");
        // Version 2 and older kept one list of keywords, all of them global.
        if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(2))
        {
            // The old list goes into the global one and localKeywordIndices is not touched, so it
            // stays empty in a fresh object. Resolving then treats every index of the old list as
            // a global keyword.
            transfer.Transfer(globalKeywordIndices, "m_KeywordIndices");
            transfer.Align();
        }
        else
        {
            transfer.Transfer(globalKeywordIndices, "m_GlobalKeywordIndices");
            // An odd number of 16-bit indices ends off a 32-bit boundary, so the stream is aligned
            // before the next list.
            transfer.Align();
            transfer.Transfer(localKeywordIndices, "m_LocalKeywordIndices");
            transfer.Align();
        }
        // These two share one Align, as each takes a single byte. Both must fit in -128 to 127.
        TransferInt8(hardwareTier, "m_ShaderHardwareTier", transfer);
        TransferInt8(gpuProgramType, "m_GpuProgramType", transfer);
        transfer.Align();
        transfer.Transfer(vectorParams, "m_VectorParams");
        transfer.Align();
        transfer.Transfer(matrixParams, "m_MatrixParams");
        transfer.Align();
        transfer.Transfer(textureParams, "m_TextureParams");
        transfer.Align();
        transfer.Transfer(bufferParams, "m_BufferParams");
        transfer.Align();
        transfer.Transfer(constantBuffers, "m_ConstantBuffers");
        transfer.Align();
        transfer.Transfer(constantBufferBindings, "m_ConstantBufferBindings");
        transfer.Align();
        transfer.Transfer(uavParams, "m_UAVParams");
        transfer.Align();
        transfer.Transfer(samplers, "m_Samplers");
        transfer.Align();
        transfer.Transfer(shaderRequirements, "m_ShaderRequirements");
    }
};

// Wraps the list of variants so that each stage of a pass is a record of its own in the file,
// under names such as "progVertex".
struct SerializedProgram
{
    std::vector<SerializedSubProgram> subPrograms;
    static const char* GetTypeString() { return "SerializedProgram"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(subPrograms, "m_SubPrograms");
        transfer.Align();
    }
};

// SerializedPass stores these as a plain int32, so the numbers are part of the file format: a new
// kind needs a new number, and the existing ones must stay.
enum SerializedPassType : int32_t
{
    kSerializedPassNormal = 0,
    kSerializedPassUse = 1,
    kSerializedPassGrab = 2,
};

struct SerializedPass
{
    // Shared by the variants of all stages of this pass. The map is sorted by text while the
    // indices follow first use, so the first entry need not have index 0.
    std::map<std::string, int32_t> nameIndices;
    int32_t type = kSerializedPassNormal;
    SerializedShaderState state;
    // Bit n covers programs[n]: vertex and fragment give 2 + 4 = 6. Transfer stores stages 1 to 5
    // whatever the mask says, but building and resolving names skip a stage whose bit is clear, so
    // the mask has to be set before either runs.
    uint32_t programMask = 0;
    // Stage 0 is never stored; 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain.
    SerializedProgram programs[6];
    bool hasInstancingVariant = false;
    bool hasProceduralInstancingVariant = false;
    std::string useName;
    std::string name;
    std::string textureName;
    SerializedTagMap tags;

    static const char* GetTypeString() { return "SerializedPass"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Stored ahead of the programs, yet the indices are not turned into names during the read;
        // that waits for ResolvePassNames.
        transfer.Transfer(nameIndices, "m_NameIndices");
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(state, "m_State");
        transfer.Transfer(programMask, "m_ProgramMask");
        transfer.Transfer(programs[1], "progVertex");
        transfer.Transfer(programs[2], "progFragment");
        transfer.Transfer(programs[3], "progGeometry");
        transfer.Transfer(programs[4], "progHull");
        transfer.Transfer(programs[5], "progDomain");
        transfer.Transfer(hasInstancingVariant, "m_HasInstancingVariant");
        transfer.Transfer(hasProceduralInstancingVariant, "m_HasProceduralInstancingVariant");
        transfer.Align();
        // The three strings are stored for every kind of pass, whatever type says.
        transfer.Transfer(useName, "m_UseName");
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(textureName, "m_TextureName");
        transfer.Transfer(tags, "m_Tags");
    }
};

// The default texture is given by name, not as a reference, so reading a property needs no texture
// object.
struct SerializedTextureProperty
{
    std::string defaultName;
    int32_t texDim = 1;
    static const char* GetTypeString() { return "SerializedTextureProperty"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(defaultName, "m_DefaultName");
        transfer.Transfer(texDim, "m_TexDim");
    }
};

// Stored as an int32 in SerializedProperty, so these numbers are fixed by the files as well.
enum SerializedPropertyType : int32_t
{
    kSerializedPropColor = 0,
    kSerializedPropVector = 1,
    kSerializedPropFloat = 2,
    kSerializedPropRange = 3,
    kSerializedPropTexture = 4,
};

// One record serves all property types: defValue and defTexture are both stored whatever type
// says, and a reader has to look at type to know which one applies.
struct SerializedProperty
{
    std::string name;
    std::string description;
    std::vector<std::string> attributes;
    int32_t type = 0;
    uint32_t flags = 0;
    float defValue[4] = {0, 0, 0, 0};
    SerializedTextureProperty defTexture;
    static const char* GetTypeString() { return "SerializedProperty"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(description, "m_Description");
        transfer.Transfer(attributes, "m_Attributes");
        transfer.Align();
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(flags, "m_Flags");
        // The index is part of the field's name: these are four separate floats, not an array. A
        // type-tree read matches the exact strings, brackets included.
        transfer.Transfer(defValue[0], "m_DefValue[0]");
        transfer.Transfer(defValue[1], "m_DefValue[1]");
        transfer.Transfer(defValue[2], "m_DefValue[2]");
        transfer.Transfer(defValue[3], "m_DefValue[3]");
        transfer.Transfer(defTexture, "m_DefTexture");
    }
};

// Gives the property list a record of its own, so the file has "m_Props" inside "m_PropInfo".
struct SerializedProperties
{
    std::vector<SerializedProperty> props;
    static const char* GetTypeString() { return "SerializedProperties"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(props, "m_Props");
        transfer.Align();
    }
};

// The passes do not share a name table, so adding or dropping one leaves the indices of the others
// valid.
struct SerializedSubShader
{
    std::vector<SerializedPass> passes;
    SerializedTagMap tags;
    int32_t lod = 0;
    static const char* GetTypeString() { return "SerializedSubShader"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(passes, "m_Passes");
        transfer.Align();
        transfer.Transfer(tags, "m_Tags");
        transfer.Transfer(lod, "m_LOD");
    }
};

// Text on both sides, so the record can be read whether or not the shader it names exists.
struct SerializedShaderDependency
{
    std::string from;
    std::string to;
    static const char* GetTypeString() { return "SerializedShaderDependency"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(from, "from");
        transfer.Transfer(to, "to");
    }
};

// The root record. To write, call BuildPassNameTables and then Transfer; to read, call Transfer
// and then ResolvePassNames. Leaving out the first step writes -1 or indices from an older table;
// leaving out the last leaves a freshly read form without parameter names or keyword bits.
struct SerializedShader
{
    SerializedProperties propInfo;
    std::vector<SerializedSubShader> subShaders;
    std::string name;
    std::string customEditorName;
    std::string fallbackName;
    std::vector<SerializedShaderDependency> dependencies;
    bool disableNoSubshadersMessage = false;

    static const char* GetTypeString() { return "SerializedShader"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(propInfo, "m_PropInfo");
        transfer.Transfer(subShaders, "m_SubShaders");
        transfer.Align();
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(customEditorName, "m_CustomEditorName");
        transfer.Transfer(fallbackName, "m_FallbackName");
        transfer.Transfer(dependencies, "m_Dependencies");
        transfer.Align();
        transfer.Transfer(disableNoSubshadersMessage, "m_DisableNoSubshadersMessage");
        transfer.Align();
    }

    // Name tables of every pass, before writing (names and keyword sets -> indices).
    void BuildPassNameTables(const ShaderLocalKeywordMap& keywords);
    // After reading (indices -> names and keyword bits; keywords registered in the maps).
    void ResolvePassNames(ShaderLocalKeywordMap& keywords);
};

// Handles a single pass and replaces its table. The keyword map is const here because building
// only reads it, while resolving may register keywords in it. A stage outside programMask keeps
// its old indices.
void RebuildPassNameTable(SerializedPass& pass, const ShaderLocalKeywordMap& keywords);
// Leaves the table and the index lists unchanged, so the names can be resolved again, for instance
// against another keyword map.
void ResolvePassNames(SerializedPass& pass, ShaderLocalKeywordMap& keywords);
