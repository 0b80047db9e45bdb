/*
 * Reads binary memory blocks of devices, follows the chain of ID records in them and prints what
 * the records hold as text or JSON. ReadExportBlocks cuts the blocks out of an export directory;
 * InspectBlock opens a private copy of one through the ID manager, reads ID 1 and then walks the
 * chain. For each record Describe looks up the layout and decodes the bytes, and FindDamage, which
 * needs the packed length that Describe has set, says why a record is unusable. The resulting
 * BlockReport goes to AppendText or ToJson, which share ReadableFields to turn raw elements into
 * named values. Decoding rests on descriptor tables, and descriptors are compared by address
 * throughout, not by content. Hiding secret IDs is done by the printers; the report itself holds
 * their bytes and decoded elements.
 */
#include "inspect.h"

#include "dastypes.h"
#include "datapack.h"
#include "idmgr.h"
#include "idsession.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace kvinspect {

namespace {

// The name given to IdImageSession along with a block's bytes. InspectBlock uses the same name for
// each block, with a session that ends when the call does.
constexpr const char* kDisk = "KV_INSPECT_BLOCK";

// The descriptors that rows of the system ID table name (and the one of
// ID 1), so that a listing can say which layout decoded a record.
struct NamedDesc
{
    // Compared by address in DescriptorName, so a copy of a table with equal contents would not be
    // found.
    const DATAPACKDESCRIPTION* pDesc;
    const char* pszName;
};
// The printed name is the identifier itself, so renaming a descriptor changes the text listing and
// the "descriptor" value in the JSON.
#define KV_DESC(name)                                                                              \
    {                                                                                              \
        name, #name                                                                                \
    }
// Serves for naming alone: a descriptor that is not listed here still decodes, but DescriptorName
// returns null for it and the printers leave its name out.
const NamedDesc kDescriptors[] = {
    KV_DESC(g_PackEepDevIdent),
    KV_DESC(g_PackEepDevProdInfo),
    KV_DESC(g_PackDevSevInfo),
    KV_DESC(g_PackTOptions),
    KV_DESC(g_PackEthernetInterfaceData),
    KV_DESC(g_PackIPConfigData),
    KV_DESC(g_PackTcpIpTargetAddress),
    KV_DESC(g_PackTimeZoneInformation),
    KV_DESC(g_PackDisplayConfig),
    KV_DESC(g_PackTSystemName),
    KV_DESC(g_PackAdjustData),
    KV_DESC(g_PackMeasSet),
    KV_DESC(g_PackEepCalInfo),
    KV_DESC(g_PackTAddUsrStgs),
    KV_DESC(g_PackTRFClientStatus),
    KV_DESC(g_PackTRouterData),
    KV_DESC(g_PackTRFBaseStatus),
    KV_DESC(g_PackTMeasInfo),
    KV_DESC(g_PackTBaseConf),
    KV_DESC(g_PackGSMConfig),
    KV_DESC(g_PackProbeAlarmSettings),
    KV_DESC(g_PackEthernetClientSettings),
    KV_DESC(g_PackEthernetClientDebug),
    KV_DESC(g_PackEthernetClientStatus),
    KV_DESC(g_PackAdjustOC),
    KV_DESC(g_PackCalPassword),
    KV_DESC(g_PackAsicCommParam),
    KV_DESC(g_PackEepInfo),
    KV_DESC(g_PackCalActive),
    KV_DESC(g_PackIntegrationParam),
    KV_DESC(g_PackIntegrationReset),
    KV_DESC(g_PackBaseFlags),
    KV_DESC(g_PackUdpRfBridgeStgs),
    KV_DESC(g_PackNodeLimits),
    KV_DESC(g_PackTDcuConf),
    KV_DESC(g_PackTourSettings),
    KV_DESC(g_PackMeasViewSettings),
    KV_DESC(g_PackLastSystemError),
    KV_DESC(g_PackRfPing),
    KV_DESC(g_PackPrinterSettings),
    KV_DESC(g_PackQ320HTDesc),
    KV_DESC(g_PackRoutingTable),
    KV_DESC(g_PackTiTCPStgs),
    KV_DESC(g_PackNodeFlags),
    KV_DESC(g_PackRFServiceConf),
    KV_DESC(g_PackDcuAddr),
    KV_DESC(g_PackRadioHostSN),
};
#undef KV_DESC

// ---- Listing the fields of a descriptor ----------------------------------

DWORD WidthOf(BYTE byType)
{
    // Zero means that the type byte is no plain value, such as a struct, an array or an unknown
    // code. Field and CountField take zero as "nothing to read".
    switch (byType) {
    case DP_BYTE:
        return 1;
    case DP_WORD:
    case DP_WORD_SWAP:
        return 2;
    case DP_DWORD:
    case DP_DWORD_SWAP:
        return 4;
    default:
        return 0;
    }
}

// Follows a descriptor over a native record and collects one Element per plain value, in
// descriptor order. Structs and arrays of structs recurse through Walk, and m_indexes serves as a
// stack of the array positions open at the moment. The record is borrowed, so it must outlive the
// lister.
class ElementLister
{
  public:
    ElementLister(const BYTE* pbyNative, std::size_t cbNative)
        : m_pbyNative(pbyNative), m_cbNative(cbNative)
    {
    }

