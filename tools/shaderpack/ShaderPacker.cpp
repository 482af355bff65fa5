/*
 * Turns shader folders into stored Shader and ComputeShader objects and writes them into one
 * serialized resource file. PackAnyShaderFolder picks the compute or the graphics route; both read
 * the JSON description through ReadShaderJson, load the sources it names and leave a name, a local
 * ID and object bytes in a PackedShader. On the graphics route each variant becomes program
 * entries that are encoded, compressed per platform and stored beside the parsed description.
 * WriteShaderFile runs last, on the packed results, and can add the built-in font, splash logo,
 * skin textures and light volumes. Failures return false with the reason in the error string.
 */
#include "tools/shaderpack/ShaderPacker.h"

#include "tools/shaderpack/BuiltinFont.h"
#include "tools/shaderpack/BuiltinSkin.h"
#include "tools/shaderpack/BuiltinLightVolumes.h"
#include "tools/shaderpack/BuiltinSplash.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Persistence/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions/BinaryStreamWrite.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderProgramContainer.h"

#include <lz4.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace
{
    const uint32_t kEntryVersion = 201806140u;
    // The GLES types serve both stages, since one combined text holds them, while Metal has one
    // type per stage.
    const uint32_t kTypeGLES3 = 4, kTypeGLES2 = 5, kTypeMetalVertex = 23, kTypeMetalFragment = 24;

    void PutU32(std::vector<uint8_t>& out, uint32_t v)
    {
        // The value is stored in the byte order of the machine that runs the packer.
        uint8_t bytes[4];
        std::memcpy(bytes, &v, 4);
        out.insert(out.end(), bytes, bytes + 4);
    }

    void PutString(std::vector<uint8_t>& out, const std::string& s)
    {
        // The length counts the text alone, without the padding. Padding goes by the total size of
        // the buffer, so the buffer must start on a four-byte boundary: a five-letter string at
        // the start takes 4 + 5 + 3 = 12 bytes.
        PutU32(out, uint32_t(s.size()));
        out.insert(out.end(), s.begin(), s.end());
        while (out.size() % 4 != 0)
            out.push_back(0);
    }

    bool ReadText(const std::string& path, std::string& out)
    {
        // Binary mode keeps the bytes as they are, with no line-ending translation. Only a file
        // that cannot be opened gives false; an empty one gives an empty text.
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        std::ostringstream text;
        text << in.rdbuf();
        out = text.str();
        return true;
    }

    // A Metal stand-in blob: header, entry name, source.
    // A variant's "metalBuffers" (see the header); absent is none.
    bool ReadMetalBuffers(const rapidjson::Value* list, std::vector<ShaderEntryBuffer>& out, std::string& error)
    {
        out.clear();
        if (list == nullptr)
            return true;
        // These two helpers return false for a missing key or a wrong type and leave the output
        // untouched. IsUint also refuses negative numbers and fractions.
        auto number = [](const rapidjson::Value& object, const char* key, uint32_t& value)
        {
            auto it = object.FindMember(key);
            if (it == object.MemberEnd() || !it->value.IsUint())
                return false;
            value = it->value.GetUint();
            return true;
        };
        auto text = [](const rapidjson::Value& object, const char* key, std::string& value)
        {
            auto it = object.FindMember(key);
            if (it == object.MemberEnd() || !it->value.IsString())
                return false;
            value = it->value.GetString();
            return true;
        };
        if (!list->IsArray())
        {
            error = "\"metalBuffers\" must be an array";
            return false;
        }
        for (const rapidjson::Value& b : list->GetArray())
        {
            ShaderEntryBuffer buffer;
            if (!b.IsObject() || !text(b, "name", buffer.name) || !number(b, "size", buffer.size) ||
                !number(b, "bind", buffer.bind))
            {
                error = "a Metal buffer needs \"name\", \"size\" and \"bind\"";
                return false;
            }
            // Structs are optional, and so are a struct's members below: a missing key or a value
            // that is not an array is read as none. Once an entry is listed, however, each of its
            // fields is required.
            auto structs = b.FindMember("structs");
            if (structs != b.MemberEnd() && structs->value.IsArray())
                for (const rapidjson::Value& st : structs->value.GetArray())
                {
                    ShaderEntryStruct s;
                    if (!st.IsObject() || !text(st, "name", s.name) || !number(st, "index", s.index) ||
                        !number(st, "arraySize", s.arraySize) || !number(st, "structSize", s.structSize))
                    {
                        error = "a Metal buffer struct needs \"name\", \"index\", \"arraySize\" and \"structSize\"";
                        return false;
                    }
                    auto members = st.FindMember("members");
                    if (members != st.MemberEnd() && members->value.IsArray())
                        for (const rapidjson::Value& mv : members->value.GetArray())
                        {
                            ShaderEntryMember m;
                            if (!mv.IsObject() || !text(mv, "name", m.name) || !number(mv, "index", m.index) ||
                                !number(mv, "rows", m.rows) || !number(mv, "columns", m.columns))
                            {
                                error = "a Metal struct member needs \"name\", \"index\", \"rows\" and \"columns\"";
                                return false;
                            }
                            s.members.push_back(m);
                        }
                    buffer.structs.push_back(std::move(s));
                }
            // The buffer is appended only after all its structs have been read, so a malformed one
            // never enters the list. Buffers read before it remain there when the function fails.
            out.push_back(std::move(buffer));
        }
        return true;
    }

    std::string MetalBlob(const std::string& source, bool vertex)
    {
        const std::string entry = vertex ? "vs_main" : "fs_main";
        // The header takes 36 bytes, of which the four words below fill the first 16 and the rest
        // stay zero. The entry name follows directly, at offset 36.
        std::vector<uint8_t> blob(36, 0);
        const uint32_t header[4] = {0xF00DCAFEu, 36, 2, 0};
        std::memcpy(blob.data(), header, sizeof(header));
        blob.insert(blob.end(), entry.begin(), entry.end());
        blob.push_back(0);
        // The source's place is known only once the name and its terminating zero are in, so the
        // fourth header word, at byte 12, is filled in afterwards. Both names have seven letters,
        // which gives 36 + 7 + 1 = 44.
        uint32_t sourceOffset = uint32_t(blob.size());
        std::memcpy(blob.data() + 12, &sourceOffset, 4);
        blob.insert(blob.end(), source.begin(), source.end());
        // Built from a range and not from a C string, because the header contains zero bytes that
        // would cut the text short.
        return std::string(blob.begin(), blob.end());
    }

    // The stored form of a Shader object, in the order the engine's transfer reads it.
    struct ShaderImage
    {
        std::string name;
        // Not owned: it must point to a live description before Transfer runs, as Transfer
        // dereferences it without a check.
        SerializedShader* parsed = nullptr;
        ShaderProgramContainer container;
        std::vector<int32_t> dependencies;
        bool baked = true;
        template <class T> void Transfer(T& transfer)
        {
            // The order of the fields and the Align calls after them make up the stored layout, so
            // a field moved or an alignment dropped here shifts whatever is read after it.
            transfer.Transfer(name, "m_Name");
            transfer.Transfer(*parsed, "m_ParsedForm");
            transfer.Transfer(container.platforms, "platforms");
            transfer.Align();
            transfer.Transfer(container.offsets, "offsets");
            transfer.Align();
            transfer.Transfer(container.compressedLengths, "compressedLengths");
            transfer.Align();
            transfer.Transfer(container.decompressedLengths, "decompressedLengths");
            transfer.Align();
            transfer.Transfer(container.compressedBlob, "compressedBlob");
            transfer.Align();
            // The two lists are stored as a bare count of zero, which is what an empty list
            // amounts to. The `dependencies` member itself is not transferred.
            int32_t count = 0;
            transfer.Transfer(count, "size"); // m_Dependencies: none
            transfer.Align();
            int32_t textures = 0;
            transfer.Transfer(textures, "size"); // m_NonModifiableTextures: none
            transfer.Transfer(baked, "m_ShaderIsBaked");
            transfer.Align();
        }
    };

    // The text with `lines` inserted after every "#version" line (each GLSL stage has one).
    std::string DefineAfterVersion(const std::string& text, const std::string& lines)
    {
        std::string out;
        size_t at = 0;
        while (at < text.size())
        {
            size_t end = text.find('\n', at);
            // The end is taken just past the newline, so the line is copied with its line break.
            // The last line may have none and then runs to the end of the text.
            end = end == std::string::npos ? text.size() : end + 1;
            out.append(text, at, end - at);
            // Only a directive in the first column matches. In a combined text with two #version
            // lines the defines go in twice, once per stage.
            if (text.compare(at, 8, "#version") == 0)
            {
                // A #version line that ends the text has no newline, and the first define would
                // otherwise join it on the same line.
                if (out.back() != '\n')
                    out += '\n';
                out += lines;
            }
            at = end;
        }
        return out;
    }

    int BlendFactor(const rapidjson::Value& v)
    {
        // A number is taken as the factor itself, without a look at the table; a name goes through
        // the table, and anything else gives -1. FillState treats a negative result as unusable,
        // so a negative number is refused too.
        if (v.IsNumber())
            return v.GetInt();
        static const std::map<std::string, int> kFactors = {{"Zero", 0},
                                                            {"One", 1},
                                                            {"DstColor", 2},
                                                            {"SrcColor", 3},
                                                            {"OneMinusDstColor", 4},
                                                            {"SrcAlpha", 5},
                                                            {"OneMinusSrcColor", 6},
                                                            {"DstAlpha", 7},
                                                            {"OneMinusDstAlpha", 8},
                                                            {"SrcAlphaSaturate", 9},
                                                            {"OneMinusSrcAlpha", 10}};
        auto it = v.IsString() ? kFactors.find(v.GetString()) : kFactors.end();
        return it == kFactors.end() ? -1 : it->second;
    }

    void FillTags(const rapidjson::Value* tags, SerializedTagMap& out)
    {
        if (tags == nullptr || !tags->IsObject())
            return;
        // Entries whose value is not a string are skipped without an error. If a tag is named
        // twice, the later value replaces the earlier one.
        for (auto it = tags->MemberBegin(); it != tags->MemberEnd(); ++it)
            if (it->value.IsString())
                out.tags[GetShaderTagID(it->name.GetString())] = GetShaderTagID(it->value.GetString());
    }

    const rapidjson::Value* Member(const rapidjson::Value& object, const char* name)
    {
        // The test for an object lets callers ask any JSON value, since FindMember may be used on
        // objects only. The pointer refers into the document and is valid only as long as that is.
        // A key whose value is JSON null gives a pointer, not nullptr.
        if (!object.IsObject())
            return nullptr;
        auto it = object.FindMember(name);
        return it == object.MemberEnd() ? nullptr : &it->value;
    }

    // What a pass gets for the state shader.json leaves out: the device's own depth state
    // (test less-or-equal, write on), no stencil test (compare always, keep, full masks) and
    // depth clipping on. Zeros here would switch the depth test off, so opaque draws would
    // cover each other in draw order; turn the stencil test on with empty masks; and clamp
    // depth instead of clipping it.
    void SetUnstatedStateDefaults(SerializedShaderState& out)
    {
        out.zTest.val = float(kFuncLEqual);
        out.zWrite.val = 1.0f;
        for (SerializedStencilOp* op : {&out.stencilOp, &out.stencilOpFront, &out.stencilOpBack})
            op->comp.val = float(kFuncAlways);
        out.stencilReadMask.val = 255.0f;
        out.stencilWriteMask.val = 255.0f;
        out.zClip.val = 1.0f;
    }

    bool FillState(const rapidjson::Value* state, SerializedShaderState& out, std::string& error)
    {
        // The defaults go in first, so a pass without a "state" block is complete and one with a
        // block overwrites only what it names.
        SetUnstatedStateDefaults(out);
        if (state == nullptr)
            return true;
        // A number replaces the value. A string sets the property name and leaves the default
        // value in place. A missing key or another type changes nothing.
        auto value = [&](const char* name, SerializedShaderFloatValue& field)
        {
            if (const rapidjson::Value* v = Member(*state, name))
            {
                if (v->IsNumber())
                    field.val = v->GetFloat();
                else if (v->IsString())
                    field.name.Init(v->GetString()); // a material property decides
            }
        };
        if (const rapidjson::Value* blend = Member(*state, "blend"))
        {
            // A factor is a name of the table or, starting with '_', a material property.
            auto isProperty = [](const rapidjson::Value& v) { return v.IsString() && v.GetString()[0] == '_'; };
            auto usable = [&](const rapidjson::Value& v) { return isProperty(v) || BlendFactor(v) >= 0; };
            // Exactly two factors are needed, and both are checked before either is stored. An
            // unknown name gets -1 from BlendFactor and fails here.
            if (!blend->IsArray() || blend->Size() != 2 || !usable((*blend)[0]) || !usable((*blend)[1]))
            {
                error = "\"blend\" must name a source and a destination factor";
                return false;
            }
            // The first index selects source or destination, the second colour or alpha. Alpha is
            // given the same factor as colour: with "SrcAlpha" and "OneMinusSrcAlpha", both source
            // fields become 5 and both destination fields 10.
            SerializedShaderFloatValue* factors[2][2] = {{&out.rtBlend[0].srcBlend, &out.rtBlend[0].srcBlendAlpha},
                                                         {&out.rtBlend[0].destBlend, &out.rtBlend[0].destBlendAlpha}};
            for (int i = 0; i < 2; ++i)
                for (SerializedShaderFloatValue* factor : factors[i])
                {
                    if (isProperty((*blend)[i]))
                        factor->name.Init((*blend)[i].GetString());
                    else
                        factor->val = float(BlendFactor((*blend)[i]));
                }
        }
        value("zWrite", out.zWrite);
        value("zTest", out.zTest);
        value("cull", out.culling);
        value("colorMask", out.rtBlend[0].colMask);
        value("stencilRef", out.stencilRef);
        value("stencilReadMask", out.stencilReadMask);
        value("stencilWriteMask", out.stencilWriteMask);
        // One stencil operation for both faces.
        value("stencilComp", out.stencilOp.comp);
        value("stencilPass", out.stencilOp.pass);
        value("stencilFail", out.stencilOp.fail);
        value("stencilZFail", out.stencilOp.zFail);
        return true;
    }

    std::vector<uint8_t> Compress(const std::vector<uint8_t>& data)
    {
        // LZ4_compressBound is the largest size LZ4 can need for this input, so the output buffer
        // is large enough even for data that does not shrink. It is cut to the size really used
        // below.
        std::vector<uint8_t> out(size_t(LZ4_compressBound(int(data.size()))));
        int size = LZ4_compress_default(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(out.data()),
                                        int(data.size()), int(out.size()));
        out.resize(size > 0 ? size_t(size) : 0);
        return out;
    }
} // namespace

