#include "Modules/Animation/AnimationClip.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <vector>

// A stored compressed rotation curve read from any bytes (the plain stream reader), then
// decompressed and evaluated: the stored counts must never make the reader run past its
// vectors or trust a key count the values and slopes do not hold.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (SetLogConsoleOutputEnabled(false), true);
    (void)quiet;
    const std::vector<uint8_t> bytes(data, data + size);
    MemoryCacheReader source(bytes);
    BinaryStreamRead reader;
    reader.Init(0).InitRead(source, 0, bytes.size());
    CompressedAnimationCurve compressed;
    compressed.Transfer(reader);
    QuaternionCurve curve;
    compressed.DecompressQuatCurve(curve);
    for (float t : {-1.0f, 0.0f, 0.013f, 0.5f, 100.0f})
        if (curve.curve.GetKeyCount() > 0)
            curve.curve.Evaluate(t);
    return 0;
}
