/*
 * Opens a serialized object file, checks and indexes its metadata, and later fills single objects
 * from its data on request. OpenForReading leads to ReadHeader, which locates the metadata block,
 * loads it and has the parser fill the shared tables of types, objects, script types and
 * externals. A last pass then moves objects of former class IDs to current types. Objects name
 * their type by index, and types name their script by index, so entries may be appended but not
 * reordered. The global table of former class IDs must be built before a file is opened for its
 * mappings to apply.
 */
#include "Runtime/Persistence/SerializedFile.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/ScriptLoadingService.h"
#include "Runtime/Serialize/SerializationCaching/FileCacherRead.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <map>

// A file without type trees is accepted only if its version text equals this one, apart from the
// exemptions and the line-break case in CheckEngineVersion.
const char kSerializedFileEngineVersion[] = "2019.2.17r1";

namespace
{
    constexpr int32_t kScriptBackedClassID = 114;
    // Unless the record has a script index, ReadType marks this class as differing from the
    // current layout, so a stored tree is used without a comparison.
    constexpr int32_t kAlwaysReadThroughTreeClassID = 2089858483;
    // Class given to script-backed or untyped objects whose script is ID 12000 in the default
    // resources; see RunDeprecatedClassPass.
    constexpr int32_t kDefaultResourcesScriptClassID = 218;

    // The leading header fields are big-endian whatever the byte order of the rest, so they are
    // put together by shifts and not by MetadataReader. Bytes 00 00 01 02 give 258.
    uint32_t ReadBigEndian32(const uint8_t* p)
    {
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    }

    std::map<int32_t, int32_t>& DeprecatedClassTable()
    {
        // Built on first use, so callers depend on no start-up order. The map has no lock:
        // building or clearing it must not overlap a lookup.
        static std::map<int32_t, int32_t> table;
        return table;
    }

    core::string FormatByteCount(uint64_t size)
    {
        char buffer[64];
        // Units step by 1024: 512 gives "512 B", 1536 gives "1.5 KB", and 4294967295 rounds up to
        // "4.00 GB".
        if (size < 1024)
            snprintf(buffer, sizeof(buffer), "%lld B", (long long)size);
        else if (size < 1024ull * 1024)
            snprintf(buffer, sizeof(buffer), "%01.1f KB", double(size) / 1024.0);
        else if (size < 1024ull * 1024 * 1024)
            snprintf(buffer, sizeof(buffer), "%01.1f MB", double(size) / (1024.0 * 1024.0));
        else
            snprintf(buffer, sizeof(buffer), "%01.2f GB", double(size) / (1024.0 * 1024.0 * 1024.0));
        return core::string(buffer);
    }

    const Kolvi::Type* TypeForClassID(int32_t classID)
    {
        // -1 means no known class and gives null, which callers must expect. Another ID without a
        // registered type gets an unregistered one, so the stored number is kept for remapping and
        // for messages.
        if (classID == -1)
            return nullptr;
        if (const Kolvi::Type* t = FindTypeByPersistentTypeID(classID))
            return t;
        return GetOrCreateUnregisteredType(classID);
    }
} // namespace

// Every read of the metadata block goes through this cursor: it never reads past the
// block and remembers the first failure.
struct SerializedFile::MetadataReader
{
    const uint8_t* begin;
    const uint8_t* cur;
    const uint8_t* end;
    // Set when the block is big-endian. Read then reverses each multi-byte value, which presumes a
    // little-endian host.
    bool swap;
    // Once false it stays false and Need refuses every further read, so callers can read several
    // fields in a row and test it once at the end.
    bool ok = true;

    size_t Remaining() const { return size_t(end - cur); }
    bool Need(size_t n)
    {
        // Comparing n with the bytes left, instead of adding n to cur, means a huge n cannot
        // overflow the pointer.
        if (!ok || Remaining() < n)
        {
            ok = false;
            return false;
        }
        return true;
    }
    template <class T> T Read()
    {
        // A refused read returns zero, which looks like real data; the value means nothing until
        // ok has been checked.
        T value{};
        if (!Need(sizeof(T)))
            return value;
        // Fields may lie at unaligned addresses, so the bytes are copied and not read through a
        // cast pointer.
        memcpy(&value, cur, sizeof(T));
        cur += sizeof(T);
        if (swap && sizeof(T) > 1)
        {
            uint8_t* p = reinterpret_cast<uint8_t*>(&value);
            std::reverse(p, p + sizeof(T));
        }
        return value;
    }
    bool Skip(size_t n)
    {
        if (!Need(n))
            return false;
        cur += n;
        return true;
    }
    bool ReadString(core::string* out)
    {
        if (!ok)
            return false;
        // The terminator must lie inside the block. The cursor moves past it even when out is
        // null, which is how callers drop a string they don't need. An empty string still takes
        // one byte.
        const void* nul = memchr(cur, 0, Remaining());
        if (nul == nullptr)
        {
            ok = false;
            return false;
        }
        size_t length = size_t(static_cast<const uint8_t*>(nul) - cur);
        if (out)
            *out = core::string(reinterpret_cast<const char*>(cur), length);
        cur += length + 1;
        return true;
    }
    void Align()
    {
        // Padding is counted from the start of the block, not of the file. Offset 5 gives (4 - 1)
        // & 3 = 3 bytes, and offset 8 gives 4 & 3 = 0.
        size_t offset = size_t(cur - begin);
        size_t pad = (4 - (offset & 3)) & 3;
        Skip(pad);
    }
    // A count that cannot be negative and whose records (at least minSize bytes each)
    // must fit in what is left.
    bool ReadCount(int32_t& count, size_t minSize)
    {
        count = Read<int32_t>();
        // The product is taken in 64 bits so that it cannot wrap. With 50 bytes left and a minSize
        // of 20, a count of 2 passes and 3 fails, since it needs 60. Callers can thus reserve
        // memory and loop by count without a corrupt number driving them.
        if (!ok || count < 0 || uint64_t(count) * minSize > Remaining())
        {
            ok = false;
            return false;
        }
        return true;
    }
};

