#include "Modules/JSONSerialize/Public/JSONWrite.h"

#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/JSONSerialize/Public/JSONDocument.h"
#include "Modules/JSONSerialize/Public/JSONFieldNames.h"
#include "Modules/JSONSerialize/Public/JSONRead.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/BoundsInt.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Math/VectorInt.h"
#include "Runtime/Utilities/BitField.h"
#include "Runtime/Utilities/PropertyName.h"
#include "Runtime/Utilities/Word.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>

class JSONWriteDocument
{
  public:
    JSONPoolAllocator pool;
    JSONDocumentType document{&pool, 1024};
    struct ExplicitNode
    {
        JSONValue value;
        core::string name;
    };
    dynamic_array<ExplicitNode*> explicitNodes{kMemTempAlloc};
    // Values whose parent could hold no children: built all the same, then dropped.
    dynamic_array<JSONValue*> dropped{kMemTempAlloc};

    ~JSONWriteDocument()
    {
        for (ExplicitNode* node : explicitNodes)
            KOLVI_DELETE(node, kMemTempAlloc);
        for (JSONValue* value : dropped)
            KOLVI_DELETE(value, kMemTempAlloc);
    }
};

namespace
{

    typedef rapidjson::GenericStringBuffer<rapidjson::UTF8<>, JSONAllocator> JSONOutputBuffer;

    template <class T> void WriteHex64(JSONValue& v, T value, JSONPoolAllocator& allocator)
    {
        char digits[16];
        BytesToHexString(&value, sizeof(value), digits);
        v.SetString(digits, 16, allocator);
    }
} // namespace

JSONWrite::JSONWrite(uint32_t options) : m_Options(options), m_LevelFlags(kMemTempAlloc), m_Parents(kMemTempAlloc)
{
    m_LevelFlags.reserve(64);
    m_Parents.reserve(64);
    m_LevelFlags.push_back(0);
    m_Document = KOLVI_NEW(JSONWriteDocument, kMemTempAlloc)();
    m_Document->document.SetObject();
    m_Current = AsNode(&m_Document->document);
}

JSONWrite::~JSONWrite()
{
    KOLVI_DELETE(m_Document, kMemTempAlloc);
}

// ---------------------------------------------------------------- frames

void JSONWrite::PushFlags(uint32_t metaFlags)
{
    m_LevelFlags.push_back(metaFlags | m_LevelFlags.back());
}

void JSONWrite::PopFlags()
{
    if (m_LevelFlags.size() > 1)
        m_LevelFlags.pop_back();
}

JSONNode* JSONWrite::AddChild(JSONNode* parentNode, const char* name)
{
    JSONValue* parent = AsValue(parentNode);
    JSONPoolAllocator& allocator = m_Document->pool;
    if (parent->IsObject())
    {
        JSONValue key(name != nullptr ? name : "", allocator);
        parent->AddMember(key, JSONValue(rapidjson::kObjectType), allocator);
        return AsNode(&(parent->MemberEnd() - 1)->value);
    }
    if (parent->IsArray())
    {
        parent->PushBack(JSONValue(rapidjson::kObjectType), allocator);
        return AsNode(&(*parent)[parent->Size() - 1]);
    }
    ErrorString("Unexpected node type.");
    JSONValue* orphan = KOLVI_NEW(JSONValue, kMemTempAlloc)(rapidjson::kObjectType);
    m_Document->dropped.push_back(orphan);
    return AsNode(orphan);
}

bool JSONWrite::BeginField(const char* name, uint32_t metaFlags)
{
    if ((metaFlags & kJSONOptionalField) && (m_Options & kJSONOptionOmitOptionalFields))
        return false;
    PushFlags(metaFlags);
    m_Parents.push_back(m_Current);
    m_Current = AddChild(m_Current, name);
    return true;
}

void JSONWrite::EndField()
{
    PopFlags();
    m_Current = m_Parents.back();
    m_Parents.pop_back();
}

