/*
 * Converts a mixer between its binary blob and the in-memory MixerConstant, in both directions.
 * Reading goes through a cursor that checks bounds and keeps the first failure as the error text,
 * and the result reaches the caller only after the whole blob has passed. Snapshots are decoded
 * before groups and effects because they supply the parameter count those are checked against.
 * Writing grows one byte vector and fills in each pointer once its target has a place. Field
 * offsets are literal numbers on both sides, so a layout change has to be made in the reader and
 * the writer together.
 */
#include "Modules/Audio/AudioMixerConstant.h"

#include <cstring>
#include <limits>

namespace
{
    // These sizes are the strides from one record to the next, for reading and writing alike. They
    // can be larger than the fields in use; bytes that no field claims are written as zero.
    constexpr size_t kMixerGroupRecordSize = 20;
    constexpr size_t kMixerEffectRecordSize = 40;
    constexpr size_t kMixerSnapshotRecordSize = 40;

    // A bounded view of the blob: every read is checked against its size first.
    struct MixerBlobCursor
    {
        const uint8_t* data;
        size_t size;
        // Refers to the caller's string. Empty means that nothing has failed yet, so it has to be
        // cleared before the cursor is used.
        std::string& error;

        // Returns false so that a caller can report and leave in one statement. Only the first
        // reason is kept; later failures are usually consequences of it.
        bool Fail(const std::string& why)
        {
            if (error.empty())
                error = why;
            return false;
        }
        // Subtracts instead of adding offset and length, because that sum could wrap around. With
        // size 100, offset 96 and length 8, the test is 8 <= 4 and fails.
        bool Has(size_t offset, size_t length) const { return offset <= size && length <= size - offset; }
        template <class T> bool Read(size_t offset, T& value)
        {
            // On failure the value is left as it was, so a caller that ignores the result
            // continues with its initial value while the error text records the problem.
            if (!Has(offset, sizeof(T)))
                return Fail("a record runs past the end of the mixer constant");
            // Copying bytes works at any alignment. They are taken in the byte order of the host,
            // which therefore has to be little-endian like the blob.
            std::memcpy(&value, data + offset, sizeof(T));
            return true;
        }
        // The array `count` x `stride` bytes that the relative pointer at `at` points to.
        bool Array(size_t at, uint64_t count, size_t stride, size_t& start, const char* what)
        {
            int64_t relative = 0;
            if (!Read(at, relative))
                return false;
            // For an empty array the pointer's value is not examined, and the start of 0 is only a
            // placeholder that must not be read from.
            if (count == 0)
            {
                start = 0;
                return true;
            }
            if (relative == 0)
                return Fail(std::string("the ") + what + " are missing");
            // The read above proved that `at` lies inside the blob, so size - at cannot wrap. With
            // size 200 and at 64, offsets from -64 to 136 pass, which puts the target between 0
            // and 200.
            if (relative < -int64_t(at) || relative > int64_t(size - at))
                return Fail(std::string("the ") + what + " lie outside the mixer constant");
            const int64_t target = int64_t(at) + relative;
            // Divides the remaining room by the stride, so a huge count cannot overflow a
            // multiplication. With size 1000, target 900 and stride 40, 100 / 40 leaves room for 2
            // records and a count of 3 is refused.
            if (count > (size - size_t(target)) / stride)
                return Fail(std::string("the ") + what + " run past the end of the mixer constant");
            start = size_t(target);
            return true;
        }
        // Fills the strings that `into` points at, which must hold at least `count` pointers. The
        // strings lie back to back, so each one's start is known only after the one before it has
        // been scanned.
        bool Strings(size_t at, size_t count, std::vector<std::string*> into, const char* what)
        {
            size_t position = 0;
            // A stride of 1 is the least the strings can take, since even an empty one has its
            // terminator. The real lengths are checked one by one below.
            if (!Array(at, count, 1, position, what))
                return false;
            for (size_t i = 0; i < count; ++i)
            {
                // After a string that ends on the blob's last byte, position equals size; the
                // comparison then avoids a search outside the data.
                const void* end = position < size ? std::memchr(data + position, 0, size - position) : nullptr;
                if (end == nullptr)
                    return Fail(std::string("the ") + what + " run past the end of the mixer constant");
                const size_t length = size_t(static_cast<const uint8_t*>(end) - (data + position));
                into[i]->assign(reinterpret_cast<const char*>(data + position), length);
                position += length + 1;
            }
            return true;
        }
        bool Indices(size_t start, size_t count, std::vector<int32_t>& into)
        {
            // Callers pass a count that Array has already held against the blob, which bounds this
            // allocation. The values themselves are not checked here; where they serve as indices,
            // the caller tests their range.
            into.resize(count);
            for (size_t i = 0; i < count; ++i)
                if (!Read(start + i * 4, into[i]))
                    return false;
            return true;
        }
    };