void StoredTypeTreeDelete::operator()(TypeTree* tree) const
{
    // Trees are freed under kMemTypeTree, so a tree handed to a StoredTypeTree must be allocated
    // under that label, as ReadType and FindOrCreateSerializedType do.
    KolviDeleteImpl(tree, kMemTypeTree);
}

StoredTypeRecord::StoredTypeRecord() = default;
StoredTypeRecord::~StoredTypeRecord() = default;

SerializedFile::SerializedFile(MemLabelId label) : m_Label(label), m_ObjectLabel(label) {}

SerializedFile::~SerializedFile()
{
    // The file owns its reader and the side files passed to OpenForReading, even when the open
    // failed. They are deleted under m_Label and so must have been allocated under it.
    KOLVI_DELETE(m_Cacher, m_Label);
    for (ResourceSideFile*& image : m_ResourceImages)
        KOLVI_DELETE(image, m_Label);
}

void SerializedFile::Release()
{
    // fetch_sub returns the old count, so just the caller that takes it from 1 to 0 destroys the
    // object. The acquire-release order makes writes by earlier holders visible before the
    // destructor runs.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // The label is a member, so it is copied out before the destructor ends the object's life;
        // MemFree still needs it afterwards.
        MemLabelId label = m_Label;
        this->~SerializedFile();
        MemFree(this, label);
    }
}

ObjectFileOpenResult SerializedFile::OpenForReading(const char* path, ResourceSideFile* resourceImages[3],
                                                    int cacheSize, bool prefetch, uint32_t options,
                                                    uint32_t startOffset, int64_t fileLength)
{
    // The pointers themselves are taken over, not copies of the side files. A null array leaves
    // m_ResourceImages as it was.
    if (resourceImages)
        for (int i = 0; i < 3; ++i)
            m_ResourceImages[i] = resourceImages[i];
    FileCacherRead* cacher = KOLVI_NEW(FileCacherRead, m_Label)(m_Label, path, cacheSize, prefetch);
    return OpenForReading(cacher, path, options, startOffset, fileLength);
}

ObjectFileOpenResult SerializedFile::OpenForReading(CacheReaderBase* cacher, const char* path, uint32_t options,
                                                    uint32_t startOffset, int64_t fileLength)
{
    // From here on the file owns the reader, so the caller must not delete it, whatever result
    // comes back.
    m_Cacher = cacher;
    m_Path = path ? path : "";
    m_StartOffset = startOffset;
    uint64_t underlying = cacher->GetFileLength();
    // A negative fileLength means the whole file. Otherwise the smaller length wins: 500 asked of
    // a 300-byte file becomes 300, so later range checks cannot accept positions past the real
    // end.
    m_FileLength = fileLength < 0 ? underlying : std::min<uint64_t>(uint64_t(fileLength), underlying);
    m_Options = options | kSerializedFileReaderFlag;
    ObjectFileOpenResult result = kOpenSucceeded;
    // Object offsets are kept in 32 bits, so a file of 0xFFFFFFFF bytes or more is refused before
    // its header is read.
    if (underlying > 0xFFFFFFFEull)
        result = kOpenTooLarge;
    else
        result = ReadHeader(m_Path.c_str());
    // The stored path is passed on because the path argument may be null, which %s cannot take.
    if (result != kOpenSucceeded)
        ReportOpenError(result, m_Path.c_str(), underlying);
    return result;
}

void SerializedFile::ReportOpenError(ObjectFileOpenResult result, const char* path, uint64_t size)
{
    // The parser may already have logged a precise message; kOpenFailed then adds this general one
    // after it. The size is used by kOpenTooLarge alone.
    switch (result)
    {
    case kOpenFailed:
        ErrorStringFormat("Unknown error occurred while loading '%s'.", path);
        break;
    case kOpenNewerFormat:
        ErrorStringFormat("Failed to load '%s' because it was serialized with a newer version of Kolvi. (Has a "
                          "higher SerializedFile version)",
                          path);
        break;
    case kOpenTooLarge:
        ErrorStringFormat("Serialized file size of %s (%llu bytes) exceeds maximum. File name: '%s'.  Serialized "
                          "files over %s (%llu bytes) cannot be loaded by the player.  Some likely ways to reduce "
                          "this are utilizing asset bundles, re-balancing asset locations, or limiting their "
                          "serialized size e.g. limiting the maximum texture sizes.",
                          FormatByteCount(size).c_str(), (unsigned long long)size, path,
                          FormatByteCount(4294967295ull).c_str(), 4294967295ull);
        break;
    case kOpenMergeConflict:
        ErrorStringFormat("The file '%s' seems to have merge conflicts. Please open it in a text editor and fix "
                          "the merge.\n",
                          path);
        break;
    default:
        break;
    }
}

