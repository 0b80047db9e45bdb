/*
 * Builds in memory the info and configuration blocks of the base and of the nodes of an
 * installation. BuildImages drives the work: a record is first laid out field by field in a
 * Native, then an Image, which lends the target block to the ID manager as a RAM disk, stores it
 * packed by the descriptor of its system table row. Images share one disk name, so one must be
 * destroyed before the next is made. Damage that concerns the choice or size of a record is
 * applied while the configuration is written; damage to the finished bytes follows once its Image
 * is closed. Errors travel as exceptions up to BuildImages.
 */
#include "images.h"

#include "eedefint.h"
#include "idmgr.h"
#include "iomgr.h"
#include "ramdsk.h"

#include <stdexcept>
#include <vector>

namespace {

// System IDs written by the generator.
constexpr WORD ID_DEVIDENT = 0x0002;
constexpr WORD ID_DEVPRODINFO = 0x0003;
constexpr WORD ID_DEVSEVINFO = 0x6006;
constexpr WORD ID_OPTIONS = 0x2002;
constexpr WORD ID_ETHERNETIF = 0x2003;
constexpr WORD ID_ADJUSTDATA = 0x2001;
constexpr WORD ID_MEASINFO = 0x200F;
constexpr WORD ID_NODELIMITS_INFO = 0x2020;
constexpr WORD ID_TIMEZONE = 0x600B;
constexpr WORD ID_DISPLAY = 0x6007;
constexpr WORD ID_SYSTEMNAME = 0x6008;
constexpr WORD ID_MEASSET = 0x600C;
constexpr WORD ID_RFCLIENTSTATUS = 0x600D;
constexpr WORD ID_ROUTERDATA = 0x600E;
constexpr WORD ID_BASECONF = 0x6010;
constexpr WORD ID_RFBASESTATUS = 0x6011;
constexpr WORD ID_GSMCONFIG = 0x6012;
constexpr WORD ID_PROBEALARMS = 0x6013;
constexpr WORD ID_ETHCLIENT = 0x6014;
constexpr WORD ID_BASEFLAGS = 0x601E;
constexpr WORD ID_NODELIMITS = 0x6021;
constexpr WORD ID_ROUTINGTABLE = 0x6029;
constexpr WORD ID_TITCPSTGS = 0x602A;
constexpr WORD ID_NODEFLAGS = 0x602B;
constexpr WORD ID_DCUADDR = 0x602D;
constexpr WORD ID_RADIOHOSTSN = 0x602E;

// Image::Put compares these with the storage area in the system table row of an ID, so that a
// record cannot land in the wrong one of the two blocks.
constexpr BYTE STORAGE_INFO = 0;
constexpr BYTE STORAGE_CONF = 1;

// Every Image loads and unloads its RAM disk under this one name, which is why two of them must
// not be alive at once.
const char kDisk[] = "MKEXPORT_IMG";

// A record in its native form (fields at their aligned offsets, host byte
// order), sized by the ID's row of the system table.
class Native
{
  public:
    explicit Native(WORD wId) : m_wId(wId)
    {
        m_pRow = GetIdsStgInfo(wId);
        if (m_pRow == nullptr)
            throw std::logic_error("ID " + std::to_string(wId) + " is not a system ID");
        // Zero-filling means that gaps between aligned fields, and fields a caller never sets, are
        // stored as zero.
        m_buf.assign(m_pRow->wLength, 0);
    }
    // The setters return the record so that calls can be chained. The letter gives the width
    // written (1, 2 or 4 bytes) and o is a byte offset, not a field index.
    Native& B(std::size_t o, BYTE v) { return Put(o, &v, 1); }
    Native& W(std::size_t o, WORD v) { return Put(o, &v, 2); }
    Native& D(std::size_t o, DWORD v) { return Put(o, &v, 4); }
    Native& F(std::size_t o, float v) { return Put(o, &v, 4); }
    // A UTF-16 text of n code units, zero-filled.
    Native& Text(std::size_t o, std::size_t n, const std::u16string& s)
    {
        // Writes all n units whatever the length of s, so the record must have room for 2 * n
        // bytes. A text of n or more units is cut at n and gets no terminator.
        for (std::size_t i = 0; i < n; ++i)
            W(o + 2 * i, i < s.size() ? static_cast<WORD>(s[i]) : 0);
        return *this;
    }
    Native& Chars(std::size_t o, std::size_t n, const char* s)
    {
        // Stops at the terminator; the rest of the field keeps the zeros of the constructor. As
        // with Text, a string that fills all n bytes ends without a zero.
        for (std::size_t i = 0; i < n && s[i] != '\0'; ++i)
            B(o + i, static_cast<BYTE>(s[i]));
        return *this;
    }
    WORD Id() const { return m_wId; }
    const IDSTGINFO* Row() const { return m_pRow; }
    const std::vector<BYTE>& Bytes() const { return m_buf; }

