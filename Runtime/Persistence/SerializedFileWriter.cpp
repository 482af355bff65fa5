/*
 * Collects types, objects, script types, externals and reference types, then turns them into the
 * bytes of one file. Objects refer to their type by its index in the record list, so a type is
 * added before its objects; WriteObject does both steps for a live object. Write settles where
 * each object's bytes start and then has WriteMetadata describe them, because the object table
 * stores those starts. Depending on the version the metadata comes before the object data or after
 * it. WriteToFile stores what Write produced and adds nothing of its own.
 */
#include "Runtime/Persistence/SerializedFileWriter.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/SerializationMetaFlags.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Appends metadata fields to a vector it refers to but does not own, so the tree writer can
    // append to the same vector between two fields. `blockStart` is the position in that vector
    // from which alignment counts. `swap` reverses the host's byte order, which gives big-endian
    // fields on a little-endian host.
    struct Out
    {
        std::vector<uint8_t>& bytes;
        size_t blockStart;
        bool swap;

        // The width in the file is the width of T, so callers name T outright: Put<uint8_t>(flag ?
        // 1 : 0) appends one byte, while a deduced int would append four and shift every later
        // field.
        template <class T> void Put(T value)
        {
            uint8_t b[sizeof(T)];
            memcpy(b, &value, sizeof(T));
            if (swap)
                std::reverse(b, b + sizeof(T));
            bytes.insert(bytes.end(), b, b + sizeof(T));
        }
        // The terminating zero is stored too, as there is no length field to mark the end.
        void PutString(const char* s) { bytes.insert(bytes.end(), s, s + strlen(s) + 1); }
        void Align()
        {
            // Counts from `blockStart`, not from the vector's start: with blockStart 101 and 108
            // bytes present, 7 bytes belong to the block and one zero is added.
            while ((bytes.size() - blockStart) % 4)
                bytes.push_back(0);
        }
    };

    // Header words are big-endian whatever order the metadata uses, so they can be read before the
    // byte-order flag is known.
    void PutBigEndian32(uint8_t* p, uint32_t v)
    {
        p[0] = uint8_t(v >> 24);
        p[1] = uint8_t(v >> 16);
        p[2] = uint8_t(v >> 8);
        p[3] = uint8_t(v);
    }
} // namespace

SerializedFileWriter::SerializedFileWriter(uint32_t version, bool withTypeTrees)
    : m_Version(version), m_WithTypeTrees(withTypeTrees), m_EngineVersion(kSerializedFileEngineVersion)
{
}

int SerializedFileWriter::AddType(int32_t classID, const TypeTree* tree, bool stripped, int16_t scriptTypeIndex)
{
    // The tree takes no part in the match: when a record fits, `tree` is ignored and the record
    // keeps the one it has. Layouts that may differ within a class go through AddLayoutType
    // instead.
    for (size_t i = 0; i < m_Types.size(); ++i)
        if (m_Types[i].classID == classID && m_Types[i].stripped == stripped &&
            m_Types[i].scriptTypeIndex == scriptTypeIndex)
            return int(i);
    return NewType(classID, tree, stripped, scriptTypeIndex);
}

int SerializedFileWriter::AddLayoutType(int32_t classID, const TypeTree& tree)
{
    // Objects of one class need not share a layout: a script-backed object stores its
    // script's fields. A reader takes every object of a record through that record's tree
    // (and decides once per record whether the plain reader fits), so objects whose layouts
    // differ must not share a record.
    for (size_t i = 0; i < m_Types.size(); ++i)
    {
        const TypeEntry& t = m_Types[i];
        // hasTree is tested before the comparison, since a record without a tree holds only the
        // default one, which says nothing about a layout.
        if (t.classID == classID && !t.stripped && t.scriptTypeIndex == -1 && t.hasTree &&
            CompareTypeTrees(t.tree.Root(), tree.Root()))
            return int(i);
    }
    return NewType(classID, &tree, false, -1);
}

