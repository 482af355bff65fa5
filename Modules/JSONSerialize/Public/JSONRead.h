#pragma once
// JSONRead: the transfer back end that fills values from a parsed JSON document.
// A type's transfer function runs against it like against any other back end: each
// named field is looked up as a member of the current JSON object (or under a former
// name registered for the enclosing type), converted from its JSON kind to the
// field's type and stored. Arrays are JSON arrays; small engine types are objects of
// their fields.
//
// Storage and ownership: the reader parses the whole text at construction into its
// own document and owns it. With in-situ parsing the strings are decoded inside the
// caller's buffer, which must stay alive and unchanged until the reader is
// destroyed; the copying form keeps nothing of the caller's text.
//
// Threading: a reader belongs to the thread that made it; no locks. The global
// rename table is only read.
//
// Failure: nothing throws and nothing aborts a read. A parse error is reported by
// HasParseError() (the document is then empty). A missing member leaves its value
// exactly as it was (DidReadLastProperty() false); a present member of another JSON
// kind converts by fixed rules (0, false, empty text); an array member that is
// neither an array nor null logs "Unexpected node type." and keeps the array.

#include "Modules/JSONSerialize/Public/JSONTransferFlags.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/StringFwd.h"
#include "Runtime/Math/MathFwd.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

struct BitField;
struct BoundsInt;
struct GUIStyle;
struct GUIStyleState;
struct JSONNode;
struct PropertyName;
struct RectOffset;
struct SphericalHarmonicsL2;
class JSONDocumentHolder;
class TransferNameConversions;

enum class JSONParseMode
{
    kCopy,   // strings are copied into the document; the text may go away after construction
    kInSitu, // strings are decoded inside the text, which must be writable and outlive the reader
};

class JSONRead : public TransferBase
{
  public:
    // Parses a NUL-terminated text. In situ, the text is modified.
    JSONRead(const char* text, uint32_t options, MemLabelId label = kMemDefault,
             JSONParseMode mode = JSONParseMode::kCopy);
    ~JSONRead();
    JSONRead(const JSONRead&) = delete;
    JSONRead& operator=(const JSONRead&) = delete;

    // Parse result. Codes 1..17 are the parser's error codes (see GetParseErrorMessage).
    bool HasParseError() const { return m_ParseError != 0; }
    int GetParseErrorCode() const { return m_ParseError; }
    size_t GetParseErrorOffset() const { return m_ParseErrorOffset; }
    // The English message of a parse error code; "Unknown error." outside 1..17.
    static const char* GetParseErrorMessage(int code);
    bool IsRootObject() const;

    bool IsReading() const { return true; }
    uint32_t GetOptions() const { return m_Options; }
    MemLabelId GetMemLabel() const { return m_Label; }
    // True when the last field transfer found and read its member.
    bool DidReadLastProperty() const { return m_MemberFound; }

    // The member `name` of the current node (the root until a field is entered), or null.
    JSONNode* FindMemberOfCurrent(const char* name) { return FindChild(m_CurrentNode, name); }

    // Former field names known only to this reader (looked up before the global table).
    void SetOwnRenames(const TransferNameConversions* renames) { m_OwnRenames = renames; }

