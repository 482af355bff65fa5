/*
 * Builds the metadata blob that goes with a memory snapshot and passes the snapshot's end on to
 * the application. PrepareMetadata lets the callback fill a SnapshotMetadata object, computes the
 * exact blob size, and then writes the parts in sequence with two helpers that take an offset and
 * return the next one. FinalizeSnapshot is independent of that path and shares no data with it.
 * The two static callbacks are the sole state, and just the finish callback is cleared after use.
 */
#include "KolviEngine/Profiling/Memory/MemoryProfiler.h"

#include "KolviEngine/Assertions/Assert.h"
#include "xk/register.h"
#include "xk/string.h"

#include <cstring>

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Profiling::Memory::Experimental::SnapshotMetadata, "KolviEngine.CoreModule.dll", "KolviEngine.Profiling.Memory.Experimental", "SnapshotMetadata", xk::TA_Public)
    XK_FIELD(description, xk::FA_Public)
    XK_FIELD(platformName, xk::FA_Public)
    XK_FIELD(screenshot, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Profiling::Memory::Experimental::MemoryProfiler, "KolviEngine.CoreModule.dll", "KolviEngine.Profiling.Memory.Experimental", "MemoryProfiler", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(s_SnapshotFinished, xk::FA_Private)
    XK_STATIC_FIELD(s_MetadataRequested, xk::FA_Private)
    XK_METHOD(PrepareMetadata, xk::MA_Private | xk::MA_Static)
    XK_METHOD(FinalizeSnapshot, xk::MA_Private | xk::MA_Static)
    XK_METHOD(WriteInt32, xk::MA_Private | xk::MA_Static)
    XK_METHOD(WriteUtf16, xk::MA_Private | xk::MA_Static)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Profiling::Memory::Experimental
{
    // Writes the low byte first, whatever the byte order of the machine: 0x01020304 is stored as
    // 04 03 02 01. The returned offset is the position just after the value, ready for the next
    // write.
    int32_t MemoryProfiler::WriteInt32(Ref<xk::Array<uint8_t>> array, int32_t offset, int32_t value)
    {
        // The shifts work on the unsigned bit pattern, so a negative value such as -1 is written
        // plainly as four FF bytes.
        const uint32_t bits = uint32_t(value);
        for (int32_t k = 0; k < 4; ++k)
            (*array)[offset + k] = uint8_t(bits >> (8 * k));
        return offset + 4;
    }

    // Writes the units without a length or terminator, so the caller has to write the length first
    // for a reader to find the end. A null or empty string leaves the offset unchanged. A
    // character outside the basic plane is two units and takes four bytes.
    int32_t MemoryProfiler::WriteUtf16(Ref<xk::Array<uint8_t>> array, int32_t offset, Ref<System::String> value)
    {
        if (!value || value->get_Length() == 0)
            return offset;
        for (int32_t i = 0; i < value->get_Length(); ++i)
        {
            const char16_t unit = value->data()[i];
            (*array)[offset++] = uint8_t(unit & 0xff);
            (*array)[offset++] = uint8_t(unit >> 8);
        }
        return offset;
    }

    Ref<xk::Array<uint8_t>> MemoryProfiler::PrepareMetadata()
    {
        // Without a callback the result is an array of length 0, not a blob with empty fields.
        if (!s_MetadataRequested)
            return xk::Array<uint8_t>::New(0);
        Ref<SnapshotMetadata> data = xk::New<SnapshotMetadata>();
        s_MetadataRequested->Invoke(data);
        // The callback may leave either string null, and both are dereferenced for their length
        // below.
        if (!data->description)
            data->description = xk::NewStringUtf8("");
        if (!data->platformName)
            data->platformName = xk::NewStringUtf8("");
        const int32_t descriptionLength = data->description->get_Length();
        const int32_t platformLength = data->platformName->get_Length();
        const bool withScreenshot = KolviEngine::Object::op_Implicit(data->screenshot);
        Ref<xk::Array<uint8_t>> raw = withScreenshot ? data->screenshot->GetRawTextureData() : nullptr;
        const int32_t rawSize = raw ? raw->get_Length() : 0;
        // The fixed 12 bytes are the two string lengths and the closing format; a screenshot adds
        // 12 more for its data size, width and height. For "ab" and "PC" without a screenshot the
        // total is 2 * (2 + 2) + 12 = 20, and with 16 bytes of raw data it is 20 + 16 + 12 = 48.
        // Any change to the writes below needs the same change here.
        const int32_t total = 2 * (descriptionLength + platformLength) + 12 + (withScreenshot ? rawSize + 12 : 0);
        Ref<xk::Array<uint8_t>> blob = xk::Array<uint8_t>::New(total);
        int32_t offset = WriteInt32(blob, 0, descriptionLength);
        offset = WriteUtf16(blob, offset, data->description);
        offset = WriteInt32(blob, offset, platformLength);
        offset = WriteUtf16(blob, offset, data->platformName);
        if (withScreenshot)
        {
            offset = WriteInt32(blob, offset, rawSize);
            // The raw array may be null when its size counts as 0, so the copy is skipped; the
            // size, width, height and format are still written. Unlike the helpers, memcpy tests
            // no index and relies on the total computed above.
            if (rawSize > 0)
                std::memcpy(blob->data() + offset, raw->data(), size_t(rawSize));
            offset += rawSize;
            offset = WriteInt32(blob, offset, data->screenshot->get_width());
            offset = WriteInt32(blob, offset, data->screenshot->get_height());
            offset = WriteInt32(blob, offset, data->screenshot->get_format());
        }
        else
            offset = WriteInt32(blob, offset, 0);
        // Catches a mismatch between the size formula and the writes, which would leave unused
        // bytes at the end.
        KolviEngine::Assertions::Assert::AreEqual(blob->get_Length(), offset);
        return blob;
    }

    void MemoryProfiler::FinalizeSnapshot(Ref<System::String> path, bool result)
    {
        if (!s_SnapshotFinished)
            return;
        // The field is cleared before the call, with a local reference keeping the callback alive.
        // A callback that registers a successor therefore keeps it, and one that throws is not
        // called again for the next snapshot.
        Ref<System::Action2<Ref<System::String>, bool>> finished = s_SnapshotFinished;
        s_SnapshotFinished = nullptr;
        finished->Invoke(path, result);
    }
} // namespace KolviEngine::Profiling::Memory::Experimental
