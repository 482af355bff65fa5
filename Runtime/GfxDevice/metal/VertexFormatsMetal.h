#pragma once
// The vertex-format tables of the Metal pipelines: engine vertex channels, shader
// attribute data types and patch-control-point attributes to Metal vertex formats (0 is
// invalid). Pure lookups (the shell's display code publishes the same tables).
#include <cstdint>

// Channel format (0 float .. 11 signed 32-bit) and component count 1..4.
uint32_t GetMetalVertexFormat(int format, int dimension);
// A shader attribute's data type (3..52).
uint32_t GetMetalVertexFormatForDataType(uint64_t dataType);
// A patch-control-point attribute's data type: its format and its alignment in bytes
// (component size x components, rounded up to a power of two; 256 for other types).
uint32_t GetMetalVertexFormatAndSize(uint64_t dataType, uint32_t* size);
// Bytes of one component of a channel format (0 float .. 11 signed 32-bit).
uint32_t GetVertexFormatSize(int format);
