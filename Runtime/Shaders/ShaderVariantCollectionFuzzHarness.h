#pragma once
// What the variant-collection fuzz target runs over outside bytes: a stored
// ShaderVariantCollection read through the plain stream reader, awoken, then warmed up with
// no device (nothing drawn) and written back.
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/ShaderFuzzHarness.h"
#include "Runtime/Shaders/ShadersModule.h"

#include <cstdint>
#include <vector>

namespace ShaderVariantCollectionFuzz
{
    // The same registries as the shader target, made once for all of them.
    using ShaderFuzz::Prepare;

    // Returns the number of variants the collection was read with.
    inline int ReadCollectionInput(const uint8_t* data, size_t size)
    {
        Prepare();
        std::vector<uint8_t> bytes(data, data + size);
        ShaderVariantCollection* collection = Object::Produce<ShaderVariantCollection>();
        ReadObjectFromVector(*collection, bytes);
        collection->AwakeFromLoad(kDefaultAwakeFromLoad);
        int variants = 0;
        for (const ShaderVariantCollectionEntry& entry : collection->GetShaders())
            variants += int(entry.variants.size());
        collection->WarmUp(true);
        std::vector<uint8_t> written;
        WriteObjectToVector(*collection, written);
        Object::DestroyAndFree(collection);
        return variants;
    }
} // namespace ShaderVariantCollectionFuzz
