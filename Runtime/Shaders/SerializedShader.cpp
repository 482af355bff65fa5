/*
 * Builds and converts the stored form of a shader: it collects errors without duplicates, checks
 * and records vertex channel bindings, fills a variant's parameter lists, and moves names between
 * the records and a pass's name table. The builder calls depend on their order, since the last
 * constant buffer added receives the parameters that follow it. Before writing, the table is
 * rebuilt from the names and keyword sets; after reading, the same walk over the records puts the
 * names back. Both directions visit only the stages whose bit is set in the pass's programMask.
 */
#include "Runtime/Shaders/SerializedShader.h"

#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <unordered_map>

// ---- errors and channel bindings ----

bool ShaderError::operator<(const ShaderError& other) const
{
    // false orders before true, which puts errors ahead of warnings. details and programError take
    // no part, so two entries that differ only there count as equal.
    return std::tie(warning, file, platform, line, message) <
           std::tie(other.warning, other.file, other.platform, other.line, other.message);
}

// Leaves file empty and line at -1, so entries added here differ only by warning, platform and
// message.
void ShaderErrors::AddError(const std::string& message, int platform, bool warning)
{
    ShaderError error;
    error.message = message;
    error.platform = platform;
    error.warning = warning;
    // lower_bound gives the first entry not less than the new one: either its equal, which ends
    // the call, or the place where inserting keeps the list sorted for the next search.
    auto it = std::lower_bound(m_Errors.begin(), m_Errors.end(), error);
    if (it != m_Errors.end() && !(error < *it) && !(*it < error))
        return;
    m_Errors.insert(it, error);
}

// Target -1 and targets 13 to 28 pass with whatever source, even a negative one. Otherwise source
// 0 needs target 0, sources 1 to 3 need the same target, 4 to 11 pair freely with 4 to 12, and 12
// and 13 go to 29 and 30. So 5 to 4 passes, while 2 to 3 is refused.
bool IsValidChannelBinding(int source, int target, ShaderErrors& errors)
{
    bool valid = (source == 0 && target == 0) || target == -1 || (target >= 13 && target <= 28) ||
                 (source == target && source >= 1 && source <= 3) ||
                 (source >= 4 && source <= 11 && target >= 4 && target <= 12) || (source == 12 && target == 29) ||
                 (source == 13 && target == 30);
    if (!valid)
    {
        // The fixed text takes 30 characters and two 32-bit ints at most 11 each, so 52 plus the
        // terminator fits.
        char text[64];
        std::snprintf(text, sizeof(text), "Invalid channel binding (%d to %d)", source, target);
        errors.AddError(text, 0, false);
    }
    return valid;
}

// A later call for the same target replaces the source instead of adding a second channel.
// sourceMap only gains bits: after 4 to 4 and then 5 to 4, one channel (5 to 4) is left and
// sourceMap is 0x30.
void ParserBindChannels::Bind(int source, int target, bool validate, ShaderErrors& errors)
{
    if (validate && !IsValidChannelBinding(source, target, errors))
        return;
    if (target != -1)
    {
        bool replaced = false;
        for (ShaderBindChannel& channel : channels)
            if (channel.target == target)
            {
                channel.source = source;
                replaced = true;
                break;
            }
        if (!replaced)
            channels.push_back(ShaderBindChannel{source, target});
    }
    // Some targets accept any source and validation may be off, so the range is tested here;
    // shifting a 32-bit value by a negative count or by 32 or more is undefined.
    if (source >= 0 && source < 32)
        sourceMap |= 1u << source;
}

// Counts just the channels present now, without sources that were replaced or bound to target -1.
// In the example at Bind it gives 0x20.
uint32_t ParserBindChannels::ComputeSourceMap() const
{
    uint32_t map = 0;
    for (const ShaderBindChannel& channel : channels)
        if (channel.target != -1 && channel.source >= 0 && channel.source < 32)
            map |= 1u << channel.source;
    return map;
}

// ---- sub-program builders ----

namespace
{
    // The struct of the last constant buffer named by the head of "Struct.member", or null.
    StructParameter* FindStructFor(SerializedSubProgram& sub, const char* name, const char*& member)
    {
        // Only the first dot splits: "a.b.c" looks for a struct "a" and yields the member "b.c".
        const char* dot = std::strchr(name, '.');
        if (dot == nullptr || sub.constantBuffers.empty())
            return nullptr;
        std::string head(name, size_t(dot - name));
        for (StructParameter& s : sub.constantBuffers.back().structParams)
            if (s.name == head)
            {
                // Points into the caller's string, so the callers copy it at once.
                member = dot + 1;
                return &s;
            }
        return nullptr;
    }
} // namespace