void JSONWrite::BeginArrayValue(size_t reserve)
{
    JSONValue& v = *AsValue(m_Current);
    v.SetArray();
    if (reserve > 0)
        v.Reserve(rapidjson::SizeType(reserve), m_Document->pool);
}

void JSONWrite::WriteSerializedVersion(int version)
{
    char text[256];
    const int length = std::snprintf(text, sizeof(text), "%d", version);
    JSONNode* member = AddChild(m_Current, "serializedVersion");
    AsValue(member)->SetString(text, rapidjson::SizeType(length), m_Document->pool);
}

void JSONWrite::SetStringValue(const char* text)
{
    WriteStringValue(text, text != nullptr ? std::strlen(text) : 0);
}

void JSONWrite::WriteStringValue(const char* text, size_t length)
{
    const void* nul = text != nullptr ? std::memchr(text, 0, length) : nullptr;
    if (nul != nullptr)
        length = size_t(static_cast<const char*>(nul) - text);
    AsValue(m_Current)->SetString(text != nullptr ? text : "", rapidjson::SizeType(length), m_Document->pool);
}

void JSONWrite::WriteDoubleValue(double value)
{
    // Negative zero is written as 0.0 (the text form has no signed zero).
    if (value == 0.0)
        value = 0.0;
    AsValue(m_Current)->SetDouble(value);
}

// ---------------------------------------------------------------- explicit objects

void JSONWrite::BeginObject(const char* name)
{
    JSONWriteDocument::ExplicitNode* node = KOLVI_NEW(JSONWriteDocument::ExplicitNode, kMemTempAlloc)();
    node->name.assign(name != nullptr ? name : "");
    node->value.SetObject();
    m_Document->explicitNodes.push_back(node);
    m_Current = AsNode(&node->value);
}

void JSONWrite::EndObject()
{
    dynamic_array<JSONWriteDocument::ExplicitNode*>& nodes = m_Document->explicitNodes;
    if (nodes.empty())
        return;
    JSONWriteDocument::ExplicitNode* top = nodes.back();
    JSONValue* parent = nodes.size() > 1 ? &nodes[nodes.size() - 2]->value : &m_Document->document;
    JSONNode* slot = AddChild(AsNode(parent), top->name.c_str());
    AsValue(slot)->Swap(top->value);
    nodes.pop_back();
    KOLVI_DELETE(top, kMemTempAlloc);
    m_Current = AsNode(parent);
}

// ---------------------------------------------------------------- output

void JSONWrite::OutputToString(core::string& result, bool pretty) const
{
    JSONOutputBuffer buffer;
    if (pretty)
    {
        rapidjson::PrettyWriter<JSONOutputBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JSONAllocator> writer(buffer);
        writer.SetIndent(' ', 4);
        m_Document->document.Accept(writer);
    }
    else
    {
        rapidjson::Writer<JSONOutputBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JSONAllocator> writer(buffer);
        m_Document->document.Accept(writer);
    }
    result.assign(buffer.GetString(), buffer.GetSize());
}

// ---------------------------------------------------------------- scalar bodies

void JSONWrite::WriteValue(bool& value)
{
    AsValue(m_Current)->SetBool(value);
}

void JSONWrite::WriteValue(int8_t& value)
{
    AsValue(m_Current)->SetInt(value);
}

void JSONWrite::WriteValue(uint8_t& value)
{
    if (GetLevelFlags() & kJSONTreatIntegerValueAsBoolean)
        AsValue(m_Current)->SetBool(value != 0);
    else
        AsValue(m_Current)->SetUint(value);
}

void JSONWrite::WriteValue(int16_t& value)
{
    AsValue(m_Current)->SetInt(value);
}

void JSONWrite::WriteValue(uint16_t& value)
{
    AsValue(m_Current)->SetUint(value);
}

void JSONWrite::WriteValue(int32_t& value)
{
    AsValue(m_Current)->SetInt(value);
}

void JSONWrite::WriteValue(uint32_t& value)
{
    AsValue(m_Current)->SetUint(value);
}

