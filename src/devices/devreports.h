// Device reports: the base report and the component-type reports.
#ifndef KV_DEVREPORTS_H
#define KV_DEVREPORTS_H

// Writes "<dir>/<dir>.csv" from basestatus.bin and the base image.
void CreateBaseFile(const char* szBaseName);
// Writes one report per component type that the tree met.
void CreateCompFiles(const char* szBaseName);

#endif