  private:
    Native& Put(std::size_t o, const void* p, std::size_t n)
    {
        // Catches an offset that does not fit the row's length: a DWORD at offset 26 of a 28-byte
        // record would end at 30, so it throws instead of writing past the buffer.
        if (o + n > m_buf.size())
            throw std::logic_error("field beyond the record of ID " + std::to_string(m_wId));
        std::memcpy(m_buf.data() + o, p, n);
        return *this;
    }
    WORD m_wId;
    // Points into the system table and is not owned here.
    const IDSTGINFO* m_pRow = nullptr;
    std::vector<BYTE> m_buf;
};

// Formats a result code as eight hex digits, for example 0x80004005; with prefix and terminator
// that takes 11 of the 16 characters.
std::string Hex(HRESULT hr)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "0x%08X", static_cast<unsigned>(hr));
    return sz;
}

// One block lent to the ID manager for the time of its construction.
class Image
{
  public:
    // Works directly on the caller's memory, which must outlive the Image. The order is fixed: the
    // disk has to be loaded before a file can be created on it, and the file must exist before its
    // device defaults are set.
    Image(BYTE* pMem, DWORD dwSize, BYTE byStorage) : m_byStorage(byStorage)
    {
        std::memset(pMem, 0xFF, dwSize); // erased flash
        Check(RAMDSK_LoadDriver(kDisk, pMem, dwSize, 1), "RAMDSK_LoadDriver");
        m_bLoaded = true;
        HRESULT hr = IDCreate(kDisk, &m_pFile, 0);
        Check(hr, "IDCreate");
        EEPINFO info{dwSize, 0, 0};
        Check(IDSetDeviceDefault(m_pFile, &info), "IDSetDeviceDefault");
    }
    // Undoes the constructor in reverse: the ID file lives on the RAM disk, so it is closed before
    // the disk is unloaded.
    ~Image()
    {
        if (m_pFile != nullptr)
            IDClose(m_pFile);
        if (m_bLoaded)
            RAMDSK_UnLoadDriver(kDisk);
    }
    // A copy would close the same file and unload the same disk a second time.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Stores the record packed by its system descriptor, as a device does.
    void Put(const Native& n)
    {
        if (n.Row()->byStorage != m_byStorage)
            throw std::logic_error("ID " + std::to_string(n.Id()) + " belongs to another area");
        // Receives the packed form and only has to last for the call. The length handed over below
        // is that of the native record, not of the packed one.
        std::vector<BYTE> packed(n.Bytes().size() + 8);
        IDPACKCONTEXT ctx{packed.data(), n.Row()->pPackDesc};
        Check(IDWriteProtectedData(m_pFile, n.Id(), static_cast<WORD>(n.Bytes().size()),
                                   n.Bytes().data(), &ctx),
              "IDWriteProtectedData(" + std::to_string(n.Id()) + ")");
    }
    // Stores bytes as they are, without packing.
    void PutRaw(WORD wId, const std::vector<BYTE>& bytes)
    {
        // A null context turns packing off, and no row is consulted, so length and storage area go
        // unchecked. BuildNodeConf relies on this to store a record longer than its row allows.
        Check(IDWriteProtectedData(m_pFile, wId, static_cast<WORD>(bytes.size()), bytes.data(),
                                   nullptr),
              "IDWriteProtectedData(" + std::to_string(wId) + ")");
    }

  private:
    static void Check(HRESULT hr, const std::string& what)
    {
        // Only failure codes throw; success codes other than S_OK pass.
        if (FAILED(hr))
            throw std::runtime_error(what + " failed with " + Hex(hr));
    }
    BYTE m_byStorage;
    bool m_bLoaded = false;
    PIDFILE m_pFile = nullptr;
};

// ---------------------------------------------------------------------------
// Records of the info block.