void JSONWrite::WriteValue(int64_t& value)
{
    if (GetLevelFlags() & kJSONHex64)
        WriteHex64(*AsValue(m_Current), value, m_Document->pool);
    else
        AsValue(m_Current)->SetInt64(value);
}

void JSONWrite::WriteValue(uint64_t& value)
{
    if (GetLevelFlags() & kJSONHex64)
        WriteHex64(*AsValue(m_Current), value, m_Document->pool);
    else
        AsValue(m_Current)->SetUint64(value);
}

void JSONWrite::WriteValue(float& value)
{
    WriteDoubleValue(double(value));
}

void JSONWrite::WriteValue(double& value)
{
    WriteDoubleValue(value);
}

void JSONWrite::WriteValue(core::string& value)
{
    WriteStringValue(value.c_str(), value.size());
}

// ---------------------------------------------------------------- small engine types

void JSONWrite::WriteValue(Vector2f& value)
{
    PushFlags(kJSONVectorLikeValue);
    Transfer(value.x, "x");
    Transfer(value.y, "y");
    PopFlags();
}

void JSONWrite::WriteValue(Vector3f& value)
{
    PushFlags(kJSONVectorLikeValue);
    Transfer(value.x, "x");
    Transfer(value.y, "y");
    Transfer(value.z, "z");
    PopFlags();
}

void JSONWrite::WriteValue(Vector4f& value)
{
    PushFlags(kJSONVectorLikeValue);
    Transfer(value.x, "x");
    Transfer(value.y, "y");
    Transfer(value.z, "z");
    Transfer(value.w, "w");
    PopFlags();
}

void JSONWrite::WriteValue(Quaternionf& value)
{
    PushFlags(kJSONVectorLikeValue);
    Transfer(value.x, "x");
    Transfer(value.y, "y");
    Transfer(value.z, "z");
    Transfer(value.w, "w");
    PopFlags();
}

void JSONWrite::WriteValue(Vector2Int& value)
{
    PushFlags(kJSONVectorLikeValue);
    Transfer(value.x, "x");
    Transfer(value.y, "y");
    PopFlags();
}

void JSONWrite::WriteValue(Vector3Int& value)
{
    PushFlags(kJSONVectorLikeValue);
    Transfer(value.x, "x");
    Transfer(value.y, "y");
    Transfer(value.z, "z");
    PopFlags();
}

void JSONWrite::WriteValue(Rectf& value)
{
    WriteSerializedVersion(2);
    Transfer(value.x, "x");
    Transfer(value.y, "y");
    Transfer(value.width, "width");
    Transfer(value.height, "height");
}

void JSONWrite::WriteValue(RectInt& value)
{
    Transfer(value.x, "x");
    Transfer(value.y, "y");
    Transfer(value.width, "width");
    Transfer(value.height, "height");
}

void JSONWrite::WriteValue(AABB& value)
{
    Transfer(value.m_Center, "m_Center");
    Transfer(value.m_Extent, "m_Extent");
}

void JSONWrite::WriteValue(BoundsInt& value)
{
    Transfer(value.m_Position, "m_Position");
    Transfer(value.m_Size, "m_Size");
}

void JSONWrite::WriteValue(Matrix4x4f& value)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            Transfer(value.m_Data[column * 4 + row], JSONFieldNames::kMatrix[row * 4 + column]);
}

void JSONWrite::WriteValue(ColorRGBAf& value)
{
    PushFlags(kJSONVectorLikeValue);
    for (int c = 0; c < 4; ++c)
        Transfer(value[c], JSONFieldNames::kColorChannels[c]);
    PopFlags();
}

void JSONWrite::WriteValue(ColorRGBA32& value)
{
    for (int c = 0; c < 4; ++c)
        Transfer(value[c], JSONFieldNames::kColorChannels[c]);
}

