/*
 * Compiles a JSON description of an audio mixer into a BakedMixer, where names of groups, effects
 * and parameters have become indices. BakeAudioMixer runs one MixerCompiler, whose Compile works
 * in a fixed order: groups, effects, send targets, snapshots, the start snapshot, exposed
 * parameters. Groups and effects append to one shared list of parameter defaults, and later steps
 * look parameters up in it by names such as "Music/volume". That order matters, because each
 * snapshot copies the whole list and would lack values for parameters added afterwards. Bad input
 * stops the bake at the first problem with a BakeError naming the file and JSON path.
 */
#include "AudioMixerBake.h"

#include "BakeError.h"
#include "BakeJson.h"

#include <cstring>
#include <map>

namespace
{
    using rapidjson::Value;

    // Ties the word an asset writes as an effect's "type" to the number stored in the constant and
    // to the name used when the asset gives none.
    struct MixerEffectKind
    {
        const char* name;
        int32_t type;
        const char* defaultName;
    };
    // The plug-in type is not listed here, because its number depends on the effect's position and
    // Compile works it out.
    const MixerEffectKind kMixerEffectKinds[] = {
        {"duck", int32_t(MixerEffectType::kDuckVolume), "Duck Volume"},
        {"receive", int32_t(MixerEffectType::kReceive), "Receive"},
        {"send", int32_t(MixerEffectType::kSend), "Send"},
        {"fader", int32_t(MixerEffectType::kEmbeddedFader), "Attenuation"},
        {"lowpass", 3, "Lowpass"},
        {"highpass", 5, "Highpass"},
        {"echo", 6, "Echo"},
    };

    // A built-in parameter of an effect; its full name becomes the effect's label, a slash and
    // this name, as in "Lowpass/Cutoff".
    struct MixerEffectParameter
    {
        const char* name;
        float defaultValue;
    };
    // The order of the rows is the order of the indices in the effect's parameter list, so moving
    // a row changes what each position means.
    const MixerEffectParameter kDuckParameters[] = {{"Threshold", -10.0f},  {"Ratio", 2.0f},     {"Attack Time", 0.1f},
                                                    {"Release Time", 0.3f}, {"Make-up Gain", 0}, {"Knee", 10.0f},
                                                    {"Sidechain Mix", 1.0f}};
    const MixerEffectParameter kLowpassParameters[] = {{"Cutoff", 5000.0f}, {"Resonance", 1.0f}};

    const std::pair<const char*, MixerCurve> kMixerCurves[] = {
        {"linear", MixerCurve::kLinear},
        {"smooth", MixerCurve::kSmooth},
        {"squared", MixerCurve::kSquared},
        {"square root", MixerCurve::kSquareRoot},
        {"step at start", MixerCurve::kStepAtStart},
        {"step at end", MixerCurve::kStepAtEnd},
    };

    // FNV-1a over the bytes, with the seed mixed into the starting value; seed 0 gives the plain
    // 32-bit hash. Each step can be undone (an xor, then a multiplication by an odd number modulo
    // 2^32), so two different seeds give different results for the same text.
    uint32_t MixerNameHash(const std::string& text, uint32_t seed)
    {
        uint32_t h = 2166136261u ^ seed;
        for (unsigned char c : text)
            h = (h ^ c) * 16777619u;
        return h;
    }

    // Holds the parameter table while one mixer is compiled. The table only grows and is not
    // cleared, so each mixer needs its own instance.
    class MixerCompiler
    {
      public:
        MixerCompiler(const std::string& file) : m_File(file) {}

        // Being noreturn, it lets the lookups below end in a failure without a return value. An
        // empty path, meaning the document root, is printed as "/".
        [[noreturn]] void Fail(const std::string& path, const std::string& reason) const
        {
            throw BakeError(m_File + ": " + (path.empty() ? std::string("/") : path) + ": " + reason);
        }

        // Rejects a value that is not an object, and any key outside the list, so a misspelled
        // optional key is an error and not a silent default. Call it before reading members, since
        // FindMember and HasMember need an object.
        void CheckKeys(const Value& object, const std::string& path, std::initializer_list<const char*> keys) const
        {
            if (!object.IsObject())
                Fail(path, "expected an object");
            for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m)
            {
                bool known = false;
                for (const char* k : keys)
                    known = known || std::strcmp(k, m->name.GetString()) == 0;
                if (!known)
                    Fail(JsonPathMember(path, m->name.GetString()), "not a key of this object");
            }
        }

