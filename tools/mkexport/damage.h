// Damage done to a written export on purpose, so that tests and users can
// make the exports a base or a careless copy leaves: files left out, files
// cut (by a byte, to nothing, to any size), and files that belong to no
// export beside them. Node images are damaged where they are made
// (--corrupt-images, images.cpp).
#ifndef KV_MKEXPORT_DAMAGE_H
#define KV_MKEXPORT_DAMAGE_H

#include "options.h"

#include <string>
#include <vector>

// The files that belong to no export, written with --unrelated-files.
const std::vector<std::string>& UnrelatedFileNames();

// Damages the export in dir as opt asks, in this order: --omit, --truncate
// (in the order given), --unrelated-files. Each thing done is one line in
// done ("basestatus.bin cut from 508 to 507 bytes"). false with a message in
// error when a cut does not fit its file or a file cannot be changed.
bool DamageExport(const Options& opt, const std::string& dir, std::vector<std::string>& done,
                  std::string& error);

#endif
