/*
 * Parses one compiled program entry front to back into a heap-allocated SerializedSubProgram.
 * EntryCursor carries the read position and a sticky failure flag through the parse, so loops test
 * Ok() to stop early and a last test decides between the record and null. The format has no field
 * tags: words have to be consumed in stored order, and the version read first decides which
 * optional ones exist. ReadProgramEntryHeader looks at the first two words alone and builds
 * nothing.
 */
#include "Runtime/Shaders/GpuPrograms/GpuProgramManager.h"

#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
    // A bounded cursor that remembers its first failure; every later read fails too.
    class EntryCursor
    {
      public:
        EntryCursor(const uint8_t* begin, const uint8_t* end) : m_Begin(begin), m_Pos(begin), m_End(end) {}
        bool Ok() const { return m_Ok; }
        size_t Offset() const { return size_t(m_Pos - m_Begin); }
        uint32_t U32()
        {
            // After a failure the result is 0, so a count read this way gives an empty loop.
            if (!m_Ok || m_End - m_Pos < 4)
            {
                m_Ok = false;
                return 0;
            }
            uint32_t v;
            std::memcpy(&v, m_Pos, 4);
            m_Pos += 4;
            return v;
        }
        // The string's bytes; its padded length must fit in what remains.
        bool String(std::string& out, size_t* bytesOffset = nullptr)
        {
            uint32_t length = U32();
            // Rounds up to a multiple of 4 in 64 bits: length 5 gives 8, and 0xFFFFFFFF gives
            // 0x100000000, where 32-bit arithmetic would wrap to 0 and pass the check below.
            uint64_t padded = (uint64_t(length) + 3) & ~uint64_t(3);
            if (!m_Ok || padded > uint64_t(m_End - m_Pos))
            {
                m_Ok = false;
                return false;
            }
            if (bytesOffset != nullptr)
                *bytesOffset = Offset();
            out.assign(reinterpret_cast<const char*>(m_Pos), length);
            m_Pos += padded;
            return true;
        }

      private:
        const uint8_t* m_Begin;
        const uint8_t* m_Pos;
        const uint8_t* m_End;
        bool m_Ok = true;
    };

    // Serves buffer members and struct members alike; a non-empty prefix yields names such as
    // "Light.color". All six words are read for either kind, which keeps the cursor in step with
    // the next member.
    bool ReadMember(EntryCursor& in, SerializedSubProgram& sub, const std::string& prefix)
    {
        std::string name;
        if (!in.String(name))
            return false;
        uint32_t type = in.U32(), rows = in.U32(), columns = in.U32(), isMatrix = in.U32(), arraySize = in.U32(),
                 index = in.U32();
        if (!in.Ok())
            return false;
        std::string full = prefix.empty() ? name : prefix + "." + name;
        // The dimension is cut to its low byte and sign-extended, so 4 stays 4 while 0xFF becomes
        // -1. Matrices pass rows, vectors columns.
        if (isMatrix != 0)
            sub.AddMatrixParam(full.c_str(), int(index), int(arraySize), int(type), int(int8_t(rows)));
        else
            sub.AddVectorParam(full.c_str(), int(index), int(arraySize), int(type), int(int8_t(columns)));
        return true;
    }
} // namespace

int ReadProgramEntryHeader(const uint8_t* begin, const uint8_t* end)
{
    if (begin == nullptr || end - begin < 8)
        return 0;
    uint32_t version, type;
    std::memcpy(&version, begin, 4);
    std::memcpy(&type, begin + 4, 4);
    return version < kMinimumProgramEntryVersion ? 0 : int(type);
}

