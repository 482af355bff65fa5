#pragma once
// JSONWrite: the transfer back end that writes JSON text from values. A type's
// transfer function runs against it like against any other back end; each named field
// becomes a member of the current JSON object, in call order (a second transfer under
// the same name adds a second member). Small engine types are objects of their fields,
// containers are arrays, 64-bit integers under kJSONHex64 are 16 hexadecimal digits.
//
// Storage and ownership: the writer owns its text, written compact as the values come
// (no document is built). A value replaced before its field ends (a second scalar, or a
// scalar or array over members already written) is cut from the text and written again,
// so the result is the last value given. OutputToString closes what is still open (pretty
// output: four-space indentation, ": " between names and values) and may be called more
// than once.
//
// Threading: one thread from construction to destruction; no locks.
//
// Failure: a value added to a parent that is a scalar logs "Unexpected node type." and
// is dropped (with anything under it); the transfer goes on. Non-finite numbers are not
// errors: they are written as NaN, Infinity and -Infinity. Negative zero is written as
// 0.0.

#include "Modules/JSONSerialize/Public/JSONTransferFlags.h"
#include "Runtime/Core/Containers/StringFwd.h"
#include "Runtime/Math/MathFwd.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct BitField;
struct BoundsInt;
struct GUIStyle;
struct GUIStyleState;
struct PropertyName;
struct RectOffset;
struct SphericalHarmonicsL2;
class JSONWriteStream;

class JSONWrite : public TransferBase
{
  public:
    explicit JSONWrite(uint32_t options = 0);
    ~JSONWrite();
    JSONWrite(const JSONWrite&) = delete;
    JSONWrite& operator=(const JSONWrite&) = delete;

    bool IsWriting() const { return true; }
    uint32_t GetOptions() const { return m_Options; }

