// ID manager: small records, each named by a 16-bit ID, kept in an
// EEPROM-like image that lies at a start address inside a device file of the
// I/O manager (a RAM disk, or the base's flash device).
//
// Image layout, offsets from the image start S, multi-byte fields stored
// least significant byte first:
//   S + 0   detection header, 6 bytes: five bytes 0, then 0x38
//   S + 6   ID blocks, back to back:
//             +0 wCrc    CRC-CCITT mode 1 (XMODEM) over wId, wLength, data
//             +2 wId     ID number, 0xFFFF marks the end of the chain
//             +4 wLength number of data bytes that follow
//             +6 data
//           the chain ends with the marker 00 00 FF FF 00 00; the bytes after
//           it up to the image end are free.
// ID 1 holds the image's own description (EEPINFO, 6 bytes packed): the
// image size counted from S, then two bytes kept for the owner.
//
// IDs with bit 14 set may be written with IDWriteData; all others (ID 1
// among them) only with IDWriteProtectedData. 0 and 0xFFFF are never IDs.
#ifndef KV_IDMGR_H
#define KV_IDMGR_H

#include "ttypes.h"
#include "iomgr.h"
#include "datapack.h"

constexpr WORD IDMGR_ID_NONE = 0x0000;     // not an ID: the start of a walk
constexpr WORD IDMGR_ID_EEPINFO = 0x0001;  // the image's own EEPINFO
constexpr WORD IDMGR_ID_END = 0xFFFF;      // end marker of the chain
constexpr WORD IDMGR_ID_WRITABLE = 0x4000; // IDs with this bit take the normal write
constexpr BYTE IDMGR_DETECTION_BYTE = 0x38;
constexpr WORD IDMGR_HEADER_LENGTH = 6; // block header and detection header alike

// Header of one ID block, as it lies in memory.
struct IDBLOCK
{
    WORD wCrc;
    WORD wId;
    WORD wLength;
};

// Description of an image, kept as ID 1. Native size 8, packed 6.
struct EEPINFO
{
    DWORD dwEepSize; // image size in bytes from S, detection header included
    BYTE byExtra1;   // kept for the owner, not interpreted
    BYTE byExtra2;
};

// Optional last argument of reads and writes: a scratch buffer for the
// packed form and the descriptor that converts between it and the caller's
// native record. It counts only when both pointers are set.
struct IDPACKCONTEXT
{
    BYTE* pbyPacked;
    const DATAPACKDESCRIPTION* pDesc;
};

// Recursive mutex with a count of the acquisitions made through it.
struct IDMGR_MUTEX
{
    HIOOSMUTEX hMutex;
    WORD wUseCount;
};

// An open image. One allocation holds the record and, right after it, the
// device name.
struct IDFILE
{
    char* pszName;      // the device name, stored behind the record
    IDMGR_MUTEX tMutex; // serialises the calls on this handle
    PIOFILE pIoFile;    // the device, opened through the I/O manager
    BYTE byLockMode;    // IOLock set per device access: 3 read-write device, 1 read-only
    BOOLEAN bValid;     // image recognised at open or formatted since
    DWORD dwEepStart;   // S
    DWORD dwPos;        // device address of the header where the last walk stopped
    DWORD dwEepEnd;     // first address after the image
    DWORD dwFree;       // bytes still available for new blocks
    WORD wMaxIds;       // most steps one walk may make
    BYTE byRefCount;    // IDCreate calls not yet matched by IDClose
};
typedef IDFILE* PIDFILE;

// Longest device name the ID manager accepts.
constexpr DWORD IDMGR_MAX_NAME_LEN = 255;

// Open handles, newest first, and the mutex that guards the list.
extern SGL_LLIST* g_pidmgrFileList;
extern IDMGR_MUTEX g_idmgrFileListMutex;

// Starts the ID manager (creates the handle list). A second call does
// nothing. When the list cannot be created, IDCreate answers E_OUTOFMEMORY.
void IDInit(void);
// Drops the handle list; handles still open are not closed.
void IDExit(void);

// Opens the image at start address dwEepStart of the registered device
// pszName. S_OK: open and valid. S_FALSE: open, image not recognised (the
// handle must still be closed). Failure: no handle. Opening the same name and
// start address again hands out the same handle with one more reference.
HRESULT IDCreate(const char* pszName, PIDFILE* ppFile, DWORD dwEepStart);
// Drops one reference; the last closes the device and frees the handle.
HRESULT IDClose(PIDFILE pFile);

