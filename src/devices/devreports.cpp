// Placeholder until the device reports land.
#include "devreports.h"
void CreateBaseFile(const char*) {}
void CreateCompFiles(const char*) {}
