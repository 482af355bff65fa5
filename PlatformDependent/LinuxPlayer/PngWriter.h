#pragma once
// Writes 8-bit RGBA pixels (rows top-down) as a PNG file. False (and `error`) when the
// file cannot be written; a partly written file is removed.

#include <cstdint>
#include <string>
#include <vector>

bool WritePngRGBA(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string& error);
