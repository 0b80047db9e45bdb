// The HTML overview of a finished run: its model is filled from the run's
// tables (node table, the placed list of the tree with each node's parent
// and level) and from the export files of the working directory (node
// status, node images, the four logs counted per local day, the alerts open
// at export time). Nothing here writes to the console.
#ifndef KV_OVERVIEWBUILD_H
#define KV_OVERVIEWBUILD_H

#include "overview.h"

#include <string>

// Model of the run that AnalyzeExport has just finished; szBaseName is its
// output directory.
kv::overview::OverviewModel BuildOverviewModel(const char* szBaseName);

// Writes "<dir>/<dir>_overview.html"; false when the file cannot be written.
bool WriteOverview(const char* szBaseName);

#endif