// Finds where metadata and object data lie, then parses the metadata. Positions worked out here
// are relative to m_StartOffset, which is added when reading through m_Cacher or comparing with
// m_FileLength. Sums are made in 64 bits, as two 32-bit values could wrap and slip through a
// check.
ObjectFileOpenResult SerializedFile::ReadHeader(const char* path)
{
    if (m_FileLength < uint64_t(m_StartOffset) + 20)
        return kOpenFailed;
    uint8_t header[20];
    m_Cacher->DirectRead(header, m_StartOffset, 20);
    uint32_t metadataLength = ReadBigEndian32(header);
    uint32_t fileSize = ReadBigEndian32(header + 4);
    uint32_t version = ReadBigEndian32(header + 8);
    uint32_t dataOffset = ReadBigEndian32(header + 12);
    if (metadataLength == 0xFFFFFFFFu || version == 1)
        return kOpenFailed;
    if (version > kSerializedFileCurrentVersion)
        return kOpenNewerFormat;
    if (version == 0)
        return kOpenFailed;
    // Set before parsing, because ReadType and the parser choose the stored fields by it.
    m_Version = version;

    uint8_t byteOrder;
    uint64_t metadataStart;
    uint64_t metadataSize;
    if (version >= SerializedFileFormat::kMetadataAfterHeader)
    {
        if (dataOffset > fileSize || uint64_t(m_StartOffset) + fileSize > m_FileLength || fileSize == 0 ||
            fileSize == 0xFFFFFFFFu)
            return kOpenFailed;
        // Newer layout: the metadata follows the 20-byte header, whose byte 16 holds the byte
        // order. Offsets in the object table count from dataOffset, and objects must end by
        // fileSize.
        byteOrder = header[16];
        metadataStart = 20;
        metadataSize = metadataLength;
        m_ObjectDataStart = dataOffset;
        m_DataEnd = fileSize;
        if (metadataStart + metadataSize > fileSize)
            return kOpenFailed;
    }
    else
    {
        if (metadataLength == 0 || metadataLength > fileSize || uint64_t(m_StartOffset) + fileSize > m_FileLength)
            return kOpenFailed;
        // Older layout: the metadata closes the file and its first byte is the byte order. With a
        // fileSize of 1000 and a metadataLength of 200 it starts at 800, which is also the limit
        // for object data; object offsets count from 0.
        metadataStart = uint64_t(fileSize) - metadataLength;
        metadataSize = metadataLength;
        m_Cacher->DirectRead(&byteOrder, size_t(m_StartOffset + metadataStart), 1);
        m_ObjectDataStart = 0;
        m_DataEnd = metadataStart;
    }
    // Only 0 (little-endian) and 1 (big-endian) are accepted, so a misplaced metadata block is
    // often caught here before anything is parsed.
    if (byteOrder > 1)
        return kOpenFailed;
    if (uint64_t(m_StartOffset) + metadataStart + metadataSize > m_FileLength)
        return kOpenFailed;
    m_BigEndianData = byteOrder == 1;

    std::vector<uint8_t> metadata(static_cast<size_t>(metadataSize));
    if (metadataSize)
        m_Cacher->DirectRead(metadata.data(), size_t(m_StartOffset + metadataStart), size_t(metadataSize));
    MetadataReader in{metadata.data(), metadata.data(), metadata.data() + metadata.size(), m_BigEndianData};
    if (version < SerializedFileFormat::kMetadataAfterHeader)
        in.Skip(1); // the byte-order byte
    if (!ParseMetadata(in))
        return kOpenFailed;
    // Uses the type, object, script and external tables together, so it must wait until the whole
    // block has been parsed.
    RunDeprecatedClassPass();
    return kOpenSucceeded;
}

// Reads one record, for m_Types and m_ReferenceTypes alike. The stored order is class ID, stripped
// flag, script index, hashes, tree, with some fields absent by version. The script index must be
// read before the hashes, because it helps decide whether a script hash is there at all.
bool SerializedFile::ReadType(MetadataReader& in, StoredTypeRecord& record, bool withTree, int32_t* outOriginalClassID)
{
    using namespace SerializedFileFormat;
    const uint32_t v = m_Version;
    int32_t classID = in.Read<int32_t>();
    // Handed out before negative IDs are folded into -1, since objects in old files look up their
    // type by the stored number. Types stored as -1 and -2 thus stay apart in classIDToIndex.
    if (outOriginalClassID)
        *outOriginalClassID = classID;
    if (v < kObjectTypeIndex)
    {
        if (classID < 0)
            classID = -1;
        record.strippedClass = false;
        record.scriptTypeIndex = -1;
    }
    else
        record.strippedClass = in.Read<uint8_t>() != 0;
    record.persistentTypeID = classID;
    record.type = TypeForClassID(classID);
    if (v >= kTypeScriptIndex)
        record.scriptTypeIndex = in.Read<int16_t>();
    if (v >= kTypeHashes)
    {
        // The script hash is stored just for these records. A wrong choice here would shift the
        // cursor and misread everything after it.
        if (classID == -1 || classID == kScriptBackedClassID || record.scriptTypeIndex >= 0)
            for (uint32_t& w : record.scriptHash)
                w = in.Read<uint32_t>();
        else if (classID == kAlwaysReadThroughTreeClassID)
            record.treeMatchState = 1;
        for (uint32_t& w : record.layoutHash)
            w = in.Read<uint32_t>();
    }
    if (!in.ok)
        return false;
    if (withTree)
    {
        // Held by a local owner until the read succeeds, so the failure return frees the tree and
        // leaves the record without one.
        StoredTypeTree tree(KOLVI_NEW(TypeTree, kMemTypeTree)(kMemTypeTree, true));
        // The tree is read from the cursor's own position. A failure is copied into ok so that
        // later reads are refused too.
        if (!tree->ReadTypeTree(in.cur, in.end, int(v), in.swap))
        {
            in.ok = false;
            return false;
        }
        record.typeTree = std::move(tree);
    }
    return true;
}

// Returns the index of a record with this class, stripped flag and script index, adding one if
// needed. originalIndex names the record the object had before, or is negative for none; a new
// record takes its layout hash and tree from there.
int SerializedFile::FindOrCreateSerializedType(const Kolvi::Type* type, int32_t classID, bool stripped,
                                               int scriptTypeIndex, int originalIndex)
{
    for (size_t i = 0; i < m_Types.size(); ++i)
    {
        const StoredTypeRecord& r = m_Types[i];
        int32_t id = r.type ? r.type->GetPersistentTypeID() : -1;
        if (id == classID && r.strippedClass == stripped && r.scriptTypeIndex == scriptTypeIndex)
        {
            if (originalIndex < 0)
                return int(i);
            // A match is reused only if the original has the same class. On a change of class a
            // new record is added, because the match may describe another layout than the one the
            // object's data was written with.
            const StoredTypeRecord& original = m_Types[size_t(originalIndex)];
            int32_t originalID = original.type ? original.type->GetPersistentTypeID() : -1;
            if (originalID == classID)
                return int(i);
        }
    }
    // This can move the vector's storage, so references into m_Types taken before the call are no
    // longer valid after it. That is why the original is fetched again by index below.
    m_Types.emplace_back();
    StoredTypeRecord& record = m_Types.back();
    record.type = type;
    record.persistentTypeID = classID;
    record.strippedClass = stripped;
    record.scriptTypeIndex = int16_t(scriptTypeIndex);
    if (originalIndex >= 0)
    {
        const StoredTypeRecord& original = m_Types[size_t(originalIndex)];
        // The layout is copied only if some hash word is non-zero. With four zero words the new
        // record gets neither hash nor tree.
        bool hashed = original.layoutHash[0] | original.layoutHash[1] | original.layoutHash[2] | original.layoutHash[3];
        if (hashed)
        {
            memcpy(record.layoutHash, original.layoutHash, sizeof(record.layoutHash));
            if (original.typeTree)
            {
                // Shared tree data is used again where the original has it; otherwise the tree is
                // copied. Either way the new record owns a TypeTree object of its own.
                TypeTreeData* shared = original.typeTree->GetSharedData();
                if (shared)
                    record.typeTree.reset(KOLVI_NEW(TypeTree, kMemTypeTree)(shared));
                else
                {
                    record.typeTree.reset(KOLVI_NEW(TypeTree, kMemTypeTree)(kMemTypeTree, true));
                    *record.typeTree = *original.typeTree;
                }
            }
        }
    }
    return int(m_Types.size() - 1);
}

