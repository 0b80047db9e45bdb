// Fixture and builders for the device report tests: an export directory in a
// fresh temporary directory, export files from records, and node images
// built byte by byte (detection header, CRC-protected ID blocks, end marker).
#ifndef KV_DEVTESTUTIL_H
#define KV_DEVTESTUTIL_H

#include "dastypes.h"
#include "exportfile.h"
#include "exportsource.h"
#include "outfile.h"
#include "outputsink.h"
#include "runstate.h"
#include "ttypes.h"

#include "testos.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace devtest {

namespace fs = std::filesystem;

using Bytes = std::vector<BYTE>;
using ConfBlock = std::array<BYTE, CONF_BLOCK_SIZE>;

inline WORD Crc16Xmodem(const Bytes& data)
{
    WORD crc = 0;
    for (BYTE b : data) {
        crc ^= static_cast<WORD>(b << 8);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? static_cast<WORD>((crc << 1) ^ 0x1021)
                                 : static_cast<WORD>(crc << 1);
    }
    return crc;
}

// A 512-byte configuration block holding the given IDs after ID 1.
struct Image
{
    BYTE byDetection = 0x38;
    std::vector<std::pair<WORD, Bytes>> ids;

    Image& Add(WORD wId, Bytes data)
    {
        ids.emplace_back(wId, std::move(data));
        return *this;
    }
    ConfBlock Build() const
    {
        ConfBlock img{};
        img[5] = byDetection;
        std::size_t pos = 6;
        auto put = [&](WORD wId, const Bytes& data) {
            Bytes covered(4);
            PutLeWord(covered.data(), wId);
            PutLeWord(covered.data() + 2, static_cast<WORD>(data.size()));
            covered.insert(covered.end(), data.begin(), data.end());
            const WORD crc = Crc16Xmodem(covered);
            PutLeWord(&img[pos], crc);
            std::copy(covered.begin(), covered.end(), img.begin() + pos + 2);
            pos += 2 + covered.size();
        };
        Bytes info(6, 0);
        PutLeDword(info.data(), CONF_BLOCK_SIZE);
        put(1, info);
        for (const auto& [wId, data] : ids)
            put(wId, data);
        PutLeWord(&img[pos + 2], 0xFFFF); // end marker 00 00 FF FF 00 00
        return img;
    }
};

// Offset of the first data byte of the n-th ID after ID 1 (0-based).
inline std::size_t DataOffset(const Image& image, std::size_t n)
{
    std::size_t pos = 6 + 6 + 6; // detection header, ID 1 with its 6 bytes
    for (std::size_t k = 0; k < n; ++k)
        pos += 6 + image.ids[k].second.size();
    return pos + 6;
}

inline Bytes RfBaseStatusBytes(BYTE byChannel, BYTE byNetId)
{
    return {1, byChannel, byNetId};
}

inline Bytes MeasSetBytes(DWORD dwMeasCycle, DWORD dwComCycle)
{
    Bytes b(46, 0);
    PutLeDword(b.data(), dwMeasCycle);
    PutLeDword(b.data() + 4, dwComCycle);
    return b;
}

template <class R> void Append(Bytes& out, const R& rec)
{
    const std::size_t at = out.size();
    out.resize(at + R::SIZE);
    rec.Encode(out.data() + at);
}

inline DASNODEGET NodeGet(DWORD dwSN, BYTE byType, const ConfBlock& conf)
{
    DASNODEGET g;
    g.Node.dwNodeSN = dwSN;
    g.Node.byNodeType = byType;
    g.byConf = conf;
    return g;
}

inline std::string ReadFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void WriteFile(const fs::path& p, const Bytes& bytes)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Runs a test inside a fresh export directory with the output directory
// "Base_1", a fresh run on it, the console in memory and the clock in UTC.
class DevTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_dir = kvtest::MakeTempDir("kvdev_");
        m_old = fs::current_path();
        fs::current_path(m_dir);
        fs::create_directory("Base_1");
        kvtest::SetTz("UTC");
        m_console = OutFile::Memory();
        m_run = std::make_unique<RunState>(m_source, m_sink, *m_console);
    }
    void TearDown() override
    {
        m_run.reset();
        fs::current_path(m_old);
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // Writes an export file and opens it into the given module stream.
    static void Export(std::unique_ptr<ExportFile>& stream, const char* szName, const Bytes& bytes)
    {
        WriteFile(szName, bytes);
        stream = ExportFile::Open(szName);
        ASSERT_TRUE(stream);
    }
    // The console text since the last ClearConsole().
    std::string ConsoleText() { return m_console->Text().substr(m_cbConsoleSeen); }
    void ClearConsole() { m_cbConsoleSeen = m_console->Text().size(); }

    fs::path m_dir;
    fs::path m_old;
    DirectorySource m_source;
    DirectorySink m_sink;
    std::unique_ptr<OutFile> m_console;
    std::size_t m_cbConsoleSeen = 0;
    std::unique_ptr<RunState> m_run;
};

} // namespace devtest

#endif
