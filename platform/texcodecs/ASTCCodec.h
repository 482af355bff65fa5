#pragma once
// texcodecs: block codecs of compressed texture formats over installed libraries.
//
// Implements: decoding of single ASTC blocks (2D, block sizes 4x4, 5x5, 6x6, 8x8, 10x10 and
// 12x12; LDR and HDR profiles) into floating-point RGBA texels, and, for tests and tools,
// compressing an RGBA float image into ASTC blocks. Does not implement: 3D blocks, the
// non-square block sizes, sRGB decoding (the caller's format decides how values are stored).
//
// Threading: any thread. Each block size and profile has one decompress-only codec context,
// made on first use under a one-time lock and used by one thread at a time.
// Failures: the codec's status is returned; nothing is printed here.

#include <cstddef>
#include <cstdint>
#include <string>

namespace texcodecs
{
    enum class ASTCProfile
    {
        kLDR,
        kHDR,
    };

    enum class ASTCStatus
    {
        kOk,
        // A block size outside the list above.
        kUnsupportedBlockSize,
        // The codec refused the call (its context or the decode failed).
        kCodecError,
        // The codec's library could not be opened (LoadASTCCodec says why).
        kLibraryMissing,
    };

    // Opens the codec's library, once for the process (it is not linked: a program that meets
    // no ASTC block never loads it); false with "the ASTC codec library could not be loaded:
    // <reason>", the reason naming the file.
    bool LoadASTCCodec(std::string& error);

    // Decodes one 16-byte block of blockSize x blockSize texels into out (blockSize^2 texels of
    // four floats, rows from the top).
    ASTCStatus DecodeASTCBlock(int blockSize, ASTCProfile profile, const uint8_t block[16], float* out);

    // Compresses width x height RGBA float texels into ceil(width / blockSize) x
    // ceil(height / blockSize) blocks at out (row of blocks after row), at a fast quality.
    ASTCStatus CompressASTCImage(int blockSize, ASTCProfile profile, const float* rgba, int width, int height,
                                 uint8_t* out, size_t outSize);
} // namespace texcodecs