// The metadata block in stored order: target, types, objects, script types, externals,
// reference types, user information. Each section reads through the bounded cursor and
// stops at the first fault; faults that have a message of their own log it.
struct SerializedFile::MetadataParser
{
    // One row of the object table as stored; which fields exist depends on the version.
    struct ObjectRow
    {
        int64_t localID = 0;
        uint32_t byteStart = 0;
        uint32_t byteSize = 0;
        uint32_t typeField = 0; // a type index, or (before kObjectTypeIndex) a class ID
        // -1 stays in this field and the next when the version stores no such value in the row.
        int32_t classID = -1;
        int scriptTypeIndex = -1;
        bool stripped = false;
    };

    SerializedFile& file;
    MetadataReader& in;
    const uint32_t v;
    // Before kObjectTypeIndex objects name a class ID: the type record stored for it.
    std::map<int32_t, int> classIDToIndex;

    bool Parse()
    {
        // The order is that of the stored block, and the first failure ends it. CheckEngineVersion
        // needs the objects, and CheckScriptTypeIndices needs the script types. The cursor must
        // finish exactly at the end, so left-over bytes reject the file.
        return ReadTarget() && ReadTypes() && ReadObjects() && CheckEngineVersion() && ReadScriptTypes() &&
               ReadExternals() && ReadReferenceTypes() && ReadUserInformation() && CheckScriptTypeIndices() &&
               in.cur == in.end;
    }

    bool ReadTarget()
    {
        using namespace SerializedFileFormat;
        if (v >= kEngineVersion)
            in.ReadString(&file.m_EngineVersion);
        if (v >= kTargetPlatform)
        {
            file.m_TargetPlatform = in.Read<int32_t>();
            if (!in.ok)
                return false;
            if (file.m_TargetPlatform != kSerializedFileTargetPlatform)
            {
                ErrorStringFormat("The file can not be loaded because it was created for another build target that "
                                  "is not compatible with this platform.\nPlease make sure to build AssetBundles "
                                  "using the build target platform that it is used by.\nFile's Build target is: %d\n",
                                  file.m_TargetPlatform);
                return false;
            }
        }
        // Versions before kTypeHashes have no such flag and are taken to store a tree with each
        // type.
        file.m_HasTypeTrees = v >= kTypeHashes ? in.Read<uint8_t>() != 0 : true;
        return in.ok;
    }

    bool ReadTypes()
    {
        using namespace SerializedFileFormat;
        int32_t typeCount = in.Read<int32_t>();
        if (!in.ok)
            return false;
        // Old files need at least one type, because TypeOfClassIDRow falls back to index 0 and
        // that record has to exist.
        if (v < kObjectTypeIndex && typeCount <= 0)
        {
            ErrorString("Unable to load type information from this file.");
            return false;
        }
        // Each record starts with a four-byte class ID, which caps the count before the loop
        // starts.
        if (typeCount < 0 || uint64_t(typeCount) * 4 > in.Remaining())
            return false;
        for (int32_t i = 0; i < typeCount; ++i)
        {
            file.m_Types.emplace_back();
            int32_t original = 0;
            if (!file.ReadType(in, file.m_Types.back(), file.m_HasTypeTrees, &original))
                return false;
            // If an ID is stored twice, the later record wins.
            if (v < kObjectTypeIndex)
                classIDToIndex[original] = int(i);
        }
        if (v >= kEngineVersion && v < kLongLocalIDs)
            in.Skip(4);
        return in.ok;
    }

    bool ReadObjectRow(ObjectRow& row)
    {
        using namespace SerializedFileFormat;
        // Rows of these versions are 20 bytes: four 32-bit fields and two 16-bit ones, the last of
        // which is skipped when there is no script table.
        if (v < kLongLocalIDs)
        {
            row.localID = in.Read<int32_t>();
            row.byteStart = in.Read<uint32_t>();
            row.byteSize = in.Read<uint32_t>();
            row.typeField = in.Read<uint32_t>();
            row.classID = in.Read<int16_t>();
            if (v < kScriptTypeTable)
                in.Skip(2);
            else
                row.scriptTypeIndex = int16_t(in.Read<uint16_t>());
            return in.ok;
        }
        // Padding comes before a row, not after it, so the last row may end unaligned. A row with
        // class ID, script index and stripped flag takes 25 bytes, and the next one then starts 3
        // bytes later.
        in.Align();
        row.localID = in.Read<int64_t>();
        row.byteStart = in.Read<uint32_t>();
        row.byteSize = in.Read<uint32_t>();
        row.typeField = in.Read<uint32_t>();
        if (v < kObjectTypeIndex)
        {
            row.classID = in.Read<int16_t>();
            // The cast turns 0xFFFF into -1, which means no script.
            row.scriptTypeIndex = int16_t(in.Read<uint16_t>());
            if (v >= kObjectStrippedFlag)
                row.stripped = in.Read<uint8_t>() != 0;
        }
        else if (v < kTypeScriptIndex)
        {
            row.scriptTypeIndex = int16_t(in.Read<uint16_t>());
            row.stripped = in.Read<uint8_t>() != 0;
        }
        return in.ok;
    }

