// Analysis driver (being built).
#include "ttypes.h"
int AnalyzeExport() { return 0; }
