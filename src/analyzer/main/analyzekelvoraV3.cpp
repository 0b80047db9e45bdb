// Entry point of the analyser: started in an export directory, takes no
// arguments and always exits with 0. The export is read from the working
// directory and the output directory is made there.
#include "driver.h"

int main()
{
    const DirectorySource source;
    DirectorySink sink;
    const std::unique_ptr<OutFile> pConsole = OutFile::Stdout();
    return kv::Analyze(source, sink, *pConsole);
}
