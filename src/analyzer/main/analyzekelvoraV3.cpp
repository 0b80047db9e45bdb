// Entry point of the analyser: started in an export directory, takes no
// arguments and always exits with 0.
#include "driver.h"

int main()
{
    return AnalyzeExport();
}
