// Fuzzes the check a native plug-in library's file passes before the dynamic loader maps it:
// the ELF header and program header table of any bytes, each read bounded by the file's size.
// A finding of a segment names an entry the table has.
#include "Runtime/Misc/NativeLibraryFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const NativeLibraryFile::Finding finding = NativeLibraryFile::CheckBytes(data, size);
    if (finding.damage == NativeLibraryFile::Damage::kSegmentOutside && finding.segment >= 0xffffu)
        __builtin_trap();
    NativeLibraryFile::Describe(finding);
    return 0;
}
