// Image inspector: walks one storage block (a 1024-byte info block or a
// 512-byte configuration block) with the storage library's ID manager and
// decodes every ID it finds with the system ID table; prints the result as
// text or as JSON. It only reads: the block is lent to the library as a RAM
// disk over a private copy.
#ifndef KV_INSPECT_H
#define KV_INSPECT_H

#include "eedefint.h"
#include "idmgr.h"
#include "ttypes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvinspect {

enum class BlockKind
{
    Info,          // 1024 bytes, storage kind 0
    Configuration, // 512 bytes, storage kind 1
};

// Why the walk over the chain of ID blocks ended.
enum class StopReason
{
    EndMarker,     // a header with ID 0xFFFF: the chain's end
    ErasedFlash,   // six bytes 0xFF where a header should be: never written
    DamagedRecord, // detection header wrong, a record runs past the block's
                   // end, no room for the next header, or a read failed
    CrcError,      // a record whose CRC does not match: its length, and so
                   // everything after it, cannot be trusted
};

// One field of a decoded record, in descriptor order.
struct Element
{
    DWORD dwOffset = 0;         // native offset
    BYTE byType = 0;            // DP_BYTE .. DP_DWORD_SWAP
    std::vector<DWORD> indexes; // array indexes, outermost first; empty outside arrays
    DWORD dwValue = 0;
};

// One ID found by the walk.
struct IdEntry
{
    DWORD dwOffset = 0; // offset of the block header within the block
    WORD wId = 0;
    WORD wLength = 0; // stored data length
    WORD wCrc = 0;    // stored CRC
    bool bCrcOk = false;
    std::vector<BYTE> data; // the stored bytes

    // From the system ID table (or, for ID 1, from the ID manager).
    int nRow = -1;                 // row of the system ID table, -1 when none
    const char* pszName = nullptr; // name the system gives the ID, if any
    const char* pszDescriptor = nullptr;
    std::optional<BYTE> storage;  // storage kind the table gives
    bool bStorageMatches = false; // storage kind equals the block's
    std::optional<DWORD> packedLength;
    bool bSecret = false; // shown only on request

    bool bDecoded = false; // elements hold the expanded record
    std::vector<Element> elements;

    // Why the ID cannot be read or decoded (CRC, a stored length that is
    // not its layout's, a read the ID manager refuses); empty when it can.
    std::string sDamage;
};

// A decoded field as a reader wants it: named where the record layout
// names it, texts stored as UTF-16 or bytes joined into one text, floats as
// numbers. The raw values stay in IdEntry::elements.
struct ReadableField
{
    DWORD dwOffset = 0;        // native offset of its first element
    std::string sName;         // layout name with indexes, or the type with indexes
    std::string sKind;         // "number", "float", "text"
    std::string sValue;        // readable value (a text in UTF-8, unquoted)
    std::string sRaw;          // the raw value(s): "3253731328 (0xC1F00000)", code units
    std::size_t nElements = 1; // elements it stands for
};
std::vector<ReadableField> ReadableFields(const IdEntry& e);

// What the ID manager itself says of a block when it opens it.
struct BlockReport
{
    std::string sFile;       // label of the block (file name or export record)
    std::optional<DWORD> sn; // serial number, for blocks taken from an export
    BlockKind kind = BlockKind::Info;
    std::size_t cbSize = 0;

    HRESULT hrOpen = E_FAIL;  // IDCreate: S_OK valid, S_FALSE not valid
    HRESULT hrInfo = E_FAIL;  // read of ID 1 through the ID manager
    EEPINFO info = {0, 0, 0}; // valid when hrInfo is S_OK

    std::vector<IdEntry> ids;
    DWORD dwStopOffset = 0;
    StopReason stop = StopReason::DamagedRecord;

    bool Valid() const { return hrOpen == S_OK; }
    // IDs with a damage reason.
    std::size_t DamagedIds() const
    {
        std::size_t n = 0;
        for (const IdEntry& e : ids)
            n += e.sDamage.empty() ? 0 : 1;
        return n;
    }
    // Readable: the ID manager accepts the image, the walk ran to the
    // chain's end without meeting damage, and every ID reads and decodes.
    bool Damaged() const
    {
        return !Valid() || (stop != StopReason::EndMarker && stop != StopReason::ErasedFlash) ||
               DamagedIds() > 0;
    }
};

// Size of a block of this kind; a size that is neither gives no kind.
std::optional<BlockKind> KindOfSize(std::size_t cb);
BYTE StorageOf(BlockKind kind);

const char* KindName(BlockKind kind);    // "info", "configuration"
const char* StorageName(BYTE byStorage); // "info", "configuration", "private", "unknown"
const char* StopName(StopReason stop);   // "end marker", ...
const char* TypeName(BYTE byType);       // "byte", "word", ...

// Packed length of the row's descriptor (its native record packed).
DWORD PackedLengthOf(const IDSTGINFO& row);
// Name of a descriptor of the system ID table, or nullptr.
const char* DescriptorName(const DATAPACKDESCRIPTION* pDesc);
// IDs whose content is a secret (the calibration password).
bool IsSecretId(WORD wId);

// The fields of a native record, as the descriptor lays them out, with their
// values read from pbyNative (cbNative bytes). Fields that would lie outside
// the record are left out.
std::vector<Element> ListElements(const DATAPACKDESCRIPTION* pDesc, const BYTE* pbyNative,
                                  std::size_t cbNative);

// Walks one block. cb must be 512 or 1024 (KindOfSize); the bytes are
// copied, never changed. Starts and stops the I/O manager and the ID
// manager around the walk, so it must not run beside other users of them.
BlockReport InspectBlock(std::string sFile, const BYTE* pbyBlock, std::size_t cb);

struct PrintOptions
{
    bool bShowSecrets = false;
};

// Appends the text form of one block.
void AppendText(std::string& out, const BlockReport& block, const PrintOptions& opt);
// The JSON document of a list of blocks (an array, one object per block).
std::string ToJson(const std::vector<BlockReport>& blocks, const PrintOptions& opt);

// Blocks of an export directory: the base's two from getbase.bin and every
// node's two from getnodes.bin (records whose SN is unset are skipped).
// With an SN only that device's blocks. Notes on missing or cut files are
// appended to notes. False with a message when nothing could be read.
struct ExportBlock
{
    std::string sLabel;
    DWORD dwSn = 0;
    std::vector<BYTE> bytes;
};
bool ReadExportBlocks(const std::string& sDir, std::optional<DWORD> sn,
                      std::vector<ExportBlock>& blocks, std::vector<std::string>& notes,
                      std::string& error);

} // namespace kvinspect

#endif
