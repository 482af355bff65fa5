#include "Runtime/Serialize/CommonString.h"

#include <cstring>

// Each string carries its own NUL; the literal adds one more at the end.
const char kCommonStringBuffer[] = "AABB\0"
                                   "AnimationClip\0"
                                   "AnimationCurve\0"
                                   "AnimationState\0"
                                   "Array\0"
                                   "Base\0"
                                   "BitField\0"
                                   "bitset\0"
                                   "bool\0"
                                   "char\0"
                                   "ColorRGBA\0"
                                   "Component\0"
                                   "data\0"
                                   "deque\0"
                                   "double\0"
                                   "dynamic_array\0"
                                   "FastPropertyName\0"
                                   "first\0"
                                   "float\0"
                                   "Font\0"
                                   "GameObject\0"
                                   "Generic Mono\0"
                                   "GradientNEW\0"
                                   "GUID\0"
                                   "GUIStyle\0"
                                   "int\0"
                                   "list\0"
                                   "long long\0"
                                   "map\0"
                                   "Matrix4x4f\0"
                                   "MdFour\0"
                                   "MonoBehaviour\0"
                                   "MonoScript\0"
                                   "m_ByteSize\0"
                                   "m_Curve\0"
                                   "m_EditorClassIdentifier\0"
                                   "m_EditorHideFlags\0"
                                   "m_Enabled\0"
                                   "m_ExtensionPtr\0"
                                   "m_GameObject\0"
                                   "m_Index\0"
                                   "m_IsArray\0"
                                   "m_IsStatic\0"
                                   "m_MetaFlag\0"
                                   "m_Name\0"
                                   "m_ObjectHideFlags\0"
                                   "m_PrefabInternal\0"
                                   "m_PrefabParentObject\0"
                                   "m_Script\0"
                                   "m_StaticEditorFlags\0"
                                   "m_Type\0"
                                   "m_Version\0"
                                   "Object\0"
                                   "pair\0"
                                   "PPtr<Component>\0"
                                   "PPtr<GameObject>\0"
                                   "PPtr<Material>\0"
                                   "PPtr<MonoBehaviour>\0"
                                   "PPtr<MonoScript>\0"
                                   "PPtr<Object>\0"
                                   "PPtr<Prefab>\0"
                                   "PPtr<Sprite>\0"
                                   "PPtr<TextAsset>\0"
                                   "PPtr<Texture>\0"
                                   "PPtr<Texture2D>\0"
                                   "PPtr<Transform>\0"
                                   "Prefab\0"
                                   "Quaternionf\0"
                                   "Rectf\0"
                                   "RectInt\0"
                                   "RectOffset\0"
                                   "second\0"
                                   "set\0"
                                   "short\0"
                                   "size\0"
                                   "SInt16\0"
                                   "SInt32\0"
                                   "SInt64\0"
                                   "SInt8\0"
                                   "staticvector\0"
                                   "string\0"
                                   "TextAsset\0"
                                   "TextMesh\0"
                                   "Texture\0"
                                   "Texture2D\0"
                                   "Transform\0"
                                   "TypelessData\0"
                                   "UInt16\0"
                                   "UInt32\0"
                                   "UInt64\0"
                                   "UInt8\0"
                                   "unsigned int\0"
                                   "unsigned long long\0"
                                   "unsigned short\0"
                                   "vector\0"
                                   "Vector2f\0"
                                   "Vector3f\0"
                                   "Vector4f\0"
                                   "m_ScriptingClassIdentifier\0"
                                   "Gradient\0"
                                   "Type*\0"
                                   "int2_storage\0"
                                   "int3_storage\0"
                                   "BoundsInt\0"
                                   "m_CorrespondingSourceObject\0"
                                   "m_PrefabInstance\0"
                                   "m_PrefabAsset\0";

static_assert(sizeof(kCommonStringBuffer) == kCommonStringBufferSize + 1, "common-string offsets changed");

namespace
{
    constexpr int kBucketCount = 21;

    uint32_t HashFNV1a(const char* s)
    {
        uint32_t h = 0x811C9DC5u;
        for (; *s; ++s)
            h = (h ^ uint8_t(*s)) * 16777619u;
        return h;
    }

    struct Entry
    {
        uint32_t hash;
        const char* text;
    };

    struct Table
    {
        // Fixed-size buckets: the buffer never changes, so the table is built once.
        Entry entries[kBucketCount][16];
        int counts[kBucketCount] = {};

        Table()
        {
            for (const char* p = kCommonStringBuffer; p < kCommonStringBuffer + kCommonStringBufferSize;
                 p += strlen(p) + 1)
            {
                uint32_t h = HashFNV1a(p);
                int b = int(h % kBucketCount);
                entries[b][counts[b]++] = Entry{h, p};
            }
        }
    };

    const Table& GetTable()
    {
        static const Table table;
        return table;
    }
} // namespace

const char* FindCommonString(const char* text)
{
    if (text == nullptr)
        return nullptr;
    if (IsCommonString(text))
        return text;
    const Table& table = GetTable();
    uint32_t h = HashFNV1a(text);
    int b = int(h % kBucketCount);
    for (int i = 0; i < table.counts[b]; ++i)
        if (table.entries[b][i].hash == h && strcmp(table.entries[b][i].text, text) == 0)
            return table.entries[b][i].text;
    return nullptr;
}