void PutIdentity(Image& img, DWORD dwSN, BYTE byType, DWORD dwMade, WORD wFirmware)
{
    // Values are derived from the serial number, so the same installation gives the same bytes
    // again. For serial 123456 the last field of the product record is 0x05630000 + 3456 =
    // 0x05630D80; the remainder stays below 10000 and never carries into the upper half.
    img.Put(Native(ID_DEVIDENT).D(0, dwSN));
    img.Put(Native(ID_DEVPRODINFO)
                .D(0, dwMade)                         // production date
                .D(4, 0x00030000u | byType)           // hardware revision and kind
                .D(8, 0x05630000u + (dwSN % 10000))); // article and batch
    Native sev(ID_DEVSEVINFO);
    sev.D(0, dwMade + 86400u * 30); // last service
    // Six versions counting up from wFirmware fill offsets 4 to 15, right up to the text at 16.
    for (int i = 0; i < 6; ++i)
        sev.W(4 + 2 * static_cast<std::size_t>(i), static_cast<WORD>(wFirmware + i));
    sev.Text(16, 16, u"Werksauslieferung");
    img.Put(sev);
    img.Put(Native(ID_OPTIONS).D(0, 0x0000000Fu).D(4, 0).D(8, byType).W(12, 1).B(14, 0).B(15, 1));
}

void PutEthernetInterface(Image& img, DWORD dwSN)
{
    Native n(ID_ETHERNETIF);
    const BYTE mac[6] = {0x00,
                         0x0A,
                         0x5C,
                         static_cast<BYTE>(dwSN >> 16),
                         static_cast<BYTE>(dwSN >> 8),
                         static_cast<BYTE>(dwSN)};
    // The low 24 bits of the serial number form the end of the address: 0x123456 gives 12 34 56.
    // The second address, at offset 6, differs only in its last byte, here 57; 0xFF wraps to 00
    // without a carry.
    for (std::size_t i = 0; i < 6; ++i) {
        n.B(i, mac[i]);
        n.B(6 + i, i == 5 ? static_cast<BYTE>(mac[i] + 1) : mac[i]);
    }
    img.Put(n);
}

void PutProbeInfo(Image& img, const Installation& inst, DWORD dwSN)
{
    Native adj(ID_ADJUSTDATA);
    adj.B(0, 1).B(1, 2);
    for (std::size_t i = 0; i < 6; ++i)
        adj.D(4 + 4 * i, inst.dwImageTime - 86400u * 200 + static_cast<DWORD>(i));
    for (std::size_t k = 0; k < 5; ++k) { // TCal {gain, offset} at 28, 36, 44, 52, 60
        // Small deviations that vary with the serial number: gain runs from 1.000 to 1.006 and
        // offset from -0.02 to 0.02.
        adj.F(28 + 8 * k, 1.0f + static_cast<float>(dwSN % 7) / 1000.0f);
        adj.F(32 + 8 * k, static_cast<float>(dwSN % 5) / 100.0f - 0.02f);
    }
    img.Put(adj);

    Native mi(ID_MEASINFO);
    mi.D(0, 4).D(4, 0x0100).D(8, 0).D(12, 0).B(16, static_cast<BYTE>(inst.opt.channels));
    static const WORD kUnits[4] = {1, 3, 7, 129};
    for (std::size_t ch = 0; ch < 4; ++ch) {
        // Channel records are 76 bytes apart, at 20, 96, 172 and 248. The five pairs written last
        // start at o + 36 and end at o + 76, exactly where the next channel begins.
        std::size_t o = 20 + 76 * ch;
        // Channels beyond the configured count get 0 here but keep the remaining fields filled.
        mi.D(o, ch < static_cast<std::size_t>(inst.opt.channels) ? 0x10 + ch : 0);
        mi.W(o + 4, kUnits[ch]).B(o + 6, static_cast<BYTE>(-1)).B(o + 7, 0).B(o + 8, 1);
        const float range[6] = {-40.0f, 85.0f, 0.0f, 100.0f, -0.5f, 0.5f};
        for (std::size_t i = 0; i < 6; ++i)
            mi.F(o + 12 + 4 * i, range[i]);
        for (std::size_t i = 0; i < 5; ++i)
            mi.F(o + 36 + 8 * i, -40.0f + 25.0f * static_cast<float>(i)).F(o + 40 + 8 * i, 0.3f);
    }
    img.Put(mi);

    Native lim(ID_NODELIMITS_INFO);
    // The first seven words rise from 10 to 70, the other seven fall from 993 to 987.
    for (std::size_t i = 0; i < 14; ++i)
        lim.W(2 * i, static_cast<WORD>(i < 7 ? 10 * (i + 1) : 1000 - i));
    img.Put(lim);
}

