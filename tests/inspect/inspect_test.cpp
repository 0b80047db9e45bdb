// The image inspector: every system ID written by the library's write path
// and decoded back, the stop reason of every kind of damage, secrets, and
// the JSON form parsed back.
#include "inspect.h"

#include "fos/idmgr/idmgr_fixture.h"
#include "jsoncheck.h"

#include "eedefint.h"
#include "idmgr.h"
#include "iomgr.h"
#include "ramdsk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace kvinspect;

namespace {

// A block formatted and filled by the library's own write path. The I/O and
// ID managers run only while it is written: the inspector starts its own.
class BlockWriter
{
  public:
    explicit BlockWriter(DWORD dwSize) : m_mem(dwSize, 0xFF)
    {
        IOInit();
        IDInit();
        EXPECT_EQ(RAMDSK_LoadDriver(kDisk, m_mem.data(), dwSize, 1), S_OK);
        IDCreate(kDisk, &m_pFile, 0);
        EEPINFO info{dwSize, 0, 0};
        EXPECT_EQ(IDSetDeviceDefault(m_pFile, &info), S_OK);
    }
    ~BlockWriter() { Close(); }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // Writes a system ID from its native record through its descriptor.
    void Write(WORD wId, const std::vector<BYTE>& native)
    {
        const IDSTGINFO* pRow = GetIdsStgInfo(wId);
        ASSERT_NE(pRow, nullptr) << wId;
        std::vector<BYTE> scratch(native.size(), 0);
        IDPACKCONTEXT ctx{scratch.data(), pRow->pPackDesc};
        ASSERT_EQ(IDWriteProtectedData(m_pFile, wId, static_cast<WORD>(native.size()),
                                       native.data(), &ctx),
                  S_OK)
            << wId;
    }
    std::vector<BYTE> Finish()
    {
        Close();
        return m_mem;
    }

