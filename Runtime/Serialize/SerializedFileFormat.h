#pragma once
// The serialized-file format versions at which the layout of the header and the metadata
// block changed. A feature named here is present in files of that version and later ones;
// the reader accepts every version from 2 up to kSerializedFileCurrentVersion, the writer
// produces any of them (tests write old ones).

#include <cstdint>

namespace SerializedFileFormat
{
    // Externals carry a GUID and a type; the metadata ends with a user-information string.
    inline constexpr uint32_t kExternalGUIDs = 5;
    // Externals start with an (unused) asset path string.
    inline constexpr uint32_t kExternalAssetPaths = 6;
    // The metadata starts with the engine version string; until kLongLocalIDs a 4-byte
    // field follows the type table.
    inline constexpr uint32_t kEngineVersion = 7;
    // The target platform follows the engine version.
    inline constexpr uint32_t kTargetPlatform = 8;
    // The metadata follows a 20-byte header (before: it ends the file, and starts with the
    // byte-order byte).
    inline constexpr uint32_t kMetadataAfterHeader = 9;
    // Type trees in the flat form (nodes, then one string buffer); also at 10 alone.
    inline constexpr uint32_t kFlatTypeTreesFirst = 10;
    inline constexpr uint32_t kFlatTypeTrees = 12;
    // Objects name their script type; a script-type table follows the objects. Until then
    // the script of a script-backed object is found in its data.
    inline constexpr uint32_t kScriptTypeTable = 11;
    // Type trees are optional (a flag says) and types carry script and layout hashes.
    inline constexpr uint32_t kTypeHashes = 13;
    // Local identifiers are 64-bit and aligned to 4 bytes.
    inline constexpr uint32_t kLongLocalIDs = 14;
    // Objects carry a stripped flag (exactly at 15 and 16; later the type does).
    inline constexpr uint32_t kObjectStrippedFlag = 15;
    // Objects name their type by index into the type table, types carry the stripped flag
    // (before: objects name a class ID and types are matched by it).
    inline constexpr uint32_t kObjectTypeIndex = 16;
    // Types carry their script-type index (objects no longer do).
    inline constexpr uint32_t kTypeScriptIndex = 17;
    // Type tree nodes are 32 bytes with type flags and a reference-type hash (before: 24).
    inline constexpr uint32_t kTypeTreeNodeFlags = 18;
    // A table of reference types follows the externals.
    inline constexpr uint32_t kReferenceTypes = 20;
} // namespace SerializedFileFormat