// ---------------------------------------------------------------------------
// Records of the configuration block.

Native SystemName(const std::u16string& name)
{
    return Native(ID_SYSTEMNAME).Text(0, 14, name);
}

Native MeasSet(const Node& n)
{
    Native m(ID_MEASSET);
    // Offset 18 is skipped because the DWORD after the word at 16 is aligned to 20. The fourth
    // field is a whole-number quarter of the communication cycle: 900 gives 225.
    m.D(0, n.dwMeasCycle).D(4, n.dwComCycle).D(8, 0).D(12, n.dwComCycle / 4).W(16, 8).D(20, 30);
    for (std::size_t i = 0; i < 4; ++i)
        m.B(24 + i, static_cast<BYTE>(i + 1)).D(28 + 4 * i, 100 * static_cast<DWORD>(i));
    m.B(44, 1).B(45, 0).B(46, 3).B(47, 2);
    return m;
}

Native ProbeAlarms(const Installation& inst, const Node& n)
{
    Native a(ID_PROBEALARMS);
    a.D(0, inst.opt.channels > 0 ? 0x1 : 0);
    for (std::size_t ch = 0; ch < 4; ++ch) {
        // Four channel entries of 20 bytes follow the leading DWORD, at 4, 24, 44 and 64. Unused
        // channels have their first two bytes cleared but still carry limits; the second channel
        // has its own range, 20 to 80 instead of -30 to 8.
        std::size_t o = 4 + 20 * ch;
        bool bOn = ch < static_cast<std::size_t>(inst.opt.channels);
        a.B(o, bOn ? 1 : 0).B(o + 1, bOn ? 3 : 0).B(o + 2, 0).B(o + 3, 1);
        a.F(o + 4, ch == 1 ? 20.0f : -30.0f).F(o + 8, ch == 1 ? 80.0f : 8.0f);
        a.F(o + 12, 0.5f).D(o + 16, n.dwMeasCycle * 2);
    }
    return a;
}

Native RoutingTable(const TROUTTABLE& t)
{
    Native r(ID_ROUTINGTABLE);
    // Each entry takes 8 bytes: serial number, hop count and three padding bytes that stay zero.
    for (std::size_t k = 0; k < TROUTTABLE::NUM_ENTRIES; ++k)
        r.D(8 * k, t.vRoutTable[k].dwNodeSeNumb).B(8 * k + 4, t.vRoutTable[k].byHopCount);
    return r;
}

Native RfBaseStatus(BYTE byChannel, BYTE byNetId)
{
    return Native(ID_RFBASESTATUS).B(0, TRUE).B(1, byChannel).B(2, byNetId);
}

// The ID of the configuration block that the analyser reads for a node.
WORD KeyId(const Node& n)
{
    // The tests must match those of KeyRecord in order and outcome: BuildNodeConf stores that
    // record under this ID, and ApplyDamage searches the image for it. Nodes that match none of
    // them are read by their system name.
    if (n.IsProbe())
        return ID_MEASSET;
    if (n.Type() == NODETYPE_CONVERTER)
        return ID_RFBASESTATUS;
    if (n.routerKind == RouterKind::Table)
        return ID_ROUTINGTABLE;
    return ID_SYSTEMNAME;
}

// Builds the record that belongs to KeyId(n); a new case has to be added to both functions.
Native KeyRecord(const Installation& inst, const Node& n)
{
    if (n.IsProbe())
        return MeasSet(n);
    if (n.Type() == NODETYPE_CONVERTER)
        return RfBaseStatus(n.byRfChannel, n.byNetId);
    if (n.routerKind == RouterKind::Table)
        return RoutingTable(n.routes);
    (void)inst;
    return SystemName(n.name);
}

