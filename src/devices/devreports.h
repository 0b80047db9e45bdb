// Device reports: the base report, the component-type reports and the probe
// part of their rows, with the reads of single IDs from node images.
#ifndef KV_DEVREPORTS_H
#define KV_DEVREPORTS_H

#include "dastypes.h"
#include "outfile.h"
#include "runstate.h"
#include "ttypes.h"

#include <string>

// Writes "<dir>/<dir>.csv" from basestatus.bin and the base image.
void CreateBaseFile(const RunState& run, const char* szBaseName);
// Writes one report per component type that the tree met (the run's
// bExistingTypes, which the tree fills).
void CreateCompFiles(const RunState& run, const char* szBaseName);

// Reads the ID wID from a configuration block of the export into pData,
// which holds wSize bytes: with bBase the base's block of getbase.bin (dwSN
// then only names the device in console lines), otherwise the block of the
// first getnodes.bin record whose SN is dwSN. The block is lent to the ID
// manager as the RAM disk "RW_FILE" for this one read. pData changes only
// when the read succeeds. Every failing step writes one console line.
// E_ACCESSDENIED when there was no block to read.
HRESULT GetIdFromRwFile(const RunState& run, DWORD dwSN, WORD wID, void* pData, WORD wSize,
                        BOOLEAN bBase);

// Why a read of ID wId into a record of wSize bytes failed, in words, from
// what IDCreate (hrCreate) and the read (hrRead) answered; pFile is the
// image's handle, still open, or null.
struct IDFILE; // an open image of the ID manager
std::string IdFailureReason(IDFILE* pFile, HRESULT hrCreate, HRESULT hrRead, WORD wId, WORD wSize);
// Name of an ID in warnings: the library's name of the ID ("EEPMEASSETID")
// where it has one, "ID <n>" for others.
std::string IdName(WORD wId);

// Room for a channel name: 80 bytes and the terminator.
constexpr std::size_t SLOTNAME_SIZE = 81;

// Writes the probe part of a row: channel names and newest values, time
// stamp, communication and measurement cycles, dirty counter and line end.
void PrintProbeDetail(const RunState& run, OutFile* pProbFile, const DASNODESTATUS* pDasNodeStatus);
// Name of a logical slot as 8-bit text in szSlotName (SLOTNAME_SIZE bytes);
// the empty name when logslotinfo.bin does not hold the slot.
void GetChannelName(const RunState& run, DWORD dwLogicalSlotID, char* szSlotName);

// Dotted text of an IPv4 address kept as the little-endian load of its four
// stored bytes (the first stored byte is the first number).
std::string FormatIPv4(DWORD dwAddr);

#endif