        const Value& Array(const Value& object, const char* key, const std::string& path, bool required) const
        {
            // Static because a reference to it is returned; a local value would be gone by the
            // time the caller loops over it.
            static const Value s_Empty(rapidjson::kArrayType);
            auto m = object.FindMember(key);
            if (m == object.MemberEnd())
            {
                if (required)
                    Fail(JsonPathMember(path, key), "missing");
                return s_Empty;
            }
            if (!m->value.IsArray())
                Fail(JsonPathMember(path, key), "expected an array");
            return m->value;
        }

        // A null fallback makes the key required. The fallback covers only a missing key: a
        // present value that is empty or not a string fails either way.
        std::string String(const Value& object, const char* key, const std::string& path, const char* fallback) const
        {
            auto m = object.FindMember(key);
            if (m == object.MemberEnd())
            {
                if (fallback == nullptr)
                    Fail(JsonPathMember(path, key), "missing");
                return fallback;
            }
            if (!m->value.IsString() || m->value.GetStringLength() == 0)
                Fail(JsonPathMember(path, key), "expected a name");
            return m->value.GetString();
        }

        // A missing key counts as false, but a value of another type, such as 0 or 1, is an error.
        bool Bool(const Value& object, const char* key, const std::string& path) const
        {
            auto m = object.FindMember(key);
            if (m == object.MemberEnd())
                return false;
            if (!m->value.IsBool())
                Fail(JsonPathMember(path, key), "expected true or false");
            return m->value.GetBool();
        }

        // A value that is not a string skips the search and ends in the same error as an unknown
        // word. The comparison is exact, so "Linear" fails.
        int32_t Curve(const Value& value, const std::string& path) const
        {
            if (value.IsString())
                for (const auto& [name, curve] : kMixerCurves)
                    if (std::strcmp(name, value.GetString()) == 0)
                        return int32_t(curve);
            Fail(path, "expected a curve: linear, smooth, squared, square root, step at start or step at end");
        }

        // Appends a default and records its index under the name. With three defaults stored, the
        // new one gets index 3, which is both recorded and returned. Adding a name again still
        // makes a new slot, and the name then leads to the later one.
        int32_t AddParameter(const std::string& name, float value)
        {
            m_Parameters[name] = int32_t(m_Defaults.size());
            m_Defaults.push_back(value);
            return int32_t(m_Defaults.size()) - 1;
        }

        // Finds only what AddParameter has already recorded, so it is called once all groups and
        // effects are done. The index it returns is always within m_Defaults.
        int32_t Parameter(const std::string& name, const std::string& path) const
        {
            auto found = m_Parameters.find(name);
            if (found == m_Parameters.end())
                Fail(path, "the mixer has no parameter '" + name + "'");
            return found->second;
        }

