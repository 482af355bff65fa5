#pragma once
// Flags of the transfer protocol.
//
// TransferMetaFlags annotate one field (stored in a type tree node's metaFlags and
// inherited by its children). TransferInstructionFlags are given to a whole
// transfer back end and select code paths inside it.

#include <cstdint>

enum TransferMetaFlags : uint32_t
{
    kNoTransferFlags = 0,
    // The field is shown but not editable; kept in trees as given.
    kHideInEditorMask = 1 << 0,
    // A reference that the reference collector follows.
    kStrongPPtrMask = 1 << 6,
    // Left unnumbered by the type-tree builder under kIgnoreDebugPropertiesForIndex.
    kDebugPropertyMask = 1 << 12,
    // After this field the stream is aligned to a multiple of 4.
    kAlignBytesFlag = 1 << 14,
    // Some descendant carries kAlignBytesFlag: the node's size cannot be summed from byte sizes.
    kAnyChildUsesAlignBytesFlag = 1 << 15,
    // A one-byte integer that holds a truth value.
    kEditorDisplaysCheckBoxMask = 1 << 8,
    // A small vector-like value (vectors, quaternions, colours).
    kTransferUsingFlowMappingStyle = 1 << 21,
    // A 16-bit integer that holds a character.
    kEditorDisplaysCharacterMapMask = 1 << 25,
    // The two fields of an object reference carry this value.
    kPPtrFieldMetaFlags = 0x800001,
};

constexpr TransferMetaFlags operator|(TransferMetaFlags a, TransferMetaFlags b)
{
    return TransferMetaFlags(uint32_t(a) | uint32_t(b));
}

enum TransferInstructionFlags : uint32_t
{
    kNoTransferInstructionFlags = 0,
    // Object references are written and read as {file ID, path ID} instead of instance IDs.
    kReadWriteFromSerializedFile = 1 << 0,
    // The type-tree builder leaves nodes with kDebugPropertyMask unnumbered.
    kIgnoreDebugPropertiesForIndex = 1 << 5,
    // Managed objects do not hear OnBeforeSerialize / OnAfterDeserialize.
    kDontRunSerializationCallbacks = 1 << 7,
    // Set by the serialized-file reader on every object it reads.
    kSerializedFileReaderFlag = 1 << 8,
    // The data is in the opposite byte order.
    kSwapEndianess = 1 << 9,
    // Set when generating the tree of the current layout for comparison with a stored one.
    kGenerateCurrentLayoutTree = 1 << 13,
    // A component does not transfer its owning game object reference.
    kDontTransferOwnerReference = 1 << 14,
    // The object is read by the persistent manager in load mode 1.
    kThreadedLoadMode = 1 << 23,
    // The file is a built-in resource file.
    kBuiltinResourceFile = 1 << 24,
};

constexpr TransferInstructionFlags operator|(TransferInstructionFlags a, TransferInstructionFlags b)
{
    return TransferInstructionFlags(uint32_t(a) | uint32_t(b));
}
