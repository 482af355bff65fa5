/*
 * Writes small object files with SerializedFileWriter, opens them with SerializedFile and checks
 * the open result, the objects read back and the messages logged. The fixture registers the test
 * classes and the read services, collects the log entries and owns the objects its factory makes.
 * Most tests go from sample objects through the writer to a byte vector, then through an in-memory
 * reader into fresh objects that are compared with the samples. Damage is applied either to the
 * writer before the bytes are built or to the finished bytes. A SerializedFile is reference
 * counted, so a test ends its use with Release, also after a refused open.
 */
#include "Runtime/Persistence/SerializedFile.h"

#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Persistence/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
    class SerTestAsset : public NamedObject
    {
        DECLARE_OBJECT_CLASS(SerTestAsset, NamedObject)
        DECLARE_OBJECT_SERIALIZE()
      public:
        SerTestAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        // Two tests depend on these values: a zero-size object must come back with m_Count 0 and
        // no m_Values, and a field that the stored tree lacks, m_Enabled, must come back false.
        void Reset() override
        {
            Super::Reset();
            m_Count = 0;
            m_Scale = 1.0f;
            m_Values.clear();
            m_Enabled = false;
        }
        int32_t m_Count = 0;
        float m_Scale = 1.0f;
        bool m_Enabled = false;
        std::vector<int32_t> m_Values;
        std::vector<std::string> m_Tags;
        PPtr<Object> m_Other;
    };

    // The order of the calls is the stored layout, so moving a line changes what the writer stores
    // and what the reader expects. The Align pads after the one-byte m_Enabled, so that the array
    // behind it starts on an aligned offset.
    template <class TransferFunction> void SerTestAsset::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(2);
        TRANSFER(m_Count);
        TRANSFER(m_Scale);
        TRANSFER(m_Enabled);
        transfer.Align();
        TRANSFER(m_Values);
        TRANSFER(m_Tags);
        TRANSFER(m_Other);
    }

    // The same asset as an older build wrote it: "m_Count" was "m_Amount" stored as a
    // UInt16, a removed array sits in front of it and m_Scale was an int.
    class SerTestAssetOld : public NamedObject
    {
        DECLARE_OBJECT_CLASS(SerTestAssetOld, NamedObject)
        DECLARE_OBJECT_SERIALIZE()
      public:
        SerTestAssetOld(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        // Has no counterpart in SerTestAsset. Being of variable size and stored ahead of the other
        // fields, it must be stepped over by its stored tree before m_Amount can be found.
        std::vector<std::string> m_Removed;
        uint16_t m_Amount = 0;
        int32_t m_Scale = 0;
        std::vector<int32_t> m_Values;
    };

    template <class TransferFunction> void SerTestAssetOld::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        TRANSFER(m_Removed);
        TRANSFER(m_Amount);
        transfer.Align();
        TRANSFER(m_Scale);
        TRANSFER(m_Values);
    }

    // An object whose stored layout depends on the instance, as a script-backed object's
    // does (its fields are its script's): extended ones store one more field.
    class SerTestVaryingLayout : public NamedObject
    {
        DECLARE_OBJECT_CLASS(SerTestVaryingLayout, NamedObject)
        DECLARE_OBJECT_SERIALIZE()
      public:
        SerTestVaryingLayout(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        bool HasPerInstanceSerializationLayout() const override { return true; }
        bool m_Extended = false; // not stored: the layout's choice
        int32_t m_Base = 0;
        int32_t m_Extra = 0;
    };

    // m_Extended decides the layout but is not in the data, so a reader must set it on the object
    // before ReadObject. With the wrong value the object's own layout has one field more or less
    // than the stored one.
    template <class TransferFunction> void SerTestVaryingLayout::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        TRANSFER(m_Base);
        if (m_Extended)
            TRANSFER(m_Extra);
    }

    IMPLEMENT_REGISTER_CLASS(SerTestAsset, "SerTestAsset", 29000)
    IMPLEMENT_OBJECT_SERIALIZE(SerTestAsset)
    IMPLEMENT_REGISTER_CLASS(SerTestAssetOld, "SerTestAssetOld", 29001)
    IMPLEMENT_OBJECT_SERIALIZE(SerTestAssetOld)
    IMPLEMENT_REGISTER_CLASS(SerTestVaryingLayout, "SerTestVaryingLayout", 29090)
    IMPLEMENT_OBJECT_SERIALIZE(SerTestVaryingLayout)

    std::vector<std::string>* s_SerializedFileErrors = nullptr;
    // A plain function cannot reach the fixture, so it goes through the global pointer and drops
    // entries while that is null. The log type is ignored: an entry of any kind makes a later
    // check for an empty list fail.
    void CaptureSerializedFileLog(const LogEntry& entry, LogType, bool)
    {
        if (s_SerializedFileErrors)
            s_SerializedFileErrors->push_back(entry.message);
    }

    // Each test runs on its own instance, so the captured messages and the list of created objects
    // start empty every time.
    class SerializedFileTest : public ::testing::Test
    {
      protected:
        // The order matters: the object model comes before the test classes, which derive from
        // NamedObject, and the file system and read manager must exist before a file is opened by
        // path. The converters serve the reads in which a stored type differs from the current
        // one, such as an int read into a float.
        void SetUp() override
        {
            RegisterObjectModelClasses();
            RegisterClass_SerTestAsset();
            RegisterClass_SerTestAssetOld();
            RegisterClass_SerTestVaryingLayout();
            CreateFileSystem();
            AsyncReadManagerThreaded::Create();
            SafeBinaryRead::RegisterDefaultConverters();
            RegisterTypePointerConverters();
            // Set before the callback is registered, so that the first entry it receives is
            // already kept.
            s_SerializedFileErrors = &errors;
            RegisterLogCallback(&CaptureSerializedFileLog);
        }
        // The callback goes first and the pointer next, because the vector it points to dies with
        // the fixture. The objects are destroyed last, when their messages are no longer
        // collected.
        void TearDown() override
        {
            UnregisterLogCallback(&CaptureSerializedFileLog);
            s_SerializedFileErrors = nullptr;
            for (Object* o : created)
                Object::DestroyAndFree(o);
        }
        // The fixture keeps ownership, so tests must not free the result. Objects made in a loop
        // stay alive until TearDown.
        template <class T> T* Make()
        {
            T* o = Object::Produce<T>();
            created.push_back(o);
            return o;
        }
        // Varies every compared field with the seed. Seed 3 gives "asset3", count 103, scale 0.75,
        // enabled, values {3, 6, 9} and tags {"t", "xxx"}. The growing tag and the name make the
        // stored sizes differ, so objects start at different distances from each other.
        SerTestAsset* MakeSample(int seed)
        {
            SerTestAsset* a = Make<SerTestAsset>();
            a->SetName(("asset" + std::to_string(seed)).c_str());
            a->m_Count = 100 + seed;
            a->m_Scale = 0.25f * float(seed);
            a->m_Enabled = seed % 2 == 1;
            a->m_Values = {seed, seed * 2, seed * 3};
            a->m_Tags = {"t", std::string(size_t(seed), 'x')};
            return a;
        }
        // Opens bytes through an in-memory source.
        SerializedFile* Open(const std::vector<uint8_t>& bytes, ObjectFileOpenResult* result, uint32_t options = 0,
                             int64_t length = -1)
        {
            // The new file holds one reference, which passes to the caller. It must be released
            // whatever the result says.
            SerializedFile* file = KOLVI_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
            // Ownership of the source passes to the file with the open, so it is not freed here.
            // Every caller keeps the byte vector unchanged until it has released the file.
            MemoryCacheReader* source = KOLVI_NEW(MemoryCacheReader, kMemSerialization)(bytes);
            *result = file->OpenForReading(source, "test.assets", options, 0, length);
            return file;
        }
        // Looks for a part of a message, so that a test need not repeat the text around it, and
        // searches all entries because one open may log several.
        bool Contains(const char* text) const
        {
            for (const std::string& e : errors)
                if (e.find(text) != std::string::npos)
                    return true;
            return false;
        }
        void ExpectSame(const SerTestAsset& a, const SerTestAsset& b)
        {
            EXPECT_STREQ(a.GetName(), b.GetName());
            EXPECT_EQ(a.m_Count, b.m_Count);
            // Exact comparison works because the scales are multiples of 0.25, which a float holds
            // without rounding, and they are stored and read as floats.
            EXPECT_EQ(a.m_Scale, b.m_Scale);
            EXPECT_EQ(a.m_Enabled, b.m_Enabled);
            EXPECT_EQ(a.m_Values, b.m_Values);
            EXPECT_EQ(a.m_Tags, b.m_Tags);
        }
        std::vector<std::string> errors;
        std::vector<Object*> created;
    };

    // Identifiers are the index plus one: three objects get 1, 2 and 3. Readers use the same
    // formula to pair a sample with its stored object. The caller passes the writer in, and with
    // it the choice of format version and trees.
    std::vector<uint8_t> WriteSamples(SerializedFileWriter& writer, const std::vector<SerTestAsset*>& objects)
    {
        for (size_t i = 0; i < objects.size(); ++i)
            writer.WriteObject(*objects[i], int64_t(i + 1));
        std::vector<uint8_t> bytes;
        writer.Write(bytes);
        return bytes;
    }

    TEST_F(SerializedFileTest, WrittenObjectsReadBackEqualInEveryFormatVersion)
    {
        std::vector<SerTestAsset*> samples = {MakeSample(1), MakeSample(2), MakeSample(7)};
        // Runs up to kSerializedFileCurrentVersion. Versions 5 to 12 are written with trees only
        // and 13 to 20 both ways, which makes 8 + 16 = 24 files.
        for (uint32_t version = 5; version <= 20; ++version)
        {
            for (bool trees : {true, false})
            {
                if (!trees && version < 13)
                    continue; // older versions always carry trees
                SCOPED_TRACE(testing::Message() << "version " << version << (trees ? " with" : " without") << " trees");
                SerializedFileWriter writer(version, trees);
                std::vector<uint8_t> bytes = WriteSamples(writer, samples);
                ObjectFileOpenResult result;
                SerializedFile* file = Open(bytes, &result);
                ASSERT_EQ(result, kOpenSucceeded);
                EXPECT_EQ(file->GetVersion(), version);
                ASSERT_EQ(file->GetObjects().size(), 3u);
                EXPECT_EQ(file->GetHighestLocalIdentifier(), 3);
                EXPECT_EQ(file->GetTypeOfObject(2), TypeOf<SerTestAsset>());
                for (size_t i = 0; i < samples.size(); ++i)
                {
                    SerTestAsset* back = Make<SerTestAsset>();
                    // Starts as the opposite of the expected value, so that a ReadObject that left
                    // it unset would fail the check below.
                    bool throughTree = true;
                    const TypeTree* tree = nullptr;
                    file->ReadObject(int64_t(i + 1), kLoadOnMainThread, true, *back, &tree, &throughTree);
                    ExpectSame(*samples[i], *back);
                    EXPECT_FALSE(throughTree); // the stored layout equals the current one
                    // The tree handed out is the stored one, so it is null exactly when the file
                    // was written without trees, even though the object itself is read the same
                    // way.
                    EXPECT_EQ(tree != nullptr, trees);
                    EXPECT_TRUE(back->IsPersistent());
                }
                file->Release();
            }
        }
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(errors.empty()) << errors.front();
    }

    TEST_F(SerializedFileTest, FileOnDiskReadsThroughTheFileCacher)
    {
        testsupport::TemporaryFolder folder("serialized");
        std::string path = folder.PathOf("roundtrip.assets");
        std::vector<SerTestAsset*> samples;
        for (int i = 0; i < 40; ++i)
            samples.push_back(MakeSample(i + 1)); // spans several 7168-byte blocks
        SerializedFileWriter writer;
        // Identifiers run 10, 20 up to 400. The gaps show that objects are looked up by identifier
        // and not by position, and leave 5 free for the absent case below.
        for (size_t i = 0; i < samples.size(); ++i)
            writer.WriteObject(*samples[i], int64_t(i + 1) * 10);
        ASSERT_TRUE(writer.WriteToFile(path.c_str()));

        SerializedFile* file = KOLVI_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
        ASSERT_EQ(file->OpenForReading(path.c_str(), nullptr, 7168, false, 0), kOpenSucceeded);
        for (size_t i = 0; i < samples.size(); ++i)
        {
            SerTestAsset* back = Make<SerTestAsset>();
            file->ReadObject(int64_t(i + 1) * 10, kLoadOnMainThread, true, *back, nullptr, nullptr);
            ExpectSame(*samples[i], *back);
        }
        SerTestAsset* untouched = Make<SerTestAsset>();
        // 77 is neither the reset value 0 nor a stored count, which run from 101 to 140, so both a
        // reset and a read of the wrong object would show.
        untouched->m_Count = 77;
        file->ReadObject(5, kLoadOnMainThread, true, *untouched, nullptr, nullptr);
        EXPECT_EQ(untouched->m_Count, 77);
        file->Release();
    }

    // Stores an object in the old layout but labels it as the current class, so the reader has to
    // match fields by name through the stored tree: it skips m_Removed, takes m_Amount for
    // m_Count, and converts a UInt16 to an int and an int to a float.
    TEST_F(SerializedFileTest, OlderLayoutReadsThroughStoredTreeAndRename)
    {
        RegisterFieldRename("SerTestAsset", "m_Amount", "m_Count");
        SerTestAssetOld* old = Make<SerTestAssetOld>();
        old->SetName("legacy");
        old->m_Removed = {"gone", "also gone"};
        // Above 32767 on purpose: converted as a signed 16-bit number it would arrive as -536.
        old->m_Amount = 65000;
        old->m_Scale = 3;
        old->m_Values = {4, 5};
        SerializedFileWriter writer;
        writer.WriteObject(*old, 1);
        // Must stand between WriteObject, which creates the type record, and Write, which stores
        // it. Only the class ID changes; the tree still describes the old fields.
        writer.GetTypes()[0].classID = TypeOf<SerTestAsset>()->GetPersistentTypeID();
        std::vector<uint8_t> bytes;
        writer.Write(bytes);

        ObjectFileOpenResult result;
        SerializedFile* file = Open(bytes, &result);
        ASSERT_EQ(result, kOpenSucceeded);
        SerTestAsset* current = Make<SerTestAsset>();
        bool throughTree = false;
        file->ReadObject(1, kLoadOnMainThread, true, *current, nullptr, &throughTree);
        EXPECT_TRUE(throughTree);
        EXPECT_STREQ(current->GetName(), "legacy");
        EXPECT_EQ(current->m_Count, 65000);
        EXPECT_FLOAT_EQ(current->m_Scale, 3.0f);
        EXPECT_EQ(current->m_Values, (std::vector<int32_t>{4, 5}));
        EXPECT_FALSE(current->m_Enabled); // not stored: the reset value
        file->Release();
        EXPECT_TRUE(errors.empty()) << errors.front();
    }

    TEST_F(SerializedFileTest, ObjectsOfOneClassWithDifferentLayoutsEachReadThroughTheirOwnTree)
    {
        // Written short, long, short; read back long first, so that the first read of the
        // class is not the layout written first.
        const bool extended[3] = {false, true, false};
        // Without the scripting layer's class look-up a per-instance layout is built afresh for
        // every object; the scope takes away any installed look-up and puts it back after.
        ScopedService<TypeTreeScriptService> noLookUp(nullptr);
        SerializedFileWriter writer;
        for (int i = 0; i < 3; ++i)
        {
            SerTestVaryingLayout* o = Make<SerTestVaryingLayout>();
            o->m_Extended = extended[i];
            o->m_Base = 10 + i;
            o->m_Extra = 20 + i;
            writer.WriteObject(*o, i + 1);
        }
        // The first and third object have the same layout and share a record, the second needs its
        // own: three objects, two types.
        EXPECT_EQ(writer.GetTypes().size(), 2u);
        std::vector<uint8_t> bytes;
        writer.Write(bytes);

        ObjectFileOpenResult result;
        SerializedFile* file = Open(bytes, &result);
        ASSERT_EQ(result, kOpenSucceeded);
        for (int i : {1, 0, 2})
        {
            SCOPED_TRACE(testing::Message() << "object " << i + 1);
            SerTestVaryingLayout* back = Make<SerTestVaryingLayout>();
            back->m_Extended = extended[i];
            bool throughTree = true;
            file->ReadObject(i + 1, kLoadOnMainThread, true, *back, nullptr, &throughTree);
            EXPECT_FALSE(throughTree); // each object's stored layout is its own
            EXPECT_EQ(back->m_Base, 10 + i);
            // The short objects were written with 20 and 22 in m_Extra, but their layout does not
            // store it, so the fresh object keeps its initial 0.
            EXPECT_EQ(back->m_Extra, extended[i] ? 20 + i : 0);
        }
        file->Release();
        EXPECT_TRUE(errors.empty()) << errors.front();
    }

    TEST_F(SerializedFileTest, DamagedHeadersAndMetadataGiveTheSpecifiedResult)
    {
        SerTestAsset* sample = MakeSample(3);
        // The edit runs after the object is added and before the bytes are built, so the writer
        // still produces a consistent file around the changed setting. Damage to the header is
        // done afterwards on the returned bytes.
        auto build = [&](uint32_t version, bool trees, auto&& edit)
        {
            SerializedFileWriter writer(version, trees);
            writer.WriteObject(*sample, 1);
            edit(writer);
            std::vector<uint8_t> bytes;
            writer.Write(bytes);
            return bytes;
        };
        auto none = [](SerializedFileWriter&) {};
        // Header numbers are stored high byte first: 0x7FFFFFFF becomes 7F FF FF FF. The cases use
        // offset 0 for the metadata length, 4 for the file size, 8 for the version and 12 for the
        // data offset; byte 16 holds the byte order.
        auto setBE32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v)
        {
            b[at] = uint8_t(v >> 24);
            b[at + 1] = uint8_t(v >> 16);
            b[at + 2] = uint8_t(v >> 8);
            b[at + 3] = uint8_t(v);
        };
        // A message is a part of the text that must be logged. A null one means more than no
        // expectation: the open must then log nothing at all.
        struct Case
        {
            const char* name;
            std::vector<uint8_t> bytes;
            ObjectFileOpenResult expected;
            const char* message;
            uint32_t options = 0;
        };
        std::vector<Case> cases;
        {
            std::vector<uint8_t> b = build(20, true, none);
            setBE32(b, 8, 1);
            cases.push_back({"version 1", b, kOpenFailed, "Unknown error occurred while loading"});
        }
        {
            std::vector<uint8_t> b = build(20, true, none);
            // One above the current version 20, so the lowest number that must be reported as a
            // newer format rather than as damage.
            setBE32(b, 8, 21);
            cases.push_back({"version 21", b, kOpenNewerFormat, "newer version of Kolvi"});
        }
        {
            std::vector<uint8_t> b = build(20, true, none);
            setBE32(b, 8, 22);
            setBE32(b, 12, 0x7FFFFFFF); // data offset past the file size: the version test comes first
            cases.push_back({"version 22 with a lying offset", b, kOpenNewerFormat, "newer version"});
        }
        cases.push_back({"shorter than a header", std::vector<uint8_t>(19, 0), kOpenFailed, "Unknown error"});
        {
            std::vector<uint8_t> b = build(20, true, none);
            setBE32(b, 4, uint32_t(b.size() + 100)); // claims more than there is
            cases.push_back({"file size past the end", b, kOpenFailed, "Unknown error"});
        }
        {
            std::vector<uint8_t> b = build(20, true, none);
            setBE32(b, 0, 0xFFFFFFFF);
            cases.push_back({"metadata length -1", b, kOpenFailed, "Unknown error"});
        }
        {
            std::vector<uint8_t> b = build(20, true, none);
            // Reads the true length back from the header, so the case stays one byte off however
            // the sample's metadata grows. The open must insist that parsing ends exactly at the
            // stated length.
            uint32_t length = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
            setBE32(b, 0, length + 1); // one byte longer than its fields
            cases.push_back({"metadata one byte too long", b, kOpenFailed, "Unknown error"});
        }
        {
            std::vector<uint8_t> b = build(20, true, none);
            b[16] = 2;
            cases.push_back({"byte order 2", b, kOpenFailed, "Unknown error"});
        }
        // The reader accepts kSerializedFileTargetPlatform, 9. Stored trees do not excuse another
        // platform.
        cases.push_back({"target platform 2", build(20, true, [](SerializedFileWriter& w) { w.SetTargetPlatform(2); }),
                         kOpenFailed, "File's Build target is: 2"});
        // Without trees a stored layout cannot be compared with the current one, so the engine
        // version has to vouch for it. The text here differs from the reader's own in the last
        // character only.
        cases.push_back({"no trees, other engine version",
                         build(20, false, [](SerializedFileWriter& w) { w.SetEngineVersion("2019.2.17r2"); }),
                         kOpenFailed, "Invalid serialized file version"});
        cases.push_back({"no trees, version after a line break",
                         build(20, false, [](SerializedFileWriter& w) { w.SetEngineVersion("anything\n2"); }),
                         kOpenSucceeded, nullptr});
        cases.push_back({"no trees, other version, built-in resources",
                         build(20, false, [](SerializedFileWriter& w) { w.SetEngineVersion("old"); }), kOpenSucceeded,
                         nullptr, kBuiltinResourceFile});
        {
            SerializedFileWriter writer(20, false);
            writer.SetEngineVersion("old");
            // The same foreign version as above is accepted without an option here, since there is
            // no object whose layout could be misread.
            std::vector<uint8_t> b;
            writer.Write(b);
            cases.push_back({"no trees, other version, no objects", b, kOpenSucceeded, nullptr});
        }
        {
            SerializedFileWriter writer(15, true);
            std::vector<uint8_t> b;
            writer.Write(b);
            cases.push_back({"version 15 without types", b, kOpenFailed, "Unable to load type information"});
            SerializedFileWriter writer16(16, true);
            // The case added before holds its own copy of the bytes, so the vector can be filled
            // again. Versions 15 and 16 mark the two sides of the rule on files without types.
            writer16.Write(b);
            cases.push_back({"version 16 without types", b, kOpenSucceeded, nullptr});
        }
        cases.push_back({"object type index out of range",
                         build(20, true,
                               [](SerializedFileWriter& w)
                               {
                                   w.GetObjects()[0].typeIndex = 0;
                                   w.AddType(5, nullptr);
                                   // The object points at the second record, which is then removed
                                   // before writing. One record is left, so index 1 is the first
                                   // one out of range, the tightest test of the bound.
                                   w.GetObjects()[0].typeIndex = 1;
                                   w.GetTypes().pop_back();
                               }),
                         kOpenFailed, "Unknown error"});
        {
            // The header claims a file one byte shorter: the last object then ends past the data.
            std::vector<uint8_t> b = build(20, true, none);
            setBE32(b, 4, uint32_t(b.size() - 1));
            cases.push_back({"object past the data end", b, kOpenFailed, "Unknown error"});
        }
        {
            std::vector<uint8_t> b = build(8, true, none);
            cases.push_back({"version 8 reads its trailing metadata", b, kOpenSucceeded, nullptr});
        }

        for (Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Cleared for each case, so a message left by an earlier case can neither satisfy this
            // one nor spoil a case that expects silence.
            errors.clear();
            ObjectFileOpenResult result;
            SerializedFile* file = Open(c.bytes, &result, c.options);
            EXPECT_EQ(result, c.expected);
            if (c.message)
                EXPECT_TRUE(Contains(c.message)) << (errors.empty() ? "<no message>" : errors.front());
            else
                EXPECT_TRUE(errors.empty()) << errors.front();
            file->Release();
        }
    }

    TEST_F(SerializedFileTest, EveryTruncationAndByteFlipIsRefusedOrReadSafely)
    {
        std::vector<SerTestAsset*> samples = {MakeSample(4), MakeSample(5)};
        SerializedFileWriter writer;
        std::vector<uint8_t> good = WriteSamples(writer, samples);
        // Covers every shorter length from 0 to one byte less than the whole. The header still
        // states the full size or is itself cut, so each of them must be refused.
        for (size_t length = 0; length < good.size(); ++length)
        {
            std::vector<uint8_t> cut(good.begin(), good.begin() + long(length));
            ObjectFileOpenResult result;
            SerializedFile* file = Open(cut, &result);
            EXPECT_EQ(result, kOpenFailed) << length;
            file->Release();
        }
        // The flips can log a great deal. The switch outlives the test, so it is turned on again
        // at the end.
        SetLogConsoleOutputEnabled(false);
        for (size_t at = 0; at < good.size(); ++at)
        {
            std::vector<uint8_t> flipped = good;
            // The mask is not zero, so the byte is certain to change: 0x14 becomes 0xB1, for
            // example. No result is expected of the open, because some flips leave a valid file;
            // what counts is that opening and reading get through.
            flipped[at] ^= 0xA5;
            ObjectFileOpenResult result;
            SerializedFile* file = Open(flipped, &result);
            // Object data is not looked at during the open, so a flipped array or string length in
            // it is first met by ReadObject. The identifiers come from the opened table, since a
            // flip may have changed them too.
            if (result == kOpenSucceeded)
                for (const ObjectTableEntry& e : file->GetObjects())
                {
                    SerTestAsset* back = Make<SerTestAsset>();
                    file->ReadObject(e.localIdentifier, kLoadOnMainThread, true, *back, nullptr, nullptr);
                }
            file->Release();
        }
        SetLogConsoleOutputEnabled(true);
    }

    // Reports any length without having the memory for it, which lets the size limit be tested
    // without a file of that size. Direct reads give zeros and cache blocks are empty.
    class HugeSource : public CacheReaderBase
    {
      public:
        explicit HugeSource(size_t length) : m_Length(length) {}
        void LockCacheBlock(int, uint8_t** start, uint8_t** end) override { *start = *end = nullptr; }
        void UnlockCacheBlock(int) override {}
        int GetCacheSize() const override { return 256; }
        std::string GetPathName() const override { return "huge"; }
        size_t GetFileLength() const override { return m_Length; }
        void DirectRead(void* dst, size_t, size_t size) override { memset(dst, 0, size); }

      private:
        size_t m_Length;
    };

    TEST_F(SerializedFileTest, FilesOverFourGigabytesAreRefused)
    {
        SerializedFile* file = KOLVI_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
        // 4294967295 is 2^32 - 1, and one byte less already passes the size check. The file owns
        // the source from here on.
        EXPECT_EQ(file->OpenForReading(KOLVI_NEW(HugeSource, kMemSerialization)(4294967295ull), "big", 0),
                  kOpenTooLarge);
        EXPECT_TRUE(Contains("exceeds maximum"));
        file->Release();
        SerializedFile* limit = KOLVI_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
        // Only the size refusal is ruled out: the header reads as zeros, so the open is not
        // expected to succeed either.
        EXPECT_NE(limit->OpenForReading(KOLVI_NEW(HugeSource, kMemSerialization)(4294967294ull), "big", 0),
                  kOpenTooLarge);
        limit->Release();
    }

    TEST_F(SerializedFileTest, ZeroSizeObjectIsOnlyResetAndBigEndianWithoutTreesIsNotRead)
    {
        SerializedFileWriter writer(20, true);
        int type = writer.AddType(TypeOf<SerTestAsset>()->GetPersistentTypeID(), nullptr);
        // The empty braces give an object of zero bytes, under the type index AddType returned.
        writer.AddObject(1, type, {});
        std::vector<uint8_t> bytes;
        writer.Write(bytes);
        ObjectFileOpenResult result;
        SerializedFile* file = Open(bytes, &result);
        ASSERT_EQ(result, kOpenSucceeded);
        // Starts with count 109 and three values, so the zero and the empty array below can only
        // come from the reset.
        SerTestAsset* object = MakeSample(9);
        file->ReadObject(1, kLoadOnMainThread, true, *object, nullptr, nullptr);
        EXPECT_EQ(object->m_Count, 0);
        EXPECT_TRUE(object->m_Values.empty());
        file->Release();

        // Such a file opens, but its object is left alone altogether: m_Count stays 5, neither the
        // stored 102 nor the reset value 0.
        SerializedFileWriter be(20, false);
        be.SetBigEndian(true);
        be.WriteObject(*MakeSample(2), 1);
        // Overwrites the vector the first file was opened on, which is why that file is released
        // before this point.
        be.Write(bytes);
        file = Open(bytes, &result);
        ASSERT_EQ(result, kOpenSucceeded);
        EXPECT_TRUE(file->IsBigEndian());
        SerTestAsset* untouched = Make<SerTestAsset>();
        untouched->m_Count = 5;
        file->ReadObject(1, kLoadOnMainThread, true, *untouched, nullptr, nullptr);
        EXPECT_EQ(untouched->m_Count, 5);
        file->Release();
    }

} // namespace
