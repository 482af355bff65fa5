/*
 * Turns configuration text into a tree of ConfigValueNode and passes its arrival on to the
 * listeners. OnConfigText compares the text's hash with the last one; for a new text Parse
 * rebuilds m_Values under the lock and then calls the section listeners, still holding it. The
 * after-text callbacks run last, with the lock released. ParseConfigValues shares the conversion
 * but touches no store.
 */
#include "Modules/KolviAnalytics/ConfigStore.h"

#include "Modules/JSONSerialize/Public/JSONDocument.h"
#include "Modules/JSONSerialize/Public/JSONRead.h"
#include "Runtime/Utilities/SpookyV2.h"

#include <cstdint>
#include <limits>

namespace KolviEngine::Analytics
{
    namespace
    {
        using Type = ConfigValueNode::Type;

        // The order of the tests matters, since the JSON number checks overlap: 1 passes IsInt,
        // IsInt64 and IsNumber alike. The narrowest type is tried first, so 3000000000 fails IsInt
        // and becomes kInt64, and 1.0 fails the integer tests and becomes kDouble.
        Type TypeOf(const JSONValue& v)
        {
            if (v.IsInt())
                return Type::kInt32;
            if (v.IsInt64() || v.IsUint())
                return Type::kInt64;
            if (v.IsUint64())
                return Type::kUInt64;
            if (v.IsNumber())
                return Type::kDouble;
            if (v.IsBool())
                return Type::kBool;
            if (v.IsString())
                return Type::kString;
            if (v.IsObject())
                return Type::kObject;
            if (v.IsArray())
                return Type::kArray;
            return Type::kNull;
        }

        // `depth` is the level of this node, 1 for a member of the root. At level 64 a scalar is
        // still kept, but an object or array becomes null, which bounds the recursion.
        void Convert(const JSONValue& v, ConfigValueNode& node, int depth)
        {
            node.type = TypeOf(v);
            switch (node.type)
            {
            case Type::kInt32:
                node.value.i32 = v.GetInt();
                break;
            case Type::kInt64:
                node.value.i64 = v.IsInt64() ? v.GetInt64() : int64_t(v.GetUint());
                break;
            case Type::kUInt64:
                node.value.u64 = v.GetUint64();
                break;
            case Type::kDouble:
                node.value.d = v.GetDouble();
                break;
            case Type::kBool:
                node.value.b = v.GetBool();
                break;
            case Type::kString:
                // The length is passed along because a JSON string may contain a zero character.
                node.text.assign(v.GetString(), v.GetStringLength());
                break;
            case Type::kObject:
                if (depth >= kMaxConfigTreeDepth)
                {
                    node.type = Type::kNull;
                    break;
                }
                for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m)
                {
                    // A name given twice keeps its first value, as a member lookup finds it.
                    std::string name(m->name.GetString(), m->name.GetStringLength());
                    // The node is made in the map and filled in place, so no subtree is copied.
                    auto [slot, made] = node.members.try_emplace(std::move(name));
                    if (made)
                        Convert(m->value, slot->second, depth + 1);
                }
                break;
            case Type::kArray:
            {
                if (depth >= kMaxConfigTreeDepth)
                {
                    node.type = Type::kNull;
                    break;
                }
                // Sized once before the loop; an empty array skips the loop and stays kArray.
                node.items.resize(v.Size());
                for (rapidjson::SizeType i = 0; i < v.Size(); ++i)
                {
                    Convert(v[i], node.items[i], depth + 1);
                    // The converted types are compared, so [1,3000000000] is mixed (kInt32 and
                    // kInt64). An inner array that turned out mixed also differs from a plain one.
                    if (node.items[i].type != node.items[0].type)
                        node.type = Type::kMixedArray;
                }
                break;
            }
            default:
                break;
            }
        }

        void ConvertRoot(JSONRead& reader, ConfigValueMembers& out)
        {
            // Cleared before the checks, so a text that fails to parse leaves no values of the
            // text before it.
            out.clear();
            if (reader.HasParseError() || reader.GetRoot() == nullptr)
                return;
            const JSONValue& root = *AsValue(reader.GetRoot());
            if (!root.IsObject())
                return;
            for (auto m = root.MemberBegin(); m != root.MemberEnd(); ++m)
            {
                std::string name(m->name.GetString(), m->name.GetStringLength());
                auto [slot, made] = out.try_emplace(std::move(name));
                if (made)
                    Convert(m->value, slot->second, 1);
            }
        }
    } // namespace

    ConfigValueMembers ParseConfigValues(const std::string& text)
    {
        ConfigValueMembers out;
        // An oversized text gives an empty result here, while OnConfigText keeps what the store
        // had.
        if (text.size() > kMaxConfigTextBytes)
            return out;
        JSONRead reader(text.c_str(), 0, kMemTempAlloc);
        ConvertRoot(reader, out);
        return out;
    }

    void AnalyticsConfigStore::Release()
    {
        // fetch_sub returns the count before the subtraction, so 1 means this was the last
        // reference. The acquire and release ordering makes other threads' earlier writes visible
        // before the delete.
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    void AnalyticsConfigStore::OnConfigText(const std::string& text, bool responded, bool hasText, int32_t code)
    {
        bool changed = false;
        if (hasText && text.size() <= kMaxConfigTextBytes)
        {
            // Hash128 takes its seeds from these variables and writes the result back into them,
            // so they must start the same each time for equal texts to match.
            uint64_t hash[2] = {0, 0};
            SpookyHash::Hash128(text.data(), text.size(), &hash[0], &hash[1]);
            if (hash[0] != m_TextHash[0] || hash[1] != m_TextHash[1])
            {
                // Stored whether or not the text parses, so the same broken text is not parsed
                // again.
                m_TextHash[0] = hash[0];
                m_TextHash[1] = hash[1];
                Parse(text, responded);
                changed = true;
            }
        }
        m_ConfigUpdated.Invoke(responded, changed, code);
    }

    void AnalyticsConfigStore::Parse(const std::string& text, bool responded)
    {
        m_LastResponded = responded;
        JSONRead reader(text.c_str(), 0, kMemTempAlloc);
        // Held through the listeners as well. The mutex is not recursive, so a section listener
        // must not take Lock() itself.
        std::lock_guard<std::mutex> hold(m_Lock);
        ConvertRoot(reader, m_Values);
        // The values are already the new ones here. Presence goes by name alone: with "connect":5
        // the listener is told it is present, though FindSection returns null. After a parse error
        // the names are all absent, so a listener has to check that before it uses the reader.
        for (auto& [name, listeners] : m_Sections)
            listeners.Invoke(name.c_str(), reader, responded, m_Values.count(name) != 0);
    }

    void AnalyticsConfigStore::ResetTextHash()
    {
        // The values stay as they are until the next text is parsed.
        m_TextHash[0] = 0;
        m_TextHash[1] = 0;
    }

    const ConfigValueMembers* AnalyticsConfigStore::FindSection(const std::string& name) const
    {
        auto it = m_Values.find(name);
        if (it == m_Values.end() || it->second.type != ConfigValueNode::Type::kObject)
            return nullptr;
        // Points into m_Values, so it is good only until the next parse clears the tree.
        return &it->second.members;
    }
} // namespace KolviEngine::Analytics