// With a struct "light" in the last constant buffer, "light.color" is stored there as "color".
// With no such struct the full dotted name goes to the buffer's own list. Once a buffer exists,
// nothing reaches the sub-program's list any more, so loose parameters must be added first.
void SerializedSubProgram::AddVectorParam(const char* name, int index, int arraySize, int type, int dimension)
{
    VectorParameter p;
    p.index = index;
    p.arraySize = arraySize;
    p.type = type;
    p.dim = dimension;
    const char* member = nullptr;
    if (StructParameter* s = FindStructFor(*this, name, member))
    {
        p.name = member;
        s->vectorMembers.push_back(p);
        return;
    }
    p.name = name;
    (constantBuffers.empty() ? vectorParams : constantBuffers.back().vectorParams).push_back(p);
}

void SerializedSubProgram::AddMatrixParam(const char* name, int index, int arraySize, int type, int rowCount)
{
    MatrixParameter p;
    p.index = index;
    p.arraySize = arraySize;
    p.type = type;
    p.rowCount = rowCount;
    const char* member = nullptr;
    if (StructParameter* s = FindStructFor(*this, name, member))
    {
        p.name = member;
        s->matrixMembers.push_back(p);
        return;
    }
    p.name = name;
    (constantBuffers.empty() ? matrixParams : constantBuffers.back().matrixParams).push_back(p);
}

// Directs the vector, matrix and struct calls that follow into this buffer, until the next one is
// added.
void SerializedSubProgram::AddConstantBuffer(const char* name, int size)
{
    ConstantBuffer cb;
    cb.name = name;
    cb.size = size;
    constantBuffers.push_back(cb);
}

void SerializedSubProgram::AddStructParam(const char* name, int index, int arraySize, int structSize)
{
    // A struct needs a buffer to live in; without one the call is ignored.
    if (constantBuffers.empty())
        return;
    StructParameter s;
    s.name = name;
    s.index = index;
    s.arraySize = arraySize;
    s.structSize = structSize;
    constantBuffers.back().structParams.push_back(s);
}

void SerializedSubProgram::AddTextureParam(const char* name, int index, int samplerIndex, bool multiSampled,
                                           int dimension)
{
    TextureParameter p;
    p.name = name;
    p.index = index;
    p.samplerIndex = samplerIndex;
    p.multiSampled = multiSampled;
    p.dim = dimension;
    textureParams.push_back(p);
}

void SerializedSubProgram::AddUAVParam(const char* name, int index, int originalIndex)
{
    UAVParameter p;
    p.name = name;
    p.index = index;
    p.originalIndex = originalIndex;
    uavParams.push_back(p);
}

void SerializedSubProgram::AddBufferParam(const char* name, int index)
{
    BufferBinding p;
    p.name = name;
    p.index = index;
    bufferParams.push_back(p);
}

void SerializedSubProgram::AddConstantBufferBinding(const char* name, int index)
{
    BufferBinding p;
    p.name = name;
    p.index = index;
    constantBufferBindings.push_back(p);
}

void SerializedSubProgram::AddSamplerParam(uint32_t sampler, int bindPoint)
{
    samplers.push_back(SamplerParameter{sampler, bindPoint});
}

// ---- pass name tables ----

namespace
{
    // Visits every named record of a sub-program in the table order.
    template <class Visit> void ForEachNamedRecord(SerializedSubProgram& sub, Visit&& visit)
    {
        // Build and resolve share this walk, so a record kind left out here would keep index -1
        // and come back without a name. The order decides the indices handed out: buffers A
        // (vector x) and B (vector y) give A 0, B 1, x 2, y 3.
        for (VectorParameter& p : sub.vectorParams)
            visit(p.name, p.nameIndex);
        for (MatrixParameter& p : sub.matrixParams)
            visit(p.name, p.nameIndex);
        for (TextureParameter& p : sub.textureParams)
            visit(p.name, p.nameIndex);
        for (UAVParameter& p : sub.uavParams)
            visit(p.name, p.nameIndex);
        for (ConstantBuffer& cb : sub.constantBuffers)
            visit(cb.name, cb.nameIndex);
        for (ConstantBuffer& cb : sub.constantBuffers)
        {
            for (VectorParameter& p : cb.vectorParams)
                visit(p.name, p.nameIndex);
            for (MatrixParameter& p : cb.matrixParams)
                visit(p.name, p.nameIndex);
            for (StructParameter& s : cb.structParams)
                visit(s.name, s.nameIndex);
            for (StructParameter& s : cb.structParams)
            {
                for (VectorParameter& p : s.vectorMembers)
                    visit(p.name, p.nameIndex);
                for (MatrixParameter& p : s.matrixMembers)
                    visit(p.name, p.nameIndex);
            }
        }
        for (BufferBinding& p : sub.constantBufferBindings)
            visit(p.name, p.nameIndex);
        for (BufferBinding& p : sub.bufferParams)
            visit(p.name, p.nameIndex);
    }
} // namespace

