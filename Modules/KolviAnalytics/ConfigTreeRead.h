#pragma once
// Reads values from a configuration tree (the value tree the configuration store keeps) by
// member name, the way the serialized-field readers read JSON: each field is looked up as a
// member of the current object; a composite value is an object whose members are its
// components, read by the same steps.
//
// Conversions never fail: numbers and bools take the low bits of a 64-bit intermediate
// (integers as stored, bools 1 or 0, doubles converted toward zero with negatives and NaN
// giving 0 and values past 2^64 giving 2^64 - 1, everything else 0), a bool being true when
// its low byte is not 0; floats take the number or 0; strings take only string values (else
// empty). A missing member leaves the destination as it was; an array member of another kind
// gives an empty array. A gradient keeps its key counts within its eight key slots and at
// least two keys.
// The reader logs nothing. Thread: the caller's; no locks.
#include "Modules/KolviAnalytics/ConfigStore.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/MathFwd.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstring>
#include <type_traits>
#include <vector>

struct BitField;
struct BoundsInt;
struct PropertyName;
struct RectOffset;
struct GUIStyle;
struct GUIStyleState;
struct SphericalHarmonicsL2;

namespace KolviEngine::Analytics
{
    // Options of a read (the transfer flags of the reader).
    enum ConfigTreeReadOptions : uint32_t
    {
        // Engine-object references are {file ID, path ID} pairs of the file being read
        // instead of instance IDs.
        kConfigTreeReadFileReferences = 0x1,
        // Managed objects read do not get their after-deserialize callback.
        kConfigTreeReadNoSerializationCallbacks = 0x80,
        // Engine-object lookups take the object-map lock (reads off the main thread).
        kConfigTreeReadLockedObjectLookup = 0x800000,
    };

    class ConfigTreeRead : public TransferBase
    {
      public:
        // Reads members of `root` (not copied: it must outlive the reader).
        explicit ConfigTreeRead(const ConfigValueMembers& root, uint32_t options = 0) : m_Map(&root)
        {
            m_Flags = options;
        }
        uint32_t GetOptions() const { return m_Flags; }

        // True when the last member read found its member.
        bool DidReadLastProperty() const { return m_Found; }

        void Transfer(bool& value, const char* name);
        void Transfer(int8_t& value, const char* name);
        void Transfer(uint8_t& value, const char* name);
        void Transfer(int16_t& value, const char* name);
        void Transfer(uint16_t& value, const char* name);
        void Transfer(int32_t& value, const char* name);
        void Transfer(uint32_t& value, const char* name);
        void Transfer(int64_t& value, const char* name);
        void Transfer(uint64_t& value, const char* name);
        void Transfer(float& value, const char* name);
        void Transfer(double& value, const char* name);
        void Transfer(core::string& value, const char* name);
        // The member readers under their own names (the managed-field rows call them).
        void TransferSInt8(int8_t& value, const char* name) { Transfer(value, name); }
        void TransferUInt8(uint8_t& value, const char* name) { Transfer(value, name); }
        void TransferBool(bool& value, const char* name) { Transfer(value, name); }
        void TransferSInt16(int16_t& value, const char* name) { Transfer(value, name); }
        void TransferUInt16(uint16_t& value, const char* name) { Transfer(value, name); }
        void TransferSInt32(int32_t& value, const char* name) { Transfer(value, name); }
        void TransferUInt32(uint32_t& value, const char* name) { Transfer(value, name); }
        void TransferSInt64(int64_t& value, const char* name) { Transfer(value, name); }
        void TransferUInt64(uint64_t& value, const char* name) { Transfer(value, name); }
        void TransferFloat(float& value, const char* name) { Transfer(value, name); }
        void TransferDouble(double& value, const char* name) { Transfer(value, name); }
        void TransferString(core::string& value, const char* name) { Transfer(value, name); }

        void Transfer(Vector2f& value, const char* name);
        void Transfer(Vector3f& value, const char* name);
        void Transfer(Vector4f& value, const char* name);
        void Transfer(Quaternionf& value, const char* name);
        void Transfer(Vector2Int& value, const char* name);
        void Transfer(Vector3Int& value, const char* name);
        void Transfer(ColorRGBAf& value, const char* name);
        void Transfer(ColorRGBA32& value, const char* name);
        void Transfer(Rectf& value, const char* name);
        void Transfer(RectT<int>& value, const char* name);
        void Transfer(AABB& value, const char* name);
        void Transfer(BoundsInt& value, const char* name);
        void Transfer(Matrix4x4f& value, const char* name);
        void Transfer(BitField& value, const char* name); // layer masks
        void Transfer(PropertyName& value, const char* name);
        void Transfer(SphericalHarmonicsL2& value, const char* name);
        void Transfer(KeyframeTpl<float>& value, const char* name);
        // The records below start from their defaults when their member is found, so a
        // member without components replaces the value with a default one.
        void Transfer(AnimationCurveTpl<float>& value, const char* name);
        void Transfer(Gradient& value, const char* name);
        void Transfer(RectOffset& value, const char* name);
        // A style's states, offsets and text settings; its background and font are the
        // "instanceID" members of "m_Background" and "m_Font".
        void Transfer(GUIStyle& value, const char* name);
        // A style state, and a style's references in their {"instanceID"} form.
        void Transfer(GUIStyleState& value, const char* name);
        void TransferInstanceID(int32_t& instanceID, const char* name);

