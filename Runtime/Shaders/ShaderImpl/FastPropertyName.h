#pragma once
// FastPropertyName: a shader property name ("_MainTex", "_Color", "kolvi_ObjectToWorld")
// as a 32-bit id. Property sheets, material values, program parameters and built-in
// values are all keyed by it; ids live only in memory, files keep the strings.
//
// Id classes (bits 30-31): 00 registered names (0 is "", then 1, 2, ... in registration
// order), 01 built-in vector i, 10 built-in matrix i, 11 built-in texture i (the device
// layer's built-in tables; legacy aliases give the index of the entry they stand for).
// -1 is "not initialised" and reads as "<noninit>".
//
// Storage: one process-wide registry (a name map and a list of private name copies under
// the Shader label) made by InitializeFastPropertyNames and freed by
// CleanupFastPropertyNames. Before it exists Init only queues the request (static
// initialisers); start-up replays the queue in order. Ids and name pointers stay valid
// until cleanup.
// Threading: any thread once the registry exists (a read/write spin lock guards it; a name
// gets exactly one id even when two threads register it at once).

#include <cstdint>

struct FastPropertyName
{
    int32_t index = -1;

    FastPropertyName() = default;
    explicit FastPropertyName(const char* name) { Init(name); }
    static FastPropertyName FromIndex(int32_t index)
    {
        FastPropertyName name;
        name.index = index;
        return name;
    }

    void Init(const char* name);
    const char* GetName() const;
    bool IsBuiltin() const { return index != -1 && (uint32_t(index) & 0xC0000000u) != 0; }
    bool IsValid() const { return index != -1; }

    bool operator==(const FastPropertyName& other) const { return index == other.index; }
    bool operator!=(const FastPropertyName& other) const { return index != other.index; }
    bool operator<(const FastPropertyName& other) const { return index < other.index; }
};

// CRC-32 of the name's bytes masked to 28 bits (how animated material values name their property).
uint32_t ComputePropertyNameHash(const char* name);
// The id of the last registered name (map order) whose hash is `hash`, else of the built-in
// vector, matrix or texture name with it; -1 when none.
FastPropertyName FindPropertyNameByHash(uint32_t hash);

// Start-up / shutdown of the registry (idempotent).
void InitializeFastPropertyNames();
void CleanupFastPropertyNames();
bool AreFastPropertyNamesInitialized();
// The id of `name` (the device layer's property-name resolver).
int ResolveFastPropertyNameID(const char* name);
