/*
 * Fills engine values from a parsed configuration tree instead of from JSON text. A named Transfer
 * goes through ReadMember, whose callback runs Body with m_Value at the member; Body then converts
 * that node, or reads the parts of a compound value through further named transfers. A node of an
 * unsuitable type does not fail: scalars become zero or false and strings become empty. References
 * to objects have three forms here, each with its own method.
 */
#include "Modules/KolviAnalytics/ConfigTreeRead.h"

#include "Modules/JSONSerialize/Public/JSONFieldNames.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/JSONSerialize/Public/JSONValueFields.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Serialize/SerializeTraits.h"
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

#include <cmath>
#include <limits>

namespace KolviEngine::Analytics
{
    namespace
    {
        using Type = ConfigValueNode::Type;

        // The 64-bit intermediate of integer and bool destinations.
        uint64_t Intermediate(const ConfigValueNode* node)
        {
            if (node == nullptr)
                return 0;
            switch (node->type)
            {
            case Type::kInt32:
                // Sign extended, so -1 has all 64 bits set and narrows back to -1 in a signed
                // destination of any width.
                return uint64_t(int64_t(node->value.i32));
            case Type::kInt64:
                return uint64_t(node->value.i64);
            case Type::kUInt64:
                return node->value.u64;
            case Type::kBool:
                return node->value.b ? 1 : 0;
            case Type::kDouble:
            {
                const double d = node->value.d;
                // Converting such a value to an unsigned integer would be undefined, so it gives
                // 0. A double of -2.0 therefore reads as 0, while the integer -2 keeps its value.
                if (!(d > 0.0)) // negatives and NaN
                    return 0;
                // The limit is 2^64, which a double holds exactly; the largest uint64_t is not
                // exact as a double. Values from here up, infinity included, become the largest
                // integer.
                if (d >= 18446744073709551616.0)
                    return std::numeric_limits<uint64_t>::max();
                // The fraction is cut off: 2.9 gives 2.
                return uint64_t(d);
            }
            default:
                // Null, strings, arrays and objects count as 0; text such as "5" is not parsed as
                // a number.
                return 0;
            }
        }