    // Files that name a class ID per object: the type record of that ID, adopting or
    // splitting records whose stored class differs from the object's.
    int TypeOfClassIDRow(const ObjectRow& row)
    {
        // An ID with no stored type falls back to record 0; the tests below then adopt that record
        // or split off a new one to suit the object's class.
        auto found = classIDToIndex.find(int32_t(row.typeField));
        int typeIndex = found == classIDToIndex.end() ? 0 : found->second;
        StoredTypeRecord& record = file.m_Types[size_t(typeIndex)];
        // A record without a known class takes the class of the object. A type stored as -5 has a
        // null type, so an object with type field -5 and class 114 turns it into 114. Clearing
        // canCompareTree keeps ReadObject from comparing its tree with the current layout.
        if (record.type == nullptr || record.type->GetPersistentTypeID() == -1)
        {
            record.type = TypeForClassID(row.classID);
            record.persistentTypeID = row.classID;
            record.canCompareTree = false;
        }
        else if (record.type->GetPersistentTypeID() != row.classID)
        {
            // The object gets a record of its own class that keeps the layout of the old one. The
            // record reference may be stale after this call, so the next line goes through the
            // index.
            typeIndex = file.FindOrCreateSerializedType(TypeForClassID(row.classID), row.classID, row.stripped,
                                                        row.scriptTypeIndex, typeIndex);
            file.m_Types[size_t(typeIndex)].canCompareTree = false;
        }
        return typeIndex;
    }

    // Files without a script-type table: the script reference of a script-backed object is
    // read from its data at the offset of "m_Script" in the stored tree, and becomes a
    // script type of the file. False (with the message) when it cannot be found.
    bool FindScriptInObjectData(const ObjectRow& row, const StoredTypeRecord& record, int& outScriptTypeIndex)
    {
        if (!record.typeTree)
        {
            ErrorString("Script extraction failure");
            return false;
        }
        // Offset of m_Script in the object, summed over the fields before it. With fields of 4 and
        // 1 bytes, the second flagged for alignment, it runs 4, 5, 8.
        uint64_t sum = 0;
        bool found = false;
        for (TypeTreeIterator c = record.typeTree->Root().Children(); !c.IsNull(); c = c.Next())
        {
            if (strcmp(c.Name(), "m_Script") == 0)
            {
                found = true;
                break;
            }
            // A size of -1 cannot be summed, so offsets beyond such a field are unknown; the
            // search ends and the script counts as not found.
            if (c.GetNode().m_ByteSize == -1)
                break;
            sum += uint64_t(c.GetNode().m_ByteSize);
            if (c.GetNode().m_MetaFlag & kAlignBytesFlag)
                sum = (sum + 3) & ~uint64_t(3);
        }
        uint64_t at = uint64_t(file.m_StartOffset) + file.m_ObjectDataStart + row.byteStart + sum;
        // ReadObjects checks the row's range only after this call, so the eight bytes are checked
        // here, against both the end of the file and the size of the object.
        if (!found || at + 8 > file.m_FileLength || sum + 8 > row.byteSize)
        {
            ErrorString("Script extraction failure");
            return false;
        }
        int32_t ids[2];
        file.m_Cacher->DirectRead(ids, size_t(at), 8);
        // These bytes come straight from the cacher and not through MetadataReader, so they are
        // swapped here.
        if (file.m_BigEndianData)
        {
            ids[0] = int32_t(__builtin_bswap32(uint32_t(ids[0])));
            ids[1] = int32_t(__builtin_bswap32(uint32_t(ids[1])));
        }
        std::vector<FileLocalObjectRef>& scripts = file.m_ScriptTypes;
        outScriptTypeIndex = -1;
        // Objects with the same script share one entry. An index into m_ScriptTypes is returned,
        // the same form that later versions store in the row.
        for (size_t s = 0; s < scripts.size(); ++s)
            if (scripts[s].localFileIndex == ids[0] && scripts[s].localID == ids[1])
                outScriptTypeIndex = int(s);
        if (outScriptTypeIndex < 0)
        {
            scripts.push_back(FileLocalObjectRef{ids[0], ids[1]});
            outScriptTypeIndex = int(scripts.size() - 1);
        }
        return true;
    }

    // Files whose objects carry the stripped flag and script index: the first object of a
    // type sets them on the type; a later one with another script index gets a type record
    // of its own. False when objects of one type disagree on being stripped.
    bool BindRowToType(const ObjectRow& row, int scriptTypeIndex, int& typeIndex)
    {
        StoredTypeRecord& record = file.m_Types[size_t(typeIndex)];
        if (!record.usedByObject)
        {
            record.usedByObject = true;
            record.strippedClass = row.stripped;
            record.scriptTypeIndex = int16_t(scriptTypeIndex);
        }
        else if (record.strippedClass != row.stripped)
        {
            ErrorStringFormat("Invalid serialized file. File: \"%s\"", file.m_Path.c_str());
            return false;
        }
        else if (record.scriptTypeIndex != scriptTypeIndex)
        {
            // The object moves to the split-off record through typeIndex. That record may have
            // been appended, so the reference above must not be used after this call.
            typeIndex = file.FindOrCreateSerializedType(record.type, record.persistentTypeID, row.stripped,
                                                        scriptTypeIndex, typeIndex);
            // Marked as used so that the next object bound to it is checked against its flags and
            // does not overwrite them.
            file.m_Types[size_t(typeIndex)].usedByObject = true;
        }
        return true;
    }

