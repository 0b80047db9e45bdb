// Record layouts of the alarm tables, the alarm log and the current alerts.
// Same pattern as dastypes.h: SIZE, OFS_ constants, Decode and Encode.
#ifndef KV_DASALARMTYPES_H
#define KV_DASALARMTYPES_H

#include "ttypes.h"

#include <cstddef>

#endif