    bool MixerParameterOrNone(int32_t index, uint32_t parameters)
    {
        // The sign is tested before the cast, as a negative index would otherwise turn into a
        // large unsigned number.
        return index == -1 || (index >= 0 && uint32_t(index) < parameters);
    }

    // The blob under construction: records first, arrays appended behind them at 8-byte
    // boundaries, each pointer patched once its pointee is placed.
    struct MixerBlobWriter
    {
        std::vector<uint8_t> bytes;

        template <class T> void Put(size_t offset, T value)
        {
            // Writing past the end grows the blob with zeros; writing inside it overwrites.
            // Callers with mixed types name T explicitly, because T alone decides how many bytes
            // are stored.
            if (bytes.size() < offset + sizeof(T))
                bytes.resize(offset + sizeof(T), 0);
            std::memcpy(bytes.data() + offset, &value, sizeof(T));
        }
        size_t Append(size_t length)
        {
            // Rounds up to the next multiple of 8: 152 stays 152, while 157 becomes 160. The
            // result is an offset, not a pointer, so it stays usable when a later append moves the
            // vector's memory.
            size_t start = (bytes.size() + 7) & ~size_t(7);
            bytes.resize(start + length, 0);
            return start;
        }
        // The stored number counts from the pointer's own position. A pointer at 8 to a block at
        // 152 holds 144, and the reader gets back 8 + 144 = 152.
        void Point(size_t at, size_t target) { Put<int64_t>(at, int64_t(target) - int64_t(at)); }
        template <class T> void ArrayAt(size_t at, const std::vector<T>& values)
        {
            // The pointer field stays 0, which the reader accepts because the matching count is 0
            // as well.
            if (values.empty())
                return;
            const size_t start = Append(values.size() * sizeof(T));
            std::memcpy(bytes.data() + start, values.data(), values.size() * sizeof(T));
            Point(at, start);
        }
        void StringsAt(size_t at, const std::vector<const std::string*>& strings)
        {
            if (strings.empty())
                return;
            size_t total = 0;
            // One extra byte per string makes room for its terminator. Append fills with zeros, so
            // the copy below writes only the characters. A name must not contain a zero byte
            // itself, since the reader ends a string at the first one.
            for (const std::string* s : strings)
                total += s->size() + 1;
            size_t position = Append(total);
            Point(at, position);
            for (const std::string* s : strings)
            {
                std::memcpy(bytes.data() + position, s->data(), s->size());
                position += s->size() + 1;
            }
        }
    };
} // namespace