    // Descriptors are constant tables of the library; the depth bound only
    // guards against a table that names itself.
    void Walk(const DATAPACKDESCRIPTION* pDesc, std::uint64_t qwBase, int nDepth)
    {
        if (pDesc == nullptr || nDepth > 16)
            return;
        // The step differs by entry: one slot for a plain field, two for a struct, three for an
        // array of plain values and four for an array of structs. A wrong step would take an
        // offset or a pointer for a type code. Only DP_END ends the loop, so each table has to
        // close with it.
        for (const DATAPACKDESCRIPTION* p = pDesc; (p->dwDesc & 0xFF) != DP_END;) {
            // The low byte is the type. For a plain field or a struct the high word is its offset
            // from qwBase: a high word of 0x0010 places it 16 bytes in. For an array, the second
            // byte is the element type and the high word is the count, or the type of the count
            // field.
            const DWORD dwFirst = p->dwDesc;
            const BYTE byType = static_cast<BYTE>(dwFirst);
            const WORD wHigh = static_cast<WORD>(dwFirst >> 16);
            if (byType == DP_STRUCT) {
                // The offset is added to the base on the way down, so the listed offsets count
                // from the start of the outermost record: a field at 4 in a struct at 16 is listed
                // at 20.
                Walk(p[1].pDesc, qwBase + wHigh, nDepth + 1);
                p += 2;
            } else if (byType == DP_ARRAY || byType == DP_VARARRAY) {
                const BYTE byElemType = static_cast<BYTE>(dwFirst >> 8);
                // The second slot holds the stride in its low word and, for a variable array, the
                // offset of the count field in its high word. The third slot is the offset of
                // element 0.
                const DWORD dwStride = p[1].dwDesc & 0xFFFF;
                const DWORD dwOffset0 = p[2].dwDesc;
                DWORD dwCount = wHigh;
                // A variable array takes its count from the record itself, at an offset from the
                // same base as the array. The record must therefore be expanded before it is
                // listed.
                if (byType == DP_VARARRAY)
                    dwCount = CountField(qwBase + (p[1].dwDesc >> 16), static_cast<BYTE>(wHigh));
                const DATAPACKDESCRIPTION* pElemDesc = nullptr;
                if (byElemType == DP_STRUCT) {
                    pElemDesc = p[3].pDesc;
                    p += 4;
                } else {
                    p += 3;
                }
                for (DWORD k = 0; k < dwCount; ++k) {
                    // Computed in 64 bits, so that a large count times the stride cannot wrap to a
                    // small offset and pass the check below. With base 0, first offset 4 and
                    // stride 8, element 3 lies at 28.
                    const std::uint64_t qwAt = qwBase + dwOffset0 + std::uint64_t{k} * dwStride;
                    if (qwAt >= m_cbNative)
                        break; // the rest of the array lies outside the record
                    // Pushed before the element is visited and popped after it, so each value gets
                    // the full path to it. Value 2 of an inner array in record 1 of an outer one
                    // carries {1, 2}. An exit between push and pop would shift the indexes of
                    // whatever follows.
                    m_indexes.push_back(k);
                    if (byElemType == DP_STRUCT)
                        Walk(pElemDesc, qwAt, nDepth + 1);
                    else
                        Field(qwAt, byElemType);
                    m_indexes.pop_back();
                }
            } else {
                Field(qwBase + wHigh, byType);
                p += 1;
            }
        }
    }

    // Moves the list out, so it is meant to be called once, after Walk.
    std::vector<Element> Take() { return std::move(m_elements); }

  private:
    void Field(std::uint64_t qwAt, BYTE byType)
    {
        const DWORD dwWidth = WidthOf(byType);
        // A value that would reach past the end of the record is dropped without a sign, so the
        // list can be shorter than the descriptor suggests.
        if (dwWidth == 0 || qwAt + dwWidth > m_cbNative)
            return;
        Element e;
        e.dwOffset = static_cast<DWORD>(qwAt);
        e.byType = byType;
        e.indexes = m_indexes;
        const BYTE* pb = m_pbyNative + qwAt;
        // The native record holds the field in memory order, as expanding
        // left it; the exchanging types were exchanged on the way.
        if (dwWidth == 1) {
            // Narrow values are widened without sign: a byte 0xFF becomes 255, not -1.
            e.dwValue = pb[0];
        } else if (dwWidth == 2) {
            WORD w;
            std::memcpy(&w, pb, sizeof w);
            e.dwValue = w;
        } else {
            std::memcpy(&e.dwValue, pb, sizeof e.dwValue);
        }
        m_elements.push_back(std::move(e));
    }

    DWORD CountField(std::uint64_t qwAt, BYTE byType)
    {
        const DWORD dwWidth = WidthOf(byType);
        // A count that cannot be read gives 0, which makes the array empty rather than ending the
        // listing.
        if (dwWidth == 0 || qwAt + dwWidth > m_cbNative)
            return 0;
        // Must start at zero, since a count of one or two bytes fills just the low part and the
        // rest has to stay clear.
        DWORD dw = 0;
        std::memcpy(&dw, m_pbyNative + qwAt, dwWidth); // little-endian hosts only
        return dw;
    }