  private:
    void Close()
    {
        if (m_bClosed)
            return;
        m_bClosed = true;
        if (m_pFile != nullptr)
            IDClose(m_pFile);
        RAMDSK_UnLoadDriver(kDisk);
        IDExit();
        IOExit();
    }
    static constexpr const char* kDisk = "TEST_INSPECT";
    std::vector<BYTE> m_mem;
    PIDFILE m_pFile = nullptr;
    bool m_bClosed = false;
};

// The native record every system ID is written with: no two rows alike.
std::vector<BYTE> NativeOf(std::size_t nRow)
{
    std::vector<BYTE> v(mg_IdStgInfo[nRow].wLength);
    for (std::size_t k = 0; k < v.size(); ++k)
        v[k] = static_cast<BYTE>(nRow * 31 + k * 7 + 1);
    return v;
}

DWORD ValueAt(const std::vector<BYTE>& native, DWORD dwOffset, DWORD dwWidth)
{
    DWORD dw = 0;
    std::memcpy(&dw, native.data() + dwOffset, dwWidth);
    return dw;
}

DWORD Width(BYTE byType)
{
    return byType == DP_BYTE ? 1 : (byType == DP_WORD || byType == DP_WORD_SWAP) ? 2 : 4;
}

struct WrittenBlock
{
    BlockKind kind;
    std::vector<BYTE> bytes;
};

// Every system ID of the table, each written once: the info and
// configuration IDs into blocks of their own kind, the private ones into
// info blocks (where their storage kind does not match). A new block starts
// when the next ID would not leave room for the end marker.
std::vector<WrittenBlock> AllSystemIdBlocks()
{
    std::vector<WrittenBlock> out;
    for (BlockKind kind : {BlockKind::Info, BlockKind::Configuration}) {
        const DWORD dwSize = kind == BlockKind::Info ? 1024 : 512;
        std::vector<std::size_t> rows;
        for (std::size_t i = 0; i < DAS_NUM_SYSTEM_IDS; ++i) {
            const BYTE by = mg_IdStgInfo[i].byStorage;
            if ((kind == BlockKind::Configuration) == (by == DAS_STG_CONF))
                rows.push_back(i);
        }
        std::size_t k = 0;
        while (k < rows.size()) {
            BlockWriter w(dwSize);
            DWORD dwUsed = 6 + 12 + 6; // detection header, ID 1, end marker
            for (; k < rows.size(); ++k) {
                const DWORD dwNeed = 6 + PackedLengthOf(mg_IdStgInfo[rows[k]]);
                if (dwUsed + dwNeed > dwSize)
                    break;
                w.Write(mg_IdStgInfo[rows[k]].wId, NativeOf(rows[k]));
                dwUsed += dwNeed;
            }
            out.push_back({kind, w.Finish()});
        }
    }
    return out;
}

std::vector<BlockReport> InspectAll(const std::vector<WrittenBlock>& blocks)
{
    std::vector<BlockReport> reports;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        reports.push_back(InspectBlock("block" + std::to_string(i), blocks[i].bytes.data(),
                                       blocks[i].bytes.size()));
    return reports;
}

// Every system ID is found once, with its row, storage kind, lengths and
// CRC, and decoded into fields that cover exactly its packed bytes and
// carry the values it was written with.
TEST(InspectTest, EverySystemIdDecodesToWhatWasWritten)
{
    const std::vector<WrittenBlock> blocks = AllSystemIdBlocks();
    const std::vector<BlockReport> reports = InspectAll(blocks);
    std::map<WORD, int> seen;
    for (std::size_t b = 0; b < reports.size(); ++b) {
        const BlockReport& r = reports[b];
        SCOPED_TRACE("block " + std::to_string(b));
        EXPECT_TRUE(r.Valid());
        EXPECT_FALSE(r.Damaged());
        EXPECT_EQ(r.stop, StopReason::EndMarker);
        EXPECT_EQ(r.hrInfo, S_OK);
        EXPECT_EQ(r.info.dwEepSize, r.cbSize);
        ASSERT_FALSE(r.ids.empty());
        EXPECT_EQ(r.ids[0].wId, IDMGR_ID_EEPINFO);
        EXPECT_EQ(r.ids[0].dwOffset, 6u);
        DWORD dwExpectedOffset = 6;
        for (const IdEntry& e : r.ids) {
            SCOPED_TRACE("ID " + std::to_string(e.wId));
            EXPECT_EQ(e.dwOffset, dwExpectedOffset);
            dwExpectedOffset += 6 + e.wLength;
            EXPECT_TRUE(e.bCrcOk);
            if (e.wId == IDMGR_ID_EEPINFO)
                continue;
            ++seen[e.wId];
            const IDSTGINFO* pRow = GetIdsStgInfo(e.wId);
            ASSERT_NE(pRow, nullptr);
            const std::size_t nRow = static_cast<std::size_t>(pRow - mg_IdStgInfo);
            EXPECT_EQ(e.nRow, static_cast<int>(nRow));
            ASSERT_TRUE(e.storage.has_value());
            EXPECT_EQ(*e.storage, pRow->byStorage);
            EXPECT_EQ(e.bStorageMatches, pRow->byStorage == StorageOf(blocks[b].kind));
            EXPECT_NE(e.pszDescriptor, nullptr);
            const std::vector<BYTE> native = NativeOf(nRow);
            std::vector<BYTE> packed(native.size() + 1, 0);
            const DWORD dwPacked = PackData(packed.data(), native.data(), pRow->pPackDesc);
            EXPECT_EQ(e.wLength, dwPacked);
            ASSERT_TRUE(e.packedLength.has_value());
            EXPECT_EQ(*e.packedLength, dwPacked);
            EXPECT_EQ(std::vector<BYTE>(packed.begin(), packed.begin() + dwPacked), e.data);

            ASSERT_TRUE(e.bDecoded);
            DWORD dwCovered = 0;
            std::set<DWORD> bytesUsed;
            for (const Element& el : e.elements) {
                const DWORD w = Width(el.byType);
                ASSERT_LE(el.dwOffset + w, native.size());
                EXPECT_EQ(el.dwValue, ValueAt(native, el.dwOffset, w)) << "offset " << el.dwOffset;
                for (DWORD k = 0; k < w; ++k)
                    EXPECT_TRUE(bytesUsed.insert(el.dwOffset + k).second)
                        << "overlap at " << el.dwOffset;
                dwCovered += w;
            }
            EXPECT_EQ(dwCovered, dwPacked) << "fields do not cover the packed form";
        }
        EXPECT_EQ(r.dwStopOffset, dwExpectedOffset);
    }
    EXPECT_EQ(seen.size(), DAS_NUM_SYSTEM_IDS);
    for (const auto& [wId, n] : seen)
        EXPECT_EQ(n, 1) << wId;
}

// Where fields sit in nested structures and arrays, and the names the
// system gives.
TEST(InspectTest, NestedFieldsCarryTheirIndexes)
{
    struct Case
    {
        WORD wId;
        DWORD dwOffset;
        BYTE byType;
        std::vector<DWORD> indexes;
    };
    const Case cases[] = {
        {24617, 8, DP_DWORD, {1}},      // routing table: entry 1's serial number
        {24617, 76, DP_BYTE, {9}},      // entry 9's hop count
        {24587, 70, DP_WORD, {}},       // time zone: a field of a nested record
        {16406, 260, DP_DWORD, {2, 5}}, // calibration record 2, value 5 of its second array
        {8207, 320, DP_DWORD, {3, 4}},  // channel 3, precision 4, second value
        {24588, 44, DP_BYTE, {}},       // measurement settings, first byte of the last record
    };
    const std::vector<BlockReport> reports = InspectAll(AllSystemIdBlocks());
    for (const Case& c : cases) {
        SCOPED_TRACE("ID " + std::to_string(c.wId) + " offset " + std::to_string(c.dwOffset));
        const IdEntry* pEntry = nullptr;
        for (const BlockReport& r : reports)
            for (const IdEntry& e : r.ids)
                if (e.wId == c.wId)
                    pEntry = &e;
        ASSERT_NE(pEntry, nullptr);
        const Element* pEl = nullptr;
        for (const Element& el : pEntry->elements)
            if (el.dwOffset == c.dwOffset)
                pEl = &el;
        ASSERT_NE(pEl, nullptr);
        EXPECT_EQ(pEl->byType, c.byType);
        EXPECT_EQ(pEl->indexes, c.indexes);
    }
    const std::map<WORD, std::string> names = {
        {24588, "EEPMEASSETID"}, {24593, "EEPRFBASESTATUSID"}, {24617, "EEPROUTINGTABLEID"}};
    for (const BlockReport& r : reports)
        for (const IdEntry& e : r.ids) {
            auto it = names.find(e.wId);
            if (it != names.end()) {
                EXPECT_STREQ(e.pszName, it->second.c_str());
            } else if (e.wId != IDMGR_ID_EEPINFO) {
                EXPECT_EQ(e.pszName, nullptr) << e.wId;
            }
        }
}

// A configuration block of the shape the analyser reads: ID 1, the
// routing table (50 bytes at 18) and the measurement settings (46 bytes
// at 74), end marker at 126, erased flash behind it.
std::vector<BYTE> GoodConfBlock()
{
    BlockWriter w(512);
    w.Write(24617, NativeOf(43));
    w.Write(24588, NativeOf(11));
    return w.Finish();
}

struct FlipCase
{
    const char* pszWhat;
    std::size_t nOffset;
    std::vector<BYTE> masks; // XORed onto the bytes from nOffset on
    StopReason stop;
    DWORD dwStopOffset;
    std::size_t nIds; // IDs listed
    bool bValid;      // the ID manager accepts the image
};

class InspectFlipTest : public ::testing::TestWithParam<FlipCase>
{
};

TEST_P(InspectFlipTest, StopsWithItsReason)
{
    const FlipCase& c = GetParam();
    std::vector<BYTE> block = GoodConfBlock();
    for (std::size_t i = 0; i < c.masks.size(); ++i)
        block[c.nOffset + i] ^= c.masks[i];
    const BlockReport r = InspectBlock("flip", block.data(), block.size());
    EXPECT_EQ(StopName(r.stop), std::string(StopName(c.stop)));
    EXPECT_EQ(r.dwStopOffset, c.dwStopOffset);
    EXPECT_EQ(r.ids.size(), c.nIds);
    EXPECT_EQ(r.Valid(), c.bValid);
    const bool bClean =
        c.bValid && (c.stop == StopReason::EndMarker || c.stop == StopReason::ErasedFlash);
    EXPECT_EQ(r.Damaged(), !bClean);
    if (c.stop == StopReason::CrcError) {
        ASSERT_FALSE(r.ids.empty());
        EXPECT_FALSE(r.ids.back().bCrcOk);
        EXPECT_EQ(r.ids.back().dwOffset, c.dwStopOffset);
    }
}

using SR = StopReason;
INSTANTIATE_TEST_SUITE_P(
    GoodConfBlock, InspectFlipTest,
    ::testing::Values(
        FlipCase{"unflipped", 0, {}, SR::EndMarker, 126, 3, true},
        FlipCase{"detection byte 0 is not examined", 0, {0xFF}, SR::EndMarker, 126, 3, true},
        FlipCase{"detection mark 0x38 to 0x39", 5, {0x01}, SR::DamagedRecord, 0, 0, false},
        FlipCase{"detection header erased",
                 0,
                 {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC7},
                 SR::ErasedFlash,
                 0,
                 0,
                 false},
        FlipCase{"CRC of ID 1", 6, {0x01}, SR::CrcError, 6, 1, false},
        FlipCase{"length of ID 1 6 to 7", 10, {0x01}, SR::CrcError, 6, 1, false},
        FlipCase{"image size in ID 1", 13, {0x01}, SR::CrcError, 6, 1, false},
        FlipCase{"CRC of the routing table", 18, {0x80}, SR::CrcError, 18, 2, true},
        FlipCase{"routing table renumbered", 20, {0x01}, SR::CrcError, 18, 2, true},
        // The ID manager skips into the erased flash and takes it for the end.
        FlipCase{"length of the routing table 50 to 114", 22, {0x40}, SR::CrcError, 18, 2, true},
        FlipCase{"length of the routing table beyond the block",
                 23,
                 {0x02},
                 SR::DamagedRecord,
                 18,
                 1,
                 false},
        FlipCase{"data of the routing table", 30, {0x10}, SR::CrcError, 18, 2, true},
        FlipCase{"data of the measurement settings", 90, {0x01}, SR::CrcError, 74, 3, true},
        FlipCase{"CRC of the end marker is not examined", 126, {0xFF}, SR::EndMarker, 126, 3, true},
        FlipCase{
            "length of the end marker is not examined", 130, {0x01}, SR::EndMarker, 126, 3, true},
        FlipCase{"end marker 0xFFFF to 0xFFFE", 128, {0x01}, SR::CrcError, 126, 4, true},
        FlipCase{"end marker erased",
                 126,
                 {0xFF, 0xFF, 0, 0, 0xFF, 0xFF},
                 SR::ErasedFlash,
                 126,
                 3,
                 true},
        FlipCase{"free space", 300, {0xFF}, SR::EndMarker, 126, 3, true}),
    [](const ::testing::TestParamInfo<FlipCase>& i) {
        return "offset" + std::to_string(i.param.nOffset) + "_" + std::to_string(i.index);
    });

// Chains that end without an end marker, on blocks made by hand.
TEST(InspectTest, ChainsWithoutRoomForTheirEnd)
{
    // The last record ends two bytes before the block's end.
    std::vector<BYTE> full =
        ImageBuilder(512, 0xFF).Detection().Info(512).Block(0x6100, Pattern(486, 3)).vMem;
    BlockReport r = InspectBlock("full", full.data(), full.size());
    EXPECT_EQ(r.stop, SR::DamagedRecord);
    EXPECT_EQ(r.dwStopOffset, 510u);
    ASSERT_EQ(r.ids.size(), 2u);
    EXPECT_TRUE(r.ids[1].bCrcOk);
    EXPECT_EQ(r.ids[1].nRow, -1); // 0x6100 is no system ID
    EXPECT_FALSE(r.ids[1].bDecoded);
    EXPECT_TRUE(r.Damaged());

    // An ID of the table stored with a length other than its packed one is
    // listed with its bytes, left undecoded and makes the block damaged,
    // though the ID manager accepts the image and the chain is whole.
    std::vector<BYTE> odd =
        ImageBuilder(512, 0xFF).Detection().Info(512).Block(24593, {1, 2, 3, 4}).End().vMem;
    r = InspectBlock("odd", odd.data(), odd.size());
    EXPECT_TRUE(r.Valid());
    EXPECT_EQ(r.stop, SR::EndMarker);
    EXPECT_TRUE(r.Damaged());
    EXPECT_EQ(r.DamagedIds(), 1u);
    EXPECT_NE(r.ids[1].sDamage.find("stored length 4 is not the packed length 3"),
              std::string::npos)
        << r.ids[1].sDamage;
    std::string text;
    AppendText(text, r, PrintOptions{});
    EXPECT_EQ(text.find("image: valid"), std::string::npos) << text;
    EXPECT_NE(text.find("summary: 2 IDs read, 1 damaged, the walk stopped at the end marker"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nstatus: damaged\n"), std::string::npos);
    ASSERT_EQ(r.ids.size(), 2u);
    EXPECT_EQ(r.ids[1].nRow, 16);
    EXPECT_EQ(r.ids[1].wLength, 4u);
    EXPECT_EQ(*r.ids[1].packedLength, 3u);
    EXPECT_FALSE(r.ids[1].bDecoded);
    EXPECT_EQ(r.ids[1].data, (std::vector<BYTE>{1, 2, 3, 4}));

    // A block of zeros: the detection header is not there.
    std::vector<BYTE> zeros(1024, 0);
    r = InspectBlock("zeros", zeros.data(), zeros.size());
    EXPECT_EQ(r.stop, SR::DamagedRecord);
    EXPECT_EQ(r.dwStopOffset, 0u);
    EXPECT_TRUE(r.ids.empty());
    EXPECT_EQ(r.hrInfo, E_FAIL);
}

// Stored texts read as text, floats as numbers, fields by their layout's
// names; the raw values stay beside them.
TEST(InspectTest, DecodedValuesRead)
{
    BlockWriter w(512);
    std::vector<BYTE> name(sizeof(eedef::TSYSTEMNAME), 0);
    const char16_t szName[] = u"K\u00fcche <&>";
    std::memcpy(name.data(), szName, sizeof szName);
    w.Write(24584, name);
    std::vector<BYTE> alarms(sizeof(eedef::PROBEALARMSETTINGS), 0);
    const float fLow = -30.0f;
    std::memcpy(alarms.data() + offsetof(eedef::PROBEALARMSETTINGS, atChannels) +
                    sizeof(eedef::CHANNELALARMSETTING) +
                    offsetof(eedef::CHANNELALARMSETTING, dwValue5),
                &fLow, sizeof fLow);
    w.Write(24595, alarms);
    const std::vector<BYTE> img = w.Finish();
    const BlockReport r = InspectBlock("texts", img.data(), img.size());
    ASSERT_FALSE(r.Damaged());
    ASSERT_EQ(r.ids.size(), 3u);
    const std::vector<ReadableField> nameFields = ReadableFields(r.ids[1]);
    ASSERT_EQ(nameFields.size(), 1u);
    EXPECT_EQ(nameFields[0].sName, "eszName");
    EXPECT_EQ(nameFields[0].sKind, "text");
    EXPECT_EQ(nameFields[0].sValue, "K\xC3\xBC"
                                    "che <&>");
    EXPECT_EQ(nameFields[0].nElements, 14u);
    bool bFound = false;
    for (const ReadableField& f : ReadableFields(r.ids[2])) {
        if (f.sName != "atChannels.dwValue5[1]")
            continue;
        bFound = true;
        EXPECT_EQ(f.sKind, "float");
        EXPECT_EQ(f.sValue, "-30");
        EXPECT_EQ(f.sRaw, "3253731328 (0xC1F00000)");
    }
    EXPECT_TRUE(bFound);
    std::string text;
    AppendText(text, r, PrintOptions{});
    EXPECT_NE(text.find("eszName                    \"K\xC3\xBC"
                        "che <&>\" (text of 14 units)"),
              std::string::npos)
        << text;
    const std::string json = ToJson({r}, PrintOptions{});
    EXPECT_NE(json.find("\"name\": \"eszName\", \"kind\": \"text\", \"value\": \"K\\u00c3\\u00bc"),
              std::string::npos)
        << json;
    EXPECT_NE(
        json.find("\"kind\": \"float\", \"value\": -30, \"raw\": \"3253731328 (0xC1F00000)\""),
        std::string::npos);
}

// The calibration password shows as its length unless asked for.
TEST(InspectTest, SecretsAreHiddenUnlessAsked)
{
    std::vector<BYTE> native(68, 0);
    const char szSecret[] = "Quokka7";
    for (std::size_t i = 0; szSecret[i] != '\0'; ++i)
        native[2 * i] = static_cast<BYTE>(szSecret[i]);
    BlockWriter w(1024);
    w.Write(24600, native);
    w.Write(24602, {9, 8, 7, 6});
    const std::vector<BYTE> block = w.Finish();
    const std::vector<BlockReport> reports = {InspectBlock("secret", block.data(), block.size())};
    ASSERT_EQ(reports[0].ids.size(), 3u);
    EXPECT_TRUE(reports[0].ids[1].bSecret);
    EXPECT_FALSE(reports[0].ids[2].bSecret);

    const std::string sSecretHex = "51 00 75 00 6F 00 6B 00"; // "Quok" as stored
    for (bool bShow : {false, true}) {
        SCOPED_TRACE(bShow ? "shown" : "hidden");
        PrintOptions opt;
        opt.bShowSecrets = bShow;
        std::string sText;
        AppendText(sText, reports[0], opt);
        EXPECT_EQ(sText.find(sSecretHex) != std::string::npos, bShow);
        EXPECT_EQ(sText.find("68 bytes (hidden; --show-secrets shows it)") != std::string::npos,
                  !bShow);
        EXPECT_NE(sText.find("09 08 07 06"), std::string::npos); // other IDs always shown
        const std::string sJson = ToJson(reports, opt);
        EXPECT_EQ(sJson.find("510075006F006B00") != std::string::npos, bShow);
        EXPECT_EQ(sJson.find("\"hidden\": true") != std::string::npos, !bShow);
    }
}

// Checks one block object of the JSON form against the report it came from.
void CheckJsonBlock(const jsoncheck::Value& v, const BlockReport& r, bool bShowSecrets)
{
    ASSERT_TRUE(v.IsObject());
    EXPECT_EQ(v["file"].str, r.sFile);
    EXPECT_EQ(v["block"].str, KindName(r.kind));
    EXPECT_EQ(v["size"].num, static_cast<double>(r.cbSize));
    EXPECT_EQ(v["status"].str, r.Damaged() ? "damaged" : "ok");
    EXPECT_EQ(v["stop"]["offset"].num, r.dwStopOffset);
    EXPECT_EQ(v["stop"]["reason"].str, StopName(r.stop));
    const jsoncheck::Value& ids = v["ids"];
    ASSERT_TRUE(ids.IsArray());
    ASSERT_EQ(ids.items.size(), r.ids.size());
    for (std::size_t i = 0; i < r.ids.size(); ++i) {
        const IdEntry& e = r.ids[i];
        const jsoncheck::Value& j = ids.items[i];
        SCOPED_TRACE("ID " + std::to_string(e.wId));
        EXPECT_EQ(j["id"].num, e.wId);
        EXPECT_EQ(j["length"].num, e.wLength);
        EXPECT_EQ(j["crc"].str, e.bCrcOk ? "ok" : "bad");
        EXPECT_EQ(j.Has("name"), e.pszName != nullptr);
        EXPECT_EQ(j.Has("row"), e.nRow >= 0);
        if (e.nRow >= 0) {
            EXPECT_EQ(j["row"].num, e.nRow);
            EXPECT_EQ(j["storage"].str, StorageName(*e.storage));
        }
        const bool bHidden = e.bSecret && !bShowSecrets;
        EXPECT_EQ(j.Has("data"), !bHidden);
        EXPECT_EQ(j.Has("elements"), e.bDecoded && !bHidden);
        if (bHidden)
            continue;
        // The hex decodes to the stored bytes.
        const std::string& sHex = j["data"].str;
        ASSERT_EQ(sHex.size(), 2u * e.data.size());
        for (std::size_t k = 0; k < e.data.size(); ++k)
            EXPECT_EQ(std::stoul(sHex.substr(2 * k, 2), nullptr, 16), e.data[k]);
        if (!e.bDecoded)
            continue;
        const jsoncheck::Value& els = j["elements"];
        ASSERT_EQ(els.items.size(), e.elements.size());
        for (std::size_t k = 0; k < e.elements.size(); ++k) {
            const jsoncheck::Value& el = els.items[k];
            EXPECT_EQ(el["offset"].num, e.elements[k].dwOffset);
            EXPECT_EQ(el["type"].str, TypeName(e.elements[k].byType));
            EXPECT_EQ(el["value"].num, static_cast<double>(e.elements[k].dwValue));
            ASSERT_TRUE(el["index"].IsArray());
            ASSERT_EQ(el["index"].items.size(), e.elements[k].indexes.size());
            for (std::size_t n = 0; n < e.elements[k].indexes.size(); ++n)
                EXPECT_EQ(el["index"].items[n].num, e.elements[k].indexes[n]);
        }
    }
}

// The JSON form parses back to what the walk found, for every system ID,
// for damaged blocks and for a file name that needs escaping.
TEST(InspectTest, JsonParsesBackToTheReports)
{
    std::vector<BlockReport> reports = InspectAll(AllSystemIdBlocks());
    std::vector<BYTE> damaged = GoodConfBlock();
    damaged[90] ^= 1;
    reports.push_back(InspectBlock("dir \"a\\b\"\n\x01\xE4.bin", damaged.data(), damaged.size()));
    std::vector<BYTE> erased(512, 0xFF);
    reports.push_back(InspectBlock("erased", erased.data(), erased.size()));
    for (bool bShow : {false, true}) {
        PrintOptions opt;
        opt.bShowSecrets = bShow;
        const std::string sJson = ToJson(reports, opt);
        jsoncheck::Value doc;
        std::string sError;
        ASSERT_TRUE(jsoncheck::Parse(sJson, doc, sError)) << sError;
        ASSERT_TRUE(doc.IsArray());
        ASSERT_EQ(doc.items.size(), reports.size());
        for (std::size_t i = 0; i < reports.size(); ++i)
            CheckJsonBlock(doc.items[i], reports[i], bShow);
        EXPECT_EQ(doc.items[reports.size() - 2]["file"].str, "dir \"a\\b\"\n\x01\xE4.bin");
    }
    jsoncheck::Value empty;
    std::string sError;
    ASSERT_TRUE(jsoncheck::Parse(ToJson({}, PrintOptions{}), empty, sError)) << sError;
    EXPECT_TRUE(empty.IsArray() && empty.items.empty());
}

// The bundled demo export: every block of every device readable, every ID
// of the table decoded, and the JSON form valid.
TEST(InspectTest, DemoExportReadsWhole)
{
    std::vector<ExportBlock> blocks;
    std::vector<std::string> notes;
    std::string sError;
    ASSERT_TRUE(
        ReadExportBlocks(KV_SOURCE_DIR "/examples/demo", std::nullopt, blocks, notes, sError))
        << sError;
    EXPECT_TRUE(notes.empty());
    ASSERT_GE(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].sLabel, "getbase.bin/ro");
    EXPECT_EQ(blocks[1].sLabel, "getbase.bin/rw");
    std::vector<BlockReport> reports;
    for (const ExportBlock& b : blocks) {
        reports.push_back(InspectBlock(b.sLabel, b.bytes.data(), b.bytes.size()));
        reports.back().sn = b.dwSn;
        const BlockReport& r = reports.back();
        EXPECT_FALSE(r.Damaged()) << b.sLabel;
        for (const IdEntry& e : r.ids)
            if (e.nRow >= 0) {
                EXPECT_TRUE(e.bDecoded && e.bStorageMatches) << b.sLabel << " ID " << e.wId;
            }
    }
    jsoncheck::Value doc;
    ASSERT_TRUE(jsoncheck::Parse(ToJson(reports, PrintOptions{}), doc, sError)) << sError;
    ASSERT_EQ(doc.items.size(), reports.size());
    for (std::size_t i = 0; i < reports.size(); ++i) {
        CheckJsonBlock(doc.items[i], reports[i], false);
        EXPECT_EQ(doc.items[i]["sn"].num, blocks[i].dwSn);
    }

    // One device by its SN: its two blocks only.
    const DWORD dwSn = blocks[2].dwSn;
    std::vector<ExportBlock> one;
    ASSERT_TRUE(ReadExportBlocks(KV_SOURCE_DIR "/examples/demo", dwSn, one, notes, sError));
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0].bytes, blocks[2].bytes);
    EXPECT_EQ(one[1].bytes, blocks[3].bytes);
    EXPECT_FALSE(ReadExportBlocks(KV_SOURCE_DIR "/examples/demo", 4242u, one, notes, sError));
    EXPECT_FALSE(
        ReadExportBlocks(KV_SOURCE_DIR "/no/such/export", std::nullopt, one, notes, sError));
}

} // namespace
