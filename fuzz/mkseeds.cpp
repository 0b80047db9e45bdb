// Seed inputs for the fuzz targets, cut from a sample export directory:
//   analyzer  the framed export, whole and with a few files absent or
//             replaced by directories
//   idmgr     the info and configuration blocks of the base and the nodes
//   inspect   the same blocks
//   reports   each report's export file behind its selector byte
//   datapack  stored bytes of the images behind a selector byte
// or, with --pair, one seed of the comparison target: an old export and a
// later one of the same installation, framed one after the other; the later
// export's logs keep their last records (those past the old export's),
// the rest is cut as above.
// Files are cut so that the seeds stay small; a seed's name is its prefix
// and its content hash, so rerunning adds nothing twice.
//
// Usage: fuzz_mkseeds EXPORT-DIR OUT-ROOT [PREFIX [--variants]]
//        fuzz_mkseeds --pair OLD-EXPORT-DIR NEW-EXPORT-DIR OUT-ROOT [PREFIX]
#include "exportframe.h"

#include "dastypes.h"
#include "exportfiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxLogBytes = 2048; // per log or table in a seed
constexpr std::size_t kMaxNodes = 4;       // getnodes.bin records in a seed

std::optional<std::string> ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteSeed(const fs::path& dir, const std::string& sPrefix, const std::string& sData)
{
    fs::create_directories(dir);
    char szHash[32];
    std::snprintf(szHash, sizeof szHash, "%016zx", std::hash<std::string>{}(sData));
    std::ofstream out(dir / (sPrefix + "-" + szHash), std::ios::binary | std::ios::trunc);
    out.write(sData.data(), static_cast<std::streamsize>(sData.size()));
    return static_cast<bool>(out);
}

// A file as it goes into a seed: logs cut to whole records near the limit.
std::string Cut(const std::string& sName, const std::string& sData)
{
    std::size_t cbMax = kMaxLogBytes;
    if (sName == "getnodes")
        cbMax = kMaxNodes * DASNODEGET::SIZE;
    else if (sName == "getbase")
        cbMax = DASBASEGET::SIZE;
    return sData.substr(0, cbMax);
}

// Image blocks without their erased tail (the target fills it up again).
std::string Trimmed(std::string s)
{
    while (!s.empty() && static_cast<unsigned char>(s.back()) == 0xFF)
        s.pop_back();
    return s;
}

