// Writes the files of an export directory from an installation.
#ifndef KV_MKEXPORT_EXPORTFILES_H
#define KV_MKEXPORT_EXPORTFILES_H

#include "model.h"

#include <string>

// Writes all twenty-two export files into dir (which must exist). False with
// a message naming the file when a file could not be written.
bool WriteExport(const Installation& inst, const std::string& dir, std::string& error);

#endif
