#pragma once
// Software decoding of compressed texture images into uncompressed ones: the one entry that
// the pixel readers, and for formats a device cannot sample the devices, go through when the
// CPU needs the pixels of a compressed image.
//
// Decoders are chosen by the source format. ETC1, ETC2 (RGB, punch-through, RGBA), the
// unsigned EAC formats and PVRTC (2 and 4 bits per pixel, into RGBA32 only) decode here, ASTC
// (LDR and HDR, square blocks of 4 to 12, into any uncompressed format the pixel writer
// knows) through the platform layer's codec; DXT/BC, signed EAC and crunched sources have no
// decoder in this build and are refused. A codec refusal of an ASTC block prints
// "ASTCenc: Internal error: ..." and decoding goes on.
// Threading: no state; any thread.

#include "Runtime/GfxDevice/Formats/TextureFormat.h"

#include <cstdint>

// Decodes width x height pixels of `src` (blocks packed row of blocks after row of blocks)
// into `dst`, rows of dstWidth pixels of dstFormat (dstWidth x dstHeight at least width x
// height; whole blocks are written when it is rounded up to them). False, with nothing
// written, when no decoder reads srcFormat or the decoder cannot write dstFormat; which
// destinations each source writes is listed in ETCDecoder.h.
bool DecompressImage(TextureFormat srcFormat, TextureFormat dstFormat, int width, int height, const uint8_t* src,
                     int dstWidth, int dstHeight, uint8_t* dst);

// Where an ASTC codec failure is said: prints "ASTCenc: Internal error: File=<file> Line=<line>"
// on the console and returns, so that decoding goes on.
void ASTCencInternalError(const char* file, int line);