std::vector<uint8_t> EncodeProgramEntry(const ShaderProgramEntrySource& entry)
{
    std::vector<uint8_t> out;
    // The fields have no tags, so a reader finds them by order and count alone. Everything written
    // here is a 32-bit number or a string padded to four bytes, which makes the length of an entry
    // a multiple of four.
    PutU32(out, kEntryVersion);
    PutU32(out, entry.programType);
    for (int i = 0; i < 4; ++i)
        PutU32(out, 0);
    PutU32(out, uint32_t(entry.globalKeywords.size()));
    for (const std::string& k : entry.globalKeywords)
        PutString(out, k);
    PutU32(out, uint32_t(entry.localKeywords.size()));
    for (const std::string& k : entry.localKeywords)
        PutString(out, k);
    // The text is stored with its length, so a Metal blob with zero bytes in it passes through
    // unharmed.
    PutString(out, entry.code);
    PutU32(out, 0); // source map: the OpenGL ES device reads the inputs from the linked program
    PutU32(out, 0); // channels
    // Constant buffers: first the loose parameters (the OpenGL ES device reflects them at
    // link time), then the declared ones.
    PutU32(out, 1 + uint32_t(entry.buffers.size()));
    PutString(out, "");
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0); // structs
    for (const ShaderEntryBuffer& buffer : entry.buffers)
    {
        PutString(out, buffer.name);
        PutU32(out, buffer.size);
        PutU32(out, 0); // members outside structs
        PutU32(out, uint32_t(buffer.structs.size()));
        for (const ShaderEntryStruct& s : buffer.structs)
        {
            PutString(out, s.name);
            PutU32(out, s.index);
            PutU32(out, s.arraySize);
            PutU32(out, s.structSize);
            PutU32(out, uint32_t(s.members.size()));
            for (const ShaderEntryMember& m : s.members)
            {
                PutString(out, m.name);
                PutU32(out, 0); // float
                PutU32(out, m.rows);
                PutU32(out, m.columns);
                // Set for members of more than one row: 4 rows by 4 columns gives 1, a single row
                // of 4 gives 0.
                PutU32(out, m.rows > 1 ? 1u : 0u);
                PutU32(out, 0); // not an array
                PutU32(out, m.index);
            }
        }
    }
    // Only the declared buffers get a binding, so this count is one less than the number of
    // constant buffers above. The name ties each binding to its buffer.
    PutU32(out, uint32_t(entry.buffers.size())); // bindings
    for (const ShaderEntryBuffer& buffer : entry.buffers)
    {
        PutString(out, buffer.name);
        PutU32(out, 1); // constant buffer
        PutU32(out, buffer.bind);
        PutU32(out, 0);
    }
    return out;
}

