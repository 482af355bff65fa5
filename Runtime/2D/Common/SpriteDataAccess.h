#pragma once
// Access to a sprite's geometry for scripts, and the channel writer the stored-form reader
// uses to turn old bone weights into vertex channels. Main thread.

#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

class SharedMeshData;
class Sprite;

namespace SpriteDataAccess
{
    // Position, normal and tangent in stream 0; every other channel in stream 1.
    ChannelStreamOrder TwoStreamOrder();

    // Writes one channel of every vertex of a privately held mesh, adding the channel
    // (channels 12 and 13 together) when it is absent. `values` holds one element per
    // vertex: Vector3f for 0-1, Vector4f for 2, 4 bytes for 3, Vector2f for 4-11 and
    // BoneWeights4 for 12 (its weights go to channel 12, its indices to channel 13). Any
    // other channel (13 included) logs an error and writes nothing.
    void SetVertexChannel(SharedMeshData& mesh, int channel, const void* values);

} // namespace SpriteDataAccess

// Bodies of the internal calls "KolviEngine.Sprite::get_vertices", "get_triangles" and
// "get_uv": new managed arrays of the mesh's positions (x, y), 16-bit indices and first
// texture coordinates, one element per vertex or index (empty for an empty mesh). The UV
// read prepares the sprite for drawing first (UVs regenerated when dirty, buffers rebuilt).
ScriptingArrayPtr GetSpriteVertices(const Sprite& sprite);
ScriptingArrayPtr GetSpriteTriangles(const Sprite& sprite);
ScriptingArrayPtr GetSpriteUVs(Sprite& sprite);
