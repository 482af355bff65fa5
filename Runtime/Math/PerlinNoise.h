#pragma once

// Improved gradient noise in two dimensions at (|x|, |y|), roughly in
// [-0.7, 0.8]; the managed Mathf.PerlinNoise remaps it to about 0..1. Pure.
float PerlinNoise2D(float x, float y);
