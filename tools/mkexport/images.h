// Storage images of the base and the nodes, written through the storage
// library's own write path: each block is lent to the I/O manager as a RAM
// disk, formatted by the ID manager and filled ID by ID with the packing
// descriptors of the system ID table, exactly as a device keeps them.
#ifndef KV_MKEXPORT_IMAGES_H
#define KV_MKEXPORT_IMAGES_H

#include "model.h"

#include <string>

// Fills inst.baseGet and every node's image. False with a message when the
// library refused a step (a fault of the generator, not of the options).
bool BuildImages(Installation& inst, std::string& error);

#endif