    bool ReadObjects()
    {
        using namespace SerializedFileFormat;
        int32_t objectCount;
        // No version stores a row in fewer than 20 bytes.
        if (!in.ReadCount(objectCount, 20))
            return false;
        file.m_Objects.reserve(size_t(objectCount));
        for (int32_t i = 0; i < objectCount; ++i)
        {
            ObjectRow row;
            if (!ReadObjectRow(row))
                return false;
            int typeIndex;
            if (v >= kObjectTypeIndex)
            {
                // The field is unsigned, so a negative stored index turns into a large number and
                // is refused too.
                if (row.typeField >= file.m_Types.size())
                    return false;
                typeIndex = int(row.typeField);
            }
            else
                typeIndex = TypeOfClassIDRow(row);

            int scriptTypeIndex = row.scriptTypeIndex;
            // The script has to be found before BindRowToType runs, because that call writes the
            // script index onto the type.
            if (v < kScriptTypeTable && file.m_Types[size_t(typeIndex)].persistentTypeID == kScriptBackedClassID &&
                !FindScriptInObjectData(row, file.m_Types[size_t(typeIndex)], scriptTypeIndex))
                return false;
            if (v < kTypeScriptIndex && !BindRowToType(row, scriptTypeIndex, typeIndex))
                return false;

            // Turns the offset into one relative to the start of the serialized file: a row start
            // of 64 with object data at 4096 gives 4160. Both ends must fit in 32 bits and the
            // object must end by m_DataEnd, so ReadObject can use the entry without checking its
            // range again.
            uint64_t start = uint64_t(row.byteStart) + file.m_ObjectDataStart;
            if (start > 0xFFFFFFFFull || start + row.byteSize > 0xFFFFFFFFull || start + row.byteSize > file.m_DataEnd)
                return false;
            file.m_Objects.push_back(ObjectTableEntry{row.localID, uint32_t(start), row.byteSize, uint32_t(typeIndex)});
        }
        return true;
    }

    // Without type trees the data can only be read by the engine version that wrote it.
    bool CheckEngineVersion()
    {
        // Files without objects and built-in resource files are exempt as well.
        if (file.m_Objects.empty() || file.m_HasTypeTrees || (file.m_Options & kBuiltinResourceFile))
            return true;
        const char* text = file.m_EngineVersion.c_str();
        const char* lineBreak = strchr(text, '\n');
        // If the text has a line break, only what follows the first one counts, and it must be
        // "2"; the part before it is not compared.
        bool matches = lineBreak ? strcmp(lineBreak + 1, "2") == 0 : strcmp(text, kSerializedFileEngineVersion) == 0;
        if (!matches)
        {
            ErrorStringFormat("Invalid serialized file version. File: \"%s\". Expected version: %s. Actual version: "
                              "%s.",
                              file.m_Path.c_str(), kSerializedFileEngineVersion, text);
            return false;
        }
        return true;
    }

    bool ReadScriptTypes()
    {
        using namespace SerializedFileFormat;
        // Older files have no such table. FindScriptInObjectData has already filled m_ScriptTypes
        // while the objects were read.
        if (v < kScriptTypeTable)
            return true;
        int32_t count;
        // The smallest entry is two 32-bit fields; a 64-bit ID makes it larger.
        if (!in.ReadCount(count, 8))
            return false;
        for (int32_t i = 0; i < count; ++i)
        {
            FileLocalObjectRef ref;
            ref.localFileIndex = in.Read<int32_t>();
            if (v < kLongLocalIDs)
                ref.localID = in.Read<int32_t>();
            else
            {
                in.Align();
                ref.localID = in.Read<int64_t>();
            }
            if (!in.ok)
                return false;
            file.m_ScriptTypes.push_back(ref);
        }
        return true;
    }

    bool ReadExternals()
    {
        using namespace SerializedFileFormat;
        int32_t externalCount;
        // The smallest record is an empty path, which is just its terminator.
        if (!in.ReadCount(externalCount, 1))
            return false;
        for (int32_t i = 0; i < externalCount; ++i)
        {
            ExternalFileRecord record;
            if (v >= kExternalAssetPaths)
                in.ReadString(nullptr);
            if (v >= kExternalGUIDs)
            {
                for (uint32_t& w : record.guid)
                    w = in.Read<uint32_t>();
                record.type = in.Read<int32_t>();
            }
            in.ReadString(&record.pathName);
            if (!in.ok)
                return false;
            // The stored order must be kept, because references name an external by its position,
            // counted from 1.
            file.m_Externals.push_back(record);
        }
        return true;
    }

    bool ReadReferenceTypes()
    {
        if (v < SerializedFileFormat::kReferenceTypes)
            return true;
        int32_t count;
        if (!in.ReadCount(count, 4))
            return false;
        for (int32_t i = 0; i < count; ++i)
        {
            file.m_ReferenceTypes.emplace_back();
            if (!file.ReadType(in, file.m_ReferenceTypes.back(), file.m_HasTypeTrees, nullptr))
            {
                ErrorString("Unable to load reference type information from this file.");
                return false;
            }
        }
        return true;
    }

    bool ReadUserInformation()
    {
        // The text is not kept. It is read to bring the cursor to the end of the block, as Parse
        // requires.
        if (v >= SerializedFileFormat::kExternalGUIDs)
            in.ReadString(nullptr);
        return in.ok;
    }

    // Type records must point at script types that exist.
    bool CheckScriptTypeIndices() const
    {
        // Earlier versions are not checked here, so code that uses a script index still has to
        // test its range.
        if (v < SerializedFileFormat::kTypeScriptIndex)
            return true;
        for (const StoredTypeRecord& r : file.m_Types)
            if (r.scriptTypeIndex >= 0 && size_t(r.scriptTypeIndex) >= file.m_ScriptTypes.size())
                return false;
        return true;
    }
};

bool SerializedFile::ParseMetadata(MetadataReader& in)
{
    MetadataParser parser{*this, in, m_Version, {}};
    return parser.Parse();
}

