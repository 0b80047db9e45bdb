// Helpers of the analyser tests: a throw-away export directory filled with
// records encoded by the record layouts, a whole analyser run inside it with
// the console collected in memory, and hand-made configuration images that
// carry a routing table.
#ifndef KV_TEST_ANALYZER_FIXTURE_H
#define KV_TEST_ANALYZER_FIXTURE_H

#include "dastypes.h"
#include "driver.h"
#include "eedefint.h"
#include "exportsource.h"
#include "outfile.h"
#include "outputsink.h"
#include "runstate.h"
#include "tree.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kvtest {

namespace fs = std::filesystem;

using ConfImage = std::array<BYTE, CONF_BLOCK_SIZE>;

// CRC-16/XMODEM, written out here so that images do not depend on the
// library under test.
inline WORD Xmodem(const std::vector<BYTE>& bytes)
{
    WORD crc = 0;
    for (BYTE b : bytes) {
        crc = static_cast<WORD>(crc ^ (b << 8));
        for (int i = 0; i < 8; ++i)
            crc = static_cast<WORD>((crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1));
    }
    return crc;
}

// A formatted 512-byte image: detection header, ID 1 (size 512), the given
// IDs, end marker. The rest of the block is 0xFF.
inline ConfImage MakeImage(const std::vector<std::pair<WORD, std::vector<BYTE>>>& ids)
{
    ConfImage img;
    img.fill(0xFF);
    std::vector<BYTE> out = {0, 0, 0, 0, 0, 0x38};
    auto block = [&out](WORD wId, const std::vector<BYTE>& data) {
        std::vector<BYTE> crcIn = {static_cast<BYTE>(wId), static_cast<BYTE>(wId >> 8),
                                   static_cast<BYTE>(data.size()),
                                   static_cast<BYTE>(data.size() >> 8)};
        crcIn.insert(crcIn.end(), data.begin(), data.end());
        WORD crc = Xmodem(crcIn);
        out.push_back(static_cast<BYTE>(crc));
        out.push_back(static_cast<BYTE>(crc >> 8));
        out.insert(out.end(), crcIn.begin(), crcIn.end());
    };
    block(1, {0x00, 0x02, 0x00, 0x00, 0x00, 0x00});
    for (const auto& id : ids)
        block(id.first, id.second);
    for (BYTE b : {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00})
        out.push_back(b);
    std::copy(out.begin(), out.begin() + static_cast<long>(std::min(out.size(), img.size())),
              img.begin());
    return img;
}

// Configuration image holding a routing table: the given entries, the rest
// of the 50 bytes 0; cbStored cuts or extends the stored block.
inline ConfImage RoutingImage(const std::vector<std::pair<DWORD, BYTE>>& entries,
                              std::size_t cbStored = eedef::ROUTINGTABLE_STORED_SIZE)
{
    eedef::TROUTINGTABLE t{};
    for (std::size_t k = 0; k < entries.size() && k < std::size(t.atEntries); ++k) {
        t.atEntries[k].dwNodeSeNumb = entries[k].first;
        t.atEntries[k].byHopCount = entries[k].second;
    }
    std::vector<BYTE> data(std::max<std::size_t>(cbStored, eedef::ROUTINGTABLE_STORED_SIZE), 0);
    PackData(data.data(), reinterpret_cast<const BYTE*>(&t), g_PackRoutingTable);
    data.resize(cbStored);
    return MakeImage({{EEPROUTINGTABLEID, data}});
}

struct Node
{
    DWORD dwSN;
    BYTE byType;
    DWORD dwHost;
    WORD wFirmware;
    ConfImage byConf{}; // zeros: no valid image
    BYTE byDirty = 0;
};

inline Node N(DWORD sn, BYTE type, DWORD host, WORD fw)
{
    return Node{sn, type, host, fw};
}
inline Node N(DWORD sn, BYTE type, DWORD host, WORD fw, const ConfImage& conf)
{
    Node n{sn, type, host, fw};
    n.byConf = conf;
    return n;
}

