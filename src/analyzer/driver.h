// The analyser's whole run over the export directory that is the working
// directory.
#ifndef KV_DRIVER_H
#define KV_DRIVER_H

#include <string>

// Opens the shared export files, writes every report, the node images, the
// hop-count dump and the component tree into the output directory
// "Base_<SN>", and closes everything again. Always returns 0.
int AnalyzeExport();

// Name of the output directory of the last AnalyzeExport ("Base_<SN>").
const std::string& LastOutputDirName();

#endif
