/*
 * Round-trips a CGProgram through an in-memory serialized file and checks which fields survive:
 * the name and script come back, while the second text does not. Data goes from
 * SerializedFileWriter into a byte vector, then through a MemoryCacheReader into a SerializedFile,
 * which fills a newly produced object.
 */
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Persistence/SerializedFileWriter.h"
#include "Runtime/Shaders/CGProgram.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"

using namespace shadertest;

TEST_F(ShaderAssetTest, AStoredProgramTextLoadsByItsTypeAndStoresOnlyTheTextAssetFields)
{
    CGProgram* program = Own(Object::Produce<CGProgram>());
    program->SetName("Program");
    program->SetScript(core::string("#pragma vertex vert\n", kMemString));
    // Given a non-empty value so that the empty text read back at the end shows the field was left
    // out of the stored data.
    program->GetSecondText() = core::string("not stored", kMemString);

    SerializedFileWriter writer;
    writer.WriteObject(*program, 1);
    std::vector<uint8_t> bytes;
    writer.Write(bytes);
    SerializedFile* file = KOLVI_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
    MemoryCacheReader* source = KOLVI_NEW(MemoryCacheReader, kMemSerialization)(bytes);
    ASSERT_EQ(kOpenSucceeded, file->OpenForReading(source, "program.assets", 0));

    const Kolvi::Type* type = nullptr;
    FileLocalObjectRef script;
    MemLabelId label = kMemBaseObject;
    // The type found in the file, not a class named here, decides which object is produced for
    // reading.
    ASSERT_TRUE(file->GetObjectInfo(1, type, script, label));
    ASSERT_EQ(TypeOf<CGProgram>(), type);
    EXPECT_EQ(109, type->GetPersistentTypeID());
    CGProgram* back = static_cast<CGProgram*>(Own(Object::Produce(type)));
    file->ReadObject(1, kLoadOnMainThread, true, *back, nullptr, nullptr);
    file->Release();
    EXPECT_STREQ("Program", back->GetName());
    EXPECT_STREQ("#pragma vertex vert\n", back->GetScript().c_str());
    EXPECT_TRUE(back->GetFirstText().empty());
    EXPECT_TRUE(back->GetSecondText().empty());
}