void JSONWrite::WriteValue(Keyframe& value)
{
    WriteSerializedVersion(3);
    Transfer(value.time, "time");
    Transfer(value.value, "value");
    Transfer(value.inSlope, "inSlope");
    Transfer(value.outSlope, "outSlope");
    Transfer(value.weightedMode, "weightedMode");
    Transfer(value.inWeight, "inWeight");
    Transfer(value.outWeight, "outWeight");
}

void JSONWrite::WriteValue(AnimationCurve& value)
{
    WriteSerializedVersion(2);
    Transfer(value.m_Curve, "m_Curve", kHideInEditorMask);
    Transfer(value.m_PreInfinity, "m_PreInfinity", kHideInEditorMask);
    Transfer(value.m_PostInfinity, "m_PostInfinity", kHideInEditorMask);
    Transfer(value.m_RotationOrder, "m_RotationOrder", kHideInEditorMask);
}

void JSONWrite::WriteValue(Gradient& value)
{
    WriteSerializedVersion(2);
    for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
        Transfer(value.m_Keys[i], JSONFieldNames::kGradientKeys[i], kHideInEditorMask);
    for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
        Transfer(value.m_ColorTimes[i], JSONFieldNames::kGradientColorTimes[i], kHideInEditorMask);
    for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
        Transfer(value.m_AlphaTimes[i], JSONFieldNames::kGradientAlphaTimes[i], kHideInEditorMask);
    Transfer(value.m_Mode, "m_Mode", kHideInEditorMask);
    Transfer(value.m_NumColorKeys, "m_NumColorKeys", kHideInEditorMask);
    Transfer(value.m_NumAlphaKeys, "m_NumAlphaKeys", kHideInEditorMask);
}

void JSONWrite::WriteValue(RectOffset& value)
{
    Transfer(value.m_Left, "m_Left");
    Transfer(value.m_Right, "m_Right");
    Transfer(value.m_Top, "m_Top");
    Transfer(value.m_Bottom, "m_Bottom");
}

void JSONWrite::WriteValue(BitField& value)
{
    WriteSerializedVersion(2);
    Transfer(value.m_Bits, "m_Bits", 0x400001);
}

void JSONWrite::WriteValue(PropertyName& value)
{
    Transfer(value.id, "id");
}

void JSONWrite::WriteValue(SphericalHarmonicsL2& value)
{
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        Transfer(value.sh[i], JSONFieldNames::kHarmonics[i]);
}

void JSONWrite::WriteValue(GUIStyleState& value)
{
    TransferInstanceID(value.m_Background, "m_Background");
    Transfer(value.m_TextColor, "m_TextColor");
}

void JSONWrite::WriteValue(GUIStyle& value)
{
    Transfer(value.m_Name, "m_Name");
    Transfer(value.m_Normal, "m_Normal");
    Transfer(value.m_Hover, "m_Hover");
    Transfer(value.m_Active, "m_Active");
    Transfer(value.m_Focused, "m_Focused");
    Transfer(value.m_OnNormal, "m_OnNormal");
    Transfer(value.m_OnHover, "m_OnHover");
    Transfer(value.m_OnActive, "m_OnActive");
    Transfer(value.m_OnFocused, "m_OnFocused");
    Transfer(value.m_Border, "m_Border");
    Transfer(value.m_Margin, "m_Margin");
    Transfer(value.m_Padding, "m_Padding");
    Transfer(value.m_Overflow, "m_Overflow");
    TransferInstanceID(value.m_Font, "m_Font");
    Transfer(value.m_FontSize, "m_FontSize");
    Transfer(value.m_FontStyle, "m_FontStyle");
    Transfer(value.m_Alignment, "m_Alignment");
    Transfer(value.m_WordWrap, "m_WordWrap");
    Transfer(value.m_RichText, "m_RichText");
    Transfer(value.m_TextClipping, "m_TextClipping");
    Transfer(value.m_ImagePosition, "m_ImagePosition");
    Transfer(value.m_ContentOffset, "m_ContentOffset");
    Transfer(value.m_FixedWidth, "m_FixedWidth");
    Transfer(value.m_FixedHeight, "m_FixedHeight");
    Transfer(value.m_StretchWidth, "m_StretchWidth");
    Transfer(value.m_StretchHeight, "m_StretchHeight");
}

