#pragma once
// The one failure of the bake tool: a message that names the content file and the JSON
// path (or offset) of the fault. Thrown inside the tool, caught at its entry.

#include <stdexcept>
#include <string>

class BakeError : public std::runtime_error
{
  public:
    explicit BakeError(const std::string& message) : std::runtime_error(message) {}
};
