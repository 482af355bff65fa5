#pragma once
// vector_set lives with vector_map (sorted-vector containers over dynamic_array).
#include "Runtime/Utilities/vector_map.h"