    const BYTE* m_pbyNative;
    std::size_t m_cbNative;
    // Positions in the arrays open at the moment, outermost first; each Element takes a copy.
    std::vector<DWORD> m_indexes;
    std::vector<Element> m_elements;
};

// Expands the stored bytes through the descriptor into a zeroed native
// record of cbNative bytes and lists its fields.
std::vector<Element> Decode(const DATAPACKDESCRIPTION* pDesc, std::size_t cbNative,
                            const std::vector<BYTE>& packed)
{
    // At least one byte, so that data() points to something even for a layout of length zero. The
    // zeros give a fixed value to padding and to whatever the descriptor does not fill.
    std::vector<BYTE> native(std::max<std::size_t>(cbNative, 1), 0);
    // Takes no length: the descriptor alone decides how many packed bytes are read. The caller
    // must have checked that the stored length equals the packed length, as Describe does.
    ExpandData(native.data(), packed.data(), pDesc);
    return ListElements(pDesc, native.data(), cbNative);
}

// Fills in what the system ID table (or the ID manager, for ID 1) knows of
// an entry, and decodes it when its stored length is the packed length.
void Describe(IdEntry& e, BlockKind kind)
{
    // Set before any return below, so that IDs without a known layout or with a wrong length are
    // marked as well.
    e.bSecret = IsSecretId(e.wId);
    e.pszName = GetIdName(e.wId);
    const DATAPACKDESCRIPTION* pDesc = nullptr;
    std::size_t cbNative = 0;
    // ID 1 has its layout and packed length fixed here instead of coming from the table, and its
    // nRow and storage stay unset. A stored length of 8, say, would leave it undecoded.
    if (e.wId == IDMGR_ID_EEPINFO) {
        e.pszName = "EEPINFO";
        pDesc = g_PackEepInfo;
        cbNative = sizeof(EEPINFO);
        e.packedLength = 6;
    } else if (const IDSTGINFO* pRow = GetIdsStgInfo(e.wId)) {
        // The row number is the distance from the start of mg_IdStgInfo, which holds because
        // GetIdsStgInfo returns a pointer into that table.
        e.nRow = static_cast<int>(pRow - mg_IdStgInfo);
        e.storage = pRow->byStorage;
        // A record kept in the other kind of block is marked by this flag but still decoded.
        e.bStorageMatches = pRow->byStorage == StorageOf(kind);
        pDesc = pRow->pPackDesc;
        cbNative = pRow->wLength;
        e.packedLength = PackedLengthOf(*pRow);
    }
    if (pDesc == nullptr)
        return;
    e.pszDescriptor = DescriptorName(pDesc);
    // The lengths must be equal, because ExpandData reads exactly what the layout asks for. The
    // CRC plays no part here: a record with a bad CRC and a fitting length is decoded too, and
    // FindDamage marks it afterwards.
    if (e.packedLength && *e.packedLength == e.wLength) {
        e.elements = Decode(pDesc, cbNative, e.data);
        e.bDecoded = true;
    }
}

// Why an ID of the walk cannot be read or decoded, if it cannot: its CRC,
// a stored length other than the packed length of its layout, or the ID
// manager's own read (the path the analyser takes) failing.
void FindDamage(PIDFILE pFile, IdEntry& e, std::size_t cbBlock)
{
    char sz[160];
    // Comes first because a wrong CRC puts the length itself in doubt, which would make the length
    // test below meaningless. Only the first reason found is kept.
    if (!e.bCrcOk) {
        e.sDamage = "CRC does not match: its length and everything after it cannot be trusted";
        return;
    }
    // An ID without a known layout has no packed length and passes this test; it is then judged by
    // the ID manager's read alone.
    if (e.packedLength && *e.packedLength != e.wLength) {
        std::snprintf(sz, sizeof sz,
                      "stored length %u is not the packed length %lu of its layout: cannot be "
                      "decoded",
                      static_cast<unsigned>(e.wLength),
                      static_cast<unsigned long>(*e.packedLength));
        e.sDamage = sz;
        return;
    }
    if (e.wId == IDMGR_ID_EEPINFO)
        return; // read through the ID manager with the block
    // As large as the block, which has room for the stored bytes of any record that Walk lets
    // through. The bytes read are thrown away; only the result code counts.
    std::vector<BYTE> record(cbBlock, 0);
    const HRESULT hr =
        IDReadDataBounded(pFile, e.wId, record.data(), static_cast<WORD>(record.size()), nullptr);
    if (FAILED(hr)) {
        std::snprintf(sz, sizeof sz, "the ID manager cannot read it (0x%08lX)",
                      static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
        e.sDamage = sz;
    }
}

// Walks the chain from the detection header: one entry per record whose
// bytes lie within the block, up to the first sign of its end or damage.
void Walk(PIDFILE pFile, BlockReport& r)
{
    const DWORD dwSize = static_cast<DWORD>(r.cbSize);
    // The exits of this function go through here, so the reason and its offset are set together.
    // Records listed before the stop stay in the report.
    auto stop = [&](StopReason why, DWORD dwAt) {
        r.stop = why;
        r.dwStopOffset = dwAt;
    };

    BYTE abyDetection[IDMGR_HEADER_LENGTH];
    if (FAILED(IDReadFromAddress(pFile, 0, IDMGR_HEADER_LENGTH, abyDetection, nullptr)))
        return stop(StopReason::DamagedRecord, 0);
    // Tested before the detection byte, so that a blank block is reported as erased rather than
    // damaged.
    if (std::all_of(std::begin(abyDetection), std::end(abyDetection),
                    [](BYTE b) { return b == 0xFF; }))
        return stop(StopReason::ErasedFlash, 0);
    if (abyDetection[5] != IDMGR_DETECTION_BYTE)
        return stop(StopReason::DamagedRecord, 0);

    // The walk of the ID manager moves forward by a header at least per
    // record, so the block's size bounds the number of steps.
    IDCHAINWALK walk;
    // The loop has no condition of its own and ends by one of the returns inside it. IDChainNext
    // finds the next record from the length of the current one, so the checks on that length must
    // pass before the loop goes round.
    for (HRESULT hr = IDChainFirst(pFile, &walk);; hr = IDChainNext(pFile, &walk)) {
        const DWORD dwPos = walk.dwAddress;
        // With a header of six bytes, a block of 100 bytes still has room for one at offset 94 but
        // not at 95. The position is tested before hr and before the header is looked at.
        if (dwPos + IDMGR_HEADER_LENGTH > dwSize)
            return stop(StopReason::DamagedRecord, dwPos); // no room for an end marker
        if (FAILED(hr))
            return stop(StopReason::DamagedRecord, dwPos);
        const IDBLOCK& tHeader = walk.tHeader;
        // Erased flash: all six header bytes 0xFF.
        if (tHeader.wCrc == 0xFFFF && tHeader.wId == 0xFFFF && tHeader.wLength == 0xFFFF)
            return stop(StopReason::ErasedFlash, dwPos);
        // The ID alone makes an end marker; its CRC and length are not looked at.
        if (tHeader.wId == IDMGR_ID_END)
            return stop(StopReason::EndMarker, dwPos);
        const DWORD dwDataAt = dwPos + IDMGR_HEADER_LENGTH;
        // Must come before the data is sized and read. In a block of 100 bytes, a record at 80
        // with a six-byte header and length 20 would end at 106 and is refused. Such a record is
        // not listed; only its offset is reported.
        if (dwDataAt + tHeader.wLength > dwSize)
            return stop(StopReason::DamagedRecord, dwPos); // runs past the block's end

        IdEntry e;
        e.dwOffset = dwPos;
        e.wId = tHeader.wId;
        e.wLength = tHeader.wLength;
        e.wCrc = tHeader.wCrc;
        e.data.assign(tHeader.wLength, 0);
        // A record without data is valid. Its read is skipped, since an empty vector may have no
        // buffer to give.
        if (tHeader.wLength != 0 &&
            FAILED(IDReadFromAddress(pFile, dwDataAt, tHeader.wLength, e.data.data(), nullptr)))
            return stop(StopReason::DamagedRecord, dwPos);
        e.bCrcOk = IDMGR_CalcCRC_CCITT(&tHeader, e.data.data()) == tHeader.wCrc;
        // Describe has to run first: FindDamage compares the stored length with the packed length
        // it fills in.
        Describe(e, r.kind);
        FindDamage(pFile, e, r.cbSize);
        // Kept aside because e is moved from on the next line.
        const bool bCrcOk = e.bCrcOk;
        r.ids.push_back(std::move(e));
        // The bad record is listed, as the last one, but the walk cannot go on: the next position
        // would come from a length that may be wrong.
        if (!bCrcOk)
            return stop(StopReason::CrcError, dwPos);
    }
}

// ---- Readable values ---------------------------------------------------------

enum class FieldKind
{
    // Number and Float keep one readable field per element. The two text kinds make ReadableFields
    // join neighbouring elements into one string.
    Number,
    Float,
    Utf16Text,
    ByteText,
};

// A field of a native record that its layout names: nCount elements of
// cbElement bytes from nOffset on, nStride apart (arrays of records).
struct NamedField
{
    // The layout that the offsets below belong to. The same offset means something else under
    // another descriptor, so FieldAt checks this first.
    const DATAPACKDESCRIPTION* pDesc;
    std::size_t nOffset;
    std::size_t cbSize; // bytes of the field within one record of an array
    const char* pszName;
    FieldKind kind;
    std::size_t nStride; // 0: not within an array of records
    // Records in the array, or 1 for a field outside one. Offsets past the last record do not
    // match.
    std::size_t nCount;
};

// Offset, size and printed name all come from the struct member, so they follow a change to the
// struct. Nothing checks that desc describes type; that pairing has to be kept right by hand.
#define KV_FIELD(desc, type, member, kind)                                                         \
    {                                                                                              \
        desc, offsetof(type, member), sizeof(type::member), #member, FieldKind::kind, 0, 1         \
    }
// For a member that is an array of inner records. If the array starts at 4, the inner records take
// 8 bytes and sub sits 4 into each, then the first offset is 8 and the stride 8. The count is the
// size of the whole array divided by that of one record.
#define KV_SUBFIELD(desc, type, member, inner, sub, kind)                                          \
    {                                                                                              \
        desc, offsetof(type, member) + offsetof(inner, sub), sizeof(inner::sub), #member "." #sub, \
            FieldKind::kind, sizeof(inner), sizeof(type::member) / sizeof(inner)                   \
    }
using namespace eedef;
// Offsets refer to the expanded native record, not to the packed bytes. A value that no row covers
// is still shown, under its type name. The rows written out in full are members of a nested struct
// that is not an array, which neither macro can express.
const NamedField kNamedFields[] = {
    KV_FIELD(g_PackEepInfo, EEPINFO, dwEepSize, Number),
    KV_FIELD(g_PackEepInfo, EEPINFO, byExtra1, Number),
    KV_FIELD(g_PackEepInfo, EEPINFO, byExtra2, Number),
    KV_FIELD(g_PackTSystemName, TSYSTEMNAME, eszName, Utf16Text),
    KV_FIELD(g_PackTimeZoneInformation, TIMEZONEINFORMATION, lBias, Number),
    KV_FIELD(g_PackTimeZoneInformation, TIMEZONEINFORMATION, eszStandardName, Utf16Text),
    KV_FIELD(g_PackTimeZoneInformation, TIMEZONEINFORMATION, tStandardDate, Number),
    KV_FIELD(g_PackTimeZoneInformation, TIMEZONEINFORMATION, lStandardBias, Number),
    KV_FIELD(g_PackTimeZoneInformation, TIMEZONEINFORMATION, eszDaylightName, Utf16Text),
    KV_FIELD(g_PackTimeZoneInformation, TIMEZONEINFORMATION, tDaylightDate, Number),
    KV_FIELD(g_PackTimeZoneInformation, TIMEZONEINFORMATION, lDaylightBias, Number),
    KV_FIELD(g_PackMeasSet, TMEASSET, dwMeasLogTimeSlice, Number),
    KV_FIELD(g_PackMeasSet, TMEASSET, dwComTimeSlice, Number),
    KV_FIELD(g_PackMeasSet, TMEASSET, dwMeasLogStartTime, Number),
    KV_FIELD(g_PackMeasSet, TMEASSET, dwComSyncSlice, Number),
    KV_FIELD(g_PackMeasSet, TMEASSET, wMaxFramesPerTrans, Number),
    KV_FIELD(g_PackMeasSet, TMEASSET, dwComRetrySlice, Number),
    {g_PackMeasSet, offsetof(TMEASSET, tTcParam) + offsetof(TCPARAM, byTcType),
     sizeof(TCPARAM::byTcType), "tTcParam.byTcType", FieldKind::Number, 0, 1},
    {g_PackMeasSet, offsetof(TMEASSET, tTcParam) + offsetof(TCPARAM, fSurfaceFactor),
     sizeof(TCPARAM::fSurfaceFactor), "tTcParam.fSurfaceFactor", FieldKind::Float, 0, 1},
    {g_PackMeasSet, offsetof(TMEASSET, tAKParam) + offsetof(AKPARAM, byUIMode), 1,
     "tAKParam.byUIMode", FieldKind::Number, 0, 1},
    {g_PackMeasSet, offsetof(TMEASSET, tAKParam) + offsetof(AKPARAM, byRange), 1,
     "tAKParam.byRange", FieldKind::Number, 0, 1},
    {g_PackMeasSet, offsetof(TMEASSET, tAKParam) + offsetof(AKPARAM, byAKFlags), 1,
     "tAKParam.byAKFlags", FieldKind::Number, 0, 1},
    {g_PackMeasSet, offsetof(TMEASSET, tAKParam) + offsetof(AKPARAM, byMUFPower), 1,
     "tAKParam.byMUFPower", FieldKind::Number, 0, 1},
    KV_FIELD(g_PackTRFBaseStatus, RFBASESTATUS, bValid, Number),
    KV_FIELD(g_PackTRFBaseStatus, RFBASESTATUS, byRFChannel, Number),
    KV_FIELD(g_PackTRFBaseStatus, RFBASESTATUS, byNetId, Number),
    KV_SUBFIELD(g_PackRoutingTable, TROUTINGTABLE, atEntries, TROUTINGTABLEENTRY, dwNodeSeNumb,
                Number),
    KV_SUBFIELD(g_PackRoutingTable, TROUTINGTABLE, atEntries, TROUTINGTABLEENTRY, byHopCount,
                Number),
    KV_FIELD(g_PackRadioHostSN, RADIOHOSTSN, dwRadioHostSN, Number),
    KV_FIELD(g_PackTcpIpTargetAddress, TCPIPTARGETADDRESS, abyHost, ByteText),
    {g_PackIPConfigData, offsetof(IPCONFIGDATA, tIpData) + offsetof(IPDATA, abyText),
     sizeof(IPDATA::abyText), "tIpData.abyText", FieldKind::ByteText, 0, 1},
    KV_SUBFIELD(g_PackEepCalInfo, EEPCALINFO, atCalInfo, TCALINFO, abyText, ByteText),
    // A channel's alarm setting: its flags, then three limits that are
    // floats (low, high, hysteresis), then a delay.
    KV_SUBFIELD(g_PackProbeAlarmSettings, PROBEALARMSETTINGS, atChannels, CHANNELALARMSETTING,
                dwValue5, Float),
    KV_SUBFIELD(g_PackProbeAlarmSettings, PROBEALARMSETTINGS, atChannels, CHANNELALARMSETTING,
                dwValue6, Float),
    KV_SUBFIELD(g_PackProbeAlarmSettings, PROBEALARMSETTINGS, atChannels, CHANNELALARMSETTING,
                dwValue7, Float),
    KV_SUBFIELD(g_PackProbeAlarmSettings, PROBEALARMSETTINGS, atChannels, CHANNELALARMSETTING,
                dwValue8, Number),
};
#undef KV_FIELD
#undef KV_SUBFIELD

// The named field an element at dwOffset of a record of pDesc belongs to,
// and the index of the record within an array of records.
const NamedField* FieldAt(const DATAPACKDESCRIPTION* pDesc, DWORD dwOffset, std::size_t& nRecord)
{
    for (const NamedField& f : kNamedFields) {
        // The offset test also protects the unsigned subtraction below, which would wrap for an
        // element in front of the field.
        if (f.pDesc != pDesc || dwOffset < f.nOffset)
            continue;
        const std::size_t nRel = dwOffset - f.nOffset;
        // Take a field at 8 with 4 bytes, stride 8 and count 3. Offset 24 is 16 in, so record 2,
        // position 0: a match. Offset 20 is 12 in, so record 1, position 4: past the field. Offset
        // 32 gives record 3: past the array. nRecord is also written for rows that fail, so it
        // means something only when a field is returned.
        nRecord = f.nStride == 0 ? 0 : nRel / f.nStride;
        const std::size_t nIn = f.nStride == 0 ? nRel : nRel % f.nStride;
        if (nRecord < f.nCount && nIn < f.cbSize)
            return &f;
    }
    return nullptr;
}

// A code point appended as UTF-8; what is not a character becomes U+FFFD.
void AppendUtf8(std::string& out, std::uint32_t cp)
{
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // For example 0xB0, the degree sign, becomes C2 B0.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // For example U+20AC becomes E2 82 AC. Surrogates would fall in this range too, which is
        // why they are replaced above.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Code units (UTF-16, or bytes as Latin-1) up to the first zero, as UTF-8.
std::string TextOf(const std::vector<DWORD>& units, bool bUtf16)
{
    std::string s;
    // Ends at the first zero or at the end of the field, so a text that fills its field completely
    // needs no terminator.
    for (std::size_t i = 0; i < units.size() && units[i] != 0; ++i) {
        std::uint32_t cp = units[i];
        // A high surrogate is joined only with a low one right behind it. Half a pair, also one
        // cut off by the end of the field, goes on alone and becomes U+FFFD in AppendUtf8.
        if (bUtf16 && cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() &&
            units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i skips the
            // low half, which is used up.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(s, cp);
    }
    return s;
}

// Decimal, then hex padded to the width of the type: a word of 300 gives "300 (0x012C)" and a byte
// of 5 gives "5 (0x05)".
std::string RawText(DWORD dwValue, BYTE byType)
{
    char sz[40];
    std::snprintf(sz, sizeof sz, "%lu (0x%0*lX)", static_cast<unsigned long>(dwValue),
                  static_cast<int>(WidthOf(byType) * 2), static_cast<unsigned long>(dwValue));
    return sz;
}

// ---- Text ------------------------------------------------------------------

// MinGW's printf is C99's (%zu) only under its own name for the format.
#ifdef __MINGW_PRINTF_FORMAT
#define KV_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define KV_PRINTF_FORMAT printf
#endif
// The attribute lets the compiler check the arguments, which start at parameter 3, against the
// format in parameter 2.
void Appendf(std::string& out, const char* szFormat, ...)
    __attribute__((format(KV_PRINTF_FORMAT, 2, 3)));
void Appendf(std::string& out, const char* szFormat, ...)
{
    // One call adds at most 511 characters; longer output is cut. Text without a known bound is
    // better appended directly, as the data and the field values are.
    char sz[512];
    va_list args;
    va_start(args, szFormat);
    const int n = std::vsnprintf(sz, sizeof sz, szFormat, args);
    va_end(args);
    // vsnprintf returns the length it would have needed, not what it wrote: for 600 only the 511
    // characters in the buffer may be taken. A negative result, an error, adds nothing.
    if (n > 0)
        out.append(sz, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof sz - 1));
}

// Two digits per byte with single spaces between, as in "0A FF"; no bytes give an empty string.
// HexCompact relies on the space being the only separator.
std::string HexBytes(const BYTE* pb, std::size_t cb)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(cb * 3);
    for (std::size_t i = 0; i < cb; ++i) {
        if (i != 0)
            s += ' ';
        s += kDigits[pb[i] >> 4];
        s += kDigits[pb[i] & 0x0F];
    }
    return s;
}

// {1, 2} becomes "[1][2]"; a value outside any array gets an empty string.
std::string IndexText(const std::vector<DWORD>& indexes)
{
    std::string s;
    for (DWORD k : indexes) {
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on
        // "[" + std::string at -O3.
        s += '[';
        s += std::to_string(k);
        s += ']';
    }
    return s;
}

// Has to pick the same descriptor that Describe used for decoding, because an IdEntry keeps only
// the descriptor's name and FieldAt matches by address.
const DATAPACKDESCRIPTION* DescriptorOf(WORD wId)
{
    if (wId == IDMGR_ID_EEPINFO)
        return g_PackEepInfo;
    const IDSTGINFO* pRow = GetIdsStgInfo(wId);
    return pRow != nullptr ? pRow->pPackDesc : nullptr;
}

} // namespace

// Turns the elements of a decoded record into fields with a name, a kind and a value; an undecoded
// record gives an empty list. It does not look at bSecret, so a caller that must hide an ID has to
// check that first.
std::vector<ReadableField> ReadableFields(const IdEntry& e)
{
    std::vector<ReadableField> out;
    if (!e.bDecoded)
        return out;
    const DATAPACKDESCRIPTION* pDesc = DescriptorOf(e.wId);
    const std::size_t n = e.elements.size();
    // No step in the loop head: a text takes up several elements at once, anything else takes one.
    for (std::size_t i = 0; i < n;) {
        const Element& el = e.elements[i];
        std::size_t nRecord = 0;
        const NamedField* f = FieldAt(pDesc, el.dwOffset, nRecord);
        ReadableField r;
        r.dwOffset = el.dwOffset;
        if (f != nullptr && (f->kind == FieldKind::Utf16Text || f->kind == FieldKind::ByteText)) {
            std::vector<DWORD> units;
            std::size_t j = i;
            std::size_t nRecordJ = 0;
            // The record number is compared as well as the field, so that the texts of
            // neighbouring array records stay apart. FieldAt has to be called first, since it sets
            // nRecordJ. The condition holds for j == i, so at least one element is taken and the
            // outer loop moves on.
            while (j < n && FieldAt(pDesc, e.elements[j].dwOffset, nRecordJ) == f &&
                   nRecordJ == nRecord) {
                units.push_back(e.elements[j].dwValue);
                if (!r.sRaw.empty())
                    r.sRaw += ' ';
                r.sRaw += std::to_string(e.elements[j].dwValue);
                ++j;
            }
            // The last index counts units within the text and says nothing about the field. Units
            // with {1, 0}, {1, 1} and so on make one field whose name ends in "[1]"; a text
            // outside an array of records gets no index.
            std::vector<DWORD> outer = el.indexes;
            if (!outer.empty())
                outer.pop_back(); // the position within the text
            r.sName = f->pszName + IndexText(outer);
            r.sKind = "text";
            r.sValue = TextOf(units, f->kind == FieldKind::Utf16Text);
            r.nElements = j - i;
            out.push_back(std::move(r));
            i = j;
            continue;
        }
        // Without a named field the type stands in, so element 3 of an unnamed array of words is
        // called "word[3]".
        r.sName = (f != nullptr ? std::string(f->pszName) : std::string(TypeName(el.byType))) +
                  IndexText(el.indexes);
        r.sRaw = RawText(el.dwValue, el.byType);
        // The four bytes are copied into a float, not converted: 0x41200000 gives 10. Nine
        // significant digits are enough to get the same float back. A Float row over an element of
        // another width falls through to the plain number.
        if (f != nullptr && f->kind == FieldKind::Float && WidthOf(el.byType) == 4) {
            float fl = 0;
            std::memcpy(&fl, &el.dwValue, sizeof fl);
            char sz[48];
            std::snprintf(sz, sizeof sz, "%.9g", static_cast<double>(fl));
            r.sKind = "float";
            r.sValue = sz;
        } else {
            r.sKind = "number";
            r.sValue = std::to_string(el.dwValue);
        }
        out.push_back(std::move(r));
        ++i;
    }
    return out;
}

namespace {

constexpr const char* kHiddenNote = "(hidden; --show-secrets shows it)";

// Writes the heading, the storage and length line and any damage before it looks at secrecy, so a
// hidden ID still shows that it exists and what is wrong with it.
void AppendIdText(std::string& out, const IdEntry& e, const PrintOptions& opt)
{
    Appendf(out, "ID %u (0x%04X)", static_cast<unsigned>(e.wId), static_cast<unsigned>(e.wId));
    if (e.pszName != nullptr)
        Appendf(out, " %s", e.pszName);
    if (e.nRow >= 0)
        Appendf(out, ", row %d", e.nRow);
    if (e.pszDescriptor != nullptr)
        Appendf(out, ", %s", e.pszDescriptor);
    if (e.nRow < 0 && e.wId != IDMGR_ID_EEPINFO)
        out += ", not in the system ID table";
    Appendf(out, ", at offset %lu\n", static_cast<unsigned long>(e.dwOffset));

    out += "  ";
    // Storage is set only for IDs with a row in the table. ID 1 gets its own wording, and an
    // unknown ID gets neither.
    if (e.storage)
        Appendf(out, "storage %s (%s); ", StorageName(*e.storage),
                e.bStorageMatches ? "matches this block" : "not this block's kind");
    else if (e.wId == IDMGR_ID_EEPINFO)
        out += "the block's own record; ";
    Appendf(out, "length %u", static_cast<unsigned>(e.wLength));
    if (e.packedLength) {
        Appendf(out, ", packed %lu", static_cast<unsigned long>(*e.packedLength));
        if (*e.packedLength != e.wLength)
            out += " (differs: not decoded)";
    }
    Appendf(out, "; CRC %s\n", e.bCrcOk ? "ok" : "bad");
    if (!e.sDamage.empty())
        out += "  damaged: " + e.sDamage + "\n";

    // Returns before the data and the fields. Whatever shows content has to stay below this point.
    if (e.bSecret && !opt.bShowSecrets) {
        Appendf(out, "  data: %u bytes %s\n", static_cast<unsigned>(e.wLength), kHiddenNote);
        return;
    }
    if (e.data.empty()) {
        out += "  data: none\n";
    } else if (e.data.size() <= 16) {
        out += "  data: " + HexBytes(e.data.data(), e.data.size()) + "\n";
    } else {
        out += "  data:\n";
        // Sixteen bytes to a row, with the offset within the data in front: 20 bytes give a row
        // 0000 and a row 0010 of four bytes.
        for (std::size_t i = 0; i < e.data.size(); i += 16)
            Appendf(
                out, "    %04zX  %s\n", i,
                HexBytes(e.data.data() + i, std::min<std::size_t>(16, e.data.size() - i)).c_str());
    }
    if (!e.bDecoded)
        return;
    out += "  fields:\n";
    for (const ReadableField& f : ReadableFields(e)) {
        Appendf(out, "    +%-4lu %-26s ", static_cast<unsigned long>(f.dwOffset), f.sName.c_str());
        // Relies on the exact strings that ReadableFields puts in sKind; any other kind is printed
        // as a number from its raw text.
        if (f.sKind == "text")
            out += "\"" + f.sValue + "\" (text of " + std::to_string(f.nElements) + " units)\n";
        else if (f.sKind == "float")
            out += f.sValue + " (float, " + f.sRaw + ")\n";
        else
            out += f.sRaw + "\n";
    }
}

// ---- JSON ------------------------------------------------------------------

void JsonString(std::string& out, const std::string& s)
{
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c >= 0x7F)
                Appendf(out, "\\u%04x", c); // bytes beyond ASCII as Latin-1
            else
                out += static_cast<char>(c);
        }
    }
    out += '"';
}