std::vector<uint8_t> EncodeProgramData(const std::vector<ShaderProgramEntrySource>& entries)
{
    // The entries are encoded first because the table in front of them needs their sizes.
    std::vector<std::vector<uint8_t>> encoded;
    for (const ShaderProgramEntrySource& e : entries)
        encoded.push_back(EncodeProgramEntry(e));
    std::vector<uint8_t> out;
    PutU32(out, uint32_t(encoded.size()));
    // The table holds the count and then an offset and a length per entry, with offsets counted
    // from the start of this block. Two entries of 100 and 60 bytes start at 4 + 2 * 8 = 20 and at
    // 120, and the block ends at 180.
    uint32_t offset = 4 + 8 * uint32_t(encoded.size());
    for (const auto& e : encoded)
    {
        PutU32(out, offset);
        PutU32(out, uint32_t(e.size()));
        offset += uint32_t(e.size());
    }
    // The bodies must follow in the order of the table, with nothing between them, or the offsets
    // above would no longer fit.
    for (const auto& e : encoded)
        out.insert(out.end(), e.begin(), e.end());
    return out;
}

std::vector<uint8_t> WriteShaderObjectBytes(const std::string& objectName, SerializedShader& parsed,
                                            const ShaderProgramContainer& container, bool baked)
{
    ShaderImage image;
    image.name = objectName;
    image.parsed = &parsed;
    // The container is stored as given, with its blob already compressed; the overload below
    // builds one from uncompressed program entries.
    image.container = container;
    image.baked = baked;
    std::vector<uint8_t> out;
    MemoryCacheWriter sink(out);
    BinaryStreamWrite writer;
    writer.Init(0).InitWrite(sink);
    image.Transfer(writer);
    // The writer works through a cache, so writing is completed before the vector is handed back.
    writer.GetCachedWriter().CompleteWriting();
    return out;
}

