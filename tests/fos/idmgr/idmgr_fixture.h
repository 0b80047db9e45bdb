// Shared helpers of the ID manager tests: a hand-made image builder with its
// own CRC (so that the tests do not trust the library's), and a fixture that
// starts the I/O and ID managers, loads RAM disks and checks that every
// block of the storage library went back to the heap.
#ifndef KV_TEST_IDMGR_FIXTURE_H
#define KV_TEST_IDMGR_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "idmgr.h"
#include "iomgr.h"
#include "ramdsk.h"
#include "tmalloc.h"

// CRC-16/XMODEM, bit by bit.
inline WORD TestCrcXmodem(const std::vector<BYTE>& v)
{
    WORD wCrc = 0;
    for (BYTE b : v) {
        wCrc ^= static_cast<WORD>(b << 8);
        for (int i = 0; i < 8; ++i)
            wCrc = (wCrc & 0x8000) ? static_cast<WORD>((wCrc << 1) ^ 0x1021)
                                   : static_cast<WORD>(wCrc << 1);
    }
    return wCrc;
}

// Writes an image byte by byte into a buffer of a fixed size.
class ImageBuilder
{
  public:
    explicit ImageBuilder(std::size_t nSize, BYTE byFill = 0) : vMem(nSize, byFill) {}

    std::vector<BYTE> vMem;
    std::size_t nPos = 0;

    ImageBuilder& At(std::size_t n)
    {
        nPos = n;
        return *this;
    }
    ImageBuilder& Bytes(const std::vector<BYTE>& v)
    {
        for (BYTE b : v)
            vMem.at(nPos++) = b;
        return *this;
    }
    ImageBuilder& Word(WORD w) { return Bytes({static_cast<BYTE>(w), static_cast<BYTE>(w >> 8)}); }
    ImageBuilder& Detection(BYTE byMark = 0x38) { return Bytes({0, 0, 0, 0, 0, byMark}); }
    // A block with a correct CRC.
    ImageBuilder& Block(WORD wId, const std::vector<BYTE>& vData)
    {
        const WORD wLength = static_cast<WORD>(vData.size());
        std::vector<BYTE> vCovered = {static_cast<BYTE>(wId), static_cast<BYTE>(wId >> 8),
                                      static_cast<BYTE>(wLength), static_cast<BYTE>(wLength >> 8)};
        vCovered.insert(vCovered.end(), vData.begin(), vData.end());
        return Word(TestCrcXmodem(vCovered)).Word(wId).Word(wLength).Bytes(vData);
    }
    ImageBuilder& Info(DWORD dwSize, BYTE byExtra1 = 0, BYTE byExtra2 = 0)
    {
        return Block(1, {static_cast<BYTE>(dwSize), static_cast<BYTE>(dwSize >> 8),
                         static_cast<BYTE>(dwSize >> 16), static_cast<BYTE>(dwSize >> 24), byExtra1,
                         byExtra2});
    }
    ImageBuilder& End() { return Bytes({0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}); }
};

inline std::vector<BYTE> Pattern(std::size_t n, BYTE bySeed)
{
    std::vector<BYTE> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<BYTE>(bySeed + i * 7);
    return v;
}

class IdMgrTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        lAllocBase = g_lAllocUseCount;
        IOInit();
        IDInit();
    }
    void TearDown() override
    {
        for (PIDFILE pFile : vOpen)
            EXPECT_EQ(IDClose(pFile), S_OK);
        for (const std::string& s : vDisks)
            EXPECT_EQ(RAMDSK_UnLoadDriver(s.c_str()), S_OK);
        IDExit();
        IOExit();
        EXPECT_EQ(g_lAllocUseCount, lAllocBase) << "blocks of the storage library left out";
    }

    // A RAM disk over the caller's memory, unloaded at the end of the test.
    void LoadDisk(const char* pszName, std::vector<BYTE>& vMem)
    {
        ASSERT_EQ(RAMDSK_LoadDriver(pszName, vMem.data(), static_cast<DWORD>(vMem.size()), 1),
                  S_OK);
        vDisks.emplace_back(pszName);
    }
    // Opens an image and has it closed at the end of the test.
    HRESULT Open(const char* pszName, PIDFILE* ppFile, DWORD dwStart = 0)
    {
        const HRESULT hr = IDCreate(pszName, ppFile, dwStart);
        if (*ppFile != nullptr)
            vOpen.push_back(*ppFile);
        return hr;
    }
    // Closes a handle opened with Open before the end of the test.
    HRESULT CloseEarly(PIDFILE pFile)
    {
        for (auto it = vOpen.begin(); it != vOpen.end(); ++it)
            if (*it == pFile) {
                vOpen.erase(it);
                break;
            }
        return IDClose(pFile);
    }

    LONG lAllocBase = -1;
    std::vector<PIDFILE> vOpen;
    std::vector<std::string> vDisks;
};

#endif
