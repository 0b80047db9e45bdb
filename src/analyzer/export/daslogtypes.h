// Record layouts of the log and table files that a single report reads.
// Same pattern as dastypes.h: SIZE, OFS_ constants, Decode and Encode.
#ifndef KV_DASLOGTYPES_H
#define KV_DASLOGTYPES_H

#include "ttypes.h"

#include <cstddef>

#endif
