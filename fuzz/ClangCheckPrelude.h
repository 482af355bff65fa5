#pragma once
// Read ahead of every fuzz harness in the plain build's clang syntax checks, from one
// precompiled copy (cmake/syntax-only-compile --prelude): the headers most harnesses include,
// which took about half of each check's processor time. Only headers that read no macro of
// a target's own (the copy is made without them).
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
