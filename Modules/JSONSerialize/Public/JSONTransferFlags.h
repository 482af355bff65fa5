#pragma once
// Meta flags and back-end options that the JSON back ends act on. Meta flags
// travel with a field and, through the back ends' level stacks, with everything
// nested inside it; options are fixed when a reader or writer is made.

#include "Runtime/Serialize/SerializationMetaFlags.h"

#include <cstdint>

enum JSONMetaFlags : uint32_t
{
    // The integer field stands for a bool: a byte is written as true/false, and
    // the readers accept true/false (and the texts "true"/"false").
    kJSONTreatIntegerValueAsBoolean = kEditorDisplaysCheckBoxMask,
    // The field may be left out: with option kJSONOptionOmitOptionalFields it is
    // neither written nor read.
    kJSONOptionalField = 0x80000,
    // Set by small vector-like values on their own level; no effect on the text.
    kJSONVectorLikeValue = kTransferUsingFlowMappingStyle,
    // 64-bit integers at this level or below are 16 hexadecimal digits, least
    // significant byte first.
    kJSONHex64 = 0x1000000,
    // The 16-bit integer field holds a character (no effect on the text).
    kJSONCharacterValue = kEditorDisplaysCharacterMapMask,
};

enum JSONOptions : uint32_t
{
    // Object references are {file ID, path ID} pairs of the persistent manager
    // instead of instance IDs.
    kJSONOptionPersistentReferences = 0x1,
    // Fields flagged kJSONOptionalField are skipped.
    kJSONOptionOmitOptionalFields = 0x2,
    // Managed objects read do not get their after-deserialize callback, and
    // managed objects written do not get their before-serialize callback.
    kJSONOptionNoSerializationCallbacks = kDontRunSerializationCallbacks,
    // What the managed JSON utility passes (no effect in the back ends).
    kJSONOptionScriptUtility = 0x4000,
    // Object lookups take the object-map lock, so reading may run off the main thread.
    kJSONOptionThreadSafeObjectLookup = 0x800000,
};