// Gives objects of replaced classes a record of the current class. Only the object's type index
// changes; the old record stays, as other objects may refer to it.
void SerializedFile::RunDeprecatedClassPass()
{
    for (ObjectTableEntry& object : m_Objects)
    {
        StoredTypeRecord& record = m_Types[object.typeIndex];
        int32_t newClass = -1;
        bool scriptBacked = record.type && record.type->IsRegistered() &&
                            TypeManager::IsScriptBackedRuntimeTypeIndex(record.type->GetRuntimeTypeIndex());
        if (record.type == nullptr || scriptBacked)
        {
            if (record.scriptTypeIndex >= 0 && size_t(record.scriptTypeIndex) < m_ScriptTypes.size())
            {
                const FileLocalObjectRef& script = m_ScriptTypes[size_t(record.scriptTypeIndex)];
                // External files count from 1, so 3 means m_Externals[2]; 0 and below name no
                // external file.
                if (script.localFileIndex >= 1 && size_t(script.localFileIndex - 1) < m_Externals.size())
                {
                    const ExternalFileRecord& ext = m_Externals[size_t(script.localFileIndex - 1)];
                    bool defaultResources =
                        (ext.guid[0] == 0 && ext.guid[1] == 0 && ext.guid[2] == 14 && ext.guid[3] == 0) ||
                        strcmp(ext.pathName.c_str(), "library/kolvi default resources") == 0;
                    if (script.localID == 12000 && defaultResources)
                        newClass = kDefaultResourcesScriptClassID;
                }
            }
        }
        else
        {
            int32_t id = record.type->GetPersistentTypeID();
            int32_t remapped = RemapDeprecatedClassID(id);
            // A negative ID remaps to -1, which is also the mark for no change, so such an object
            // is left alone.
            if (remapped != id)
                newClass = remapped;
        }
        if (newClass != -1)
        {
            uint32_t old = object.typeIndex;
            // The new record has no script index but takes over the old layout tree if there is
            // one with a non-zero hash, so data written for the former class can still be read
            // field by field. The record reference must not be used after this call.
            object.typeIndex = uint32_t(FindOrCreateSerializedType(TypeForClassID(newClass), newClass,
                                                                   m_Types[old].strippedClass, -1, int(old)));
        }
    }
}

int32_t SerializedFile::GetClassIDOfObject(const ObjectTableEntry& entry) const
{
    // This is the class after remapping, which can differ from the one stored in the file.
    return m_Types[entry.typeIndex].persistentTypeID;
}

const ObjectTableEntry* SerializedFile::FindObject(int64_t localIdentifier) const
{
    // The binary search needs m_Objects in ascending order of identifier. Entries keep their
    // stored order, so the table in the file must be sorted. With 10, 20 and 30, a search for 25
    // lands on 30 and gives null. The returned pointer is valid only while m_Objects stays
    // unchanged.
    auto it = std::lower_bound(m_Objects.begin(), m_Objects.end(), localIdentifier,
                               [](const ObjectTableEntry& e, int64_t id) { return e.localIdentifier < id; });
    if (it == m_Objects.end() || it->localIdentifier != localIdentifier)
        return nullptr;
    return &*it;
}

bool SerializedFile::IsAvailable(int64_t localIdentifier) const
{
    return FindObject(localIdentifier) != nullptr;
}

const Kolvi::Type* SerializedFile::GetTypeOfObject(int64_t localIdentifier) const
{
    const ObjectTableEntry* e = FindObject(localIdentifier);
    return e ? m_Types[e->typeIndex].type : nullptr;
}

bool SerializedFile::GetObjectInfo(int64_t localIdentifier, const Kolvi::Type*& outType, FileLocalObjectRef& outScript,
                                   MemLabelId& outLabel) const
{
    const ObjectTableEntry* e = FindObject(localIdentifier);
    // On false none of the outputs has been written.
    if (e == nullptr)
        return false;
    const StoredTypeRecord& record = m_Types[e->typeIndex];
    outType = record.type;
    // File index -1 tells the caller that the object has no script.
    outScript = FileLocalObjectRef{-1, 0};
    if (record.scriptTypeIndex >= 0 && size_t(record.scriptTypeIndex) < m_ScriptTypes.size())
        outScript = m_ScriptTypes[size_t(record.scriptTypeIndex)];
    outLabel = m_ObjectLabel;
    return true;
}

void SerializedFile::GetAllLoadableLocalIdentifiers(std::vector<int64_t>& out) const
{
    for (const ObjectTableEntry& e : m_Objects)
    {
        const Kolvi::Type* type = m_Types[e.typeIndex].type;
        // Objects whose type is unknown or cannot be created are left out. Results are added to
        // out, which is not cleared first.
        if (type && type->GetFactory())
            out.push_back(e.localIdentifier);
    }
}

int64_t SerializedFile::GetHighestLocalIdentifier() const
{
    // Relies on the same ascending order as FindObject. 0 is returned for a file without objects.
    return m_Objects.empty() ? 0 : m_Objects.back().localIdentifier;
}

void SerializedFile::AddExternalRef(const ExternalFileRecord& record)
{
    m_Externals.push_back(record);
}

