// kelvora-inspect: every ID of a storage block, decoded. Options and files
// here; the walking and printing live in inspect.cpp.
#include "inspect.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitDamaged = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: kelvora-inspect [--json] [--show-secrets] FILE...\n"
    "       kelvora-inspect [--json] [--show-secrets] --export DIR [--sn SN]\n"
    "Lists every ID of storage blocks (1024-byte info or 512-byte configuration\n"
    "blocks) with its decoded fields, and where and why each block's chain ends.\n"
    "  -j, --json          one JSON document instead of text\n"
    "  -e, --export DIR    the base's and every node's blocks of an export directory\n"
    "                      (getbase.bin, getnodes.bin)\n"
    "  -n, --sn SN         with --export: only the device with this serial number\n"
    "  -s, --show-secrets  show the content of password IDs\n"
    "  -h, --help          this text\n"
    "Exit status: 0 every block readable, 1 a block damaged, 2 bad usage or a file\n"
    "that cannot be read or is not a block.\n";

int Usage(const char* szWhy)
{
    if (szWhy != nullptr)
        std::fprintf(stderr, "kelvora-inspect: %s\n", szWhy);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

bool ParseSn(const char* sz, DWORD& dw)
{
    if (sz == nullptr || *sz < '0' || *sz > '9')
        return false;
    errno = 0;
    char* pEnd = nullptr;
    const unsigned long long v = std::strtoull(sz, &pEnd, 10);
    if (errno != 0 || *pEnd != '\0' || v > 0xFFFFFFFFull)
        return false;
    dw = static_cast<DWORD>(v);
    return true;
}

bool ReadFile(const char* szPath, std::vector<BYTE>& bytes)
{
    std::ifstream in(szPath, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

int main(int argc, char** argv)
{
    static const option kOptions[] = {
        {"json", no_argument, nullptr, 'j'},
        {"export", required_argument, nullptr, 'e'},
        {"sn", required_argument, nullptr, 'n'},
        {"show-secrets", no_argument, nullptr, 's'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    bool bJson = false;
    kvinspect::PrintOptions opt;
    const char* szExport = nullptr;
    std::optional<DWORD> sn;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":je:n:sh", kOptions, nullptr)) != -1;) {
        switch (c) {
        case 'j':
            bJson = true;
            break;
        case 'e':
            szExport = optarg;
            break;
        case 'n': {
            DWORD dw = 0;
            if (!ParseSn(optarg, dw))
                return Usage((std::string("not a serial number: ") + optarg).c_str());
            sn = dw;
            break;
        }
        case 's':
            opt.bShowSecrets = true;
            break;
        case 'h':
            std::fputs(kUsage, stdout);
            return kExitOk;
        case ':':
            return Usage((std::string("option '") + argv[optind - 1] + "' needs an argument").c_str());
        default:
            return Usage((std::string("unknown option '") + argv[optind - 1] + "'").c_str());
        }
    }
    const int nFiles = argc - optind;
    if (szExport != nullptr && nFiles > 0)
        return Usage("--export and FILE operands exclude each other");
    if (szExport == nullptr && nFiles == 0)
        return Usage("no FILE and no --export");
    if (sn && szExport == nullptr)
        return Usage("--sn needs --export");

    int nStatus = kExitOk;
    std::vector<kvinspect::BlockReport> reports;
    if (szExport != nullptr) {
        std::vector<kvinspect::ExportBlock> blocks;
        std::vector<std::string> notes;
        std::string sError;
        const bool bRead = kvinspect::ReadExportBlocks(szExport, sn, blocks, notes, sError);
        for (const std::string& s : notes)
            std::fprintf(stderr, "kelvora-inspect: %s\n", s.c_str());
        if (!bRead) {
            std::fprintf(stderr, "kelvora-inspect: %s\n", sError.c_str());
            return kExitUsage;
        }
        for (const kvinspect::ExportBlock& b : blocks) {
            reports.push_back(kvinspect::InspectBlock(b.sLabel, b.bytes.data(), b.bytes.size()));
            reports.back().sn = b.dwSn;
        }
    } else {
        for (int i = optind; i < argc; ++i) {
            std::vector<BYTE> bytes;
            if (!ReadFile(argv[i], bytes)) {
                std::fprintf(stderr, "kelvora-inspect: %s: cannot be read\n", argv[i]);
                nStatus = kExitUsage;
                continue;
            }
            if (!kvinspect::KindOfSize(bytes.size())) {
                std::fprintf(stderr,
                             "kelvora-inspect: %s: %zu bytes, not a block (1024 or 512 bytes)\n",
                             argv[i], bytes.size());
                nStatus = kExitUsage;
                continue;
            }
            reports.push_back(kvinspect::InspectBlock(argv[i], bytes.data(), bytes.size()));
        }
    }

    std::string out;
    if (bJson) {
        out = kvinspect::ToJson(reports, opt);
    } else {
        for (const kvinspect::BlockReport& r : reports)
            kvinspect::AppendText(out, r, opt);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "kelvora-inspect: writing the output failed\n");
        return kExitUsage;
    }
    if (nStatus == kExitOk)
        for (const kvinspect::BlockReport& r : reports)
            if (r.Damaged())
                nStatus = kExitDamaged;
    return nStatus;
}