int SerializedFileWriter::NewType(int32_t classID, const TypeTree* tree, bool stripped, int16_t scriptTypeIndex)
{
    m_Types.emplace_back();
    // The reference is good only until m_Types grows again, so nothing below may add a record.
    TypeEntry& t = m_Types.back();
    t.classID = classID;
    t.stripped = stripped;
    t.scriptTypeIndex = scriptTypeIndex;
    // Unsigned arithmetic wraps at 32 bits, and as the factor is odd, two different class IDs
    // cannot give the same word. Class 1 gives 2654435762. The other three words stay zero.
    t.layoutHash[0] = uint32_t(classID) * 2654435761u + 1;
    if (tree)
    {
        t.tree = *tree;
        t.hasTree = true;
    }
    return int(m_Types.size() - 1);
}

int SerializedFileWriter::AddReferenceType(int32_t classID, const TypeTree* tree)
{
    // No search for an equal record: each call appends. The returned index counts within this list
    // and must not be given to AddObject, which expects an index into m_Types.
    m_ReferenceTypes.emplace_back();
    TypeEntry& t = m_ReferenceTypes.back();
    t.classID = classID;
    if (tree)
    {
        t.tree = *tree;
        t.hasTree = true;
    }
    return int(m_ReferenceTypes.size() - 1);
}

void SerializedFileWriter::AddObject(int64_t localID, int typeIndex, const std::vector<uint8_t>& data)
{
    ObjectEntry e;
    e.localID = localID;
    e.typeIndex = typeIndex;
    e.data = data;
    // Keeps the list sorted without a later sort: with IDs 2, 5 and 9 present, 7 goes in before 9.
    // An ID already present is not replaced; the new entry lands in front of the old one.
    // Insertion shifts the entries behind it, so positions in m_Objects are not stable. Code that
    // edits the list through GetObjects must keep the order.
    auto at = std::lower_bound(m_Objects.begin(), m_Objects.end(), localID,
                               [](const ObjectEntry& o, int64_t id) { return o.localID < id; });
    m_Objects.insert(at, std::move(e));
}

int SerializedFileWriter::AddScriptType(const FileLocalObjectRef& script)
{
    // Equal scripts are not merged: adding one twice gives two entries with an index each.
    m_ScriptTypes.push_back(script);
    return int(m_ScriptTypes.size() - 1);
}

void SerializedFileWriter::AddExternal(const ExternalFileRecord& external)
{
    m_Externals.push_back(external);
}

void SerializedFileWriter::WriteObject(Object& object, int64_t localID, uint32_t extraFlags)
{
    std::vector<uint8_t> data;
    WriteObjectToVector(object, data, kReadWriteFromSerializedFile | extraFlags);
    int32_t classID = object.GetType() ? object.GetType()->GetPersistentTypeID() : -1;
    TypeTree tree(kMemTypeTree, true);
    // The tree is built with the same flags as the bytes above. With other flags it could describe
    // fields that the data lacks.
    bool withTree = m_WithTypeTrees && BuildObjectTypeTree(&object, kReadWriteFromSerializedFile | extraFlags, tree);
    // No tree is used when the file carries none or when the object's layout could not be
    // provided; the object then goes by class alone.
    int type = withTree ? AddLayoutType(classID, tree) : AddType(classID, nullptr);
    AddObject(localID, type, data);
}

