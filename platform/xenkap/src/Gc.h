#pragma once
// The collector's header, configured for threads. Included by runtime sources only.
#define GC_THREADS 1
#include <gc/gc.h>