std::vector<uint8_t> WriteShaderObjectBytes(const std::string& objectName, SerializedShader& parsed,
                                            const std::vector<ShaderPlatformPrograms>& platforms, bool baked)
{
    ShaderImage image;
    for (const ShaderPlatformPrograms& p : platforms)
    {
        // Each platform's programs are encoded and compressed on their own, and the container's
        // lists are parallel: index i in each of them describes the same platform.
        std::vector<uint8_t> data = EncodeProgramData(p.entries);
        std::vector<uint8_t> compressed = Compress(data);
        image.container.platforms.push_back(p.platform);
        // Read before the platform's bytes are appended, so it is the position where they will
        // begin. The first platform gets 0; if it compresses to 500 bytes, the second gets 500.
        image.container.offsets.push_back(uint32_t(image.container.compressedBlob.size()));
        image.container.compressedLengths.push_back(uint32_t(compressed.size()));
        // The size before compression is stored because an LZ4 block does not record it, and
        // whoever unpacks it needs to know how large a buffer to provide.
        image.container.decompressedLengths.push_back(uint32_t(data.size()));
        image.container.compressedBlob.insert(image.container.compressedBlob.end(), compressed.begin(),
                                              compressed.end());
    }
    return WriteShaderObjectBytes(objectName, parsed, image.container, baked);
}

namespace
{
    // Local IDs of the built-in shaders in the engine's resource table.
    const std::map<std::string, int64_t> kResourceIDs = {
        {"Internal-ErrorShader.shader", 17}, {"Internal-Clear.shader", 68},        {"Internal-Colored.shader", 69},
        {"Internal-Skinning.compute", 300},  {"Internal-BlendShape.compute", 301}, {"Font.shader", 10101}};

    bool ReadShaderJson(const std::string& folder, rapidjson::Document& doc, BuiltinShaderID& id, std::string& error,
                        const char* file = "shader.json")
    {
        std::string text;
        const std::string path = folder + "/" + file;
        if (!ReadText(path, text))
        {
            error = path + ": cannot be read";
            return false;
        }
        // Parse copies the strings into the document, so callers can go on using doc after the
        // local text is gone.
        doc.Parse(text.c_str());
        if (doc.HasParseError() || !doc.IsObject())
        {
            error = path + ": " + (doc.HasParseError() ? GetParseError_En(doc.GetParseError()) : "not an object");
            return false;
        }
        const rapidjson::Value* name = Member(doc, "name");
        if (name == nullptr || !name->IsString() || name->GetStringLength() == 0)
        {
            error = path + ": \"name\" is missing";
            return false;
        }
        id.name = name->GetString();
        const rapidjson::Value* resource = Member(doc, "resource");
        const rapidjson::Value* localID = Member(doc, "localID");
        // "resource" takes precedence over "localID". When it is present but not a known name, the
        // folder is refused even if a valid "localID" stands beside it.
        if (resource != nullptr)
        {
            auto it = resource->IsString() ? kResourceIDs.find(resource->GetString()) : kResourceIDs.end();
            if (it == kResourceIDs.end())
            {
                error = path + ": \"resource\" is not in the engine's resource table";
                return false;
            }
            // For example, a "resource" of "Font.shader" gives local ID 10101.
            id.localID = it->second;
        }
        else if (localID != nullptr && localID->IsInt64() && localID->GetInt64() > 0)
            id.localID = localID->GetInt64();
        else
        {
            error = path + ": expected \"resource\" or a positive \"localID\"";
            return false;
        }
        return true;
    }
} // namespace

// Reads the name and the ID without loading any shader sources. It looks at shader.json alone, and
// `out` keeps its own copies, so it does not depend on the document.
bool ReadBuiltinShaderID(const std::string& folder, BuiltinShaderID& out, std::string& error)
{
    rapidjson::Document doc;
    return ReadShaderJson(folder, doc, out, error);
}

bool IsComputeShaderFolder(const std::string& folder)
{
    // Being able to open the file is the whole test. A folder with a malformed compute.json still
    // counts as a compute folder and gets its error from the compute packer.
    std::ifstream in(folder + "/compute.json");
    return bool(in);
}

namespace
{
    // The group size a kernel declares ("local_size_x = 64"); 1 for an axis it leaves out.
    uint32_t DeclaredGroupSize(const std::string& code, const char* axis)
    {
        // The first occurrence of the axis name counts, wherever it stands in the text, and the
        // number is taken after the next equals sign.
        const size_t at = code.find(axis);
        if (at == std::string::npos)
            return 1;
        size_t i = code.find('=', at);
        if (i == std::string::npos)
            return 1;
        ++i;
        while (i < code.size() && code[i] == ' ')
            ++i;
        uint32_t value = 0;
        bool any = false;
        // The limit stops the loop after six digits at most, which keeps the value from
        // overflowing 32 bits. "64" gives 6 and then 64; when no digit follows the spaces, `any`
        // stays false and the result is 1.
        while (i < code.size() && code[i] >= '0' && code[i] <= '9' && value < 100000)
        {
            value = value * 10 + uint32_t(code[i++] - '0');
            any = true;
        }
        return any ? value : 1;
    }
} // namespace

