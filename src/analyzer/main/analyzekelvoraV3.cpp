// Entry point of the analyser: started in an export directory, takes no
// arguments. The export is read from the working directory and the output
// directory is made there. Exits with 0, or with 1 when an output could not
// be written (each such file is named on standard error).
#include "driver.h"

int main()
{
    const DirectorySource source;
    DirectorySink sink;
    const std::unique_ptr<OutFile> pConsole = OutFile::Stdout();
    const std::unique_ptr<OutFile> pErrors = OutFile::Stderr();
    kv::Analyze(source, sink, *pConsole);
    return kv::ReportOutputFailures(sink, *pConsole, *pErrors);
}