SerializedSubProgram* ReadSerializedSubProgram(const uint8_t* begin, const uint8_t* end, uint32_t* codeOffset,
                                               ShaderLocalKeywordMap* keywords)
{
    if (begin == nullptr || end < begin)
        return nullptr;
    std::unique_ptr<SerializedSubProgram> sub(new SerializedSubProgram());
    sub->vectorParams.reserve(8);
    sub->matrixParams.reserve(4);
    sub->textureParams.reserve(4);
    EntryCursor in(begin, end);
    uint32_t version = in.U32();
    if (!in.Ok() || version < kMinimumProgramEntryVersion)
        return nullptr;
    sub->gpuProgramType = int32_t(in.U32());
    for (int i = 0; i < 4; ++i)
        in.U32(); // statistics
    auto readKeywords = [&](bool local)
    {
        uint32_t count = in.U32();
        for (uint32_t i = 0; i < count && in.Ok(); ++i)
        {
            std::string name;
            if (!in.String(name))
                return;
            int index = -1;
            // A local keyword falls through to the global map when the caller gave no local one;
            // with neither map, index stays -1 and the name is dropped.
            if (local && keywords != nullptr)
                index = keywords->Create(name.c_str());
            else if (ShaderGlobalKeywordMap* global = GetShaderGlobalKeywordMap())
                index = global->Create(name.c_str());
            if (index >= 0 && index < ShaderKeywordSet::kBits)
                sub->keywords.Enable(index);
        }
    };
    readKeywords(false);
    if (version >= 201806140u)
        readKeywords(true);
    std::string code;
    size_t codeAt = 0;
    if (!in.String(code, &codeAt))
        return nullptr;
    sub->code.assign(code.begin(), code.end());
    // Set before the rest is parsed, so it can be filled in even when the result is null.
    if (codeOffset != nullptr)
        *codeOffset = uint32_t(codeAt);
    uint32_t sourceMap = in.U32();
    uint32_t channelCount = in.U32();
    ShaderErrors ignored;
    for (uint32_t i = 0; i < channelCount && in.Ok(); ++i)
    {
        int32_t source = int32_t(in.U32());
        int32_t target = int32_t(in.U32());
        // A failed read yields 0, so this test keeps a truncated pair from being bound as real
        // channel numbers.
        if (in.Ok())
            sub->channels.Bind(source, target, false, ignored);
    }
    sub->channels.sourceMap |= sourceMap;
    uint32_t bufferCount = in.U32();
    for (uint32_t b = 0; b < bufferCount && in.Ok(); ++b)
    {
        std::string name;
        if (!in.String(name))
            break;
        uint32_t size = in.U32();
        uint32_t memberCount = in.U32();
        if (!in.Ok())
            break;
        // Buffer 0 holds the loose parameters: its members become the plain lists.
        if (b != 0)
            sub->AddConstantBuffer(name.c_str(), int(size));
        // The calls in ReadMember pass no buffer, so a buffer has to be added before its members
        // are read.
        for (uint32_t m = 0; m < memberCount && in.Ok(); ++m)
            ReadMember(in, *sub, std::string());
        if (version >= 201703280u)
        {
            uint32_t structCount = in.U32();
            for (uint32_t s = 0; s < structCount && in.Ok(); ++s)
            {
                std::string structName;
                if (!in.String(structName))
                    break;
                uint32_t index = in.U32(), arraySize = in.U32(), structSize = in.U32(), members = in.U32();
                if (!in.Ok())
                    break;
                sub->AddStructParam(structName.c_str(), int(index), int(arraySize), int(structSize));
                for (uint32_t m = 0; m < members && in.Ok(); ++m)
                    ReadMember(in, *sub, structName);
            }
        }
    }
    uint32_t bindingCount = in.U32();
    for (uint32_t i = 0; i < bindingCount && in.Ok(); ++i)
    {
        std::string name;
        if (!in.String(name))
            break;
        uint32_t kind = in.U32(), a = in.U32(), b = in.U32();
        uint32_t c = 0;
        // Only kind 0 has this fourth word, and only from this version on; reading it elsewhere
        // would shift all later bindings.
        if (kind == 0 && version >= 201708220u)
            c = in.U32();
        if (!in.Ok())
            break;
        switch (kind)
        {
        case 0:
            // Here c packs a flag in bit 0 and a 7-bit number above it: c = 5 gives true and 2.
            // The middle layout treats all of c as the flag and takes the number from the low byte
            // of b.
            if (version >= 201802150u)
                sub->AddTextureParam(name.c_str(), int(a), int(b), (c & 1) != 0, int((c >> 1) & 0x7F));
            else if (version >= 201708220u)
                sub->AddTextureParam(name.c_str(), int(a), 0, c != 0, int(b & 0xFF));
            else
                sub->AddTextureParam(name.c_str(), int(a), 0, false, int(b & 0xFF));
            break;
        case 1:
            sub->AddConstantBufferBinding(name.c_str(), int(a));
            break;
        case 2:
            sub->AddBufferParam(name.c_str(), int(a));
            break;
        case 3:
            sub->AddUAVParam(name.c_str(), int(a), int(b));
            break;
        case 4:
            sub->AddSamplerParam(b, int(a));
            break;
        default:
            // The words are already consumed, so an unknown kind is skipped and the next binding
            // still lines up.
            break;
        }
    }
    // Catches a failure from the loops above, whose breaks leave just the loop; a partly filled
    // record is freed by the unique_ptr.
    if (!in.Ok())
        return nullptr;
    return sub.release();
}