std::string HexCompact(const std::vector<BYTE>& v)
{
    std::string s = HexBytes(v.data(), v.size());
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

// Writes one object. Keys for facts that are not known, such as name, row, descriptor, storage or
// packedLength, are left out rather than set to null, so a reader must expect them to be missing.
void AppendIdJson(std::string& out, const IdEntry& e, const PrintOptions& opt)
{
    Appendf(out, "{\"id\": %u, \"offset\": %lu", static_cast<unsigned>(e.wId),
            static_cast<unsigned long>(e.dwOffset));
    if (e.pszName != nullptr) {
        out += ", \"name\": ";
        JsonString(out, e.pszName);
    }
    if (e.nRow >= 0)
        Appendf(out, ", \"row\": %d", e.nRow);
    if (e.pszDescriptor != nullptr) {
        out += ", \"descriptor\": ";
        JsonString(out, e.pszDescriptor);
    }
    if (e.storage)
        Appendf(out, ", \"storage\": \"%s\", \"storageMatches\": %s", StorageName(*e.storage),
                e.bStorageMatches ? "true" : "false");
    Appendf(out, ", \"length\": %u", static_cast<unsigned>(e.wLength));
    if (e.packedLength)
        Appendf(out, ", \"packedLength\": %lu", static_cast<unsigned long>(*e.packedLength));
    Appendf(out, ", \"crc\": \"%s\"", e.bCrcOk ? "ok" : "bad");
    if (!e.sDamage.empty()) {
        out += ", \"damage\": ";
        JsonString(out, e.sDamage);
    }
    // Closes the object itself, because the return skips the brace at the end. Data, elements and
    // fields are all left out.
    if (e.bSecret && !opt.bShowSecrets) {
        out += ", \"hidden\": true}";
        return;
    }
    out += ", \"data\": \"" + HexCompact(e.data) + "\"";
    if (e.bDecoded) {
        // The elements list the plain values one by one with their indexes; the fields after them
        // show the same values with names and with texts joined.
        out += ", \"elements\": [";
        for (std::size_t i = 0; i < e.elements.size(); ++i) {
            const Element& el = e.elements[i];
            Appendf(out, "%s{\"offset\": %lu, \"type\": \"%s\", \"index\": [", i ? ", " : "",
                    static_cast<unsigned long>(el.dwOffset), TypeName(el.byType));
            for (std::size_t k = 0; k < el.indexes.size(); ++k)
                Appendf(out, "%s%lu", k ? ", " : "", static_cast<unsigned long>(el.indexes[k]));
            Appendf(out, "], \"value\": %lu}", static_cast<unsigned long>(el.dwValue));
        }
        out += "], \"fields\": [";
        const std::vector<ReadableField> fields = ReadableFields(e);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const ReadableField& f = fields[i];
            Appendf(out, "%s{\"offset\": %lu, \"name\": ", i ? ", " : "",
                    static_cast<unsigned long>(f.dwOffset));
            JsonString(out, f.sName);
            out += ", \"kind\": \"" + f.sKind + "\", \"value\": ";
            if (f.sKind == "text")
                JsonString(out, f.sValue);
            else
                out += f.sValue;
            out += ", \"raw\": ";
            JsonString(out, f.sRaw);
            out += "}";
        }
        out += "]";
    }
    out += "}";
}

