#pragma once
// The common-string buffer: type and field names shared by every type tree. Offsets into
// it are part of the serialized-file format and must never change; a tree node refers to
// one of these strings by (offset | 0x80000000).

#include <cstddef>
#include <cstdint>

extern const char kCommonStringBuffer[];
inline constexpr size_t kCommonStringBufferSize = 1152;

enum CommonStringOffset : uint32_t
{
    kCommonString_AABB = 0,                           // "AABB"
    kCommonString_AnimationClip = 5,                  // "AnimationClip"
    kCommonString_AnimationCurve = 19,                // "AnimationCurve"
    kCommonString_AnimationState = 34,                // "AnimationState"
    kCommonString_Array = 49,                         // "Array"
    kCommonString_Base = 55,                          // "Base"
    kCommonString_BitField = 60,                      // "BitField"
    kCommonString_bitset = 69,                        // "bitset"
    kCommonString_bool = 76,                          // "bool"
    kCommonString_char = 81,                          // "char"
    kCommonString_ColorRGBA = 86,                     // "ColorRGBA"
    kCommonString_Component = 96,                     // "Component"
    kCommonString_data = 106,                         // "data"
    kCommonString_deque = 111,                        // "deque"
    kCommonString_double = 117,                       // "double"
    kCommonString_dynamic_array = 124,                // "dynamic_array"
    kCommonString_FastPropertyName = 138,             // "FastPropertyName"
    kCommonString_first = 155,                        // "first"
    kCommonString_float = 161,                        // "float"
    kCommonString_Font = 167,                         // "Font"
    kCommonString_GameObject = 172,                   // "GameObject"
    kCommonString_Generic_Mono = 183,                 // "Generic Mono"
    kCommonString_GradientNEW = 196,                  // "GradientNEW"
    kCommonString_GUID = 208,                         // "GUID"
    kCommonString_GUIStyle = 213,                     // "GUIStyle"
    kCommonString_int = 222,                          // "int"
    kCommonString_list = 226,                         // "list"
    kCommonString_long_long = 231,                    // "long long"
    kCommonString_map = 241,                          // "map"
    kCommonString_Matrix4x4f = 245,                   // "Matrix4x4f"
    kCommonString_MdFour = 256,                       // "MdFour"
    kCommonString_MonoBehaviour = 263,                // "MonoBehaviour"
    kCommonString_MonoScript = 277,                   // "MonoScript"
    kCommonString_m_ByteSize = 288,                   // "m_ByteSize"
    kCommonString_m_Curve = 299,                      // "m_Curve"
    kCommonString_m_EditorClassIdentifier = 307,      // "m_EditorClassIdentifier"
    kCommonString_m_EditorHideFlags = 331,            // "m_EditorHideFlags"
    kCommonString_m_Enabled = 349,                    // "m_Enabled"
    kCommonString_m_ExtensionPtr = 359,               // "m_ExtensionPtr"
    kCommonString_m_GameObject = 374,                 // "m_GameObject"
    kCommonString_m_Index = 387,                      // "m_Index"
    kCommonString_m_IsArray = 395,                    // "m_IsArray"
    kCommonString_m_IsStatic = 405,                   // "m_IsStatic"
    kCommonString_m_MetaFlag = 416,                   // "m_MetaFlag"
    kCommonString_m_Name = 427,                       // "m_Name"
    kCommonString_m_ObjectHideFlags = 434,            // "m_ObjectHideFlags"
    kCommonString_m_PrefabInternal = 452,             // "m_PrefabInternal"
    kCommonString_m_PrefabParentObject = 469,         // "m_PrefabParentObject"
    kCommonString_m_Script = 490,                     // "m_Script"
    kCommonString_m_StaticEditorFlags = 499,          // "m_StaticEditorFlags"
    kCommonString_m_Type = 519,                       // "m_Type"
    kCommonString_m_Version = 526,                    // "m_Version"
    kCommonString_Object = 536,                       // "Object"
    kCommonString_pair = 543,                         // "pair"
    kCommonString_PPtr_Component = 548,               // "PPtr<Component>"
    kCommonString_PPtr_GameObject = 564,              // "PPtr<GameObject>"
    kCommonString_PPtr_Material = 581,                // "PPtr<Material>"
    kCommonString_PPtr_MonoBehaviour = 596,           // "PPtr<MonoBehaviour>"
    kCommonString_PPtr_MonoScript = 616,              // "PPtr<MonoScript>"
    kCommonString_PPtr_Object = 633,                  // "PPtr<Object>"
    kCommonString_PPtr_Prefab = 646,                  // "PPtr<Prefab>"
    kCommonString_PPtr_Sprite = 659,                  // "PPtr<Sprite>"
    kCommonString_PPtr_TextAsset = 672,               // "PPtr<TextAsset>"
    kCommonString_PPtr_Texture = 688,                 // "PPtr<Texture>"
    kCommonString_PPtr_Texture2D = 702,               // "PPtr<Texture2D>"
    kCommonString_PPtr_Transform = 718,               // "PPtr<Transform>"
    kCommonString_Prefab = 734,                       // "Prefab"
    kCommonString_Quaternionf = 741,                  // "Quaternionf"
    kCommonString_Rectf = 753,                        // "Rectf"
    kCommonString_RectInt = 759,                      // "RectInt"
    kCommonString_RectOffset = 767,                   // "RectOffset"
    kCommonString_second = 778,                       // "second"
    kCommonString_set = 785,                          // "set"
    kCommonString_short = 789,                        // "short"
    kCommonString_size = 795,                         // "size"
    kCommonString_SInt16 = 800,                       // "SInt16"
    kCommonString_SInt32 = 807,                       // "SInt32"
    kCommonString_SInt64 = 814,                       // "SInt64"
    kCommonString_SInt8 = 821,                        // "SInt8"
    kCommonString_staticvector = 827,                 // "staticvector"
    kCommonString_string = 840,                       // "string"
    kCommonString_TextAsset = 847,                    // "TextAsset"
    kCommonString_TextMesh = 857,                     // "TextMesh"
    kCommonString_Texture = 866,                      // "Texture"
    kCommonString_Texture2D = 874,                    // "Texture2D"
    kCommonString_Transform = 884,                    // "Transform"
    kCommonString_TypelessData = 894,                 // "TypelessData"
    kCommonString_UInt16 = 907,                       // "UInt16"
    kCommonString_UInt32 = 914,                       // "UInt32"
    kCommonString_UInt64 = 921,                       // "UInt64"
    kCommonString_UInt8 = 928,                        // "UInt8"
    kCommonString_unsigned_int = 934,                 // "unsigned int"
    kCommonString_unsigned_long_long = 947,           // "unsigned long long"
    kCommonString_unsigned_short = 966,               // "unsigned short"
    kCommonString_vector = 981,                       // "vector"
    kCommonString_Vector2f = 988,                     // "Vector2f"
    kCommonString_Vector3f = 997,                     // "Vector3f"
    kCommonString_Vector4f = 1006,                    // "Vector4f"
    kCommonString_m_ScriptingClassIdentifier = 1015,  // "m_ScriptingClassIdentifier"
    kCommonString_Gradient = 1042,                    // "Gradient"
    kCommonString_TypePtr = 1051,                     // "Type*"
    kCommonString_int2_storage = 1057,                // "int2_storage"
    kCommonString_int3_storage = 1070,                // "int3_storage"
    kCommonString_BoundsInt = 1083,                   // "BoundsInt"
    kCommonString_m_CorrespondingSourceObject = 1093, // "m_CorrespondingSourceObject"
    kCommonString_m_PrefabInstance = 1121,            // "m_PrefabInstance"
    kCommonString_m_PrefabAsset = 1138,               // "m_PrefabAsset"
};

// Constant pointer into the buffer: a name passed this way is recognised without hashing.
#define CommonString(name) (kCommonStringBuffer + kCommonString_##name)

// True when the pointer lies inside the buffer.
inline bool IsCommonString(const char* s)
{
    return s >= kCommonStringBuffer && s < kCommonStringBuffer + kCommonStringBufferSize;
}

// The pointer to the same text inside the buffer, or null. A pointer already inside the
// buffer is returned unchanged.
const char* FindCommonString(const char* text);