        // The counterpart of Intermediate for floating-point destinations: signs and fractions
        // survive. Integers beyond 2^53 may be rounded.
        double AsDouble(const ConfigValueNode* node)
        {
            if (node == nullptr)
                return 0.0;
            switch (node->type)
            {
            case Type::kDouble:
                return node->value.d;
            case Type::kInt32:
                return double(node->value.i32);
            case Type::kInt64:
                return double(node->value.i64);
            case Type::kUInt64:
                return double(node->value.u64);
            case Type::kBool:
                return node->value.b ? 1.0 : 0.0;
            default:
                return 0.0;
            }
        }

    } // namespace

// The cast to T keeps the low bits and does not clamp: 300 read into a uint8_t gives 44, and -1
// read into a uint16_t gives 65535. A double of 1e30 first becomes the largest uint64_t and then
// -1 in an int32_t.
#define KOLVI_CONFIG_TREE_SCALAR(T)                                                                                    \
    void ConfigTreeRead::Transfer(T& value, const char* name)                                                          \
    {                                                                                                                  \
        ReadMember(name, [&](const ConfigValueNode&) { Body(value); });                                                \
    }                                                                                                                  \
    void ConfigTreeRead::Body(T& value)                                                                                \
    {                                                                                                                  \
        value = T(Intermediate(m_Value));                                                                              \
    }
    KOLVI_CONFIG_TREE_SCALAR(int8_t)
    KOLVI_CONFIG_TREE_SCALAR(uint8_t)
    KOLVI_CONFIG_TREE_SCALAR(int16_t)
    KOLVI_CONFIG_TREE_SCALAR(uint16_t)
    KOLVI_CONFIG_TREE_SCALAR(int32_t)
    KOLVI_CONFIG_TREE_SCALAR(uint32_t)
    KOLVI_CONFIG_TREE_SCALAR(int64_t)
    KOLVI_CONFIG_TREE_SCALAR(uint64_t)
#undef KOLVI_CONFIG_TREE_SCALAR

#define KOLVI_CONFIG_TREE_MEMBER(T)                                                                                    \
    void ConfigTreeRead::Transfer(T& value, const char* name)                                                          \
    {                                                                                                                  \
        ReadMember(name, [&](const ConfigValueNode&) { Body(value); });                                                \
    }
    KOLVI_CONFIG_TREE_MEMBER(bool)
    KOLVI_CONFIG_TREE_MEMBER(float)
    KOLVI_CONFIG_TREE_MEMBER(double)
    KOLVI_CONFIG_TREE_MEMBER(core::string)
    KOLVI_CONFIG_TREE_MEMBER(Vector2f)
    KOLVI_CONFIG_TREE_MEMBER(Vector3f)
    KOLVI_CONFIG_TREE_MEMBER(Vector4f)
    KOLVI_CONFIG_TREE_MEMBER(Quaternionf)
    KOLVI_CONFIG_TREE_MEMBER(Vector2Int)
    KOLVI_CONFIG_TREE_MEMBER(Vector3Int)
    KOLVI_CONFIG_TREE_MEMBER(ColorRGBAf)
    KOLVI_CONFIG_TREE_MEMBER(ColorRGBA32)
    KOLVI_CONFIG_TREE_MEMBER(Rectf)
    KOLVI_CONFIG_TREE_MEMBER(RectT<int>)
    KOLVI_CONFIG_TREE_MEMBER(AABB)
    KOLVI_CONFIG_TREE_MEMBER(BoundsInt)
    KOLVI_CONFIG_TREE_MEMBER(Matrix4x4f)
    KOLVI_CONFIG_TREE_MEMBER(BitField)
    KOLVI_CONFIG_TREE_MEMBER(PropertyName)
    KOLVI_CONFIG_TREE_MEMBER(SphericalHarmonicsL2)
    KOLVI_CONFIG_TREE_MEMBER(KeyframeTpl<float>)
#undef KOLVI_CONFIG_TREE_MEMBER

    // The three records start again from their defaults when their member is there.
    void ConfigTreeRead::Transfer(AnimationCurveTpl<float>& value, const char* name)
    {
        ReadMember(name,
                   [&](const ConfigValueNode&)
                   {
                       // Reset inside the callback, so a curve whose member is absent keeps the
                       // caller's value.
                       value = AnimationCurve();
                       Body(value);
                   });
    }

    void ConfigTreeRead::Transfer(Gradient& value, const char* name)
    {
        ReadMember(name,
                   [&](const ConfigValueNode&)
                   {
                       // Body skips keys that the tree does not have, so without this reset the
                       // old keys would show through in a gradient that is only partly given.
                       value = Gradient();
                       Body(value);
                   });
    }

    void ConfigTreeRead::Transfer(RectOffset& value, const char* name)
    {
        ReadMember(name,
                   [&](const ConfigValueNode&)
                   {
                       value = RectOffset();
                       Body(value);
                   });
    }

    // A double is truncated on the way, so 0.5 reads as false. The integer -1 has a low byte of
    // 255 and reads as true.
    void ConfigTreeRead::Body(bool& value)
    {
        // The low byte decides: 2 is true, 256 is false. (Managed Boolean fields are bytes
        // and read through the uint8_t form, which keeps the byte itself.)
        value = uint8_t(Intermediate(m_Value)) != 0;
    }

    void ConfigTreeRead::Body(float& value)
    {
        // Does not go through Intermediate, so -2.5 stays -2.5 where an integer destination would
        // get 0.
        value = float(AsDouble(m_Value));
    }

    void ConfigTreeRead::Body(double& value)
    {
        value = AsDouble(m_Value);
    }

    void ConfigTreeRead::Body(core::string& value)
    {
        // Only a string node gives text; a number is not formatted, and 5 leaves the string empty.
        // The size is passed so that zero characters inside the text survive.
        if (m_Value != nullptr && m_Value->type == Type::kString)
            value.assign(m_Value->text.data(), m_Value->text.size());
        else
            value.clear();
    }

