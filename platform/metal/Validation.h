#pragma once
// Misuse the layer detects instead of a driver: CPU access to private or memoryless
// memory, regions outside a texture, views of incompatible formats, attachments left
// with an unknown store action, commits of committed command buffers, encoders opened
// while another is open. Each is recorded (and counted) for tests; nothing is thrown
// and the offending call does nothing.
//
// Threading: any thread (a mutex guards the record).
#include <string>
#include <vector>

namespace mtl
{
    void ReportValidationError(std::string message);
    // The messages recorded since the last call, oldest first (at most 256 are kept).
    std::vector<std::string> TakeValidationErrors();
    size_t ValidationErrorCount();
} // namespace mtl