    // --- Field transfers. `name` null reads the next element of an array node.
    // ownTypeName: former names of the field are looked up under the value's own type
    // name instead of the enclosing type's.
    void Transfer(bool& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(int8_t& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(uint8_t& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(int16_t& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(uint16_t& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(int32_t& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(uint32_t& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(int64_t& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(uint64_t& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(float& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(double& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(core::string& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(Vector2f& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(Vector3f& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(Vector4f& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(Quaternionf& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(Vector2Int& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(Vector3Int& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(Rectf& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(RectInt& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(AABB& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(BoundsInt& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(Matrix4x4f& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(ColorRGBAf& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(ColorRGBA32& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(Keyframe& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(AnimationCurve& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(Gradient& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(RectOffset& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(BitField& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(PropertyName& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(SphericalHarmonicsL2& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(GUIStyleState& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    void Transfer(GUIStyle& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);

    // Arrays (type name "vector") of any element type above, and of types with a
    // transfer function. Null empties the array; an array resizes it (grown elements
    // of plain types are zero-filled, of structured types default-constructed) and
    // reads element i from JSON element i.
    template <class Container>
    requires SerializeArrayLike<Container>
    void Transfer(Container& data, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);

    // Types with a transfer function (`GetTypeString` and `Transfer`).
    template <class T>
    requires(!SerializeArrayLike<T>) void Transfer(T& data, const char* name, uint32_t metaFlags = 0,
                                                   bool ownTypeName = false);

    // A reference to an engine object held by a managed field: type name "PPtr<$>",
    // read by TransferPPtr below.
    void TransferPPtrField(int32_t& instanceID, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false);
    // Body of an object reference at the current node: with kJSONOptionPersistentReferences
    // "m_FileID"/"m_PathID" converted by the persistent manager (path ID 0 gives 0),
    // otherwise "m_FileID" is the instance ID.
    void TransferPPtr(int32_t& instanceID);
    // References inside styles: an object whose "instanceID" is the instance ID (0 when
    // the member is missing).
    void TransferFontPPtr(int32_t& instanceID, const char* name, uint32_t metaFlags = 0);
    void TransferTexturePPtr(int32_t& instanceID, const char* name, uint32_t metaFlags = 0);

    // The array protocol for callers that fill their own containers (managed arrays):
    // BeginArrayField finds the member; the returned count is -1 for null, -2 for a node
    // of another kind (logged), else the element count. Elements are entered one by one.
    bool BeginArrayField(const char* name, uint32_t metaFlags, bool ownTypeName, int& outCount);
    void EndArrayField();
    // The current node as an array: -1 for null, -2 for a node of another kind (logged as
    // "Unexpected node type."), else its element count.
    int ReadArrayCount();
    void EnterElement(int index, const char* elementTypeName);
    void LeaveElement();
    // For callers that read a structured value without a named member of their own.
    bool BeginField(const char* name, const char* typeName, uint32_t metaFlags, bool ownTypeName);
    void EndField();

    // --- Protocol of transfer functions.
    void SetVersion(int version);
    // The "serializedVersion" of the object being read: cached per level; 1 when absent.
    int GetSerializedVersion();
    bool IsCurrentVersion();
    bool StoredVersionEquals(int version) { return GetSerializedVersion() == version; }
    bool StoredVersionAtMost(int version) { return GetSerializedVersion() <= version; }
    void Align() {}
    template <class Container> void TransferSTLStyleArray(Container& data, uint32_t metaFlags = 0)
    {
        ReadArrayBody(data);
    }

    // --- Level stack and current node.
    void PushState(uint32_t metaFlags);
    void PopState();
    uint32_t GetLevelFlags() const;
    const char* GetCurrentTypeName() const { return m_CurrentTypeName; }
    void SetCurrentTypeName(const char* typeName) { m_CurrentTypeName = typeName; }
    JSONNode* GetCurrentNode() const { return m_CurrentNode; }
    void SetCurrentNode(JSONNode* node) { m_CurrentNode = node; }
    JSONNode* GetRoot() const;
    // Member lookup: the member of that name, else (with a type name) the member under a
    // former name registered for (type name, name) in this reader's table, then the global
    // one. On an array node the name is not used: the next element is returned while
    // elements remain. Any other node gives null.
    JSONNode* FindMember(const char* typeName, JSONNode* node, const char* name);
    JSONNode* FindChild(JSONNode* node, const char* name);

    // --- Value readers at the current node (the bodies of the field transfers).
    void ReadValue(bool& value);
    void ReadValue(int8_t& value);
    void ReadValue(uint8_t& value);
    void ReadValue(int16_t& value);
    void ReadValue(uint16_t& value);
    void ReadValue(int32_t& value);
    void ReadValue(uint32_t& value);
    void ReadValue(int64_t& value);
    void ReadValue(uint64_t& value);
    void ReadValue(float& value);
    void ReadValue(double& value);
    void ReadValue(core::string& value);
    void ReadValue(Vector2f& value);
    void ReadValue(Vector3f& value);
    void ReadValue(Vector4f& value);
    void ReadValue(Quaternionf& value);
    void ReadValue(Vector2Int& value);
    void ReadValue(Vector3Int& value);
    void ReadValue(Rectf& value);
    void ReadValue(RectInt& value);
    void ReadValue(AABB& value);
    void ReadValue(BoundsInt& value);
    void ReadValue(Matrix4x4f& value);
    void ReadValue(ColorRGBAf& value);
    void ReadValue(ColorRGBA32& value);
    void ReadValue(Keyframe& value);
    // The keys of a curve from the current node: null empties them, an array resizes
    // them (new keys start from the key default) and reads each element's members;
    // anything else logs "Unexpected node type." and leaves them as they were.
    void ReadKeyframes(dynamic_array<Keyframe>& keys);
    void ReadValue(AnimationCurve& value);
    void ReadValue(Gradient& value);
    void ReadValue(RectOffset& value);
    void ReadValue(BitField& value);
    void ReadValue(PropertyName& value);
    void ReadValue(SphericalHarmonicsL2& value);
    void ReadValue(GUIStyleState& value);
    void ReadValue(GUIStyle& value);
    template <class T> void ReadValue(T& value) { SerializeTraits<T>::Transfer(value, *this); }

    // The current node's number as a double, whatever its stored kind (0 for non-numbers).
    double GetNumberAsDouble() const;
    // The current node as text: a string up to its first NUL, "true"/"false", decimal
    // text of a number by its stored kind (doubles with "%f"); empty for other kinds.
    void ReadStringValue(core::string& value) const;
    // The current node as a 32-bit integer: numbers fitting 32-bit unsigned as they are,
    // other numbers truncated and saturated to 0..4294967295, text by the decimal scan
    // (under kJSONTreatIntegerValueAsBoolean "true"/"false" in any case give 1/0).
    void ReadIntegerValue(uint32_t& value) const;

  private:
    struct Level
    {
        int32_t version;
        int32_t declaredVersion;
        uint32_t flags;
    };
    struct Frame
    {
        JSONNode* parent;
        const char* typeName;
    };

    template <class Container> void ReadArrayBody(Container& data);
    template <class T> static void GrowZeroFilled(T* first, size_t count);
    void ReadGradientKeyAsBytes(ColorRGBAf& key, const char* name);
    void TransferStylePPtr(int32_t& instanceID, const char* name, const char* typeName, uint32_t metaFlags);

    uint32_t m_Options = 0;
    MemLabelId m_Label;
    int32_t m_DeclaredVersion = 0;
    const char* m_CurrentTypeName = nullptr;
    bool m_MemberFound = false;
    JSONNode* m_CurrentNode = nullptr;
    dynamic_array<Level> m_Levels;
    dynamic_array<Frame> m_Frames;
    dynamic_array<uint32_t> m_ArrayCursors;
    const TransferNameConversions* m_OwnRenames = nullptr;
    JSONDocumentHolder* m_Document = nullptr;
    int m_ParseError = 0;
    size_t m_ParseErrorOffset = 0;
};

// Type names of the values the readers and writers know ("Vector3f", "int", ...);
// SerializeTraits' names for other types.
const char* JSONTypeName(const bool*);
const char* JSONTypeName(const int8_t*);
const char* JSONTypeName(const uint8_t*);
const char* JSONTypeName(const int16_t*);
const char* JSONTypeName(const uint16_t*);
const char* JSONTypeName(const int32_t*);
const char* JSONTypeName(const uint32_t*);
const char* JSONTypeName(const int64_t*);
const char* JSONTypeName(const uint64_t*);
const char* JSONTypeName(const float*);
const char* JSONTypeName(const double*);
const char* JSONTypeName(const core::string*);
const char* JSONTypeName(const Vector2f*);
const char* JSONTypeName(const Vector3f*);
const char* JSONTypeName(const Vector4f*);
const char* JSONTypeName(const Quaternionf*);
const char* JSONTypeName(const Vector2Int*);
const char* JSONTypeName(const Vector3Int*);
const char* JSONTypeName(const Rectf*);
const char* JSONTypeName(const RectInt*);
const char* JSONTypeName(const AABB*);
const char* JSONTypeName(const BoundsInt*);
const char* JSONTypeName(const Matrix4x4f*);
const char* JSONTypeName(const ColorRGBAf*);
const char* JSONTypeName(const ColorRGBA32*);
const char* JSONTypeName(const Keyframe*);
const char* JSONTypeName(const AnimationCurve*);
const char* JSONTypeName(const Gradient*);
const char* JSONTypeName(const RectOffset*);
const char* JSONTypeName(const BitField*);
const char* JSONTypeName(const PropertyName*);
const char* JSONTypeName(const SphericalHarmonicsL2*);
const char* JSONTypeName(const GUIStyleState*);
const char* JSONTypeName(const GUIStyle*);
template <class T> const char* JSONTypeName(const T*)
{
    return SerializeTraits<T>::GetTypeString();
}

// Whether grown array elements of T are zero-filled (plain numbers and the small
// vector, colour, box and matrix types) rather than default-constructed.
template <class T> struct JSONZeroFillOnGrow : std::is_arithmetic<T>
{
};
#define KOLVI_JSON_ZERO_FILL(Type)                                                                                     \
    template <> struct JSONZeroFillOnGrow<Type> : std::true_type                                                       \
    {                                                                                                                  \
    };
KOLVI_JSON_ZERO_FILL(Vector2f)
KOLVI_JSON_ZERO_FILL(Vector3f)
KOLVI_JSON_ZERO_FILL(Vector4f)
KOLVI_JSON_ZERO_FILL(Quaternionf)
KOLVI_JSON_ZERO_FILL(Vector2Int)
KOLVI_JSON_ZERO_FILL(Vector3Int)
KOLVI_JSON_ZERO_FILL(AABB)
KOLVI_JSON_ZERO_FILL(BoundsInt)
KOLVI_JSON_ZERO_FILL(Matrix4x4f)
KOLVI_JSON_ZERO_FILL(ColorRGBAf)
KOLVI_JSON_ZERO_FILL(ColorRGBA32)
KOLVI_JSON_ZERO_FILL(BitField)
KOLVI_JSON_ZERO_FILL(PropertyName)
KOLVI_JSON_ZERO_FILL(SphericalHarmonicsL2)
#undef KOLVI_JSON_ZERO_FILL

template <class T> void JSONRead::GrowZeroFilled(T* first, size_t count)
{
    static_assert(std::is_trivially_copyable_v<T>, "zero-filled elements must be plain data");
    std::memset(static_cast<void*>(first), 0, count * sizeof(T));
}

template <class Container> void JSONRead::ReadArrayBody(Container& data)
{
    typedef typename Container::value_type Element;
    const int count = ReadArrayCount();
    if (count == -2)
        return;
    const size_t oldSize = data.size();
    const size_t newSize = count < 0 ? 0 : size_t(count);
    data.resize(newSize);
    if constexpr (JSONZeroFillOnGrow<Element>::value)
        if (newSize > oldSize)
            GrowZeroFilled(&*(data.begin() + oldSize), newSize - oldSize);
    const char* elementTypeName = JSONTypeName(static_cast<const Element*>(nullptr));
    int index = 0;
    for (auto& element : data)
    {
        EnterElement(index++, elementTypeName);
        ReadValue(element);
        LeaveElement();
    }
}

template <class Container>
requires SerializeArrayLike<Container>
void JSONRead::Transfer(Container& data, const char* name, uint32_t metaFlags, bool ownTypeName)
{
    if (!BeginField(name, "vector", metaFlags, ownTypeName))
        return;
    ReadArrayBody(data);
    EndField();
}

template <class T>
requires(!SerializeArrayLike<T>) void JSONRead::Transfer(T& data, const char* name, uint32_t metaFlags,
                                                         bool ownTypeName)
{
    if (!BeginField(name, SerializeTraits<T>::GetTypeString(), metaFlags, ownTypeName))
        return;
    SerializeTraits<T>::Transfer(data, *this);
    EndField();
}
