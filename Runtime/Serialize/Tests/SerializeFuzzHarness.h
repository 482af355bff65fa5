#pragma once
// Shared by the libFuzzer targets in fuzz/serialize and the runtime test that replays
// their checked-in corpus: one function per reader that takes arbitrary bytes, and the
// seed inputs. Header-only so that nothing of it lands in the engine library.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Persistence/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace SerializeFuzz
{
    // A class with every kind of field the readers handle.
    class FuzzAsset : public NamedObject
    {
        DECLARE_OBJECT_CLASS(FuzzAsset, NamedObject)
        DECLARE_OBJECT_SERIALIZE()
      public:
        FuzzAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        int32_t m_Int = 0;
        double m_Double = 0;
        uint8_t m_Byte = 0;
        bool m_Flag = false;
        std::vector<float> m_Floats;
        std::vector<std::string> m_Strings;
        std::map<int32_t, std::string> m_Map;
        std::vector<PPtr<Object>> m_Refs;
        std::vector<uint8_t> m_Blob;
    };

    template <class TransferFunction> void FuzzAsset::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(3);
        TRANSFER(m_Int);
        TRANSFER(m_Double);
        TRANSFER(m_Byte);
        TRANSFER(m_Flag);
        transfer.Align();
        TRANSFER(m_Floats);
        TRANSFER(m_Strings);
        TRANSFER(m_Map);
        TRANSFER(m_Refs);
        int32_t size = int32_t(m_Blob.size());
        transfer.TransferTypelessDataSize(size, "m_Blob");
        if (transfer.IsReading())
            m_Blob.resize(size_t(size));
        transfer.TransferTypelessDataPayload(size, m_Blob.data());
    }

    IMPLEMENT_REGISTER_CLASS(FuzzAsset, "FuzzAsset", 29010)
    IMPLEMENT_OBJECT_SERIALIZE(FuzzAsset)

    inline void EnsureRegistered()
    {
        static bool done = false;
        if (done)
            return;
        done = true;
        RegisterObjectModelClasses();
        RegisterClass_FuzzAsset();
        SafeBinaryRead::RegisterDefaultConverters();
        RegisterTypePointerConverters();
        RegisterFieldRename("FuzzAsset", "m_OldInt", "m_Int");
    }

    inline FuzzAsset* MakeSample(int seed)
    {
        FuzzAsset* a = Object::Produce<FuzzAsset>();
        a->SetName("fuzz");
        a->m_Int = seed;
        a->m_Double = seed * 0.5;
        a->m_Byte = uint8_t(seed);
        a->m_Flag = true;
        a->m_Floats = {1.0f, 2.0f};
        a->m_Strings = {"a", "bb"};
        a->m_Map = {{1, "x"}, {2, "yy"}};
        a->m_Refs = {PPtr<Object>(0)};
        a->m_Blob = {1, 2, 3, 4, 5};
        return a;
    }

    // Opens the bytes as a serialized file and reads every object it lists.
    inline void ReadSerializedFile(const uint8_t* data, size_t size)
    {
        EnsureRegistered();
        std::vector<uint8_t> bytes(data, data + size);
        SerializedFile* file = KOLVI_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
        MemoryCacheReader* source = KOLVI_NEW(MemoryCacheReader, kMemSerialization)(bytes);
        if (file->OpenForReading(source, "fuzz.assets", 0) == kOpenSucceeded)
        {
            size_t count = 0;
            for (const ObjectTableEntry& entry : file->GetObjects())
            {
                if (++count > 64)
                    break;
                FuzzAsset* object = Object::Produce<FuzzAsset>();
                file->ReadObject(entry.localIdentifier, kLoadOnMainThread, false, *object, nullptr, nullptr);
                Object::DestroyAndFree(object);
            }
        }
        file->Release();
    }

    // Byte 0 picks the format version, byte 1 the byte order; then a stored tree, and
    // whatever follows is read as an object through it.
    inline void ReadTypeTree(const uint8_t* data, size_t size)
    {
        EnsureRegistered();
        if (size < 2)
            return;
        int version = 2 + data[0] % 19;
        bool swap = (data[1] & 1) != 0;
        const uint8_t* cursor = data + 2;
        const uint8_t* end = data + size;
        TypeTree tree(kMemTypeTree, true);
        if (!tree.ReadTypeTree(cursor, end, version, swap))
            return;
        std::vector<uint8_t> rest(cursor, end);
        MemoryCacheReader source(rest);
        FuzzAsset* object = Object::Produce<FuzzAsset>();
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, rest.size(), swap ? kSwapEndianess : kNoTransferInstructionFlags)
            .InitRead(source, 0, rest.size());
        reader.BeginTransfer(CommonString(Base), "FuzzAsset", nullptr, true);
        object->VirtualRedirectTransfer(reader);
        reader.EndTransfer();
        reader.GetCachedReader().End();
        Object::DestroyAndFree(object);
    }

    // Seed inputs: (name, bytes) for each reader.
    inline std::vector<std::pair<std::string, std::vector<uint8_t>>> SerializedFileSeeds()
    {
        EnsureRegistered();
        std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
        FuzzAsset* a = MakeSample(7);
        FuzzAsset* b = MakeSample(300);
        struct Form
        {
            const char* name;
            uint32_t version;
            bool trees;
            bool bigEndian;
        };
        const Form forms[] = {{"v5", 5, true, false},           {"v9", 9, true, false},    {"v11", 11, true, false},
                              {"v15", 15, true, false},         {"v17", 17, true, false},  {"v20", 20, true, false},
                              {"v20-notree", 20, false, false}, {"v20-be", 20, true, true}};
        for (const Form& f : forms)
        {
            SerializedFileWriter writer(f.version, f.trees);
            writer.SetBigEndian(f.bigEndian);
            writer.WriteObject(*a, 1);
            writer.WriteObject(*b, 2);
            ExternalFileRecord external;
            external.pathName = "library/kolvi default resources";
            writer.AddExternal(external);
            std::vector<uint8_t> bytes;
            writer.Write(bytes);
            seeds.emplace_back(f.name, bytes);
        }
        Object::DestroyAndFree(a);
        Object::DestroyAndFree(b);
        return seeds;
    }

    inline std::vector<std::pair<std::string, std::vector<uint8_t>>> TypeTreeSeeds()
    {
        EnsureRegistered();
        std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
        FuzzAsset* a = MakeSample(5);
        TypeTree tree(kMemTypeTree, true);
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer(CommonString(Base), "FuzzAsset", a, kNoTransferFlags);
        a->VirtualRedirectTransfer(builder);
        builder.EndTransfer();
        std::vector<uint8_t> object;
        {
            MemoryCacheWriter sink(object);
            BinaryStreamWrite writer;
            writer.Init(0).InitWrite(sink);
            a->VirtualRedirectTransfer(writer);
            writer.GetCachedWriter().CompleteWriting();
        }
        for (int version : {20, 12, 9})
        {
            std::vector<uint8_t> bytes = {uint8_t(version - 2), 0};
            tree.WriteTypeTree(bytes, version, false);
            bytes.insert(bytes.end(), object.begin(), object.end());
            seeds.emplace_back("tree-v" + std::to_string(version), bytes);
        }
        Object::DestroyAndFree(a);
        return seeds;
    }
} // namespace SerializeFuzz
