// Descriptors that only occur inside other descriptors of the system ID
// table. Not part of the interface; declared here for the module's tests.
#ifndef KV_EEDEFPRIV_H
#define KV_EEDEFPRIV_H

#include "datapack.h"

extern const DATAPACKDESCRIPTION g_PackIPData[];
extern const DATAPACKDESCRIPTION g_PackSystemTime[];
extern const DATAPACKDESCRIPTION g_PackTCal[];
extern const DATAPACKDESCRIPTION g_PackTCParam[];
extern const DATAPACKDESCRIPTION g_PackAKParam[];
extern const DATAPACKDESCRIPTION g_PackTCalInfo[];
extern const DATAPACKDESCRIPTION g_PackHumAdjPoint[];
extern const DATAPACKDESCRIPTION g_PackTMeasChanInfo[];
extern const DATAPACKDESCRIPTION g_PackChannelAlarmSetting[];
extern const DATAPACKDESCRIPTION g_PackPrecision[];

#endif