bool ReadMixerConstant(const uint8_t* data, size_t size, MixerConstant& out, std::string& error)
{
    // Both outputs are reset before anything can return, so no result of an earlier call survives
    // a failure. With size 0 the data pointer is never touched.
    out = MixerConstant();
    error.clear();
    if (size == 0)
        return true;
    MixerBlobCursor c{data, size, error};
    MixerConstant m;
    uint32_t groupCount = 0, effectCount = 0, snapshotCount = 0, exposedCount = 0;
    if (size < kMixerConstantHeaderSize)
        return c.Fail("the mixer constant is shorter than its header");
    // The header check above covers all these offsets, so the results of the reads need no test.
    c.Read(0, groupCount);
    c.Read(24, effectCount);
    c.Read(48, m.sideChainBufferCount);
    c.Read(56, snapshotCount);
    c.Read(128, exposedCount);
    // The caps come before any resize or offset arithmetic that uses the counts, which keeps a
    // damaged blob from requesting huge allocations.
    if (groupCount == 0 || groupCount > kMixerMaxGroups)
        return c.Fail("the mixer constant's group count " + std::to_string(groupCount) + " is not 1 to " +
                      std::to_string(kMixerMaxGroups));
    if (effectCount > kMixerMaxEffects)
        return c.Fail("the mixer constant's effect count " + std::to_string(effectCount) + " is above " +
                      std::to_string(kMixerMaxEffects));
    if (snapshotCount == 0 || snapshotCount > kMixerMaxSnapshots)
        return c.Fail("the mixer constant's snapshot count " + std::to_string(snapshotCount) + " is not 1 to " +
                      std::to_string(kMixerMaxSnapshots));
    if (m.sideChainBufferCount > effectCount)
        return c.Fail("the mixer constant has more side-chain buffers than effects");

    // Snapshots first: their value count is the mixer's parameter count.
    size_t snapshots = 0;
    if (!c.Array(64, snapshotCount, kMixerSnapshotRecordSize, snapshots, "snapshot records"))
        return false;
    m.snapshots.resize(snapshotCount);
    uint32_t parameters = 0;
    for (uint32_t s = 0; s < snapshotCount; ++s)
    {
        const size_t record = snapshots + s * kMixerSnapshotRecordSize;
        MixerConstant::Snapshot& snapshot = m.snapshots[s];
        uint32_t valueCount = 0, overrideCount = 0;
        c.Read(record + 4, valueCount);
        c.Read(record + 16, snapshot.curve);
        c.Read(record + 20, overrideCount);
        // The first snapshot sets the parameter count and the others must match it. Code that
        // blends snapshots indexes their value lists with the same parameter number.
        if (s == 0)
        {
            if (valueCount > kMixerMaxParameters)
                return c.Fail("the mixer constant's parameter count " + std::to_string(valueCount) + " is above " +
                              std::to_string(kMixerMaxParameters));
            parameters = valueCount;
        }
        else if (valueCount != parameters)
            return c.Fail("snapshot " + std::to_string(s) + " holds " + std::to_string(valueCount) + " values of " +
                          std::to_string(parameters) + " parameters");
        if (overrideCount > parameters)
            return c.Fail("snapshot " + std::to_string(s) + " overrides more parameters than the mixer has");
        size_t values = 0, curves = 0, indices = 0;
        if (!c.Array(record + 8, valueCount, 4, values, "snapshot values") ||
            !c.Array(record + 24, overrideCount, 4, curves, "override curves") ||
            !c.Array(record + 32, overrideCount, 4, indices, "override parameters"))
            return false;
        snapshot.values.resize(valueCount);
        for (uint32_t v = 0; v < valueCount; ++v)
            c.Read(values + v * 4, snapshot.values[v]);
        c.Indices(curves, overrideCount, snapshot.overrideCurves);
        c.Indices(indices, overrideCount, snapshot.overrideParameters);
        // These numbers are later used directly as indices into the snapshot's values, so an entry
        // outside the range ends the read here.
        for (int32_t p : snapshot.overrideParameters)
            if (p < 0 || uint32_t(p) >= parameters)
                return c.Fail("snapshot " + std::to_string(s) + " overrides parameter " + std::to_string(p) + " of " +
                              std::to_string(parameters));
    }

    size_t groups = 0, guids = 0;
    if (!c.Array(8, groupCount, kMixerGroupRecordSize, groups, "group records") ||
        !c.Array(16, groupCount, 16, guids, "group GUIDs"))
        return false;
    m.groups.resize(groupCount);
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        MixerConstant::Group& group = m.groups[g];
        const size_t record = groups + g * kMixerGroupRecordSize;
        uint8_t flags[4] = {};
        c.Read(record + 0, group.parent);
        c.Read(record + 4, group.volumeParameter);
        c.Read(record + 8, group.pitchParameter);
        for (int i = 0; i < 4; ++i)
            c.Read(record + 16 + size_t(i), flags[i]);
        // Any nonzero byte counts as set, while the writer stores exactly 1.
        group.mute = flags[0] != 0;
        group.solo = flags[1] != 0;
        group.bypassEffects = flags[2] != 0;
        for (int w = 0; w < 4; ++w)
            c.Read(guids + g * 16 + size_t(w) * 4, group.guid.words[w]);
        // Parents come before their children, so the tree has no cycle.
        if (g == 0 ? group.parent != -1 : (group.parent < 0 || uint32_t(group.parent) >= g))
            return c.Fail("group " + std::to_string(g) + " names parent " + std::to_string(group.parent));
        if (!MixerParameterOrNone(group.volumeParameter, parameters) ||
            !MixerParameterOrNone(group.pitchParameter, parameters))
            return c.Fail("group " + std::to_string(g) + " names a parameter the mixer does not have");
    }
    // Collects pointers into m.groups, which stay valid because that vector is not resized again.
    std::vector<std::string*> groupNames;
    for (MixerConstant::Group& group : m.groups)
        groupNames.push_back(&group.name);
    if (!c.Strings(88, groupCount, groupNames, "group names"))
        return false;

    size_t effects = 0;
    if (!c.Array(32, effectCount, kMixerEffectRecordSize, effects, "effect records"))
        return false;
    m.effects.resize(effectCount);
    for (uint32_t e = 0; e < effectCount; ++e)
    {
        MixerConstant::Effect& effect = m.effects[e];
        const size_t record = effects + e * kMixerEffectRecordSize;
        uint8_t bypass = 0;
        uint32_t parameterCount = 0;
        c.Read(record + 0, effect.type);
        c.Read(record + 4, effect.group);
        c.Read(record + 8, effect.sendTarget);
        c.Read(record + 12, effect.wetParameter);
        c.Read(record + 16, effect.linkedEffect);
        c.Read(record + 20, bypass);
        c.Read(record + 24, parameterCount);
        effect.bypass = bypass != 0;
        const std::string which = "effect " + std::to_string(e);
        if (effect.group < 0 || uint32_t(effect.group) >= groupCount)
            return c.Fail(which + " sits on group " + std::to_string(effect.group) + " of " +
                          std::to_string(groupCount));
        const auto effectOrNone = [&](int32_t i) { return i == -1 || (i >= 0 && uint32_t(i) < effectCount); };
        if (!effectOrNone(effect.sendTarget) || !effectOrNone(effect.linkedEffect))
            return c.Fail(which + " names an effect the mixer does not have");
        if (!MixerParameterOrNone(effect.wetParameter, parameters))
            return c.Fail(which + " names a wet-level parameter the mixer does not have");
        // From 1000 up, the type selects the effect whose name holds the plug-in's name. With 3
        // effects, 1000 to 1002 pass and 1003 fails.
        if (effect.type >= int32_t(MixerEffectType::kFirstPlugin) &&
            uint32_t(effect.type - int32_t(MixerEffectType::kFirstPlugin)) >= effectCount)
            return c.Fail(which + " names plug-in name " + std::to_string(effect.type - 1000) + " of " +
                          std::to_string(effectCount));
        if (parameterCount > parameters)
            return c.Fail(which + " has more parameters than the mixer");
        size_t indices = 0;
        if (!c.Array(record + 32, parameterCount, 4, indices, "effect parameters"))
            return false;
        c.Indices(indices, parameterCount, effect.parameters);
        for (int32_t p : effect.parameters)
            if (p < 0 || uint32_t(p) >= parameters)
                return c.Fail(which + " names parameter " + std::to_string(p) + " of " + std::to_string(parameters));
    }
    std::vector<std::string*> effectNames;
    for (MixerConstant::Effect& effect : m.effects)
        effectNames.push_back(&effect.name);
    if (!c.Strings(120, effectCount, effectNames, "effect names"))
        return false;

    if (exposedCount > parameters)
        return c.Fail("the mixer exposes more parameters than it has");
    size_t exposed = 0;
    if (!c.Array(144, exposedCount, 4, exposed, "exposed parameters"))
        return false;
    c.Indices(exposed, exposedCount, m.exposedParameters);
    for (int32_t p : m.exposedParameters)
        if (p < 0 || uint32_t(p) >= parameters)
            return c.Fail("the mixer exposes parameter " + std::to_string(p) + " of " + std::to_string(parameters));
    // Catches failures of the reads whose results were ignored above: each of them left a reason
    // in the error text.
    if (!error.empty())
        return false;
    out = std::move(m);
    return true;
}