namespace
{
    // {name, bind} entries of a Metal binding list; false (error set) when malformed.
    bool ReadMetalComputeBindings(const rapidjson::Value* list, const std::string& path, const char* what,
                                  std::vector<ComputeShaderResource>& out, std::string& error)
    {
        // A list that is left out means no such buffers, which is not an error.
        if (list == nullptr)
            return true;
        if (!list->IsArray())
        {
            error = path + ": Metal \"" + what + "\" must be an array";
            return false;
        }
        for (const rapidjson::Value& entry : list->GetArray())
        {
            const rapidjson::Value* name = Member(entry, "name");
            const rapidjson::Value* bind = Member(entry, "bind");
            // Member gives nullptr for an entry that is not an object, so such entries are refused
            // here as well.
            if (name == nullptr || !name->IsString() || bind == nullptr || !bind->IsInt() || bind->GetInt() < 0)
            {
                error = path + ": a Metal \"" + what + "\" entry needs a \"name\" and a \"bind\" of 0 or more";
                return false;
            }
            ComputeShaderResource resource;
            resource.name = FastPropertyName(name->GetString());
            // Both names are the same because the Metal source is written by hand with the names
            // used in the JSON, and no translated name exists.
            resource.generatedName = resource.name;
            resource.bindPoint = bind->GetInt();
            out.push_back(resource);
        }
        return true;
    }

    // What the Metal variant reuses from the kernels already read for GLSL: the name, the define
    // lines and the group sizes. The Metal kernels therefore have the same order and names, and
    // their group size comes from the GLSL source.
    struct PackedKernelForm
    {
        std::string name;
        std::string defines;
        uint32_t groups[3];
    };

    // The Metal variant of the folder's kernels; false (error set) when "metal" is malformed.
    bool MakeMetalComputeVariant(const std::string& folder, const std::string& path, const rapidjson::Value& metal,
                                 const std::vector<PackedKernelForm>& forms, ComputeShaderVariant& variant,
                                 std::string& error)
    {
        const rapidjson::Value* source = Member(metal, "source");
        std::string text;
        if (source == nullptr || !source->IsString())
        {
            error = path + ": \"metal\" needs a \"source\"";
            return false;
        }
        if (!ReadText(folder + "/" + source->GetString(), text))
        {
            error = folder + "/" + source->GetString() + ": cannot be read";
            return false;
        }
        variant.targetRenderer = int32_t(kGfxRendererMetal);
        variant.targetLevel = 0;
        // Bindings and constants are stored in this variant, taken from the JSON, in contrast to
        // the GLSL variant, which leaves them to the device.
        variant.resourcesResolved = true;
        // One binding shared by all kernels. Its bind point is filled in only when the JSON
        // declares a constant buffer, and the kernel loop below adds it only if that is 0 or more.
        ComputeShaderResource cbBinding;
        if (const rapidjson::Value* cb = Member(metal, "constantBuffer"))
        {
            const rapidjson::Value* name = Member(*cb, "name");
            const rapidjson::Value* bind = Member(*cb, "bind");
            const rapidjson::Value* size = Member(*cb, "size");
            const rapidjson::Value* params = Member(*cb, "params");
            if (name == nullptr || !name->IsString() || bind == nullptr || !bind->IsInt() || bind->GetInt() < 0 ||
                size == nullptr || !size->IsInt() || size->GetInt() <= 0 || params == nullptr || !params->IsArray())
            {
                error = path + ": a Metal \"constantBuffer\" needs \"name\", \"bind\", \"size\" and \"params\"";
                return false;
            }
            ComputeShaderCB buffer;
            buffer.name = FastPropertyName(name->GetString());
            buffer.byteSize = size->GetInt();
            for (const rapidjson::Value& p : params->GetArray())
            {
                const rapidjson::Value* pname = Member(p, "name");
                const rapidjson::Value* type = Member(p, "type");
                const rapidjson::Value* offset = Member(p, "offset");
                // Each constant takes four bytes and must lie wholly inside the buffer. In a
                // buffer of 4 bytes offset 0 is accepted, while offset 4 is refused because 4 + 4
                // exceeds 4.
                if (pname == nullptr || !pname->IsString() || type == nullptr || !type->IsString() ||
                    offset == nullptr || !offset->IsInt() || offset->GetInt() < 0 ||
                    offset->GetInt() + 4 > buffer.byteSize)
                {
                    error = path + ": a Metal constant needs a \"name\", a \"type\" and an \"offset\" inside its "
                                   "buffer";
                    return false;
                }
                const std::string kind = type->GetString();
                ComputeShaderParamRecord record;
                record.name = FastPropertyName(pname->GetString());
                // The -1 marks an unknown type and is turned into an error before the record can
                // be stored.
                record.type = kind == "float"  ? kComputeParamFloat
                              : kind == "int"  ? kComputeParamInt
                              : kind == "uint" ? kComputeParamUInt
                                               : -1;
                if (record.type == -1)
                {
                    error = path + ": Metal constant type '" + kind + "' is not float, int or uint";
                    return false;
                }
                record.offset = offset->GetInt();
                // One row and one column: only scalars can be described here, which is also why
                // the range check above reckons with four bytes.
                record.rowCount = 1;
                record.colCount = 1;
                buffer.params.push_back(record);
            }
            variant.constantBuffers.push_back(buffer);
            cbBinding.name = buffer.name;
            cbBinding.generatedName = buffer.name;
            cbBinding.bindPoint = bind->GetInt();
        }
        std::vector<ComputeShaderResource> inBuffers, outBuffers;
        // The lists are read once and copied into each kernel below, so all kernels of the folder
        // share the same input and output bindings.
        if (!ReadMetalComputeBindings(Member(metal, "inBuffers"), path, "inBuffers", inBuffers, error) ||
            !ReadMetalComputeBindings(Member(metal, "outBuffers"), path, "outBuffers", outBuffers, error))
            return false;
        for (const PackedKernelForm& form : forms)
        {
            ComputeShaderKernel kernel;
            kernel.name = FastPropertyName(form.name.c_str());
            if (cbBinding.bindPoint >= 0)
                kernel.cbs.push_back(cbBinding);
            kernel.inBuffers = inBuffers;
            kernel.outBuffers = outBuffers;
            // The one Metal source serves all kernels; the defines in front of it are what makes
            // them differ.
            const std::string code = form.defines + text;
            kernel.code.assign(code.begin(), code.end());
            // The device reads the group size from the code's last twelve bytes.
            const uint8_t* groups = reinterpret_cast<const uint8_t*>(form.groups);
            // Appended after the text as raw 32-bit numbers, so it must stay the last thing added
            // to the code. The sizes 64, 1, 1 take three times four bytes.
            kernel.code.insert(kernel.code.end(), groups, groups + sizeof(form.groups));
            // The same sizes are also kept in the kernel record, where they can be read without
            // unpacking the code.
            for (int axis = 0; axis < 3; ++axis)
                kernel.threadGroupSize[axis] = form.groups[axis];
            variant.kernels.push_back(std::move(kernel));
        }
        return true;
    }
} // namespace

