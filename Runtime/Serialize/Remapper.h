#pragma once
// Two-way table between {file index, local identifier} and instance IDs of persistent
// objects. IDs are positive, even, handed out upwards by 2; a reserved range lets a whole
// file's IDs follow from its local identifiers without table entries. No lock of its own:
// the persistent manager calls it under its loading lock.

#include <cstdint>
#include <map>
#include <utility>

struct FileObjectKey
{
    int32_t fileIndex = -1;
    int64_t localID = 0;
    bool operator<(const FileObjectKey& o) const
    {
        return fileIndex != o.fileIndex ? fileIndex < o.fileIndex : localID < o.localID;
    }
    bool operator==(const FileObjectKey& o) const { return fileIndex == o.fileIndex && localID == o.localID; }
};

class Remapper
{
  public:
    // In the reserved range's file, a local identifier outside the range gives 0.
    int32_t GetOrCreateInstanceID(const FileObjectKey& key);
    bool InstanceIDToFileObjectKey(int32_t instanceID, FileObjectKey& out) const;
    // Covers local identifiers 0 to count of fileIndex. False, with nothing reserved, when
    // the range does not fit in the positive ID space (a damaged file names such
    // identifiers; the file is refused, the process goes on).
    bool ReserveInstanceIDRange(int64_t count, int32_t fileIndex, int32_t& firstID, int32_t& lastID);
    void ClearReservedRange();
    void RemoveInstanceID(int32_t instanceID);
    // Ends the process with an error when the positive ID space is exhausted.
    void IncreaseHighestInstanceID(int64_t n);
    int32_t GetHighestInstanceID() const { return m_HighestInstanceID; }
    void SetHighestInstanceIDForTests(int32_t id) { m_HighestInstanceID = id; }

  private:
    std::map<FileObjectKey, int32_t> m_SerializedToInstanceID;
    std::map<int32_t, FileObjectKey> m_InstanceIDToSerialized;
    int32_t m_HighestInstanceID = 0;
    int32_t m_ActiveFileFirstID = 0;
    int32_t m_ActiveFileLastID = 0;
    int32_t m_ActiveFileIndex = -1;
};