void BuildNodeConf(Image& img, const Installation& inst, const Node& n)
{
    const WORD wKey = KeyId(n);
    if (n.damage == Damage::OversizeId) {
        // The analyser's record is smaller than what is stored.
        std::vector<BYTE> raw = KeyRecord(inst, n).Bytes();
        // Ensures at least 60 bytes, or four more than the record has: 48 bytes grow to 60, 64
        // grow to 68. The added bytes are zero.
        raw.resize(raw.size() < 60 ? 60 : raw.size() + 4, 0);
        img.PutRaw(wKey, raw);
    } else if (n.damage != Damage::MissingId) {
        // With MissingId nothing is stored under the key, while the other records below are still
        // written.
        img.Put(KeyRecord(inst, n));
    }
    // When the name is itself the key record it has been dealt with above; writing it here would
    // bring back the block that MissingId leaves out.
    if (wKey != ID_SYSTEMNAME)
        img.Put(SystemName(n.name));
    // A radio router counts as radio even without a host, in which case UNDEF_ID is stored as its
    // host. Converters are excluded below, as their radio data is the base status record already
    // written as their key.
    const bool bRadio = n.status.dwRadioHost != UNDEF_ID || n.Type() == NODETYPE_RADIO_ROUTER;
    if (bRadio && n.Type() != NODETYPE_CONVERTER) {
        img.Put(Native(ID_RFCLIENTSTATUS).B(0, inst.byBaseRfChannel).B(1, inst.byBaseNetId));
        img.Put(Native(ID_RADIOHOSTSN).D(0, n.status.dwRadioHost));
    }
    switch (n.Type()) {
    case NODETYPE_RADIO_PROBE:
    case NODETYPE_ETHERNET_PROBE: {
        img.Put(ProbeAlarms(inst, n));
        Native lim(ID_NODELIMITS);
        for (std::size_t i = 0; i < 14; ++i)
            lim.W(2 * i, static_cast<WORD>(5 * (i + 1)));
        img.Put(lim);
        img.Put(Native(ID_NODEFLAGS).D(0, n.Type() == NODETYPE_RADIO_PROBE ? 0x3 : 0x1));
        if (n.Type() == NODETYPE_ETHERNET_PROBE) {
            img.Put(Native(ID_ETHCLIENT).D(0, 0x0A0AA8C0u).D(4, 5000));
            img.Put(Native(ID_TITCPSTGS).W(0, 30).W(2, 10).W(4, 3).W(6, 60).W(8, 20).W(10, 5));
        }
        break;
    }
    case NODETYPE_RADIO_ROUTER:
        img.Put(Native(ID_ROUTERDATA)
                    .B(0, n.routerKind == RouterKind::Table ? 2 : 1)
                    .B(1, static_cast<BYTE>(n.children.size()))
                    .D(4, n.status.dwRadioHost));
        break;
    case NODETYPE_CONVERTER:
        img.Put(Native(ID_ETHCLIENT).D(0, 0x0A0AA8C0u).D(4, 5001));
        img.Put(Native(ID_TITCPSTGS).W(0, 30).W(2, 10).W(4, 3).W(6, 60).W(8, 20).W(10, 5));
        break;
    case NODETYPE_DRIVERCAB_UNIT:
        // Maps the serial number to an address from 1 to 16; serial 35 gives 4.
        img.Put(Native(ID_DCUADDR).B(0, static_cast<BYTE>(1 + n.Sn() % 16)));
        break;
    default:
        break;
    }
}

void BuildBaseImages(Installation& inst)
{
    DASBASEGET& g = inst.baseGet;
    const WORD wFw = inst.baseStatus.DevStatus.wFirmwareVersion;
    {
        // The inner scope closes the info image before the configuration image loads a disk of the
        // same name.
        Image img(g.byInfo.data(), INFO_BLOCK_SIZE, STORAGE_INFO);
        PutIdentity(img, inst.opt.baseSN, 0, inst.dwImageTime - 86400u * 700, wFw);
        PutEthernetInterface(img, inst.opt.baseSN);
    }
    Image img(g.byConf.data(), CONF_BLOCK_SIZE, STORAGE_CONF);
    Native tz(ID_TIMEZONE);
    // The record has the layout of the Windows TIME_ZONE_INFORMATION. The bias is UTC minus local
    // time in minutes, so -60 means one hour ahead of UTC; the daylight bias at 168 adds another
    // -60.
    tz.D(0, static_cast<DWORD>(-60)).Text(4, 32, u"Mitteleuropäische Zeit");
    // Standard time from the last Sunday of October, 03:00.
    tz.W(68, 0).W(70, 10).W(72, 0).W(74, 5).W(76, 3).D(84, 0);
    tz.Text(88, 32, u"Mitteleuropäische Sommerzeit");
    // Daylight time from the last Sunday of March, 02:00.
    tz.W(152, 0).W(154, 3).W(156, 0).W(158, 5).W(160, 2).D(168, static_cast<DWORD>(-60));
    img.Put(tz);
    img.Put(RfBaseStatus(inst.byBaseRfChannel, inst.byBaseNetId));
    img.Put(Native(ID_BASECONF).D(0, 900).W(4, 340).B(6, 1));
    Native gsm(ID_GSMCONFIG);
    gsm.B(0, 1).B(1, 1).B(2, 0).B(3, 3);
    gsm.Chars(4, 9, "1234").Chars(13, 9, "").Chars(22, 21, "+491710760000");
    gsm.Chars(43, 6, "26201").Chars(49, 11, "TD1").Chars(60, 17, "T-Mobile D");
    img.Put(gsm);
    img.Put(SystemName(u"Zentrale Basis"));
    img.Put(Native(ID_BASEFLAGS).D(0, 0x00000005u));
    img.Put(Native(ID_DISPLAY).B(0, 1).B(1, 2).B(2, 0).B(3, 1).W(4, 300).B(6, 0).B(7, 1));
}

