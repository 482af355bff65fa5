#pragma once
// Writes whole serialized object files: objects with their types (with or without type
// trees), script types, externals and reference types, in any format version the reader
// accepts (5 to 20) and either byte order of the metadata. The object bytes are written
// as given (WriteObject produces them with the plain writer in little-endian order).
// Objects are stored in ascending local-identifier order. One thread per writer.

#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstdint>
#include <vector>

class SerializedFileWriter
{
  public:
    struct TypeEntry
    {
        int32_t classID = -1;
        bool stripped = false;
        int16_t scriptTypeIndex = -1;
        uint32_t scriptHash[4] = {};
        uint32_t layoutHash[4] = {};
        bool hasTree = false;
        TypeTree tree{kMemTypeTree, true};
    };
    struct ObjectEntry
    {
        int64_t localID = 0;
        int typeIndex = 0;
        std::vector<uint8_t> data;
    };

    explicit SerializedFileWriter(uint32_t version = kSerializedFileCurrentVersion, bool withTypeTrees = true);

    void SetBigEndian(bool bigEndian) { m_BigEndian = bigEndian; }
    void SetEngineVersion(const char* text) { m_EngineVersion = text; }
    void SetTargetPlatform(int32_t platform) { m_TargetPlatform = platform; }
    void SetUserInformation(const char* text) { m_UserInformation = text; }

    // A type record (reused when class, stripped flag and script type index match).
    int AddType(int32_t classID, const TypeTree* tree, bool stripped = false, int16_t scriptTypeIndex = -1);
    int AddReferenceType(int32_t classID, const TypeTree* tree);
    void AddObject(int64_t localID, int typeIndex, const std::vector<uint8_t>& data);
    int AddScriptType(const FileLocalObjectRef& script);
    void AddExternal(const ExternalFileRecord& external);
    // Serializes the object with the plain writer (references as {file ID, path ID}) and
    // adds it with its class's type and, when the file carries trees, its current tree:
    // objects of one class with different trees (behaviours of different scripts) get a
    // type record each.
    void WriteObject(Object& object, int64_t localID, uint32_t extraFlags = 0);

    std::vector<TypeEntry>& GetTypes() { return m_Types; }
    std::vector<ObjectEntry>& GetObjects() { return m_Objects; }

    void Write(std::vector<uint8_t>& out) const;
    bool WriteToFile(const char* path) const;

  private:
    // The record of the class whose tree equals `tree` (no script index, not stripped), or
    // a new one.
    int AddLayoutType(int32_t classID, const TypeTree& tree);
    int NewType(int32_t classID, const TypeTree* tree, bool stripped, int16_t scriptTypeIndex);
    void WriteMetadata(std::vector<uint8_t>& meta, size_t blockStart, const std::vector<uint32_t>& starts) const;

    uint32_t m_Version;
    bool m_WithTypeTrees;
    bool m_BigEndian = false;
    core::string m_EngineVersion;
    int32_t m_TargetPlatform = kSerializedFileTargetPlatform;
    core::string m_UserInformation;
    std::vector<TypeEntry> m_Types;
    std::vector<TypeEntry> m_ReferenceTypes;
    std::vector<ObjectEntry> m_Objects;
    std::vector<FileLocalObjectRef> m_ScriptTypes;
    std::vector<ExternalFileRecord> m_Externals;
};