// The framed export of a directory, every file cut; bTail keeps a log's last
// whole records instead of its first ones.
std::string FramedExport(const fs::path& dir, bool bTail)
{
    std::string sFramed;
    for (const char* szName : kvfuzz::kExportNames) {
        const auto data = ReadFile(dir / (std::string(szName) + ".bin"));
        std::string sCut;
        if (data) {
            sCut = Cut(szName, *data);
            const int nFile = ExportFileIndex(szName);
            const std::string sName(szName);
            const bool bLog = sName.ends_with("logrec");
            if (bTail && bLog && nFile >= 0 && data->size() > kMaxLogBytes) {
                const std::size_t cbRecord =
                    g_ExportFiles[static_cast<std::size_t>(nFile)].cbRecord;
                const std::size_t cbKeep = kMaxLogBytes / cbRecord * cbRecord;
                const std::size_t cbWhole = data->size() / cbRecord * cbRecord;
                sCut = data->substr(cbWhole - std::min(cbKeep, cbWhole), cbKeep);
            }
        }
        kvfuzz::AppendFrame(sFramed, data ? kvfuzz::FileKind::Regular : kvfuzz::FileKind::Absent,
                            sCut);
    }
    return sFramed;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && std::string(argv[1]) == "--pair") {
        const std::string sPrefix = argc > 5 ? argv[5] : "pair";
        return WriteSeed(fs::path(argv[4]) / "fuzz_compare", sPrefix,
                         FramedExport(argv[2], false) + FramedExport(argv[3], true))
                   ? 0
                   : 1;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: fuzz_mkseeds EXPORT-DIR OUT-ROOT [PREFIX [--variants]]\n");
        return 2;
    }
    const fs::path exportDir = argv[1];
    const fs::path outRoot = argv[2];
    const std::string sPrefix = argc > 3 ? argv[3] : "seed";
    const bool bVariants = argc > 4 && std::string(argv[4]) == "--variants";

    std::vector<std::optional<std::string>> files;
    for (const char* szName : kvfuzz::kExportNames) {
        auto data = ReadFile(exportDir / (std::string(szName) + ".bin"));
        files.push_back(data ? std::optional<std::string>(Cut(szName, *data)) : std::nullopt);
    }
    auto index = [](const std::string& sName) {
        for (std::size_t i = 0; i < kvfuzz::kNumExports; ++i)
            if (sName == kvfuzz::kExportNames[i])
                return i;
        return kvfuzz::kNumExports;
    };

    // Analyser: the whole export, then variants with one file changed.
    using Variant = std::pair<std::string, kvfuzz::FileKind>;
    const std::vector<std::vector<Variant>> variants = {
        {},
        {{"routercfg", kvfuzz::FileKind::Absent}},
        {{"basestatus", kvfuzz::FileKind::Absent}, {"routercfg", kvfuzz::FileKind::Absent}},
        {{"getbase", kvfuzz::FileKind::Directory}},
        {{"getnodes", kvfuzz::FileKind::Absent}, {"zones", kvfuzz::FileKind::Directory}},
    };
    for (const auto& changes : variants) {
        if (!changes.empty() && !bVariants)
            break;
        std::string sFramed;
        for (std::size_t i = 0; i < kvfuzz::kNumExports; ++i) {
            kvfuzz::FileKind kind = files[i] ? kvfuzz::FileKind::Regular : kvfuzz::FileKind::Absent;
            for (const Variant& v : changes)
                if (index(v.first) == i)
                    kind = v.second;
            kvfuzz::AppendFrame(sFramed, kind, files[i] ? *files[i] : std::string());
        }
        WriteSeed(outRoot / "fuzz_analyzer", sPrefix, sFramed);
    }

    // ID manager and packing: the image blocks of the base and the nodes.
    std::vector<std::string> images;
    if (const auto& base = files[index("getbase")]; base && base->size() >= DASBASEGET::SIZE) {
        images.push_back(base->substr(kvrec::Offset<&DASBASEGET::byInfo>, INFO_BLOCK_SIZE));
        images.push_back(base->substr(kvrec::Offset<&DASBASEGET::byConf>, CONF_BLOCK_SIZE));
    }
    if (const auto& nodes = files[index("getnodes")]) {
        for (std::size_t ofs = 0; ofs + DASNODEGET::SIZE <= nodes->size();
             ofs += DASNODEGET::SIZE) {
            images.push_back(
                nodes->substr(ofs + kvrec::Offset<&DASNODEGET::byInfo>, INFO_BLOCK_SIZE));
            images.push_back(
                nodes->substr(ofs + kvrec::Offset<&DASNODEGET::byConf>, CONF_BLOCK_SIZE));
        }
    }
    for (const std::string& img : images) {
        WriteSeed(outRoot / "fuzz_idmgr", sPrefix, Trimmed(img));
        WriteSeed(outRoot / "fuzz_inspect", sPrefix, Trimmed(img));
    }
    // Packing: a few stretches of image bytes, each behind a case selector.
    for (std::size_t k = 0; k < images.size() && k < 8; ++k)
        WriteSeed(outRoot / "fuzz_datapack", sPrefix,
                  std::string(1, static_cast<char>(k * 7)) + images[k].substr(6, 400));

    // Reports: selector byte (the report's place in the list of the target),
    // then the export file; the zone report gets its three files framed.
    for (std::size_t sel = 0; sel < kvfuzz::kNumReportNames; ++sel) {
        const auto& data = files[index(kvfuzz::kReportNames[sel])];
        if (!data)
            continue;
        std::string sSeed(1, static_cast<char>(sel));
        if (std::string(kvfuzz::kReportNames[sel]) == "zones") {
            for (const char* szPart : {"zones", "physslotinfo", "slotmapping"}) {
                const auto& part = files[index(szPart)];
                kvfuzz::AppendFrame(sSeed,
                                    part ? kvfuzz::FileKind::Regular : kvfuzz::FileKind::Absent,
                                    part ? *part : std::string());
            }
        } else {
            sSeed += *data;
        }
        WriteSeed(outRoot / "fuzz_reports", sPrefix, sSeed);
    }
    return 0;
}
