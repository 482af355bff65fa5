#pragma once
// Everything managed code usually needs; the header to precompile per image.

#include "xk/array.h"
#include "xk/attributes.h"
#include "xk/collections.h"
#include "xk/delegate.h"
#include "xk/exception.h"
#include "xk/icall.h"
#include "xk/interfaces.h"
#include "xk/iterator.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/type.h"
