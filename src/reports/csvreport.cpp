// Placeholder until the report dispatcher lands.
#include "csvreport.h"
void CreateCSVFile(const char*, const char*) {}
