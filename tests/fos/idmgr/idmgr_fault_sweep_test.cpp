// Every write of the ID manager and of the system-ID layer, run on a flash
// device that fails its n-th seek, read or write, for every n up to the
// number of such calls the write makes:
//   - a call that reports S_OK leaves exactly the image a fault-free call
//     leaves;
//   - a failed append leaves the image reading exactly as before (the chain
//     bytes up to the old end marker unchanged, the handle's free count
//     too); a failed rewrite in place changes no byte outside its own block
//     (the block itself may read as damaged); a failed format changes no
//     byte outside the 24 bytes it formats;
//   - every ID the write does not aim at reads as before; only a rewrite of
//     ID 1 cut short may leave its area unrecognised, its description being
//     the damaged block;
//   - once the device is healed, the same call on the same handle succeeds
//     and gives the fault-free image (unless it has to open a lost area).
#include "idmgr_fixture.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "eedefint.h"
#include "fos/faultdev.h"

namespace {

using namespace eedef;

constexpr DWORD kFlashSize = DAS_PRIVATE_START + DAS_PRIVATE_SIZE;
constexpr DWORD kRawOffset = 400; // in the configuration area's free space
constexpr WORD kRawLength = 40;

// The three areas, each with a few IDs; the private area is still at its
// old size, so that its enlargement has something to do.
std::vector<BYTE> Baseline()
{
    return ImageBuilder(kFlashSize, 0xFF)
        .At(DAS_INFO_START)
        .Detection()
        .Info(DAS_INFO_SIZE)
        .Block(2, {0x11, 0x22, 0x33, 0x44})
        .Block(0x6006, Pattern(48, 0x60))
        .End()
        .At(DAS_CONF_START)
        .Detection()
        .Info(DAS_CONF_SIZE)
        .Block(EEPMEASSETID, Pattern(46, 0x0C))
        .Block(EEPRFBASESTATUSID, {1, 17, 3})
        .Block(EEPROUTINGTABLEID, Pattern(50, 0x29))
        .End()
        .At(DAS_PRIVATE_START)
        .Detection()
        .Info(512, 0x11, 0x22) // so that no torn rewrite of it happens to be whole
        .Block(0x6004, Pattern(47, 0x04))
        .End()
        .vMem;
}

const WORD kAllIds[] = {1,      2,      0x6006, 0x2002, EEPMEASSETID, EEPRFBASESTATUSID,
                        0x6029, 0x6100, 0x2100, 0x600B, 0x6004};
const DWORD kAreas[] = {DAS_INFO_START, DAS_CONF_START, DAS_PRIVATE_START};

// What the ID manager makes of an area: the open's result, the free count
// and, per ID, the read's result and the bytes read.
struct AreaView
{
    HRESULT hrOpen = E_FAIL;
    DWORD dwFree = 0;
    std::map<WORD, std::pair<HRESULT, std::vector<BYTE>>> mIds;
    bool operator==(const AreaView&) const = default;
};
using Snapshot = std::map<DWORD, AreaView>;

std::string Describe(const AreaView& v)
{
    std::string s = "open " + std::to_string(v.hrOpen) + ", free " + std::to_string(v.dwFree);
    for (const auto& [wId, tRead] : v.mIds)
        s += "; ID " + std::to_string(wId) + ": " + std::to_string(tRead.first) + " (" +
             std::to_string(tRead.second.size()) + " bytes)";
    return s;
}

// Reads every area of an image through fresh handles on a copy of it.
Snapshot Take(const std::vector<BYTE>& vImage)
{
    std::vector<BYTE> vCopy = vImage;
    EXPECT_EQ(RAMDSK_LoadDriver("SNAPSHOT", vCopy.data(), static_cast<DWORD>(vCopy.size()), 1),
              S_OK);
    Snapshot s;
    for (DWORD dwArea : kAreas) {
        AreaView& v = s[dwArea];
        PIDFILE pFile = nullptr;
        v.hrOpen = IDCreate("SNAPSHOT", &pFile, dwArea);
        if (pFile == nullptr)
            continue;
        if (v.hrOpen == S_OK) {
            v.dwFree = pFile->dwFree;
            for (WORD wId : kAllIds) {
                WORD wLength = 0;
                HRESULT hr = IDGetLength(pFile, wId, &wLength);
                std::vector<BYTE> vData;
                if (hr == S_OK) {
                    vData.resize(wLength);
                    hr = IDReadDataBounded(pFile, wId, vData.data(), wLength, nullptr);
                    if (hr != S_OK)
                        vData.clear();
                }
                v.mIds[wId] = {hr, vData};
            }
        }
        EXPECT_EQ(IDClose(pFile), S_OK);
    }
    EXPECT_EQ(RAMDSK_UnLoadDriver("SNAPSHOT"), S_OK);
    EXPECT_EQ(vCopy, vImage) << "reading changed the image";
    return s;
}

// Position of ID wId's header (or, for 0xFFFF, of the end marker) in an
// image, found by the test's own walk.
DWORD BlockAt(const std::vector<BYTE>& v, DWORD dwArea, WORD wId)
{
    for (DWORD dwPos = dwArea + 6; dwPos + 6 <= v.size(); dwPos += 6 + LeWord(&v[dwPos + 4]))
        if (LeWord(&v[dwPos + 2]) == wId)
            return dwPos;
    ADD_FAILURE() << "ID " << wId << " not in the test image";
    return 0;
}

// Where two images differ first, or "" when they are equal.
std::string FirstDifference(const std::vector<BYTE>& vGot, const std::vector<BYTE>& vWanted)
{
    for (std::size_t i = 0; i < vGot.size() && i < vWanted.size(); ++i)
        if (vGot[i] != vWanted[i])
            return "byte " + std::to_string(i) + " is " + std::to_string(vGot[i]) + ", not " +
                   std::to_string(vWanted[i]);
    return vGot.size() == vWanted.size() ? "" : "sizes differ";
}

std::vector<BYTE> Packed(WORD wId, const std::vector<BYTE>& vNative)
{
    const IDSTGINFO* pRow = GetIdsStgInfo(wId);
    std::vector<BYTE> v(pRow->wLength);
    v.resize(PackData(v.data(), vNative.data(), pRow->pPackDesc));
    return v;
}

std::vector<BYTE> Native(WORD wId, BYTE bySeed)
{
    return Pattern(GetIdsStgInfo(wId)->wLength, bySeed);
}

// What a write does to the image when it succeeds.
enum class Kind
{
    Append,  // a new block at the end of the chain
    Rewrite, // an existing block rewritten in place
    Format,  // the first 24 bytes of an area
    Raw,     // bytes of the configuration stream
    Read,    // nothing
};

struct Op
{
    const char* pszName;
    Kind eKind;
    DWORD dwArea;
    WORD wId;
    // The bytes the target ID holds afterwards.
    std::vector<BYTE> (*fnStored)();
    // Runs the write; pConf is a handle on the configuration area.
    HRESULT (*fnRun)(FaultDev& tDev, PIDFILE pConf);
    bool bNeedsHandle;
};

const std::vector<BYTE> kRawData = Pattern(kRawLength, 0xD0);
const std::vector<BYTE> kNewInfo = {0x00, 0x02, 0x00, 0x00, 0x5A, 0xA5};

const Op kOps[] = {
    {"Format", Kind::Format, DAS_CONF_START, 1, [] { return std::vector<BYTE>{0, 2, 0, 0, 0, 0}; },
     [](FaultDev&, PIDFILE p) {
         const EEPINFO tInfo = {DAS_CONF_SIZE, 0, 0};
         return IDSetDeviceDefault(p, &tInfo);
     },
     true},
    {"Append", Kind::Append, DAS_CONF_START, 0x6100, [] { return Pattern(20, 0xB1); },
     [](FaultDev&, PIDFILE p) {
         return IDWriteData(p, 0x6100, 20, Pattern(20, 0xB1).data(), nullptr);
     },
     true},
    {"Rewrite", Kind::Rewrite, DAS_CONF_START, EEPRFBASESTATUSID,
     [] {
         return std::vector<BYTE>{0, 9, 8};
     },
     [](FaultDev&, PIDFILE p) {
         const BYTE aby[3] = {0, 9, 8};
         return IDWriteData(p, EEPRFBASESTATUSID, 3, aby, nullptr);
     },
     true},
    {"ProtectedAppend", Kind::Append, DAS_CONF_START, 0x2100, [] { return Pattern(10, 0x21); },
     [](FaultDev&, PIDFILE p) {
         return IDWriteProtectedData(p, 0x2100, 10, Pattern(10, 0x21).data(), nullptr);
     },
     true},
    {"ProtectedRewriteOfId1", Kind::Rewrite, DAS_CONF_START, 1, [] { return kNewInfo; },
     [](FaultDev&, PIDFILE p) { return IDWriteProtectedData(p, 1, 6, kNewInfo.data(), nullptr); },
     true},
    {"SystemIdRewrite", Kind::Rewrite, DAS_CONF_START, EEPMEASSETID,
     [] { return Packed(EEPMEASSETID, Native(EEPMEASSETID, 0x5C)); },
     [](FaultDev&, PIDFILE) {
         return DAS_IDWriteData(EEPMEASSETID, sizeof(TMEASSET), Native(EEPMEASSETID, 0x5C).data());
     },
     false},
    {"SystemIdAppend", Kind::Append, DAS_CONF_START, 0x600B,
     [] { return Packed(0x600B, Native(0x600B, 0x0B)); },
     [](FaultDev&, PIDFILE) {
         return DAS_IDWriteData(0x600B, sizeof(TIMEZONEINFORMATION), Native(0x600B, 0x0B).data());
     },
     false},
    {"SystemIdProtectedRewrite", Kind::Rewrite, DAS_INFO_START, 2,
     [] { return Packed(2, Native(2, 0x02)); },
     [](FaultDev&, PIDFILE) {
         return DAS_IDWriteProtectedData(2, sizeof(EEPDEVIDENT), Native(2, 0x02).data());
     },
     false},
    {"SystemIdProtectedAppend", Kind::Append, DAS_INFO_START, 0x2002,
     [] { return Packed(0x2002, Native(0x2002, 0x20)); },
     [](FaultDev&, PIDFILE) {
         return DAS_IDWriteProtectedData(0x2002, sizeof(TOPTIONS), Native(0x2002, 0x20).data());
     },
     false},
    {"PrivateAreaEnlargement", Kind::Rewrite, DAS_PRIVATE_START, 1,
     [] { return std::vector<BYTE>{0, 4, 0, 0, 0, 0}; },
     [](FaultDev&, PIDFILE) { return DAS_CheckAndResizePrivateBlock(); }, false},
    {"ConfigurationStreamWrite", Kind::Raw, DAS_CONF_START, 0, nullptr,
     [](FaultDev& tDev, PIDFILE) {
         const HRESULT hr = DAS_WriteConfStream(kRawOffset, kRawLength, kRawData.data());
         if (hr == S_OK) {
             EXPECT_TRUE(std::equal(kRawData.begin(), kRawData.end(),
                                    tDev.vMem.begin() + DAS_CONF_START + kRawOffset));
         }
         return hr;
     },
     false},
    {"InfoConfigurationStreamRead", Kind::Read, 0, 0, nullptr,
     [](FaultDev& tDev, PIDFILE) {
         std::vector<BYTE> v(100, 0xEE);
         const HRESULT hr = DAS_ReadInfoConfStream(1000, 100, v.data());
         if (hr == S_OK) {
             EXPECT_TRUE(std::equal(v.begin(), v.end(), tDev.vMem.begin() + 1000));
         }
         return hr;
     },
     false},
};

// The bytes a failed write may have changed: [first, second).
std::pair<DWORD, DWORD> MayChange(const Op& op, const std::vector<BYTE>& vBase)
{
    const DWORD dwLength = op.fnStored != nullptr ? static_cast<DWORD>(op.fnStored().size()) : 0;
    switch (op.eKind) {
    case Kind::Append: {
        // Only the free space behind the old end marker.
        const DWORD dwEnd = BlockAt(vBase, op.dwArea, IDMGR_ID_END);
        return {dwEnd + 6, dwEnd + 6 + dwLength + 6};
    }
    case Kind::Rewrite: {
        const DWORD dwBlock = BlockAt(vBase, op.dwArea, op.wId);
        return {dwBlock, dwBlock + 6 + dwLength};
    }
    case Kind::Format:
        return {op.dwArea, op.dwArea + 24};
    case Kind::Raw:
        return {op.dwArea + kRawOffset, op.dwArea + kRawOffset + kRawLength};
    case Kind::Read:
        break;
    }
    return {0, 0};
}

// The snapshot a successful write leaves, made from the one before.
Snapshot Expected(const Op& op, Snapshot s)
{
    if (op.fnStored == nullptr)
        return s;
    AreaView& v = s[op.dwArea];
    const std::vector<BYTE> vStored = op.fnStored();
    if (op.eKind == Kind::Format) {
        for (auto& [wId, tRead] : v.mIds)
            tRead = {E_PENDING, {}};
        v.dwFree = DAS_CONF_SIZE - 30;
    }
    if (op.eKind == Kind::Append)
        v.dwFree -= 6 + static_cast<DWORD>(vStored.size());
    if (op.dwArea == DAS_PRIVATE_START && op.wId == 1)
        v.dwFree += DAS_PRIVATE_SIZE - 512;
    v.mIds[op.wId] = {S_OK, vStored};
    return s;
}

enum class Call
{
    Seek,
    Read,
    Write
};
const char* const kCallNames[] = {"seek", "read", "write"};

struct Mode
{
    const char* pszName;
    bool bOnce, bTorn, bShort;
};
const Mode kModes[] = {
    {"fails once", true, false, false},
    {"fails from then on", false, false, false},
    {"tears once", true, true, false},
    {"writes half, reports success", true, false, true},
};

DWORD& Counter(FaultDev& d, Call e)
{
    return e == Call::Seek ? d.dwSeeks : e == Call::Read ? d.dwReads : d.dwWrites;
}
DWORD& Threshold(FaultDev& d, Call e)
{
    return e == Call::Seek   ? d.dwSeeksBeforeFail
           : e == Call::Read ? d.dwReadsBeforeFail
                             : d.dwWritesBeforeFail;
}

class FaultSweepTest : public IdMgrTest, public ::testing::WithParamInterface<std::size_t>
{
  protected:
    void SetUp() override
    {
        IdMgrTest::SetUp();
        ASSERT_EQ(tDev.Register(DAS_FLASH_NAME), S_OK);
    }
    void TearDown() override
    {
        EXPECT_EQ(tDev.UnRegister(), S_OK);
        IdMgrTest::TearDown();
    }