        // Arrays: one element per array element, each read from its members (starting from
        // zero bytes for plain values and from the defaults for the records above); numbers
        // convert as above.
        template <class T> void Transfer(dynamic_array<T>& values, const char* name);
        template <class T> void Transfer(std::vector<T>& values, const char* name);

        // An engine-object reference {"m_FileID", "m_PathID"} into an instance ID: the file
        // ID itself, or with kConfigTreeReadFileReferences the object the pair names in the
        // file being read (path ID 0 gives 0).
        void TransferPPtr(int32_t& instanceID, const char* name);
        // The current value as a reference (an array element).
        void TransferPPtrHere(int32_t& instanceID);
        // A managed reference {"id"}.
        void TransferManagedReference(int32_t& id, const char* name);

        // Finds `name` in the current object; when present runs `read` with the member as
        // the current value (its members, if any, as the current object) and restores the
        // state afterwards. Nested readers build on it.
        template <class Read> void ReadMember(const char* name, Read&& read);
        // Makes `node` current for `read` (an array element), restoring the state after.
        template <class Read> void ReadAt(const ConfigValueNode& node, Read&& read);

      private:
        // The current value into the destination.
        void Body(bool& value);
        void Body(int8_t& value);
        void Body(uint8_t& value);
        void Body(int16_t& value);
        void Body(uint16_t& value);
        void Body(int32_t& value);
        void Body(uint32_t& value);
        void Body(int64_t& value);
        void Body(uint64_t& value);
        void Body(float& value);
        void Body(double& value);
        void Body(core::string& value);
        void Body(Vector2f& value);
        void Body(Vector3f& value);
        void Body(Vector4f& value);
        void Body(Quaternionf& value);
        void Body(Vector2Int& value);
        void Body(Vector3Int& value);
        void Body(ColorRGBAf& value);
        void Body(ColorRGBA32& value);
        void Body(Rectf& value);
        void Body(RectT<int>& value);
        void Body(AABB& value);
        void Body(BoundsInt& value);
        void Body(Matrix4x4f& value);
        void Body(BitField& value);
        void Body(PropertyName& value);
        void Body(SphericalHarmonicsL2& value);
        void Body(KeyframeTpl<float>& value);
        void Body(AnimationCurveTpl<float>& value);
        void Body(Gradient& value);
        void Body(RectOffset& value);
        void Body(GUIStyle& value);

        // A fresh element: zero bytes for plain values, the type's defaults for records.
        template <class T> static void Fresh(T& value)
        {
            constexpr bool record = std::is_same_v<T, KeyframeTpl<float>> || std::is_same_v<T, Gradient> ||
                                    std::is_same_v<T, GUIStyle> || std::is_same_v<T, RectOffset> ||
                                    !std::is_trivially_copyable_v<T>;
            if constexpr (!record)
                std::memset(static_cast<void*>(&value), 0, sizeof(T));
            else
                value = T();
        }

        template <class Container> void ReadArray(Container& values, const char* name)
        {
            ReadMember(name,
                       [&](const ConfigValueNode& node)
                       {
                           values.clear();
                           if (node.type != ConfigValueNode::Type::kArray &&
                               node.type != ConfigValueNode::Type::kMixedArray)
                               return;
                           values.resize(node.items.size());
                           for (size_t i = 0; i < node.items.size(); ++i)
                           {
                               Fresh(values[i]);
                               ReadAt(node.items[i], [&] { Body(values[i]); });
                           }
                       });
        }

        const ConfigValueMembers* m_Map = nullptr;
        const ConfigValueNode* m_Value = nullptr;
        bool m_Found = false;
    };

    template <class Read> void ConfigTreeRead::ReadAt(const ConfigValueNode& node, Read&& read)
    {
        const ConfigValueMembers* savedMap = m_Map;
        const ConfigValueNode* savedValue = m_Value;
        m_Value = &node;
        m_Map = node.type == ConfigValueNode::Type::kObject ? &node.members : nullptr;
        read();
        m_Map = savedMap;
        m_Value = savedValue;
    }

    template <class Read> void ConfigTreeRead::ReadMember(const char* name, Read&& read)
    {
        m_Found = false;
        if (m_Map == nullptr || name == nullptr)
            return;
        auto it = m_Map->find(name);
        if (it == m_Map->end())
            return;
        ReadAt(it->second, [&] { read(it->second); });
        m_Found = true;
    }

    template <class T> void ConfigTreeRead::Transfer(dynamic_array<T>& values, const char* name)
    {
        ReadArray(values, name);
    }

    template <class T> void ConfigTreeRead::Transfer(std::vector<T>& values, const char* name)
    {
        ReadArray(values, name);
    }
} // namespace KolviEngine::Analytics