// Appends the metadata field by field, and the order of the statements is the file format. Each
// version test marks where a field begins or ceases to exist. `starts` runs parallel to m_Objects,
// and `meta` may already hold a header and object data, which is why `blockStart` is passed.
void SerializedFileWriter::WriteMetadata(std::vector<uint8_t>& meta, size_t blockStart,
                                         const std::vector<uint32_t>& starts) const
{
    using namespace SerializedFileFormat;
    const uint32_t v = m_Version;
    Out out{meta, blockStart, m_BigEndian};
    if (v >= kEngineVersion)
        out.PutString(m_EngineVersion.c_str());
    if (v >= kTargetPlatform)
        out.Put<int32_t>(m_TargetPlatform);
    if (v >= kTypeHashes)
        out.Put<uint8_t>(m_WithTypeTrees ? 1 : 0);

    auto putType = [&](const TypeEntry& t)
    {
        out.Put<int32_t>(t.classID);
        if (v >= kObjectTypeIndex)
            out.Put<uint8_t>(t.stripped ? 1 : 0);
        if (v >= kTypeScriptIndex)
            out.Put<int16_t>(t.scriptTypeIndex);
        if (v >= kTypeHashes)
        {
            // Versions that store hashes but no script index per type must not let the index
            // decide: a class 200 record with script index 3 then gets only its layout hash.
            int16_t scriptIndex = v >= kTypeScriptIndex ? t.scriptTypeIndex : -1;
            // Nothing in the stream says whether the script hash is present. A reader has to
            // repeat this test on the class and script index, or it would take these 16 bytes for
            // the layout hash.
            if (t.classID == -1 || t.classID == 114 || scriptIndex >= 0)
                for (uint32_t w : t.scriptHash)
                    out.Put<uint32_t>(w);
            for (uint32_t w : t.layoutHash)
                out.Put<uint32_t>(w);
        }
        if (m_WithTypeTrees)
            t.tree.WriteTypeTree(meta, int(v), m_BigEndian);
    };
    out.Put<int32_t>(int32_t(m_Types.size()));
    for (const TypeEntry& t : m_Types)
        putType(t);
    if (v >= kEngineVersion && v < kLongLocalIDs)
        out.Put<int32_t>(0);

    out.Put<int32_t>(int32_t(m_Objects.size()));
    for (size_t i = 0; i < m_Objects.size(); ++i)
    {
        const ObjectEntry& o = m_Objects[i];
        // The index is not checked here, so it must be one that AddType or AddLayoutType returned.
        const TypeEntry& t = m_Types[size_t(o.typeIndex)];
        if (v < kLongLocalIDs)
        {
            // This entry has room for 32 bits only, so local IDs must fit in them for these
            // versions.
            out.Put<int32_t>(int32_t(o.localID));
            out.Put<uint32_t>(starts[i]);
            out.Put<uint32_t>(uint32_t(o.data.size()));
            out.Put<uint32_t>(uint32_t(t.classID));
            out.Put<int16_t>(int16_t(t.classID));
            // A type without a script has index -1, stored as 65535. Before the script type table
            // exists there is nothing to index, and 0 is stored.
            out.Put<uint16_t>(v < kScriptTypeTable ? 0 : uint16_t(t.scriptTypeIndex));
        }
        else
        {
            // The fields before may end on any byte, for instance after the one-byte stripped flag
            // of the previous entry.
            out.Align();
            out.Put<int64_t>(o.localID);
            out.Put<uint32_t>(starts[i]);
            out.Put<uint32_t>(uint32_t(o.data.size()));
            if (v < kObjectTypeIndex)
            {
                out.Put<uint32_t>(uint32_t(t.classID));
                out.Put<int16_t>(int16_t(t.classID));
                out.Put<uint16_t>(uint16_t(t.scriptTypeIndex));
                if (v >= kObjectStrippedFlag)
                    out.Put<uint8_t>(t.stripped ? 1 : 0);
            }
            else
            {
                // From here on an object names its record and not its class, which lets two
                // objects of one class point to different trees.
                out.Put<uint32_t>(uint32_t(o.typeIndex));
                if (v < kTypeScriptIndex)
                {
                    out.Put<uint16_t>(uint16_t(t.scriptTypeIndex));
                    out.Put<uint8_t>(t.stripped ? 1 : 0);
                }
            }
        }
    }
    if (v >= kScriptTypeTable)
    {
        out.Put<int32_t>(int32_t(m_ScriptTypes.size()));
        for (const FileLocalObjectRef& s : m_ScriptTypes)
        {
            out.Put<int32_t>(s.localFileIndex);
            if (v < kLongLocalIDs)
                out.Put<int32_t>(int32_t(s.localID));
            else
            {
                out.Align();
                out.Put<int64_t>(s.localID);
            }
        }
    }
    out.Put<int32_t>(int32_t(m_Externals.size()));
    for (const ExternalFileRecord& e : m_Externals)
    {
        if (v >= kExternalAssetPaths)
            out.PutString("");
        if (v >= kExternalGUIDs)
        {
            for (uint32_t w : e.guid)
                out.Put<uint32_t>(w);
            out.Put<int32_t>(e.type);
        }
        out.PutString(e.pathName.c_str());
    }
    if (v >= kReferenceTypes)
    {
        out.Put<int32_t>(int32_t(m_ReferenceTypes.size()));
        for (const TypeEntry& t : m_ReferenceTypes)
            putType(t);
    }
    if (v >= kExternalGUIDs)
        out.PutString(m_UserInformation.c_str());
}