bool PackComputeShaderFolder(const std::string& folder, PackedShader& out, std::string& error)
{
    rapidjson::Document doc;
    BuiltinShaderID id;
    if (!ReadShaderJson(folder, doc, id, error, "compute.json"))
        return false;
    const std::string path = folder + "/compute.json";
    const rapidjson::Value* kernels = Member(doc, "kernels");
    if (kernels == nullptr || !kernels->IsArray() || kernels->Empty())
    {
        error = path + ": expected a non-empty \"kernels\" list";
        return false;
    }
    ComputeShaderVariant variant;
    variant.targetRenderer = int32_t(kGfxRendererOpenGLES3x);
    variant.targetLevel = 3;
    // The device reflects every binding and the group size when it links the kernel.
    variant.resourcesResolved = false;
    // Holds the names seen so far, to refuse a second kernel of the same name; the order of the
    // kernels in the file is kept by the vectors.
    std::set<std::string> names;
    std::vector<PackedKernelForm> forms;
    for (const rapidjson::Value& k : kernels->GetArray())
    {
        const rapidjson::Value* name = Member(k, "name");
        const rapidjson::Value* source = Member(k, "source");
        if (name == nullptr || !name->IsString() || name->GetStringLength() == 0 || source == nullptr ||
            !source->IsString())
        {
            error = path + ": a kernel needs a \"name\" and a \"source\"";
            return false;
        }
        if (!names.insert(name->GetString()).second)
        {
            error = path + ": two kernels are named '" + std::string(name->GetString()) + "'";
            return false;
        }
        std::string text;
        // Sources are looked up relative to the folder. Several kernels may name the same file and
        // differ by their defines alone.
        if (!ReadText(folder + "/" + source->GetString(), text))
        {
            error = folder + "/" + source->GetString() + ": cannot be read";
            return false;
        }
        std::string defineLines;
        if (const rapidjson::Value* defines = Member(k, "defines"); defines != nullptr)
        {
            if (!defines->IsObject())
            {
                error = path + ": a kernel's \"defines\" must be an object of numbers";
                return false;
            }
            for (auto it = defines->MemberBegin(); it != defines->MemberEnd(); ++it)
            {
                // IsInt refuses true, false, fractions and strings, so a switch has to be written
                // as 0 or 1.
                if (!it->value.IsInt())
                {
                    error = path + ": define '" + std::string(it->name.GetString()) + "' is not an integer";
                    return false;
                }
                defineLines +=
                    "#define " + std::string(it->name.GetString()) + " " + std::to_string(it->value.GetInt()) + "\n";
            }
        }
        // GLSL wants #version ahead of all other code, so it is put in front here, the defines
        // follow, and the source file itself must not bring its own.
        const std::string code = "#version 310 es\n" + defineLines + text;
        ComputeShaderKernel kernel;
        kernel.name = FastPropertyName(name->GetString());
        kernel.code.assign(code.begin(), code.end());
        // The sizes are read from the file's text and not from the joined code. They have to be
        // written as plain digits there, since no macro is expanded.
        kernel.threadGroupSize[0] = DeclaredGroupSize(text, "local_size_x");
        kernel.threadGroupSize[1] = DeclaredGroupSize(text, "local_size_y");
        kernel.threadGroupSize[2] = DeclaredGroupSize(text, "local_size_z");
        // The form is taken before the kernel is moved into the variant on the next step;
        // afterwards the kernel's contents may no longer be read.
        forms.push_back({name->GetString(),
                         defineLines,
                         {kernel.threadGroupSize[0], kernel.threadGroupSize[1], kernel.threadGroupSize[2]}});
        variant.kernels.push_back(std::move(kernel));
    }
    ComputeShaderVariant metalVariant;
    const rapidjson::Value* metal = Member(doc, "metal");
    // Needs the complete list of forms, so it comes after the kernel loop. A malformed "metal"
    // block fails the whole folder and does not fall back to the GLSL variant alone.
    if (metal != nullptr && !MakeMetalComputeVariant(folder, path, *metal, forms, metalVariant, error))
        return false;
    // The object is made only after all checks have passed, so none of the error returns above has
    // to free it.
    ComputeShader* shader = Object::Produce<ComputeShader>();
    shader->SetName(id.name.c_str());
    // The GLSL variant is stored first and the Metal one, if there is any, second.
    shader->GetVariants().push_back(std::move(variant));
    if (metal != nullptr)
        shader->GetVariants().push_back(std::move(metalVariant));
    out.name = id.name;
    out.localID = id.localID;
    out.classID = kComputeShaderClassID;
    out.bytes.clear();
    // The bytes are a full copy of the object's stored form, so the object is freed right after.
    WriteObjectToVector(*shader, out.bytes);
    Object::DestroyAndFree(shader);
    return true;
}

bool PackAnyShaderFolder(const std::string& folder, PackedShader& out, std::string& error)
{
    // A folder that holds both JSON files is packed as a compute shader, as compute.json is the
    // only one looked for.
    return IsComputeShaderFolder(folder) ? PackComputeShaderFolder(folder, out, error)
                                         : PackShaderFolder(folder, out, error);
}

