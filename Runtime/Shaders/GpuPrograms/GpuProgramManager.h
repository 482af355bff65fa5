#pragma once
// Reader of one compiled program entry of a shader's program data: format version,
// program type, keywords, the program bytes, vertex channel bindings, constant buffers
// and resource bindings, all little-endian u32 words and u32-length strings padded to 4.
// Every word and string is checked against the entry's end; a short entry gives null.
//
// Threading: the thread that builds the shader.

#include <cstddef>
#include <cstdint>

struct SerializedSubProgram;
class ShaderLocalKeywordMap;

const uint32_t kMinimumProgramEntryVersion = 201609010u;

// The program type of an entry; 0 when it is shorter than 8 bytes or too old.
int ReadProgramEntryHeader(const uint8_t* begin, const uint8_t* end);
// A new record (delete it) or null. `codeOffset` receives where the program bytes start.
SerializedSubProgram* ReadSerializedSubProgram(const uint8_t* begin, const uint8_t* end, uint32_t* codeOffset,
                                               ShaderLocalKeywordMap* keywords);