    void ConfigTreeRead::Body(Vector2f& value)
    {
        // JSONValueFields knows the fields of the type and is handed this reader to fetch them
        // with. The other compound types that call it work the same way.
        JSONValueFields::Transfer(*this, value);
    }

    void ConfigTreeRead::Body(Vector3f& value)
    {
        JSONValueFields::Transfer(*this, value);
    }

    void ConfigTreeRead::Body(Vector4f& value)
    {
        JSONValueFields::Transfer(*this, value);
    }

    void ConfigTreeRead::Body(Quaternionf& value)
    {
        JSONValueFields::Transfer(*this, value);
    }

    void ConfigTreeRead::Body(Vector2Int& value)
    {
        JSONValueFields::Transfer(*this, value);
    }

    void ConfigTreeRead::Body(Vector3Int& value)
    {
        JSONValueFields::Transfer(*this, value);
    }

    void ConfigTreeRead::Body(ColorRGBAf& value)
    {
        JSONValueFields::Transfer(*this, value);
    }

    void ConfigTreeRead::Body(ColorRGBA32& value)
    {
        // One packed number, red in the lowest byte.
        uint32_t rgba = uint32_t(value.r) | uint32_t(value.g) << 8 | uint32_t(value.b) << 16 | uint32_t(value.a) << 24;
        // The packed number starts out as the current colour, so without an "rgba" member the
        // colour unpacks to itself. 4278190335 is 0xFF0000FF: red 255, green 0, blue 0, alpha 255.
        // The tree holds that number as kInt64, and it still fits the unsigned 32 bits here.
        Transfer(rgba, "rgba");
        value.r = uint8_t(rgba);
        value.g = uint8_t(rgba >> 8);
        value.b = uint8_t(rgba >> 16);
        value.a = uint8_t(rgba >> 24);
    }

    void ConfigTreeRead::Body(Rectf& value)
    {
        JSONValueFields::Transfer(*this, value);
    }

    void ConfigTreeRead::Body(RectT<int>& value)
    {
        JSONValueFields::Transfer(*this, value);
    }

    void ConfigTreeRead::Body(AABB& value)
    {
        JSONValueFields::Transfer(*this, value);
    }

    void ConfigTreeRead::Body(BoundsInt& value)
    {
        JSONValueFields::Transfer(*this, value);
    }

    void ConfigTreeRead::Body(Matrix4x4f& value)
    {
        JSONValueFields::Transfer(*this, value);
    }

    void ConfigTreeRead::Body(BitField& value)
    {
        // A stored mask of 33 has bits 0 and 5 set and ends up as 0xFFFF0021: the upper half is
        // filled and the lower bits stay as they were.
        Transfer(value.m_Bits, "m_Bits");
        // The tree has no versions: masks read as the first layout, which kept the layers
        // above 15 in bit 5.
        if (value.m_Bits & 32u)
            value.m_Bits |= 0xFFFF0000u;
    }

    void ConfigTreeRead::Body(PropertyName& value)
    {
        // The id is the only part that is read; no name text is looked up.
        Transfer(value.id, "id");
    }

    void ConfigTreeRead::Body(SphericalHarmonicsL2& value)
    {
        JSONValueFields::Transfer(*this, value);
    }

    void ConfigTreeRead::Body(KeyframeTpl<float>& value)
    {
        JSONValueFields::Transfer(*this, value);
    }

    void ConfigTreeRead::Body(AnimationCurveTpl<float>& value)
    {
        // Set before the transfers, so these values stand for members that the tree does not have.
        value.m_PreInfinity = 2;
        value.m_PostInfinity = 2;
        value.m_RotationOrder = 4;
        Transfer(value.m_Curve, "m_Curve");
        Transfer(value.m_PreInfinity, "m_PreInfinity");
        Transfer(value.m_PostInfinity, "m_PostInfinity");
        Transfer(value.m_RotationOrder, "m_RotationOrder");
        // Has to come last: the fields above are written directly, and anything cached from the
        // earlier keys would no longer match them.
        value.InvalidateCache();
    }