bool PackShaderFolder(const std::string& folder, PackedShader& out, std::string& error)
{
    rapidjson::Document doc;
    BuiltinShaderID id;
    if (!ReadShaderJson(folder, doc, id, error))
        return false;
    SerializedShader parsed;
    parsed.name = id.name;
    if (const rapidjson::Value* fallback = Member(doc, "fallback"); fallback && fallback->IsString())
        parsed.fallbackName = fallback->GetString();
    if (const rapidjson::Value* props = Member(doc, "properties"); props && props->IsArray())
        for (const rapidjson::Value& p : props->GetArray())
        {
            SerializedProperty prop;
            const rapidjson::Value* pname = Member(p, "name");
            const rapidjson::Value* ptype = Member(p, "type");
            if (pname == nullptr || !pname->IsString() || ptype == nullptr || !ptype->IsString())
            {
                error = folder + "/shader.json: a property needs a \"name\" and a \"type\"";
                return false;
            }
            prop.name = pname->GetString();
            // There is no separate description in the JSON, so the property's name doubles as one.
            prop.description = prop.name;
            std::string type = ptype->GetString();
            const rapidjson::Value* def = Member(p, "default");
            if (type == "color" || type == "vector")
            {
                prop.type = type == "color" ? kSerializedPropColor : kSerializedPropVector;
                // At most four components are read, and a shorter list leaves the others as they
                // were. A list of three numbers sets the components 0 to 2.
                if (def != nullptr && def->IsArray())
                    for (rapidjson::SizeType i = 0; i < def->Size() && i < 4; ++i)
                        prop.defValue[i] = (*def)[i].GetFloat();
            }
            else if (type == "float" || type == "range")
            {
                prop.type = type == "float" ? kSerializedPropFloat : kSerializedPropRange;
                if (def != nullptr && def->IsNumber())
                    prop.defValue[0] = def->GetFloat();
            }
            else if (type == "texture")
            {
                prop.type = kSerializedPropTexture;
                // Without a default name the slot gets the "white" texture.
                prop.defTexture.defaultName = def != nullptr && def->IsString() ? def->GetString() : "white";
                // A slot that takes textures of several kinds (a light's cookie: flat for a spot
                // or directional light, a cube for a point light) says so; the default is flat.
                prop.defTexture.texDim = kTexDim2D;
                // The key may be left out, but once present it must be one of the three known
                // kinds; a misspelt one stops the packing.
                if (const rapidjson::Value* dim = Member(p, "dimension"))
                {
                    const std::string kind = dim->IsString() ? dim->GetString() : "";
                    if (kind == "any")
                        prop.defTexture.texDim = kTexDimAny;
                    else if (kind == "cube")
                        prop.defTexture.texDim = kTexDimCUBE;
                    else if (kind != "2d")
                    {
                        error = folder + "/shader.json: texture property \"" + prop.name +
                                "\" has an unknown \"dimension\" (2d, cube or any)";
                        return false;
                    }
                }
            }
            else
            {
                error = folder + "/shader.json: property type \"" + type + "\" is unknown";
                return false;
            }
            parsed.propInfo.props.push_back(prop);
        }

    // One map for the whole shader, filled while the variants are read. Sharing it gives a keyword
    // the same meaning in the keyword sets of all passes, and the name tables at the end are built
    // from it.
    ShaderLocalKeywordMap localKeywords;
    // The order must match `keys` in the variant loop below, where index 0 is gles3, 1 is gles2
    // and 2 is metal.
    std::vector<ShaderPlatformPrograms> platforms(3);
    platforms[0].platform = kShaderCompPlatformGLES3Plus;
    platforms[1].platform = kShaderCompPlatformGLES20;
    platforms[2].platform = kShaderCompPlatformMetal;
    const rapidjson::Value* subShaders = Member(doc, "subShaders");
    if (subShaders == nullptr || !subShaders->IsArray() || subShaders->Empty())
    {
        error = folder + "/shader.json: \"subShaders\" must list at least one sub-shader";
        return false;
    }
    for (const rapidjson::Value& s : subShaders->GetArray())
    {
        SerializedSubShader sub;
        FillTags(Member(s, "tags"), sub.tags);
        if (const rapidjson::Value* lod = Member(s, "lod"); lod && lod->IsInt())
            sub.lod = lod->GetInt();
        const rapidjson::Value* passes = Member(s, "passes");
        if (passes == nullptr || !passes->IsArray())
        {
            error = folder + "/shader.json: a sub-shader needs \"passes\"";
            return false;
        }
        for (const rapidjson::Value& p : passes->GetArray())
        {
            SerializedPass pass;
            if (const rapidjson::Value* pn = Member(p, "name"); pn && pn->IsString())
                pass.state.m_Name = pn->GetString();
            FillTags(Member(p, "tags"), pass.state.m_Tags);
            // FillState reports the reason without a path, so the file's name is put in front
            // here. The same is done for the Metal buffers further down.
            if (!FillState(Member(p, "state"), pass.state, error))
            {
                error = folder + "/shader.json: " + error;
                return false;
            }
            // Bit numbers are stage numbers: 1 is the vertex stage and 2 the fragment stage, as in
            // the stage loop below. The mask is 2 + 4 = 6.
            pass.programMask = (1u << 1) | (1u << 2);
            const rapidjson::Value* variants = Member(p, "variants");
            if (variants == nullptr || !variants->IsArray() || variants->Empty())
            {
                error = folder + "/shader.json: a pass needs \"variants\"";
                return false;
            }
            for (const rapidjson::Value& v : variants->GetArray())
            {
                std::vector<std::string> keywords;
                if (const rapidjson::Value* kw = Member(v, "keywords"); kw && kw->IsArray())
                    for (const rapidjson::Value& k : kw->GetArray())
                        keywords.emplace_back(k.GetString());
                std::string sources[3];
                const char* keys[3] = {"gles3", "gles2", "metal"};
                // Every variant must supply all three sources, since each one adds entries to all
                // three platforms and their lists have to stay equally long.
                for (int i = 0; i < 3; ++i)
                {
                    const rapidjson::Value* file = Member(v, keys[i]);
                    if (file == nullptr || !file->IsString() || !ReadText(folder + "/" + file->GetString(), sources[i]))
                    {
                        error = folder + "/shader.json: variant source \"" + keys[i] + "\" is missing or unreadable";
                        return false;
                    }
                }
                // "defines": names defined (as 1) after each #version line of the GLSL
                // texts, so that one source serves several variants.
                if (const rapidjson::Value* defines = Member(v, "defines"))
                {
                    std::string lines;
                    bool names = defines->IsArray();
                    if (names)
                        for (const rapidjson::Value& d : defines->GetArray())
                        {
                            // Once an entry fails, `names` stays false for the rest of the loop,
                            // so one bad entry refuses the whole list. A "defines" value that is
                            // not an array is refused in the same way.
                            names = names && d.IsString() && d.GetStringLength() > 0;
                            if (names)
                                lines += std::string("#define ") + d.GetString() + " 1\n";
                        }
                    if (!names)
                    {
                        error = folder + "/shader.json: a variant's \"defines\" are names";
                        return false;
                    }
                    // Only the two GLSL texts are changed. The Metal source, index 2, has no
                    // #version line to attach the defines to.
                    for (int i = 0; i < 2; ++i)
                        sources[i] = DefineAfterVersion(sources[i], lines);
                }
                std::vector<ShaderEntryBuffer> metalBuffers;
                if (!ReadMetalBuffers(Member(v, "metalBuffers"), metalBuffers, error))
                {
                    error = folder + "/shader.json: " + error;
                    return false;
                }
                // The flags belong to the pass, so a single variant with the keyword is enough to
                // set one, and no later variant clears it.
                for (const std::string& k : keywords)
                {
                    // The render loops ask a pass whether it can draw instanced.
                    if (k == "INSTANCING_ON")
                        pass.hasInstancingVariant = true;
                    else if (k == "PROCEDURAL_INSTANCING_ON")
                        pass.hasProceduralInstancingVariant = true;
                }
                // The set is built once per variant and copied to both of its stages.
                ShaderKeywordSet set;
                for (const std::string& k : keywords)
                    EnableKeyword(localKeywords, set, k.c_str());
                for (int stage = 1; stage <= 2; ++stage)
                {
                    SerializedSubProgram program;
                    // The platforms' entry lists grow in step, one entry each per stage, so the
                    // length of the first list is a valid index for all three. The first variant
                    // gets 0 for its vertex and 1 for its fragment stage, the second gets 2 and 3.
                    program.blobIndex = uint32_t(platforms[0].entries.size());
                    program.keywords = set;
                    pass.programs[stage].subPrograms.push_back(program);
                    // Both GLSL stages come from one combined text; Metal has one function each.
                    platforms[0].entries.push_back({kTypeGLES3, keywords, {}, sources[0]});
                    platforms[1].entries.push_back({kTypeGLES2, keywords, {}, sources[1]});
                    // Metal entries differ per stage in type and entry function, and the declared
                    // buffers go with the vertex entry alone. Each stage carries the full source
                    // in its own blob.
                    platforms[2].entries.push_back({stage == 1 ? kTypeMetalVertex : kTypeMetalFragment,
                                                    keywords,
                                                    {},
                                                    MetalBlob(sources[2], stage == 1),
                                                    stage == 1 ? metalBuffers : std::vector<ShaderEntryBuffer>()});
                }
            }
            sub.passes.push_back(pass);
        }
        parsed.subShaders.push_back(sub);
    }
    // Runs after the last variant, when the keyword map is complete, and before the bytes are
    // written, so the tables are part of the stored description.
    parsed.BuildPassNameTables(localKeywords);
    out.name = parsed.name;
    out.localID = id.localID;
    out.bytes = WriteShaderObjectBytes(parsed.name, parsed, platforms);
    return true;
}

