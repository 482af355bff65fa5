/*
 * Turns a GUI style into bytes and back, both ways through TransferGUIStyle, so the field order
 * cannot differ between them.
 */
#include "Modules/IMGUI/GUIStyleTransfer.h"

#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

void WriteGUIStyle(GUIStyle& style, std::vector<uint8_t>& out)
{
    out.clear();
    MemoryCacheWriter sink(out);
    BinaryStreamWrite writer;
    writer.Init(0).InitWrite(sink);
    TransferGUIStyle(style, writer);
    writer.GetCachedWriter().CompleteWriting();
}

bool ReadGUIStyle(const std::vector<uint8_t>& bytes, GUIStyle& style)
{
    MemoryCacheReader source(bytes);
    BinaryStreamRead reader;
    CachedReader& cache = reader.Init(0, kMemDefault);
    cache.InitRead(source, 0, bytes.size());
    TransferGUIStyle(style, reader);
    // A style that ends before the last byte still passes, so trailing bytes do not fail the read.
    return !cache.IsOutOfBounds() && cache.End() <= bytes.size();
}
