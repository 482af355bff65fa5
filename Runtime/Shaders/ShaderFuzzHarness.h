#pragma once
// What the shader fuzz target runs over outside bytes: the first byte picks the reader,
// the rest is its input. 0: a stored Shader object (parsed form, program container) read
// and built on the null device; 1: one compiled program entry; 2: program data (the
// entry table, then every entry); 3: one stored record read by name through the type tree
// it was stored with, so older layouts take their upgrade paths (the next byte picks the
// record: render state, sub-program or whole parsed form; then the tree in the object-file
// form kStoredTreeFormat; then the record's bytes).
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/GpuPrograms/GpuProgramManager.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderProgramContainer.h"
#include "Runtime/Shaders/ShadersModule.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ShaderFuzz
{
    inline void Prepare()
    {
        static bool ready = []
        {
            InitializeShaderRegistries();
            RegisterObjectModelClasses();
            RegisterShaderClasses();
            SafeBinaryRead::RegisterDefaultConverters();
            return true;
        }();
        (void)ready;
    }

    // The object-file form the stored-record input's tree is in.
    constexpr int kStoredTreeFormat = 20;
    enum StoredRecord : uint8_t
    {
        kStoredRenderState,
        kStoredSubProgram,
        kStoredParsedShader,
        kStoredRecordCount
    };

    // Reads `record` by name from bytes stored with `tree`; the end of what was read.
    template <class Record>
    size_t SafeReadRecord(Record& record, const TypeTree& tree, const std::vector<uint8_t>& bytes)
    {
        MemoryCacheReader source(bytes);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
        reader.BeginTransfer(CommonString(Base), Record::GetTypeString(), nullptr, false);
        record.Transfer(reader);
        reader.EndTransfer();
        return reader.GetCachedReader().End();
    }

    // The tree and bytes of `stored` (any record with a Transfer, older layouts too), under
    // the root type name `typeName`.
    template <class Stored>
    void WriteStoredRecord(Stored& stored, const char* typeName, TypeTree& tree, std::vector<uint8_t>& bytes)
    {
        GenerateTypeTree(stored, tree, 0, typeName);
        MemoryCacheWriter sink(bytes);
        BinaryStreamWrite writer;
        writer.Init(0).InitWrite(sink);
        stored.Transfer(writer);
        writer.GetCachedWriter().CompleteWriting();
    }

    // The fuzz input (without its leading reader byte 3) of a stored record.
    template <class Stored>
    std::vector<uint8_t> StoredRecordInput(StoredRecord kind, Stored& stored, const char* typeName)
    {
        TypeTree tree(kMemTypeTree, true);
        std::vector<uint8_t> bytes;
        WriteStoredRecord(stored, typeName, tree, bytes);
        std::vector<uint8_t> input(1, uint8_t(kind));
        tree.WriteTypeTree(input, kStoredTreeFormat, false);
        input.insert(input.end(), bytes.begin(), bytes.end());
        return input;
    }

    inline void ReadStoredRecordInput(const uint8_t* data, size_t size, ShaderLocalKeywordMap& keywords)
    {
        if (size == 0)
            return;
        const uint8_t kind = data[0] % kStoredRecordCount;
        const uint8_t* cursor = data + 1;
        const uint8_t* end = data + size;
        TypeTree tree(kMemTypeTree, true);
        if (!tree.ReadTypeTree(cursor, end, kStoredTreeFormat, false))
            return;
        const std::vector<uint8_t> bytes(cursor, end);
        if (kind == kStoredRenderState)
        {
            SerializedShaderState state;
            SafeReadRecord(state, tree, bytes);
        }
        else if (kind == kStoredSubProgram)
        {
            SerializedSubProgram program;
            SafeReadRecord(program, tree, bytes);
        }
        else
        {
            SerializedShader parsed;
            SafeReadRecord(parsed, tree, bytes);
            parsed.ResolvePassNames(keywords);
        }
    }

    inline void ReadShaderInput(const uint8_t* data, size_t size)
    {
        Prepare();
        if (size == 0)
            return;
        const uint8_t mode = data[0] % 4;
        std::vector<uint8_t> rest(data + 1, data + size);
        ShaderLocalKeywordMap keywords;
        if (mode == 0)
        {
            Shader* shader = Object::Produce<Shader>();
            ReadObjectFromVector(*shader, rest);
            shader->AwakeFromLoad(kDefaultAwakeFromLoad);
            Object::DestroyAndFree(shader);
        }
        else if (mode == 1)
        {
            std::unique_ptr<SerializedSubProgram> sub(
                ReadSerializedSubProgram(rest.data(), rest.data() + rest.size(), nullptr, &keywords));
        }
        else if (mode == 3)
            ReadStoredRecordInput(rest.data(), rest.size(), keywords);
        else
        {
            const uint8_t* entry = nullptr;
            uint32_t length = 0;
            for (uint32_t k = 0; k < 64 && GetProgramDataEntry(rest, k, &entry, &length); ++k)
                std::unique_ptr<SerializedSubProgram>(
                    ReadSerializedSubProgram(entry, entry + length, nullptr, &keywords));
        }
    }
} // namespace ShaderFuzz