bool ReadWholeFile(const std::string& sPath, std::vector<BYTE>& bytes)
{
    // An empty file counts as read and gives no bytes, so the caller has to check the length.
    std::ifstream in(sPath, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

// The size alone decides the kind; the content is not looked at. Any size but these two is no
// block, and InspectBlock then stops before opening a session.
std::optional<BlockKind> KindOfSize(std::size_t cb)
{
    if (cb == INFO_BLOCK_SIZE)
        return BlockKind::Info;
    if (cb == CONF_BLOCK_SIZE)
        return BlockKind::Configuration;
    return std::nullopt;
}

BYTE StorageOf(BlockKind kind)
{
    return kind == BlockKind::Info ? DAS_STG_INFO : DAS_STG_CONF;
}

const char* KindName(BlockKind kind)
{
    return kind == BlockKind::Info ? "info" : "configuration";
}

// Knows one storage more than StorageOf can return: a record with private storage matches neither
// kind of block, so its bStorageMatches stays false.
const char* StorageName(BYTE byStorage)
{
    switch (byStorage) {
    case DAS_STG_INFO:
        return "info";
    case DAS_STG_CONF:
        return "configuration";
    case DAS_STG_PRIVATE:
        return "private";
    default:
        return "unknown";
    }
}

const char* StopName(StopReason stop)
{
    switch (stop) {
    case StopReason::EndMarker:
        return "end marker";
    case StopReason::ErasedFlash:
        return "erased flash";
    case StopReason::DamagedRecord:
        return "damaged record";
    case StopReason::CrcError:
        return "CRC error";
    }
    // Reached only for a value outside the enumeration. Without a default label, compilers can
    // warn when a new reason has no case.
    return "damaged record";
}

// These names appear in the JSON as "type" and stand in for fields without a name, so changing one
// changes the output.
const char* TypeName(BYTE byType)
{
    switch (byType) {
    case DP_BYTE:
        return "byte";
    case DP_WORD:
        return "word";
    case DP_DWORD:
        return "dword";
    case DP_WORD_SWAP:
        return "word-swapped";
    case DP_DWORD_SWAP:
        return "dword-swapped";
    default:
        return "unknown";
    }
}

DWORD PackedLengthOf(const IDSTGINFO& row)
{
    // There is no stored packed length, so a zeroed record is packed and the returned length
    // taken; the packed bytes themselves are not used.
    std::vector<BYTE> native(std::max<std::size_t>(row.wLength, 1), 0);
    // The packed form is never longer than the native record.
    std::vector<BYTE> packed(native.size(), 0);
    return PackData(packed.data(), native.data(), row.pPackDesc);
}

const char* DescriptorName(const DATAPACKDESCRIPTION* pDesc)
{
    for (const NamedDesc& d : kDescriptors)
        if (d.pDesc == pDesc)
            return d.pszName;
    return nullptr;
}

bool IsSecretId(WORD wId)
{
    // The calibration password: never shown unless asked for.
    if (wId == EEPCALPASSWORDID)
        return true;
    // Any other ID laid out as the password record holds one too.
    const IDSTGINFO* pRow = GetIdsStgInfo(wId);
    return pRow != nullptr && pRow->pPackDesc == g_PackCalPassword;
}

// pbyNative must point to cbNative bytes already expanded through the same descriptor. The offsets
// in the result count from its start.
std::vector<Element> ListElements(const DATAPACKDESCRIPTION* pDesc, const BYTE* pbyNative,
                                  std::size_t cbNative)
{
    ElementLister lister(pbyNative, cbNative);
    lister.Walk(pDesc, 0, 0);
    return lister.Take();
}

// Reports failure inside the result instead of throwing it back as an error: stop, hrOpen and
// hrInfo tell how far it got.
BlockReport InspectBlock(std::string sFile, const BYTE* pbyBlock, std::size_t cb)
{
    BlockReport r;
    r.sFile = std::move(sFile);
    r.cbSize = cb;
    const std::optional<BlockKind> kind = KindOfSize(cb);
    if (!kind || pbyBlock == nullptr) {
        r.stop = StopReason::DamagedRecord;
        return r;
    }
    r.kind = *kind;
    // The session works on a copy, so the caller's bytes stay as they are. The copy is declared
    // before the session and therefore outlives it.
    std::vector<BYTE> disk(pbyBlock, pbyBlock + cb);
    const IdImageSession session(kDisk, disk.data(), static_cast<DWORD>(disk.size()));
    r.hrOpen = session.OpenResult();
    const PIDFILE pFile = session.File();
    // hrOpen is already stored at this point, so the printers can tell an image that was refused,
    // S_FALSE, from one that could not be opened.
    if (pFile == nullptr) {
        r.stop = StopReason::DamagedRecord;
        return r;
    }
    // ID 1 as the ID manager hands it out: packed bytes into a buffer as
    // large as the block, expanded into the EEPINFO record.
    std::vector<BYTE> packed(cb, 0);
    IDPACKCONTEXT ctx = {packed.data(), g_PackEepInfo};
    EEPINFO info = {0, 0, 0};
    r.hrInfo = IDReadDataBounded(pFile, IDMGR_ID_EEPINFO, &info, static_cast<WORD>(cb), &ctx);
    // Only S_OK counts, not every success code. The printers make the same test before they show
    // r.info.
    if (r.hrInfo == S_OK)
        r.info = info;
    // The chain is walked even when ID 1 could not be read, so its other records are still listed.
    Walk(pFile, r);
    return r;
}

void AppendText(std::string& out, const BlockReport& b, const PrintOptions& opt)
{
    Appendf(out, "== %s", b.sFile.c_str());
    if (b.sn)
        Appendf(out, " (SN %lu)", static_cast<unsigned long>(*b.sn));
    if (KindOfSize(b.cbSize))
        Appendf(out, ": %s block, %zu bytes\n", KindName(b.kind), b.cbSize);
    else
        Appendf(out, ": %zu bytes, not a block\n", b.cbSize);
    const std::size_t nDamagedIds = b.DamagedIds();
    // The ID manager can accept an image in which single records are damaged, so this case has to
    // be tested before plain validity.
    if (b.Valid() && b.Damaged())
        out += "image: accepted by the ID manager, but damaged (see below)\n";
    else if (b.Valid())
        out += "image: valid\n";
    else if (b.hrOpen == S_FALSE)
        out += "image: not valid (the ID manager refuses it)\n";
    else
        Appendf(out, "image: not opened (0x%08lX)\n",
                static_cast<unsigned long>(static_cast<std::uint32_t>(b.hrOpen)));
    if (b.hrInfo == S_OK)
        Appendf(out, "EEPINFO: size %lu, extra %u %u\n",
                static_cast<unsigned long>(b.info.dwEepSize),
                static_cast<unsigned>(b.info.byExtra1), static_cast<unsigned>(b.info.byExtra2));
    else
        Appendf(out, "EEPINFO: not readable (0x%08lX)\n",
                static_cast<unsigned long>(static_cast<std::uint32_t>(b.hrInfo)));
    for (const IdEntry& e : b.ids)
        AppendIdText(out, e, opt);
    Appendf(out, "end: %s at offset %lu (0x%04lX)\n", StopName(b.stop),
            static_cast<unsigned long>(b.dwStopOffset), static_cast<unsigned long>(b.dwStopOffset));
    Appendf(out, "summary: %zu IDs read, %zu damaged, the walk stopped at the %s at offset %lu\n",
            b.ids.size(), nDamagedIds, StopName(b.stop),
            static_cast<unsigned long>(b.dwStopOffset));
    // Repeats the damage already shown with each ID, so that the end of a long listing has all of
    // it together.
    for (const IdEntry& e : b.ids)
        if (!e.sDamage.empty())
            Appendf(out, "damaged: ID %u%s%s: %s\n", static_cast<unsigned>(e.wId),
                    e.pszName != nullptr ? " " : "", e.pszName != nullptr ? e.pszName : "",
                    e.sDamage.c_str());
    Appendf(out, "status: %s\n\n", b.Damaged() ? "damaged" : "ok");
}

std::string ToJson(const std::vector<BlockReport>& blocks, const PrintOptions& opt)
{
    std::string out = "[";
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const BlockReport& b = blocks[i];
        // The separator goes in front of each block but the first, so no comma is left over at the
        // end. An empty list gives "[]".
        out += i ? ",\n {" : "\n {";
        out += "\"file\": ";
        JsonString(out, b.sFile);
        if (b.sn)
            Appendf(out, ", \"sn\": %lu", static_cast<unsigned long>(*b.sn));
        Appendf(out, ", \"block\": \"%s\", \"size\": %zu, \"status\": \"%s\", \"valid\": %s",
                KindName(b.kind), b.cbSize, b.Damaged() ? "damaged" : "ok",
                b.Valid() ? "true" : "false");
        if (b.hrInfo == S_OK)
            Appendf(out, ", \"eepinfo\": {\"size\": %lu, \"extra1\": %u, \"extra2\": %u}",
                    static_cast<unsigned long>(b.info.dwEepSize),
                    static_cast<unsigned>(b.info.byExtra1), static_cast<unsigned>(b.info.byExtra2));
        Appendf(out, ", \"damagedIds\": %zu", b.DamagedIds());
        Appendf(out, ",\n  \"stop\": {\"offset\": %lu, \"reason\": \"%s\"},\n  \"ids\": [",
                static_cast<unsigned long>(b.dwStopOffset), StopName(b.stop));
        for (std::size_t k = 0; k < b.ids.size(); ++k) {
            out += k ? ",\n   " : "\n   ";
            AppendIdJson(out, b.ids[k], opt);
        }
        out += b.ids.empty() ? "]}" : "\n  ]}";
    }
    out += blocks.empty() ? "]\n" : "\n]\n";
    return out;
}

// Appends to blocks and notes and keeps what they held. With sn set, only the device with that
// number is taken. Notes are for shortcomings that do not stop the reading; error is set only when
// the result is false.
bool ReadExportBlocks(const std::string& sDir, std::optional<DWORD> sn,
                      std::vector<ExportBlock>& blocks, std::vector<std::string>& notes,
                      std::string& error)
{
    const std::string sBase = sDir + "/getbase.bin";
    const std::string sNodes = sDir + "/getnodes.bin";
    std::vector<BYTE> base, nodes;
    const bool bBase = ReadWholeFile(sBase, base);
    const bool bNodes = ReadWholeFile(sNodes, nodes);
    // Remembered because the caller may pass a list that already has blocks in it; the test at the
    // end asks whether this call added some.
    const std::size_t nBefore = blocks.size();
    // One of the two files is enough to go on; a single missing file becomes a note.
    if (!bBase && !bNodes) {
        error = "neither " + sBase + " nor " + sNodes + " can be read";
        return false;
    }
    // Adds two blocks per device, the info block as "/ro" and the configuration block as "/rw",
    // both with the same SN.
    auto add = [&](const std::string& sLabel, DWORD dwSn,
                   const std::array<BYTE, INFO_BLOCK_SIZE>& ro,
                   const std::array<BYTE, CONF_BLOCK_SIZE>& rw) {
        blocks.push_back({sLabel + "/ro", dwSn, std::vector<BYTE>(ro.begin(), ro.end())});
        blocks.push_back({sLabel + "/rw", dwSn, std::vector<BYTE>(rw.begin(), rw.end())});
    };

    if (!bBase) {
        notes.push_back(sBase + " cannot be read");
    } else if (base.size() < DASBASEGET::SIZE) {
        notes.push_back(sBase + " holds no whole record");
    } else {
        // The base is the first record; any further ones are not used.
        const DASBASEGET rec = DASBASEGET::Decode(base.data());
        if (!sn || *sn == rec.dwBaseSN)
            add("getbase.bin", rec.dwBaseSN, rec.byInfo, rec.byConf);
    }

    if (!bNodes) {
        notes.push_back(sNodes + " cannot be read");
    } else {
        // Whole records only: if a record took 100 bytes, a file of 250 would give two, and the
        // remaining 50 would be noted below.
        const std::size_t nRecords = nodes.size() / DASNODEGET::SIZE;
        for (std::size_t i = 0; i < nRecords; ++i) {
            const DASNODEGET rec = DASNODEGET::Decode(nodes.data() + i * DASNODEGET::SIZE);
            // Records with an undefined SN are passed over but still counted, so the number in the
            // label is the position in the file, not among the devices found.
            if (rec.Node.dwNodeSN == UNDEF_ID || (sn && *sn != rec.Node.dwNodeSN))
                continue;
            add("getnodes.bin[" + std::to_string(i) + "]", rec.Node.dwNodeSN, rec.byInfo,
                rec.byConf);
        }
        if (nodes.size() % DASNODEGET::SIZE != 0)
            notes.push_back(sNodes + " ends in a part of a record, not read");
    }
    // Finding nothing is an error only when a certain SN was asked for. Without one, the call
    // succeeds even if no block was added, and the notes tell why.
    if (sn && blocks.size() == nBefore) {
        error = "no device with SN " + std::to_string(*sn) + " in " + sDir;
        return false;
    }
    return true;
}

} // namespace kvinspect