// Reads an ID into pRecord: the stored bytes as they are, or with a pack
// context the stored bytes into pbyPacked and their expanded form into the
// record (expanded even when the read fails). Writes exactly the stored
// length, whatever the caller's record holds: prefer IDReadDataBounded.
HRESULT IDReadData(PIDFILE pFile, WORD wId, void* pRecord, IDPACKCONTEXT* pCtx);
// Reads an ID into a record of wSize bytes. A stored block longer than wSize
// gives E_FAIL. Nothing is written unless the whole read succeeded (S_OK):
// then the first wLength bytes of the record receive the stored bytes and
// the rest keeps its content. With a pack context, wSize is the size of
// pbyPacked (it must hold the descriptor's packed length); on S_OK the
// stored bytes go to pbyPacked and their expanded form into the record.
HRESULT IDReadDataBounded(PIDFILE pFile, WORD wId, void* pRecord, WORD wSize, IDPACKCONTEXT* pCtx);
// As IDReadDataBounded, except that a block whose CRC fails is delivered
// too: the record receives its stored bytes as on S_OK, and the result is
// STG_E_CRCERROR. Every other failure leaves the record as it was. For
// service tools that want to see what a damaged block holds.
HRESULT IDReadDataSalvage(PIDFILE pFile, WORD wId, void* pRecord, WORD wSize, IDPACKCONTEXT* pCtx);

// Formats the image: detection header, ID 1 with *pInfo, end marker. Makes
// the handle valid on success. A size below 12 gives E_INVALIDARG.
HRESULT IDSetDeviceDefault(PIDFILE pFile, const EEPINFO* pInfo);
// Writes an ID with bit 14 set (E_ACCESSDENIED otherwise). A present ID is
// rewritten in place and must keep its length; a new one is appended. With a
// pack context wLength is not used: the packed form is written.
HRESULT IDWriteData(PIDFILE pFile, WORD wId, WORD wLength, const void* pRecord,
                    IDPACKCONTEXT* pCtx);
// As IDWriteData, for any ID.
HRESULT IDWriteProtectedData(PIDFILE pFile, WORD wId, WORD wLength, const void* pRecord,
                             IDPACKCONTEXT* pCtx);
// Stored length of an ID; E_PENDING (receiver 0) when it is not there.
HRESULT IDGetLength(PIDFILE pFile, WORD wId, WORD* pwLength);
// Raw access by device address (from the device start, not from S),
// without block structure, CRC or validity test.
HRESULT IDReadFromAddress(PIDFILE pFile, DWORD dwAddress, WORD wLength, void* pBuffer,
                          IDPACKCONTEXT* pCtx);
HRESULT IDWriteToAddress(PIDFILE pFile, DWORD dwAddress, WORD wLength, const void* pData,
                         IDPACKCONTEXT* pCtx);
HRESULT IDFlushIO(PIDFILE pFile);

// A walk over the chain by its headers alone, for tools that list what an
// image holds, damaged or not: no validity test of the image, no CRC check,
// no data read, no step bound (every step moves forward by a header at least,
// so the end of the device ends any walk). The caller judges each header.
struct IDCHAINWALK
{
    DWORD dwAddress; // device address of the current header
    IDBLOCK tHeader; // the header read there
};
// Puts the walk on the first block of the image (S + 6) and reads its header.
HRESULT IDChainFirst(PIDFILE pFile, IDCHAINWALK* pWalk);
// Moves the walk past the current block (its header and wLength data bytes)
// and reads the header there. Both answer S_OK when a whole header was read
// into tHeader (the end marker included); otherwise the failure of the device
// (a header that does not lie wholly within it), and tHeader keeps the
// header before. dwAddress moves in either case.
HRESULT IDChainNext(PIDFILE pFile, IDCHAINWALK* pWalk);

// Mutex records of the ID manager (same behaviour as IOMGR_*Mutex).
HRESULT IDMGR_CreateMutex(IDMGR_MUTEX* pMutex);
void IDMGR_CloseMutex(IDMGR_MUTEX* pMutex);
// TRUE when the caller already held the mutex.
BOOLEAN IDMGR_UseMutex(IDMGR_MUTEX* pMutex);
void IDMGR_UnuseMutex(IDMGR_MUTEX* pMutex);

// Walk and block primitives, exposed for the write path and for tests.
// IDMGR_FindID leaves the walk on the ID's header (S_OK) or on the end
// marker (E_PENDING); any other failure is E_FAIL.
HRESULT IDMGR_GoToNextID(PIDFILE pFile, IDBLOCK* pHeader);
HRESULT IDMGR_FindID(PIDFILE pFile, WORD wId);
HRESULT IDMGR_GetData(PIDFILE pFile, WORD wId, BYTE* pbyBuffer);
// Block CRC over wId, wLength (as stored) and wLength data bytes.
WORD IDMGR_CalcCRC_CCITT(const IDBLOCK* pHeader, const BYTE* pbyData);

#endif