std::vector<uint8_t> WriteMixerConstant(const MixerConstant& m)
{
    MixerBlobWriter w;
    // The zeroed header makes every pointer that is not filled in later read as none.
    w.bytes.assign(kMixerConstantHeaderSize, 0);
    w.Put<uint32_t>(0, uint32_t(m.groups.size()));
    w.Put<uint32_t>(24, uint32_t(m.effects.size()));
    w.Put<uint32_t>(48, m.sideChainBufferCount);
    w.Put<uint32_t>(56, uint32_t(m.snapshots.size()));
    w.Put<uint32_t>(128, uint32_t(m.exposedParameters.size()));

    if (!m.groups.empty())
    {
        // All group records are placed as one block, since the reader steps through them by a
        // fixed stride. Arrays that belong to records can only follow behind such a block.
        const size_t groups = w.Append(m.groups.size() * kMixerGroupRecordSize);
        w.Point(8, groups);
        for (size_t g = 0; g < m.groups.size(); ++g)
        {
            const MixerConstant::Group& group = m.groups[g];
            const size_t record = groups + g * kMixerGroupRecordSize;
            w.Put<int32_t>(record + 0, group.parent);
            w.Put<int32_t>(record + 4, group.volumeParameter);
            w.Put<int32_t>(record + 8, group.pitchParameter);
            w.Put<uint8_t>(record + 16, group.mute ? 1 : 0);
            w.Put<uint8_t>(record + 17, group.solo ? 1 : 0);
            w.Put<uint8_t>(record + 18, group.bypassEffects ? 1 : 0);
        }
        const size_t guids = w.Append(m.groups.size() * 16);
        w.Point(16, guids);
        for (size_t g = 0; g < m.groups.size(); ++g)
            for (int i = 0; i < 4; ++i)
                w.Put<uint32_t>(guids + g * 16 + size_t(i) * 4, m.groups[g].guid.words[i]);
    }
    if (!m.effects.empty())
    {
        const size_t effects = w.Append(m.effects.size() * kMixerEffectRecordSize);
        w.Point(32, effects);
        for (size_t e = 0; e < m.effects.size(); ++e)
        {
            const MixerConstant::Effect& effect = m.effects[e];
            const size_t record = effects + e * kMixerEffectRecordSize;
            w.Put<int32_t>(record + 0, effect.type);
            w.Put<int32_t>(record + 4, effect.group);
            w.Put<int32_t>(record + 8, effect.sendTarget);
            w.Put<int32_t>(record + 12, effect.wetParameter);
            w.Put<int32_t>(record + 16, effect.linkedEffect);
            w.Put<uint8_t>(record + 20, effect.bypass ? 1 : 0);
            w.Put<uint32_t>(record + 24, uint32_t(effect.parameters.size()));
            // Appending may move the blob's memory, but `record` is an offset and remains right
            // for the effects that follow.
            w.ArrayAt(record + 32, effect.parameters);
        }
    }
    if (!m.snapshots.empty())
    {
        const size_t snapshots = w.Append(m.snapshots.size() * kMixerSnapshotRecordSize);
        w.Point(64, snapshots);
        for (size_t s = 0; s < m.snapshots.size(); ++s)
        {
            const MixerConstant::Snapshot& snapshot = m.snapshots[s];
            const size_t record = snapshots + s * kMixerSnapshotRecordSize;
            w.Put<uint32_t>(record + 4, uint32_t(snapshot.values.size()));
            w.Put<int32_t>(record + 16, snapshot.curve);
            // One count serves both override arrays, so overrideCurves must have as many entries
            // as overrideParameters.
            w.Put<uint32_t>(record + 20, uint32_t(snapshot.overrideParameters.size()));
            w.ArrayAt(record + 8, snapshot.values);
            w.ArrayAt(record + 24, snapshot.overrideCurves);
            w.ArrayAt(record + 32, snapshot.overrideParameters);
        }
    }
    // The names are gathered as pointers into `m`, in record order, because the reader pairs names
    // with records by position alone.
    std::vector<const std::string*> names;
    for (const MixerConstant::Group& group : m.groups)
        names.push_back(&group.name);
    w.StringsAt(88, names);
    names.clear();
    for (const MixerConstant::Effect& effect : m.effects)
        names.push_back(&effect.name);
    w.StringsAt(120, names);
    w.ArrayAt(144, m.exposedParameters);
    return w.bytes;
}