void RebuildPassNameTable(SerializedPass& pass, const ShaderLocalKeywordMap& keywords)
{
    pass.nameIndices.clear();
    auto intern = [&pass](const std::string& name)
    {
        auto it = pass.nameIndices.find(name);
        if (it != pass.nameIndices.end())
            return it->second;
        // Taken before the insertion, so the first name gets 0 and the indices have no gaps. Equal
        // names share one entry, even a parameter and a keyword.
        int32_t index = int32_t(pass.nameIndices.size());
        pass.nameIndices.emplace(name, index);
        return index;
    };
    for (int stage = 0; stage < 6; ++stage)
    {
        // Bit n stands for programs[n]: mask 6 (binary 110) visits stages 1 and 2.
        if ((pass.programMask & (1u << stage)) == 0)
            continue;
        for (SerializedSubProgram& sub : pass.programs[stage].subPrograms)
        {
            ForEachNamedRecord(sub, [&](std::string& name, int32_t& nameIndex) { nameIndex = intern(name); });
            std::vector<std::string> globalNames, localNames;
            GetKeywordNamesSplit(keywords, sub.keywords, globalNames, localNames);
            // Emptied so that building twice does not list a keyword twice.
            sub.globalKeywordIndices.clear();
            sub.localKeywordIndices.clear();
            for (const std::string& name : localNames)
                sub.localKeywordIndices.push_back(uint16_t(intern(name)));
            for (const std::string& name : globalNames)
                sub.globalKeywordIndices.push_back(uint16_t(intern(name)));
        }
    }
}

void ResolvePassNames(SerializedPass& pass, ShaderLocalKeywordMap& keywords)
{
    // The table is keyed by name, so it is inverted first. The values point at the table's own
    // keys, which stays valid because nothing below changes nameIndices.
    std::unordered_map<int32_t, const std::string*> names;
    for (const auto& entry : pass.nameIndices)
        names.emplace(entry.second, &entry.first); // the first pair in table order stays
    auto lookup = [&names](int32_t index) -> const std::string*
    {
        auto it = names.find(index);
        return it == names.end() ? nullptr : it->second;
    };
    for (int stage = 0; stage < 6; ++stage)
    {
        if ((pass.programMask & (1u << stage)) == 0)
            continue;
        for (SerializedSubProgram& sub : pass.programs[stage].subPrograms)
        {
            ForEachNamedRecord(sub,
                               [&](std::string& name, int32_t& nameIndex)
                               {
                                   // A record without an index, or with one the table lacks, keeps
                                   // the name it already has.
                                   if (nameIndex == -1)
                                       return;
                                   if (const std::string* found = lookup(nameIndex))
                                       name = *found;
                               });
            // Cleared first so that earlier bits do not survive beside those of the lists.
            sub.keywords.Reset();
            ShaderGlobalKeywordMap* global = keywords.GetGlobal();
            // Without a global map these names are skipped, while the local ones below are still
            // enabled.
            for (uint16_t index : sub.globalKeywordIndices)
                if (const std::string* found = lookup(index))
                    if (global != nullptr)
                        sub.keywords.Enable(global->Create(found->c_str()));
            for (uint16_t index : sub.localKeywordIndices)
                if (const std::string* found = lookup(index))
                    sub.keywords.Enable(keywords.Create(found->c_str()));
        }
    }
}

void SerializedShader::BuildPassNameTables(const ShaderLocalKeywordMap& keywords)
{
    for (SerializedSubShader& subShader : subShaders)
        for (SerializedPass& pass : subShader.passes)
            RebuildPassNameTable(pass, keywords);
}

void SerializedShader::ResolvePassNames(ShaderLocalKeywordMap& keywords)
{
    // The leading :: is needed because the member function hides the free one of the same name.
    for (SerializedSubShader& subShader : subShaders)
        for (SerializedPass& pass : subShader.passes)
            ::ResolvePassNames(pass, keywords);
}