    // --- Field transfers: one member named `name` of the current value (the name is
    // not used when the current value is an array).
    void Transfer(bool& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(int8_t& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(uint8_t& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(int16_t& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(uint16_t& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(int32_t& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(uint32_t& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(int64_t& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(uint64_t& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(float& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(double& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(core::string& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(Vector2f& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(Vector3f& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(Vector4f& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(Quaternionf& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(Vector2Int& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(Vector3Int& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(Rectf& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(RectInt& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(AABB& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(BoundsInt& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(Matrix4x4f& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(ColorRGBAf& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(ColorRGBA32& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(Keyframe& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(AnimationCurve& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(Gradient& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(RectOffset& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(BitField& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(PropertyName& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(SphericalHarmonicsL2& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(GUIStyleState& value, const char* name, uint32_t metaFlags = 0);
    void Transfer(GUIStyle& value, const char* name, uint32_t metaFlags = 0);

    // Containers: a JSON array whose elements are transferred under "data" with meta
    // flags 0 (so they inherit the container's level flags). Also managed arrays viewed
    // as non-owning dynamic_arrays.
    template <class Container>
    requires SerializeArrayLike<Container>
    void Transfer(Container& data, const char* name, uint32_t metaFlags = 0);

    // Types with a transfer function (`GetTypeString` and `Transfer`).
    template <class T>
    requires(!SerializeArrayLike<T>) void Transfer(T& data, const char* name, uint32_t metaFlags = 0);

    // An engine-object reference held by a field: {"m_FileID", "m_PathID"}.
    void TransferPPtrField(int32_t& instanceID, const char* name, uint32_t metaFlags = 0);
    // Body of an object reference: the instance ID and 0, or with
    // kJSONOptionPersistentReferences the persistent manager's file and path IDs; both
    // members flagged 0x800001.
    void TransferPPtr(int32_t& instanceID);
    // The second reference form (styles' fonts and backgrounds): {"instanceID"}.
    void TransferInstanceID(int32_t& instanceID, const char* name, uint32_t metaFlags = 0);

    // --- Protocol of transfer functions. SetVersion writes "serializedVersion" (as text).
    void SetVersion(int version) { WriteSerializedVersion(version); }
    void WriteSerializedVersion(int version);
    void Align() {}
    template <class Container> void TransferSTLStyleArray(Container& data, uint32_t = 0) { WriteArrayBody(data); }

    // Replaces the current value with a copy of the text (up to its first NUL).
    void SetStringValue(const char* text);

    // Explicit nesting for hand-built documents: BeginObject opens an object (named, or
    // unnamed with null) and makes it current; EndObject adds it to the enclosing
    // explicit object, or to the root when it is the only one, and makes that current.
    // Fields begun inside an explicit object end inside it; one still open at EndObject
    // is closed there. An explicit object not yet ended is not part of the output.
    void BeginObject(const char* name);
    void EndObject();

    // Members of another writer's root object (the ones it has ended; its open explicit
    // objects are left out): RootMemberCount counts them; CopyMembersFrom appends them, in
    // their order, to the current value, which becomes an object when it was still empty.
    // Copying into an array or a scalar logs "Unexpected node type." and copies nothing.
    uint32_t RootMemberCount() const;
    void CopyMembersFrom(const JSONWrite& other);

    // The text of the whole document: pretty (bit 0) with four-space indentation and
    // ": " between names and values, else compact.
    void OutputToString(core::string& result, bool pretty = false) const;

    // --- Frame protocol for callers writing their own shapes. BeginField returns false
    // (nothing written) for a field left out by kJSONOptionalField; otherwise the new
    // value is an empty object and current until EndField.
    bool BeginField(const char* name, uint32_t metaFlags);
    void EndField();
    void BeginArrayValue(size_t reserve); // makes the current value an empty array (reserve: a hint)
    void PushFlags(uint32_t metaFlags);
    void PopFlags();
    uint32_t GetLevelFlags() const { return m_LevelFlags.back(); }

    // --- Value writers into the current value (the bodies of the field transfers).
    void WriteValue(bool& value);
    void WriteValue(int8_t& value);
    void WriteValue(uint8_t& value);
    void WriteValue(int16_t& value);
    void WriteValue(uint16_t& value);
    void WriteValue(int32_t& value);
    void WriteValue(uint32_t& value);
    void WriteValue(int64_t& value);
    void WriteValue(uint64_t& value);
    void WriteValue(float& value);
    void WriteValue(double& value);
    void WriteValue(core::string& value);
    void WriteValue(Vector2f& value);
    void WriteValue(Vector3f& value);
    void WriteValue(Vector4f& value);
    void WriteValue(Quaternionf& value);
    void WriteValue(Vector2Int& value);
    void WriteValue(Vector3Int& value);
    void WriteValue(Rectf& value);
    void WriteValue(RectInt& value);
    void WriteValue(AABB& value);
    void WriteValue(BoundsInt& value);
    void WriteValue(Matrix4x4f& value);
    void WriteValue(ColorRGBAf& value);
    void WriteValue(ColorRGBA32& value);
    void WriteValue(Keyframe& value);
    void WriteValue(AnimationCurve& value);
    void WriteValue(Gradient& value);
    void WriteValue(RectOffset& value);
    void WriteValue(BitField& value);
    void WriteValue(PropertyName& value);
    void WriteValue(SphericalHarmonicsL2& value);
    void WriteValue(GUIStyleState& value);
    void WriteValue(GUIStyle& value);
    template <class T> void WriteValue(T& value) { SerializeTraits<T>::Transfer(value, *this); }
    // Scalar bodies for callers holding raw values.
    void WriteStringValue(const char* text, size_t length);
    void WriteDoubleValue(double value);

  private:
    template <class Container> void WriteArrayBody(Container& data);

    uint32_t m_Options = 0;
    dynamic_array<uint32_t> m_LevelFlags;
    JSONWriteStream* m_Stream = nullptr;
};

template <class Container> void JSONWrite::WriteArrayBody(Container& data)
{
    BeginArrayValue(data.size());
    for (auto& element : data)
        Transfer(element, "data");
}

template <class Container>
requires SerializeArrayLike<Container>
void JSONWrite::Transfer(Container& data, const char* name, uint32_t metaFlags)
{
    if (!BeginField(name, metaFlags))
        return;
    WriteArrayBody(data);
    EndField();
}

template <class T>
requires(!SerializeArrayLike<T>) void JSONWrite::Transfer(T& data, const char* name, uint32_t metaFlags)
{
    if (!BeginField(name, metaFlags))
        return;
    SerializeTraits<T>::Transfer(data, *this);
    EndField();
}