// Changes the finished bytes behind the ID manager's back, so it must run after the configuration
// Image is closed. MissingId and OversizeId fall to the default, as BuildNodeConf has already
// applied them.
void ApplyDamage(Node& n)
{
    BYTE* p = n.image.byConf.data();
    switch (n.damage) {
    case Damage::DetectionByte:
        p[5] = 0x37;
        break;
    case Damage::Erased:
        std::memset(p, 0xFF, CONF_BLOCK_SIZE);
        break;
    case Damage::CrcError: {
        // Flip the first data byte of the block the analyser reads.
        const WORD wKey = KeyId(n);
        std::size_t pos = IDMGR_HEADER_LENGTH;
        // Walks the blocks one after another, starting behind the header of the image. Each step
        // adds the block header and its data length, so a block with 20 data bytes moves pos by
        // IDMGR_HEADER_LENGTH + 20. The walk ends at the end mark or when no whole header fits any
        // more.
        while (pos + IDMGR_HEADER_LENGTH <= CONF_BLOCK_SIZE) {
            WORD wId = LeWord(p + pos + 2);
            WORD wLen = LeWord(p + pos + 4);
            if (wId == IDMGR_ID_END)
                break;
            if (wId == wKey && wLen > 0) {
                // XOR with a non-zero value always changes the byte, and the header stays intact,
                // so the block is still found but its data no longer matches its checksum.
                p[pos + IDMGR_HEADER_LENGTH] ^= 0x5A;
                break;
            }
            pos += IDMGR_HEADER_LENGTH + wLen;
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

bool BuildImages(Installation& inst, std::string& error)
{
    // The I/O layer comes up before the ID manager and goes down after it. Both exits are reached
    // after a failure too, since the catch below does not rethrow.
    IOInit();
    IDInit();
    bool bOk = true;
    try {
        BuildBaseImages(inst);
        for (Node& n : inst.nodes) {
            // Set before the deletion test, so that deleted entries carry their node as well.
            n.image.Node = n.status.Node;
            if (n.bDeleted) {
                // A deleted node gets two fully erased blocks; its damage setting is not looked
                // at.
                n.image.byInfo.fill(0xFF);
                n.image.byConf.fill(0xFF);
                continue;
            }
            {
                Image img(n.image.byInfo.data(), INFO_BLOCK_SIZE, STORAGE_INFO);
                PutIdentity(img, n.Sn(), n.Type(), inst.dwImageTime - 86400u * 500,
                            n.status.NodeStatus.wFirmwareVersion);
                if (n.IsProbe())
                    PutProbeInfo(img, inst, n.Sn());
                if (n.Type() == NODETYPE_ETHERNET_PROBE || n.Type() == NODETYPE_CONVERTER)
                    PutEthernetInterface(img, n.Sn());
            }
            {
                Image img(n.image.byConf.data(), CONF_BLOCK_SIZE, STORAGE_CONF);
                BuildNodeConf(img, inst, n);
            }
            ApplyDamage(n);
        }
    } catch (const std::exception& e) {
        // The first failure ends the whole run. Images built before it stay in inst, so the
        // contents are complete only when true is returned.
        error = e.what();
        bOk = false;
    }
    IDExit();
    IOExit();
    return bOk;
}
