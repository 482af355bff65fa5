#pragma once
// Parameters of DSP graph nodes and connection attenuations: a four-float value and a list
// of keys scheduled on the graph's sample clock, in strictly increasing clock order, kept in
// one key pool per graph (grown by 128 records when every record is in use).
//
//   Set: drops the pending keys; a value equal to the current one schedules nothing; length
//   0 applies it at once, otherwise one key at clock + length - 1.
//   AddKey: refused ("Scheduling float key for DSP clock in the past") below the current
//   clock and ("Adding non-consecutive change key to parameter, aborting.") at or before a
//   pending key; a sustain key holds the last pending value (or the current one).
//   Advance: the values over one block, moving linearly from the current value to the next
//   key and reaching it at its clock; keys passed are consumed.
//
// Threads: the side that executes graph commands.
#include <cstddef>
#include <cstdint>
#include <vector>

struct DSPParameter
{
    float value[4] = {0, 0, 0, 0};
    int32_t keyHead = -1;
};

struct DSPParameterKey
{
    int32_t next = -1;
    uint8_t inUse = 0;
    uint64_t clock = 0;
    float value[4] = {0, 0, 0, 0};
};

class DSPParameterKeyPool
{
  public:
    int32_t Take(uint64_t clock, const float value[4]);
    void Drop(int32_t key);
    DSPParameterKey& operator[](int32_t key) { return m_Keys[size_t(key)]; }
    const DSPParameterKey& operator[](int32_t key) const { return m_Keys[size_t(key)]; }
    size_t Size() const { return m_Keys.size(); }
    size_t InUse() const;

  private:
    std::vector<DSPParameterKey> m_Keys;
};

namespace DSPParameters
{
    void Set(DSPParameter& parameter, DSPParameterKeyPool& pool, const float value[4], uint32_t length,
             uint64_t currentClock);
    // False (with the error logged) when refused.
    bool AddKey(DSPParameter& parameter, DSPParameterKeyPool& pool, uint64_t clock, const float value[4], bool sustain,
                uint64_t currentClock);
    void DropKeysUpTo(DSPParameter& parameter, DSPParameterKeyPool& pool, uint64_t clock);
    // Fills `out` with component 0 over `frames` frames from `clock` on and moves the value on.
    void Advance(DSPParameter& parameter, DSPParameterKeyPool& pool, uint64_t clock, uint32_t frames, float* out);
    int PendingKeys(const DSPParameter& parameter, const DSPParameterKeyPool& pool);
} // namespace DSPParameters
