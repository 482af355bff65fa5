/*
 * Keeps each parameter's scheduled changes as a linked list of pool records and turns them into
 * one value per sample. A parameter stores the index of its first key, each key stores the index
 * of the next, and -1 ends the list. Set and AddKey build the list in clock order, and Advance
 * moves the value towards the head key and drops keys whose clock has come. Links are indices
 * because the pool's vector may move its records when it grows.
 */
#include "Modules/DSPGraph/DSPGraphParameters.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstring>
#include <limits>

int32_t DSPParameterKeyPool::Take(uint64_t clock, const float value[4])
{
    // Takes the lowest free index, so dropped records are used again before the pool grows. The
    // resize may move every record, and a reference got from operator[] must not be kept across a
    // call to Take.
    size_t index = 0;
    while (index < m_Keys.size() && m_Keys[index].inUse != 0)
        ++index;
    if (index == m_Keys.size())
        m_Keys.resize(m_Keys.size() + 128);
    DSPParameterKey& key = m_Keys[index];
    key.inUse = 1;
    key.next = -1;
    key.clock = clock;
    std::memcpy(key.value, value, sizeof(key.value));
    return int32_t(index);
}

void DSPParameterKeyPool::Drop(int32_t key)
{
    m_Keys[size_t(key)] = DSPParameterKey();
}

size_t DSPParameterKeyPool::InUse() const
{
    size_t n = 0;
    for (const DSPParameterKey& k : m_Keys)
        n += k.inUse;
    return n;
}

namespace DSPParameters
{
    void DropKeysUpTo(DSPParameter& parameter, DSPParameterKeyPool& pool, uint64_t clock)
    {
        while (parameter.keyHead != -1 && pool[parameter.keyHead].clock <= clock)
        {
            // The link is read first, because Drop resets the record and its next becomes -1.
            const int32_t next = pool[parameter.keyHead].next;
            pool.Drop(parameter.keyHead);
            parameter.keyHead = next;
        }
    }

    void Set(DSPParameter& parameter, DSPParameterKeyPool& pool, const float value[4], uint32_t length,
             uint64_t currentClock)
    {
        DropKeysUpTo(parameter, pool, std::numeric_limits<uint64_t>::max());
        // Equal as numbers: -0 is 0, and a NaN equals nothing, itself included.
        if (parameter.value[0] == value[0] && parameter.value[1] == value[1] && parameter.value[2] == value[2] &&
            parameter.value[3] == value[3])
            return;
        if (length == 0)
        {
            std::memcpy(parameter.value, value, sizeof(parameter.value));
            return;
        }
        // The key falls on the last sample of the ramp: at clock 4 a length of 4 gives clock 7,
        // and a length of 1 gives the current clock itself.
        const uint64_t end = currentClock + length;
        parameter.keyHead = pool.Take(end == 0 ? 0 : end - 1, value);
    }

    bool AddKey(DSPParameter& parameter, DSPParameterKeyPool& pool, uint64_t clock, const float value[4], bool sustain,
                uint64_t currentClock)
    {
        if (clock < currentClock)
        {
            ErrorString("Scheduling float key for DSP clock in the past");
            return false;
        }
        int32_t last = -1;
        for (int32_t k = parameter.keyHead; k != -1; k = pool[k].next)
        {
            if (pool[k].clock >= clock)
            {
                ErrorString("Adding non-consecutive change key to parameter, aborting.");
                return false;
            }
            last = k;
        }
        // Copied to the stack before Take, which may move the record that pool[last].value points
        // into.
        float held[4];
        std::memcpy(held, sustain ? (last != -1 ? pool[last].value : parameter.value) : value, sizeof(held));
        const int32_t key = pool.Take(clock, held);
        if (last == -1)
            parameter.keyHead = key;
        else
            pool[last].next = key;
        return true;
    }

    void Advance(DSPParameter& parameter, DSPParameterKeyPool& pool, uint64_t clock, uint32_t frames, float* out)
    {
        for (uint32_t f = 0; f < frames; ++f)
        {
            const uint64_t now = clock + f;
            if (parameter.keyHead != -1)
            {
                const DSPParameterKey& key = pool[parameter.keyHead];
                if (key.clock <= now)
                {
                    std::memcpy(parameter.value, key.value, sizeof(parameter.value));
                    DropKeysUpTo(parameter, pool, now);
                }
                else
                {
                    // Linear towards the key, reached at its clock.
                    const float steps = float(key.clock - now + 1);
                    // The divisor counts the samples left, this one included. From 1 to 0 with the
                    // key at 7, clocks 4, 5 and 6 divide by 4, 3 and 2 and give 0.75, 0.5 and
                    // 0.25; at 7 the key's own value is copied.
                    for (int c = 0; c < 4; ++c)
                        parameter.value[c] += (key.value[c] - parameter.value[c]) / steps;
                }
            }
            if (out != nullptr)
                out[f] = parameter.value[0];
        }
    }

    int PendingKeys(const DSPParameter& parameter, const DSPParameterKeyPool& pool)
    {
        int n = 0;
        for (int32_t k = parameter.keyHead; k != -1; k = pool[k].next)
            ++n;
        return n;
    }
} // namespace DSPParameters
