#pragma once
// The CPU work behind blits and render-pass actions, as the GPU timeline runs it.
// Levels and slices are relative to the textures given (views included).
#include "platform/metal/Resource.h"

namespace mtl
{
    namespace ops
    {
        void CopyTexture(Texture* source, NSUInteger sourceSlice, NSUInteger sourceLevel, Origin sourceOrigin,
                         Size size, Texture* destination, NSUInteger destinationSlice, NSUInteger destinationLevel,
                         Origin destinationOrigin);
        void CopyTextureToBuffer(Texture* source, NSUInteger slice, NSUInteger level, Origin origin, Size size,
                                 Buffer* destination, NSUInteger offset, NSUInteger bytesPerRow,
                                 NSUInteger bytesPerImage);
        void CopyBufferToTexture(Buffer* source, NSUInteger offset, NSUInteger bytesPerRow, NSUInteger bytesPerImage,
                                 Size size, Texture* destination, NSUInteger slice, NSUInteger level, Origin origin);
        // Fills every sample of one depth plane of a level with one encoded pixel.
        void FillPlane(Texture* texture, NSUInteger level, NSUInteger slice, NSUInteger depthPlane, const void* pixel);
        void ClearColorPlane(Texture* texture, NSUInteger level, NSUInteger slice, NSUInteger depthPlane,
                             const mtl::ClearColor& color);
        void ClearDepthStencil(Texture* texture, NSUInteger level, NSUInteger slice, NSUInteger depthPlane,
                               double depth, uint32_t stencil, bool writeDepth, bool writeStencil);
        // Copies sample 0 of the source plane into the destination plane (the smaller size).
        void Resolve(Texture* source, NSUInteger level, NSUInteger slice, NSUInteger depthPlane, Texture* destination,
                     NSUInteger destinationLevel, NSUInteger destinationSlice, NSUInteger destinationDepthPlane);
        void GenerateMipmaps(Texture* texture);
    } // namespace ops
} // namespace mtl
