#pragma once
// Texture copies on the GPU (the device's copy) that keep the CPU copies of readable 2D
// textures in step, so a later read of the destination's pixels sees the copied data:
// whole textures, one element (cube face, array layer, 3D slice) with all its mips, one
// element and mip, and a rectangular region of one element and mip. ConvertTexture copies
// between formats by drawing the source into a temporary render texture of the
// destination's format and copying that; it changes no CPU data.
//
// Every failure logs one error (with the source's instance ID unless stated) and returns
// false before any GPU work. Main thread.

class Texture;

bool CopyTexture(Texture* src, Texture* dst);
bool CopyTexture(Texture* src, int srcElement, Texture* dst, int dstElement);
bool CopyTexture(Texture* src, int srcElement, int srcMip, Texture* dst, int dstElement, int dstMip);
bool CopyTexture(Texture* src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight,
                 Texture* dst, int dstElement, int dstMip, int dstX, int dstY);
// Element srcElement of src into element dstElement of dst (not a render texture); a 2D
// source, or a cube map into a cube map or cube array.
bool ConvertTexture(Texture* src, int srcElement, Texture* dst, int dstElement);
