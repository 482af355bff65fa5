#pragma once
// How the cameras render both eyes: the player setting's stereo rendering path, what a VR
// device answers for a camera, and the single-pass mode a device's capabilities offer.

enum StereoRenderingPath : int
{
    kStereoRenderingMultiPass = 0,  // one pass per eye
    kStereoRenderingSinglePass = 1, // both eyes side by side in one double-wide texture
    kStereoRenderingInstancing = 2, // both eyes in one instanced pass into a texture array
};
