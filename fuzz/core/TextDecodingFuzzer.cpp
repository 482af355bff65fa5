// Fuzzes the text decoders that read outside bytes: Base64, UTF-8, the decimal
// scans, the path-name helpers and colour texts.
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/UTF8.h"
#include "Runtime/Utilities/Word.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The results are dropped: a finding here is a crash or a sanitizer report, not a wrong value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    // Kept small so that longer inputs, which can decode to more than 256 bytes, test the capacity
    // passed to the decoder.
    unsigned char out[256];
    Base64Decode(text, size, out, sizeof(out));
    core::u16string wide = ConvertUTF8ToUTF16(text, size);
    ConvertUTF16ToUTF8(wide.data(), wide.size());
    StringToInt(text, size);
    StringToInt64(text, size);
    SimpleStringToFloat(core::string_ref(text, size));
    core::string_ref view(text, size);
    DeleteLastPathNameComponent(view);
    GetPathNameExtension(view);
    DeletePathNameExtension(view);
    AppendPathName(view, view);
    IsUrl(view);
    Trim(view);
    dynamic_array<core::string> parts;
    Split(view, '/', parts, 4, kSplitSkipEmpty);
    SplitStringRef(view, ' ');
    ColorRGBA32 colour;
    // The fuzzer's bytes have no terminating zero, so the copy supplies one for this C string
    // reader.
    TryParseHtmlColor(std::string(text, size).c_str(), colour);
    return 0;
}