// A finished run: its exit status, its console text, and the run itself
// with the analyser's tables, which stay readable.
struct RunResult
{
    struct Parts
    {
        explicit Parts(const fs::path& dir)
            : source(dir.string()), sink(dir.string()), pConsole(OutFile::Memory()),
              run(source, sink, *pConsole)
        {
        }
        DirectorySource source;
        DirectorySink sink;
        std::unique_ptr<OutFile> pConsole;
        RunState run;
        AnalyzerTables tables;
    };
    int rc;
    std::string sConsole;
    std::shared_ptr<Parts> pParts;
    RunState& Run() const { return pParts->run; }
    AnalyzerTables& Tables() const { return pParts->tables; }
};

class ExportDir
{
  public:
    ExportDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        m_dir =
            fs::temp_directory_path() / ("kv_analyzer_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    ~ExportDir()
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    const fs::path& Dir() const { return m_dir; }

    void Raw(const std::string& file, const std::string& bytes) const
    {
        std::ofstream(m_dir / file, std::ios::binary | std::ios::trunc) << bytes;
    }
    void Remove(const std::string& file) const { fs::remove(m_dir / file); }

    template <class R> static std::string Bytes(const R& rec)
    {
        std::string s(R::SIZE, '\0');
        rec.Encode(reinterpret_cast<BYTE*>(s.data()));
        return s;
    }

    void GetBase(DWORD dwSN) const
    {
        DASBASEGET rec;
        rec.dwBaseSN = dwSN;
        Raw("getbase.bin", Bytes(rec));
    }
    void BaseStatus(WORD wFirmware) const
    {
        BASESTATUS rec;
        rec.DevStatus.wFirmwareVersion = wFirmware;
        Raw("basestatus.bin", Bytes(rec));
    }
    // getbase.bin, basestatus.bin and an empty router configuration.
    void Base(DWORD dwSN, WORD wFirmware = 0x0200) const
    {
        GetBase(dwSN);
        BaseStatus(wFirmware);
        Raw("routercfg.bin", "");
    }
    // nodestatus.bin and getnodes.bin with one record per node, same order.
    void Nodes(const std::vector<Node>& nodes) const
    {
        std::string status, get;
        for (const Node& n : nodes) {
            DASNODESTATUS s;
            s.Node.dwNodeSN = n.dwSN;
            s.Node.byNodeType = n.byType;
            s.Node.byCurrentDirtyCounter = n.byDirty;
            s.NodeStatus.wFirmwareVersion = n.wFirmware;
            s.dwRadioHost = n.dwHost;
            status += Bytes(s);
            DASNODEGET g;
            g.Node = s.Node;
            for (std::size_t i = 0; i < g.byInfo.size(); ++i)
                g.byInfo[i] = static_cast<BYTE>(n.dwSN + i);
            g.byConf = n.byConf;
            get += Bytes(g);
        }
        Raw("nodestatus.bin", status);
        Raw("getnodes.bin", get);
    }
    void RouterCfg(const std::vector<std::vector<DWORD>>& rows) const
    {
        std::string out;
        for (const auto& row : rows) {
            ROUTERCFG r;
            r.dwRouterSN = row.at(0);
            r.dwProbeSNs.fill(UNDEF_ID);
            for (std::size_t i = 1; i < row.size() && i <= 5; ++i)
                r.dwProbeSNs[i - 1] = row[i];
            out += Bytes(r);
        }
        Raw("routercfg.bin", out);
    }

    // One whole analyser run on the export directory, writing into it.
    RunResult Run() const
    {
        auto pParts = std::make_shared<RunResult::Parts>(m_dir);
        const int rc = kv::Analyze(pParts->run, pParts->tables);
        std::string sConsole = pParts->pConsole->Text();
        return RunResult{rc, std::move(sConsole), pParts};
    }

    bool Exists(const std::string& rel) const { return fs::exists(m_dir / rel); }
    std::string Read(const std::string& rel) const
    {
        std::ifstream in(m_dir / rel, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string Tree(const std::string& baseName) const
    {
        return Read(baseName + "/" + baseName + "_analyzekelvoraTree.csv");
    }

  private:
    fs::path m_dir;
};

// The console text between the first occurrence of szFrom (included) and
// the first following occurrence of szTo (excluded); the rest of the text
// when szTo does not follow.
inline std::string Between(const std::string& s, const std::string& from, const std::string& to)
{
    std::size_t a = s.find(from);
    if (a == std::string::npos)
        return "<" + from + " missing>";
    std::size_t b = s.find(to, a);
    return s.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

} // namespace kvtest

#endif