// Fills an existing object from its stored bytes. Data goes through the stored tree when the
// layout may differ from the current one, and is otherwise streamed directly. If the identifier is
// missing, the object and outTypeTree are left untouched.
void SerializedFile::ReadObject(int64_t localIdentifier, ObjectLoadMode loadMode, bool isPersistent, Object& object,
                                const TypeTree** outTypeTree, bool* outReadThroughTypeTree)
{
    if (outReadThroughTypeTree)
        *outReadThroughTypeTree = false;
    const ObjectTableEntry* entry = FindObject(localIdentifier);
    if (entry == nullptr)
        return;
    StoredTypeRecord& record = m_Types[entry->typeIndex];
    // Runs while the state is still undecided (-1). The result is kept on the record, so one
    // object settles it for the others of that type: 0 means the layouts match, 1 that they
    // differ.
    if (m_HasTypeTrees && record.canCompareTree && record.treeMatchState == -1 && record.typeTree)
    {
        TypeTree current(kMemTypeTree, true);
        BuildObjectTypeTree(&object, m_Options | kGenerateCurrentLayoutTree, current);
        record.treeMatchState = CompareTypeTrees(record.typeTree->Root(), current.Root()) ? 0 : 1;
    }
    uint32_t flags = m_Options | kReadWriteFromSerializedFile;
    if (m_BigEndianData)
        flags |= kSwapEndianess;
    if (loadMode == kLoadOnLoadingThread)
        flags |= kThreadedLoadMode;
    Object::SetPersistent(&object, isPersistent);

    // The entry's start is relative to the serialized file, which may itself begin inside a larger
    // file.
    size_t position = size_t(m_StartOffset) + entry->byteStart;
    size_t consumed = 0;
    bool checkExact = true;
    // No bytes were stored, so the object gets its reset state and there is no size to check.
    if (entry->byteSize == 0)
    {
        object.Reset();
        checkExact = false;
    }
    else if (record.typeTree && (record.treeMatchState != 0 || m_BigEndianData))
    {
        // Fields that the stored tree lacks receive no data, so the object is first put into its
        // reset state.
        object.Reset();
        SafeBinaryRead reader;
        CachedReader& cache =
            reader.Init(record.typeTree->Root(), position, entry->byteSize, flags, object.GetMemoryLabel());
        cache.InitRead(*m_Cacher, position, entry->byteSize);
        cache.SetResourceImages(m_ResourceImages);
        reader.BeginTransfer(CommonString(Base), object.GetType() ? object.GetType()->GetName() : "", nullptr, true);
        object.VirtualRedirectTransfer(reader);
        reader.EndTransfer();
        // End gives a position in the file, so the start is taken off to get the number of bytes
        // used.
        consumed = cache.End() - position;
        checkExact = false;
        // Using fewer bytes is normal here, as stored fields that the class no longer has are
        // passed over. Only reading beyond the object counts as a mismatch.
        if (consumed > entry->byteSize)
            checkExact = true;
        if (outReadThroughTypeTree)
            *outReadThroughTypeTree = true;
    }
    else if (record.typeTree == nullptr && m_BigEndianData)
    {
        checkExact = false;
    }
    else
    {
        BinaryStreamRead reader;
        CachedReader& cache = reader.Init(flags, object.GetMemoryLabel());
        cache.InitRead(*m_Cacher, position, entry->byteSize);
        cache.SetResourceImages(m_ResourceImages);
        object.VirtualRedirectTransfer(reader);
        consumed = cache.End() - position;
    }

    // Direct streaming must use exactly the stored size: for 40 stored bytes, both 36 and 44 are
    // reported. Through a tree only 44 would be. The object keeps what was read; this step just
    // logs.
    if (checkExact && consumed != entry->byteSize)
    {
        int read = int(consumed);
        int expected = int(entry->byteSize);
        const Kolvi::Type* type = record.type;
        if (type == nullptr)
            ErrorStringFormat("Mismatched serialization in an unknown class. (Read %d bytes but expected %d bytes)",
                              read, expected);
        else if (type->IsRegistered() && TypeManager::IsScriptBackedRuntimeTypeIndex(type->GetRuntimeTypeIndex()))
        {
            // The script may not be loaded at this point, in which case the name is empty and the
            // message says so.
            const core::string scriptClass = ScriptLoadingService::Get().ScriptClassNameOf(object);
            const core::string which = scriptClass.empty() ? core::string("script unknown or not yet loaded")
                                                           : Format("probably %s?", scriptClass.c_str());
            ErrorStringFormat("A scripted object (%s) has a different serialization layout when loading. (Read %d "
                              "bytes but expected %d bytes)\nDid you #ifdef KOLVI_EDITOR a section of your serialized "
                              "properties in any of your scripts?",
                              which.c_str(), read, expected);
        }
        else if (type->GetFactory())
            ErrorStringFormat("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d "
                              "bytes)",
                              type->GetName(), read, expected);
        else
            ErrorStringFormat("Mismatched serialization in the unknown class with type id '%d'. (Read %d bytes but "
                              "expected %d bytes)",
                              type->GetPersistentTypeID(), read, expected);
    }
    // The tree still belongs to the type record; the caller must not delete it or keep it longer
    // than this file.
    if (outTypeTree)
        *outTypeTree = record.typeTree.get();
    if (m_Options & kBuiltinResourceFile)
        object.SetHideFlags(0x3F);
}

// --- Deprecated class table -----------------------------------------------------------------

void BuildDeprecatedClassTable()
{
    // Emptied first, so the table can be rebuilt when the set of types changes without keeping old
    // mappings.
    std::map<int32_t, int32_t>& table = DeprecatedClassTable();
    table.clear();
    std::vector<const Kolvi::Type*> types;
    FindAllDerivedTypes(TypeOf<Object>(), types, false);
    for (const Kolvi::Type* type : types)
    {
        for (int32_t i = 0; i < type->GetAttributeCount(); ++i)
        {
            const TypeAttribute& a = type->GetAttributes()[i];
            // For this kind the value is a pointer to a list of IDs; for the single form below it
            // is the ID itself. If two types claim the same former ID, the one visited later wins.
            if (a.kind == kTypeAttributeFormerPersistentTypeIDList && a.value)
            {
                const FormerPersistentTypeIDs* list = reinterpret_cast<const FormerPersistentTypeIDs*>(a.value);
                for (int32_t k = 0; k < list->count; ++k)
                    table[list->ids[k]] = type->GetPersistentTypeID();
            }
            else if (a.kind == kTypeAttributeFormerPersistentTypeID)
                table[int32_t(a.value)] = type->GetPersistentTypeID();
        }
    }
}

int32_t RemapDeprecatedClassID(int32_t classID)
{
    // Negative IDs all become -1. An ID without an entry comes back unchanged, so with an empty
    // table nothing is remapped. Only one step is taken: a result is not looked up again.
    if (classID < 0)
        return -1;
    const std::map<int32_t, int32_t>& table = DeprecatedClassTable();
    auto it = table.find(classID);
    return it == table.end() ? classID : it->second;
}

void ClearDeprecatedClassTable()
{
    DeprecatedClassTable().clear();
}