// ---------------------------------------------------------------- object references

void JSONWrite::TransferPPtr(int32_t& instanceID)
{
    SerializedPPtrID id;
    if (m_Options & kJSONOptionPersistentReferences)
        id = ConvertInstanceToPersistentID(instanceID);
    else
        id.fileID = instanceID;
    Transfer(id.fileID, "m_FileID", kPPtrFieldMetaFlags);
    Transfer(id.pathID, "m_PathID", kPPtrFieldMetaFlags);
}

void JSONWrite::TransferPPtrField(int32_t& instanceID, const char* name, uint32_t metaFlags)
{
    if (!BeginField(name, metaFlags))
        return;
    TransferPPtr(instanceID);
    EndField();
}

void JSONWrite::TransferInstanceID(int32_t& instanceID, const char* name, uint32_t metaFlags)
{
    if (!BeginField(name, metaFlags))
        return;
    Transfer(instanceID, "instanceID");
    EndField();
}

// ---------------------------------------------------------------- field transfers

#define KOLVI_JSON_WRITE_FIELD(Type)                                                                                   \
    void JSONWrite::Transfer(Type& value, const char* name, uint32_t metaFlags)                                        \
    {                                                                                                                  \
        if (!BeginField(name, metaFlags))                                                                              \
            return;                                                                                                    \
        WriteValue(value);                                                                                             \
        EndField();                                                                                                    \
    }
KOLVI_JSON_WRITE_FIELD(bool)
KOLVI_JSON_WRITE_FIELD(int8_t)
KOLVI_JSON_WRITE_FIELD(uint8_t)
KOLVI_JSON_WRITE_FIELD(int16_t)
KOLVI_JSON_WRITE_FIELD(uint16_t)
KOLVI_JSON_WRITE_FIELD(int32_t)
KOLVI_JSON_WRITE_FIELD(uint32_t)
KOLVI_JSON_WRITE_FIELD(int64_t)
KOLVI_JSON_WRITE_FIELD(uint64_t)
KOLVI_JSON_WRITE_FIELD(float)
KOLVI_JSON_WRITE_FIELD(double)
KOLVI_JSON_WRITE_FIELD(core::string)
KOLVI_JSON_WRITE_FIELD(Vector2f)
KOLVI_JSON_WRITE_FIELD(Vector3f)
KOLVI_JSON_WRITE_FIELD(Vector4f)
KOLVI_JSON_WRITE_FIELD(Quaternionf)
KOLVI_JSON_WRITE_FIELD(Vector2Int)
KOLVI_JSON_WRITE_FIELD(Vector3Int)
KOLVI_JSON_WRITE_FIELD(Rectf)
KOLVI_JSON_WRITE_FIELD(RectInt)
KOLVI_JSON_WRITE_FIELD(AABB)
KOLVI_JSON_WRITE_FIELD(BoundsInt)
KOLVI_JSON_WRITE_FIELD(Matrix4x4f)
KOLVI_JSON_WRITE_FIELD(ColorRGBAf)
KOLVI_JSON_WRITE_FIELD(ColorRGBA32)
KOLVI_JSON_WRITE_FIELD(Keyframe)
KOLVI_JSON_WRITE_FIELD(AnimationCurve)
KOLVI_JSON_WRITE_FIELD(Gradient)
KOLVI_JSON_WRITE_FIELD(RectOffset)
KOLVI_JSON_WRITE_FIELD(BitField)
KOLVI_JSON_WRITE_FIELD(PropertyName)
KOLVI_JSON_WRITE_FIELD(SphericalHarmonicsL2)
KOLVI_JSON_WRITE_FIELD(GUIStyleState)
KOLVI_JSON_WRITE_FIELD(GUIStyle)
#undef KOLVI_JSON_WRITE_FIELD
