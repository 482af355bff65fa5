#pragma once
// Text helpers for devices that receive shader programs as GLSL: cutting one stage's
// "#ifdef <STAGE>" blocks out of a combined program source, and reading the uniform names
// a driver reports for arrays and for members of arrays of structs.
//
// Threading: pure functions.

#include "Runtime/Core/Containers/String.h"

// The bodies of all blocks opened by "#ifdef " + keyword (the keyword followed by white
// space), each up to its matching "#endif" (nested "#if..." counted), concatenated in
// source order. `rest`, when given, receives the source without those blocks. An
// unterminated block is not extracted.
core::string ExtractShaderSection(const char* keyword, const core::string& source, core::string* rest);

// True when the name ends in "[0]" (stored in `endsWithZeroIndex` when given) or the
// reported array size is above 1.
bool IsArrayParameterName(const char* name, size_t nameLength, int reportedArraySize, bool* endsWithZeroIndex);

// False when the name is not a struct member. Otherwise true, with the struct name, the
// member name and the element index, or with `error` set for a name it cannot read.
bool ParseStructParameterName(const char* name, core::string& structName, core::string& memberName, int& elementIndex,
                              core::string& error);