    void ConfigTreeRead::Body(Gradient& value)
    {
        // Goes through the fixed key slots, not a stored count, since the counts are read only
        // after the loop.
        for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
        {
            // Keys are packed colours here.
            ColorRGBA32 packed(0, 0, 0, 0);
            Transfer(packed, JSONFieldNames::kGradientKeys[i]);
            // m_Found tells about the transfer just made. A key that is absent is left alone
            // instead of being overwritten with the zeros in `packed`.
            if (!m_Found)
                continue;
            ColorRGBAf& key = value.m_Keys[i];
            // Bytes 0 to 255 become 0 to 1, so 51 gives 0.2. The divisor must be a float, as
            // integer division would leave only 0 or 1.
            key.r = packed.r / 255.0f;
            key.g = packed.g / 255.0f;
            key.b = packed.b / 255.0f;
            key.a = packed.a / 255.0f;
        }
        JSONValueFields::ReadGradientTimesAndCounts(*this, value);
    }

    void ConfigTreeRead::Body(RectOffset& value)
    {
        JSONValueFields::Transfer(*this, value);
    }
    // Reads the reference at the current value, without looking up a name, so the caller must
    // already stand inside it; TransferPPtr does that for a named member.
    void ConfigTreeRead::TransferPPtrHere(int32_t& instanceID)
    {
        // Without the flag, m_FileID holds the instance ID itself, and the path ID is read but not
        // used.
        if ((m_Flags & kConfigTreeReadFileReferences) == 0)
        {
            int64_t unusedPathID = 0;
            Transfer(instanceID, "m_FileID");
            Transfer(unusedPathID, "m_PathID");
            return;
        }
        SerializedPPtrID id;
        Transfer(id.fileID, "m_FileID");
        Transfer(id.pathID, "m_PathID");
        // A path ID of 0 means no object, whatever the file ID: file 3 with path 0 gives instance
        // ID 0 and nothing is converted. Other pairs are turned into an instance ID.
        instanceID = id.pathID == 0 ? 0 : ConvertPersistentToInstanceID(id);
    }

    void ConfigTreeRead::TransferPPtr(int32_t& instanceID, const char* name)
    {
        ReadMember(name, [&](const ConfigValueNode&) { TransferPPtrHere(instanceID); });
    }

    void ConfigTreeRead::TransferManagedReference(int32_t& id, const char* name)
    {
        // Inside the callback the member is the current value, so "id" is looked up within it and
        // not beside it.
        ReadMember(name, [&](const ConfigValueNode&) { Transfer(id, "id"); });
    }
    void ConfigTreeRead::Transfer(GUIStyle& value, const char* name)
    {
        ReadMember(name,
                   [&](const ConfigValueNode&)
                   {
                       // Parts that the tree leaves out come from a default style, not from the
                       // one passed in.
                       value = GUIStyle();
                       Body(value);
                   });
    }

    void ConfigTreeRead::TransferInstanceID(int32_t& instanceID, const char* name)
    {
        // Expects an object with one "instanceID" number. Unlike TransferPPtr, this form has no
        // file and path pair and does not look at m_Flags.
        ReadMember(name, [&](const ConfigValueNode&) { Transfer(instanceID, "instanceID"); });
    }

    void ConfigTreeRead::Transfer(GUIStyleState& value, const char* name)
    {
        ReadMember(name,
                   [&](const ConfigValueNode&)
                   {
                       // There is no reset to defaults here, unlike for a whole GUIStyle: a
                       // background or text colour that is absent keeps its value.
                       TransferInstanceID(value.m_Background, "m_Background");
                       Transfer(value.m_TextColor, "m_TextColor");
                   });
    }

    void ConfigTreeRead::Body(GUIStyle& value)
    {
        // The callback has StyleMembers read object references in the instanceID form, the same
        // form the state backgrounds use.
        JSONValueFields::StyleMembers(*this, value,
                                      [this](int32_t& id, const char* name) { TransferInstanceID(id, name); });
    }
} // namespace KolviEngine::Analytics