void SerializedFileWriter::Write(std::vector<uint8_t>& out) const
{
    out.clear();
    // Room for the header, filled in last because its sizes are known only once the rest is in
    // place.
    out.resize(20, 0);
    std::vector<uint32_t> starts(m_Objects.size());
    if (m_Version >= SerializedFileFormat::kMetadataAfterHeader)
    {
        std::vector<uint8_t> meta;
        // Object starts are relative to the data start, which follows the metadata.
        uint32_t relative = 0;
        for (size_t i = 0; i < m_Objects.size(); ++i)
        {
            starts[i] = relative;
            relative += uint32_t(m_Objects[i].data.size());
            // Rounds up to a multiple of 8: objects of 5 and 10 bytes start at 0 and 8, and a
            // third would start at 24.
            relative = (relative + 7) & ~7u;
        }
        // Alignment inside the block counts from the block's first byte (file position 20).
        std::vector<uint8_t> block;
        WriteMetadata(block, 0, starts);
        out.insert(out.end(), block.begin(), block.end());
        // With the data start on a multiple of 16 and relative starts on multiples of 8, each
        // object is 8-aligned in the file. A block of 50 bytes ends at 70, so the data begins at
        // 80.
        while (out.size() % 16)
            out.push_back(0);
        uint32_t dataStart = uint32_t(out.size());
        for (size_t i = 0; i < m_Objects.size(); ++i)
        {
            // Fills the gap after the previous object with zeros. It cannot cut anything off, as
            // each start lies at or behind the end of the object before.
            out.resize(dataStart + starts[i], 0);
            out.insert(out.end(), m_Objects[i].data.begin(), m_Objects[i].data.end());
        }
        if (out.size() == dataStart)
            out.push_back(0); // a file of header and metadata only still has a non-zero size
        // The size of the block alone, without the padding that follows it.
        PutBigEndian32(&out[0], uint32_t(block.size()));
        PutBigEndian32(&out[4], uint32_t(out.size()));
        PutBigEndian32(&out[8], m_Version);
        PutBigEndian32(&out[12], dataStart);
        out[16] = m_BigEndian ? 1 : 0;
        return;
    }
    for (size_t i = 0; i < m_Objects.size(); ++i)
    {
        while (out.size() % 8)
            out.push_back(0);
        // In this layout the data comes first and starts count from the beginning of the file; the
        // first object lies at 24, the next multiple of 8 after the header.
        starts[i] = uint32_t(out.size());
        out.insert(out.end(), m_Objects[i].data.begin(), m_Objects[i].data.end());
    }
    size_t blockStart = out.size();
    // The flag is the block's first byte. `blockStart` is taken before it, so both the alignment
    // and the size in the header include it.
    out.push_back(m_BigEndian ? 1 : 0);
    WriteMetadata(out, blockStart, starts);
    PutBigEndian32(&out[0], uint32_t(out.size() - blockStart));
    PutBigEndian32(&out[4], uint32_t(out.size()));
    PutBigEndian32(&out[8], m_Version);
}

bool SerializedFileWriter::WriteToFile(const char* path) const
{
    std::vector<uint8_t> bytes;
    Write(bytes);
    FileAccessor file;
    if (!file.Open(path, kFileModeWrite))
        return false;
    uint64_t written = 0;
    bool ok = file.Write(bytes.size(), bytes.data(), &written) && written == bytes.size();
    // Close comes first in the expression so that the file is closed after a failed write as well.
    // A short write or a failed close makes the result false.
    return file.Close() && ok;
}