    PIDFILE OpenConf(const Op& op)
    {
        PIDFILE pConf = nullptr;
        if (op.bNeedsHandle) {
            EXPECT_EQ(IDCreate(DAS_FLASH_NAME, &pConf, DAS_CONF_START), S_OK);
        }
        return pConf;
    }
    void CloseConf(PIDFILE pConf)
    {
        if (pConf != nullptr) {
            EXPECT_EQ(IDClose(pConf), S_OK);
        }
    }

    FaultDev tDev{kFlashSize};
};

TEST_P(FaultSweepTest, EveryFaultIsReportedAndHarmsNothingElse)
{
    const Op& op = kOps[GetParam()];
    const std::vector<BYTE> vBase = Baseline();
    const Snapshot tBefore = Take(vBase);
    for (const auto& [dwArea, v] : tBefore)
        ASSERT_EQ(v.hrOpen, S_OK) << "test image area " << dwArea << ": " << Describe(v);

    // The fault-free run: its result, its image and how many calls it makes.
    tDev.vMem = vBase;
    PIDFILE pConf = OpenConf(op);
    const DWORD adwStart[] = {tDev.dwSeeks, tDev.dwReads, tDev.dwWrites};
    ASSERT_EQ(op.fnRun(tDev, pConf), S_OK);
    const DWORD adwCalls[] = {tDev.dwSeeks - adwStart[0], tDev.dwReads - adwStart[1],
                              tDev.dwWrites - adwStart[2]};
    CloseConf(pConf);
    const std::vector<BYTE> vExpected = tDev.vMem;
    {
        const Snapshot tAfter = Take(vExpected);
        const Snapshot tWanted = Expected(op, tBefore);
        for (DWORD dwArea : kAreas)
            EXPECT_EQ(tAfter.at(dwArea), tWanted.at(dwArea))
                << "fault-free run, area " << dwArea
                << "\n  got:    " << Describe(tAfter.at(dwArea))
                << "\n  wanted: " << Describe(tWanted.at(dwArea));
    }
    if (op.eKind != Kind::Read) {
        EXPECT_GT(adwCalls[2], 0u) << "a write that writes nothing";
    }
    const std::pair<DWORD, DWORD> tMay = MayChange(op, vBase);

    DWORD dwRuns = 0;
    for (Call eCall : {Call::Seek, Call::Read, Call::Write}) {
        for (const Mode& m : kModes) {
            if ((m.bTorn || m.bShort) && eCall != Call::Write)
                continue;
            for (DWORD n = 0; n < adwCalls[static_cast<int>(eCall)]; ++n) {
                SCOPED_TRACE(testing::Message()
                             << op.pszName << ": " << kCallNames[static_cast<int>(eCall)] << " "
                             << n << " " << m.pszName);
                tDev.vMem = vBase;
                pConf = OpenConf(op);
                const DWORD dwFreeBefore = pConf != nullptr ? pConf->dwFree : 0;
                tDev.bFailOnce = m.bOnce;
                tDev.bTornWrite = m.bTorn;
                tDev.bShortWrite = m.bShort;
                Threshold(tDev, eCall) = Counter(tDev, eCall) + n;
                const HRESULT hr = op.fnRun(tDev, pConf);
                EXPECT_GT(Counter(tDev, eCall), Threshold(tDev, eCall)) << "the fault never came";
                tDev.Heal();
                const std::vector<BYTE> vFaulted = tDev.vMem;
                ++dwRuns;

                // A rewrite of ID 1 that fails part-way damages the area's
                // own description: the area is then no longer recognised.
                bool bAreaLost = false;
                if (hr == S_OK) {
                    EXPECT_EQ(FirstDifference(vFaulted, vExpected), "")
                        << "S_OK, but not the image of a fault-free run";
                } else {
                    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
                    for (DWORD i = 0; i < kFlashSize; ++i)
                        if ((i < tMay.first || i >= tMay.second) && vFaulted[i] != vBase[i]) {
                            ADD_FAILURE() << "failed write changed byte " << i << ", result "
                                          << std::hex << hr;
                            break;
                        }
                    if (op.eKind == Kind::Append && pConf != nullptr) {
                        EXPECT_EQ(pConf->dwFree, dwFreeBefore);
                    }
                    // What the faulted run left, read through the ID manager.
                    const Snapshot tNow = Take(vFaulted);
                    for (DWORD dwArea : kAreas) {
                        if (dwArea == op.dwArea && op.eKind == Kind::Format)
                            continue;
                        AreaView tWant = tBefore.at(dwArea);
                        AreaView tGot = tNow.at(dwArea);
                        if (dwArea == op.dwArea && op.eKind == Kind::Rewrite) {
                            // Its own block may read as damaged.
                            tGot.mIds.erase(op.wId);
                            tWant.mIds.erase(op.wId);
                            if (op.wId == 1 && tGot.hrOpen == S_FALSE) {
                                bAreaLost = true;
                                continue;
                            }
                        }
                        EXPECT_EQ(tGot, tWant)
                            << "area " << dwArea << "\n  got:    " << Describe(tGot)
                            << "\n  wanted: " << Describe(tWant);
                    }
                }

                // Healed, the same call on the same handle completes the job;
                // a call that must open a lost area first cannot.
                if (hr != S_OK) {
                    const HRESULT hrRetry = op.fnRun(tDev, pConf);
                    if (bAreaLost && pConf == nullptr) {
                        EXPECT_EQ(hrRetry, E_FAIL);
                        EXPECT_EQ(tDev.vMem, vFaulted);
                    } else {
                        EXPECT_EQ(hrRetry, S_OK);
                        EXPECT_EQ(FirstDifference(tDev.vMem, vExpected), "")
                            << "retry after a fault";
                    }
                }
                CloseConf(pConf);
                if (HasFailure())
                    return;
            }
        }
    }
    std::printf("%s: %u device calls (%u seeks, %u reads, %u writes), %u faulted runs\n",
                op.pszName, adwCalls[0] + adwCalls[1] + adwCalls[2], adwCalls[0], adwCalls[1],
                adwCalls[2], dwRuns);
}

INSTANTIATE_TEST_SUITE_P(WritePaths, FaultSweepTest,
                         ::testing::Range<std::size_t>(0, sizeof kOps / sizeof kOps[0]),
                         [](const ::testing::TestParamInfo<std::size_t>& i) {
                             return std::string(kOps[i.param].pszName);
                         });

} // namespace