bool WriteShaderFile(const std::vector<PackedShader>& shaders, const std::string& path, std::string& error,
                     const std::string& builtinFontFamily)
{
    // Local IDs identify the objects inside the file, so a duplicate is refused before anything is
    // written. The set is used again below to find the font's shader.
    std::set<int64_t> used;
    for (const PackedShader& shader : shaders)
        if (!used.insert(shader.localID).second)
        {
            error = shader.name + ": local ID " + std::to_string(shader.localID) + " is taken by another shader";
            return false;
        }
    SerializedFileWriter writer;
    // A value of -1 means the class has no type in the file yet. Each class is added when its
    // first object turns up, so a file without compute shaders has no type for them.
    int shaderType = -1, computeType = -1;
    for (const PackedShader& shader : shaders)
    {
        const bool compute = shader.classID == kComputeShaderClassID;
        // A reference, so the index assigned below lands in the variable of the right class and
        // later objects reuse it.
        int& type = compute ? computeType : shaderType;
        if (type < 0)
        {
            // This object exists only to have its type tree built, and is destroyed again before
            // the type is added. The shaders' bytes have already been produced by the packers.
            Object* prototype = compute ? static_cast<Object*>(Object::Produce<ComputeShader>())
                                        : static_cast<Object*>(Object::Produce<Shader>());
            TypeTree tree;
            BuildObjectTypeTree(prototype, 0, tree);
            Object::DestroyAndFree(prototype);
            type = writer.AddType(compute ? kComputeShaderClassID : kShaderClassID, &tree);
        }
        writer.AddObject(shader.localID, type, shader.bytes);
    }
    // With no font family the file holds the shaders alone; the logo, the skin textures and the
    // light volumes are also tied to the font.
    if (!builtinFontFamily.empty())
    {
        // Checked ahead of the font itself, so that a missing shader is reported by name.
        if (!used.count(kBuiltinFontShaderID))
        {
            error = "the built-in font needs \"Font.shader\" among the shaders";
            return false;
        }
        if (!AddBuiltinFont(writer, builtinFontFamily, error))
            return false;
        // The engine's resource file also carries the splash screen's own logo.
        if (!AddBuiltinSplashLogo(writer, error))
            return false;
        // And the default GUI skin's textures.
        if (!AddBuiltinSkinTextures(writer, error))
            return false;
        // And the deferred lights' volumes.
        if (!AddBuiltinLightVolumes(writer, error))
            return false;
    }
    // A build tool writes with the C library: the engine's file system is not started here.
    std::vector<uint8_t> bytes;
    // The whole file is built in memory before the path is opened, so an error in the steps above
    // leaves an existing file as it was.
    writer.Write(bytes);
    // Truncation replaces a previous file completely, so none of its bytes can remain behind a
    // shorter new one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out.good())
    {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}