        // Fills the constant in dependency order; a failure throws out of the function, so the
        // caller never receives a partly filled result. The mixer's name is used only for the
        // group GUIDs.
        BakedMixer Compile(const Value& mixer, const std::string& mixerName, const std::string& path)
        {
            CheckKeys(mixer, path, {"groups", "effects", "snapshots", "startSnapshot", "exposed"});
            BakedMixer baked;
            MixerConstant& c = baked.constant;
            std::map<std::string, int32_t> groupIndex;
            const Value& groups = Array(mixer, "groups", path, true);
            if (groups.Empty())
                Fail(JsonPathMember(path, "groups"), "a mixer needs its master group");
            for (rapidjson::SizeType i = 0; i < groups.Size(); ++i)
            {
                const std::string at = JsonPathIndex(JsonPathMember(path, "groups"), i);
                const Value& g = groups[i];
                CheckKeys(g, at, {"name", "parent", "mute", "solo", "bypassEffects"});
                MixerConstant::Group group;
                group.name = String(g, "name", at, nullptr);
                if (groupIndex.count(group.name))
                    Fail(JsonPathMember(at, "name"), "a second group named '" + group.name + "'");
                // The first group is the master, and it alone goes without a parent.
                if (i == 0)
                {
                    if (g.HasMember("parent"))
                        Fail(JsonPathMember(at, "parent"), "the master group has no parent");
                }
                else
                {
                    // The parent must come earlier in the array. A group is entered into
                    // groupIndex only at the end of its turn, so it cannot name itself, cycles
                    // cannot form, and a parent's index is always below its child's.
                    const std::string parent = String(g, "parent", at, nullptr);
                    auto found = groupIndex.find(parent);
                    if (found == groupIndex.end())
                        Fail(JsonPathMember(at, "parent"), "no group '" + parent + "' named before");
                    group.parent = found->second;
                }
                group.mute = Bool(g, "mute", at);
                group.solo = Bool(g, "solo", at);
                group.bypassEffects = Bool(g, "bypassEffects", at);
                // The GUID is derived from the two names, so baking again yields the same one,
                // while renaming the mixer or the group changes it. Each word uses its own seed,
                // with the product wrapping at 32 bits: 0, 0x9E3779B9, then 0x3C6EF372 for w = 2.
                for (int w = 0; w < 4; ++w)
                    group.guid.words[w] = MixerNameHash(mixerName + "/" + group.name, uint32_t(w) * 0x9E3779B9u);
                // Groups come first and take two slots each: the master has volume 0 and pitch 1,
                // the next group 2 and 3.
                group.volumeParameter = AddParameter(group.name + "/volume", 0.0f);
                group.pitchParameter = AddParameter(group.name + "/pitch", 1.0f);
                groupIndex[group.name] = int32_t(i);
                c.groups.push_back(group);
            }

            std::map<std::string, int32_t> effectIndex;
            const Value& effects = Array(mixer, "effects", path, false);
            // One entry per effect, at the same index as in c.effects: the target's name and its
            // JSON path for the error message. Targets are resolved after this loop because a send
            // may name an effect listed further down.
            std::vector<std::pair<std::string, std::string>> sendTargets;
            for (rapidjson::SizeType i = 0; i < effects.Size(); ++i)
            {
                const std::string at = JsonPathIndex(JsonPathMember(path, "effects"), i);
                const Value& e = effects[i];
                CheckKeys(e, at, {"name", "group", "type", "target", "bypass", "plugin", "parameters"});
                MixerConstant::Effect effect;
                // Stays null for a plug-in or a numeric type; the default name below depends on
                // that.
                const MixerEffectKind* kind = nullptr;
                auto type = e.FindMember("type");
                if (type == e.MemberEnd())
                    Fail(JsonPathMember(at, "type"), "missing");
                std::string label;
                const bool plugin = type->value.IsString() && std::strcmp(type->value.GetString(), "plugin") == 0;
                if (plugin)
                {
                    // The constant names a plug-in effect by its definition's name; the first
                    // effect carrying that name is the one its type points at.
                    effect.name = String(e, "plugin", at, nullptr);
                    // Starts at this effect's own index, which is kept when no earlier effect has
                    // the name. For a duck followed by two effects of plug-in "P", the first "P"
                    // finds none and gets kFirstPlugin + 1; the second finds index 1 and gets the
                    // same type.
                    int32_t first = int32_t(c.effects.size());
                    for (size_t k = 0; k < c.effects.size(); ++k)
                        if (c.effects[k].name == effect.name)
                        {
                            first = int32_t(k);
                            break;
                        }
                    effect.type = int32_t(MixerEffectType::kFirstPlugin) + first;
                    // The label, not the definition's name, identifies the effect in parameter
                    // names and send targets, so two effects of one plug-in need different "name"
                    // values.
                    label = String(e, "name", at, effect.name.c_str());
                }
                else if (type->value.IsInt() && type->value.GetInt() >= 1 && type->value.GetInt() <= 999)
                    effect.type = type->value.GetInt();
                else
                {
                    for (const MixerEffectKind& k : kMixerEffectKinds)
                        if (type->value.IsString() && std::strcmp(k.name, type->value.GetString()) == 0)
                            kind = &k;
                    if (kind == nullptr)
                        Fail(JsonPathMember(at, "type"), "expected duck, receive, send, fader, lowpass, highpass, "
                                                         "echo, plugin or a unit type 1 to 999");
                    effect.type = kind->type;
                }
                if (!plugin)
                {
                    // Without a "name", a numeric type is called "Effect" and a word type gets its
                    // table name. Two unnamed effects of the same kind therefore clash at the
                    // duplicate test below, and at least one must be named.
                    effect.name = String(e, "name", at, kind != nullptr ? kind->defaultName : "Effect");
                    label = effect.name;
                    if (e.HasMember("plugin"))
                        Fail(JsonPathMember(at, "plugin"), "only a plug-in effect names a plug-in");
                }
                if (effectIndex.count(label))
                    Fail(JsonPathMember(at, "name"), "a second effect named '" + label + "'");
                const std::string group = String(e, "group", at, nullptr);
                auto found = groupIndex.find(group);
                if (found == groupIndex.end())
                    Fail(JsonPathMember(at, "group"), "no group '" + group + "'");
                effect.group = found->second;
                effect.bypass = Bool(e, "bypass", at);
                // The target is required for a send. Other effects push an empty pair so that the
                // list stays in step with c.effects.
                if (effect.type == int32_t(MixerEffectType::kSend))
                    sendTargets.emplace_back(String(e, "target", at, nullptr), JsonPathMember(at, "target"));
                else
                {
                    if (e.HasMember("target"))
                        Fail(JsonPathMember(at, "target"), "only a send has a target");
                    sendTargets.emplace_back();
                }
                const bool hasWet = effect.type == int32_t(MixerEffectType::kSend) || effect.type >= 1;
                // Added before the effect's own parameters, so its index comes first: with 4
                // parameters stored, a lowpass gets wet 4, Cutoff 5 and Resonance 6.
                if (hasWet)
                    effect.wetParameter = AddParameter(label + "/wet", 0.0f);
                // Appends the listed parameters to the shared table and their indices to this
                // effect, in list order.
                const auto addOwn = [&](const MixerEffectParameter* list, size_t count)
                {
                    for (size_t p = 0; p < count; ++p)
                        effect.parameters.push_back(AddParameter(label + "/" + list[p].name, list[p].defaultValue));
                };
                // A plug-in's parameters, in its definition's order: [{"name", "default"}].
                if (auto own = e.FindMember("parameters"); own != e.MemberEnd())
                {
                    const std::string pp = JsonPathMember(at, "parameters");
                    if (!plugin)
                        Fail(pp, "only a plug-in effect lists its parameters");
                    if (!own->value.IsArray())
                        Fail(pp, "expected an array of {\"name\", \"default\"}");
                    for (rapidjson::SizeType k = 0; k < own->value.Size(); ++k)
                    {
                        const std::string kp = JsonPathIndex(pp, k);
                        const Value& d = own->value[k];
                        CheckKeys(d, kp, {"name", "default"});
                        auto value = d.FindMember("default");
                        if (value != d.MemberEnd() && !value->value.IsNumber())
                            Fail(JsonPathMember(kp, "default"), "expected a number");
                        // A missing "default" means 0; a given number is narrowed from double to
                        // float.
                        effect.parameters.push_back(
                            AddParameter(label + "/" + String(d, "name", kp, nullptr),
                                         value != d.MemberEnd() ? float(value->value.GetDouble()) : 0.0f));
                    }
                }
                // The test is on the number, so an effect written as type 3 gets the same
                // parameters as one written "lowpass".
                if (effect.type == int32_t(MixerEffectType::kDuckVolume))
                    addOwn(kDuckParameters, sizeof(kDuckParameters) / sizeof(kDuckParameters[0]));
                else if (effect.type == 3)
                    addOwn(kLowpassParameters, sizeof(kLowpassParameters) / sizeof(kLowpassParameters[0]));
                effectIndex[label] = int32_t(i);
                c.effects.push_back(effect);
            }
            // Second pass, with all labels known. String refuses an empty target, so an empty
            // entry here means the effect is not a send.
            for (size_t i = 0; i < c.effects.size(); ++i)
            {
                if (sendTargets[i].first.empty())
                    continue;
                auto found = effectIndex.find(sendTargets[i].first);
                if (found == effectIndex.end())
                    Fail(sendTargets[i].second, "no effect '" + sendTargets[i].first + "'");
                const int32_t targetType = c.effects[size_t(found->second)].type;
                if (targetType != int32_t(MixerEffectType::kDuckVolume) &&
                    targetType != int32_t(MixerEffectType::kReceive) &&
                    targetType < int32_t(MixerEffectType::kFirstPlugin))
                    Fail(sendTargets[i].second, "a send feeds a duck, a receive or a plug-in effect");
                c.effects[i].sendTarget = found->second;
            }
            // Each comparison adds 0 or 1, so this counts the ducks and receives; a mixer with two
            // ducks and one receive gives 3.
            for (const MixerConstant::Effect& effect : c.effects)
                c.sideChainBufferCount += effect.type == int32_t(MixerEffectType::kDuckVolume) ||
                                          effect.type == int32_t(MixerEffectType::kReceive);

            const Value& snapshots = Array(mixer, "snapshots", path, false);
            std::map<std::string, int32_t> snapshotIndex;
            for (rapidjson::SizeType i = 0; i < snapshots.Size(); ++i)
            {
                const std::string at = JsonPathIndex(JsonPathMember(path, "snapshots"), i);
                const Value& s = snapshots[i];
                CheckKeys(s, at, {"name", "curve", "values", "curves"});
                MixerConstant::Snapshot snapshot;
                const std::string name = String(s, "name", at, nullptr);
                if (snapshotIndex.count(name))
                    Fail(JsonPathMember(at, "name"), "a second snapshot named '" + name + "'");
                snapshotIndex[name] = int32_t(i);
                baked.snapshotNames.push_back(name);
                // Starts from all the defaults, so the asset lists only the values that differ and
                // every snapshot has one value per parameter, at the parameter's own index.
                snapshot.values = m_Defaults;
                if (auto curve = s.FindMember("curve"); curve != s.MemberEnd())
                    snapshot.curve = Curve(curve->value, JsonPathMember(at, "curve"));
                if (auto values = s.FindMember("values"); values != s.MemberEnd())
                {
                    if (!values->value.IsObject())
                        Fail(JsonPathMember(at, "values"), "expected an object of parameter values");
                    for (auto v = values->value.MemberBegin(); v != values->value.MemberEnd(); ++v)
                    {
                        const std::string vp = JsonPathMember(JsonPathMember(at, "values"), v->name.GetString());
                        if (!v->value.IsNumber())
                            Fail(vp, "expected a number");
                        // An unknown parameter name fails inside Parameter, so the index is always
                        // within the copied values.
                        snapshot.values[size_t(Parameter(v->name.GetString(), vp))] = float(v->value.GetDouble());
                    }
                }
                if (auto curves = s.FindMember("curves"); curves != s.MemberEnd())
                {
                    if (!curves->value.IsObject())
                        Fail(JsonPathMember(at, "curves"), "expected an object of parameter curves");
                    for (auto v = curves->value.MemberBegin(); v != curves->value.MemberEnd(); ++v)
                    {
                        const std::string vp = JsonPathMember(JsonPathMember(at, "curves"), v->name.GetString());
                        // The two lists run in parallel: entry n of overrideCurves belongs to the
                        // parameter at entry n of overrideParameters. Parameters not listed here
                        // get no entry.
                        snapshot.overrideParameters.push_back(Parameter(v->name.GetString(), vp));
                        snapshot.overrideCurves.push_back(Curve(v->value, vp));
                    }
                }
                c.snapshots.push_back(snapshot);
            }
            // A mixer without snapshots still gets one, holding the defaults. It is not entered
            // into snapshotIndex, so a "startSnapshot" naming it is still an error.
            if (c.snapshots.empty())
            {
                MixerConstant::Snapshot snapshot;
                snapshot.values = m_Defaults;
                c.snapshots.push_back(snapshot);
                baked.snapshotNames.push_back("Snapshot");
            }
            // When the key is absent, startSnapshot keeps the value BakedMixer starts with.
            if (mixer.HasMember("startSnapshot"))
            {
                const std::string start = String(mixer, "startSnapshot", path, nullptr);
                auto found = snapshotIndex.find(start);
                if (found == snapshotIndex.end())
                    Fail(JsonPathMember(path, "startSnapshot"), "no snapshot '" + start + "'");
                baked.startSnapshot = found->second;
            }
            const Value& exposed = Array(mixer, "exposed", path, false);
            for (rapidjson::SizeType i = 0; i < exposed.Size(); ++i)
            {
                const std::string at = JsonPathIndex(JsonPathMember(path, "exposed"), i);
                CheckKeys(exposed[i], at, {"name", "parameter"});
                const std::string name = String(exposed[i], "name", at, nullptr);
                // Only the exposed names must differ; one parameter may be exposed under several
                // names.
                for (const std::string& known : baked.exposedNames)
                    if (known == name)
                        Fail(JsonPathMember(at, "name"), "a second exposed parameter named '" + name + "'");
                baked.exposedNames.push_back(name);
                // Pushed together with the name above, so entry n of exposedNames belongs to entry
                // n of exposedParameters.
                c.exposedParameters.push_back(
                    Parameter(String(exposed[i], "parameter", at, nullptr), JsonPathMember(at, "parameter")));
            }
            return baked;
        }

      private:
        std::string m_File;
        // Full parameter name to its index in m_Defaults.
        std::map<std::string, int32_t> m_Parameters;
        // Default values in index order; its size is the index the next parameter will get.
        std::vector<float> m_Defaults;
    };
} // namespace

// Makes a fresh compiler for each call, so no parameters carry over from one mixer to the next.
// The path is where the mixer sits in its JSON document and prefixes the paths in error messages.
BakedMixer BakeAudioMixer(const rapidjson::Value& mixer, const std::string& mixerName, const std::string& file,
                          const std::string& path)
{
    return MixerCompiler(file).Compile(mixer, mixerName, path);
}
