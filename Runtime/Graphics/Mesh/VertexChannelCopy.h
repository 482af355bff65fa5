#pragma once
// CopyChannels: moves a run of vertices' channels from one vertex layout to another,
// converting every component from the source channel's format and dimension to the
// destination's. Behind every re-layout of VertexData and every channel read in a
// caller's format.
//
// A format pair without a conversion (UNorm16/SNorm16 to anything else, floats to
// integers, ...) is logged and that channel's destination bytes are left as they were.
// Pure apart from that log line; safe on any thread.

#include <cstdint>

struct ChannelInfo;
struct VertexStream;

void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const VertexStream* sourceStreams,
                  const ChannelInfo* sourceChannels, const uint8_t* sourceBytes, const VertexStream* destinationStreams,
                  const ChannelInfo* destinationChannels, uint8_t* destinationBytes);
