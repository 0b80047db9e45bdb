// kelvora-inspect: every ID of a storage block, decoded. Options and files
// here; the walking and printing live in inspect.cpp.
#include "cmdline.h"
#include "inspect.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr char kProgram[] = "kelvora-inspect";
constexpr int kExitOk = 0;
// Given only when nothing worse happened: an unreadable file or one of the wrong size sets
// kExitUsage, and main does not lower that again.
constexpr int kExitDamaged = 1;
constexpr int kExitUsage = kv::cli::kExitUsage;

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
    "      --version       the version of the tool\n"
    "Exit status: 0 every block readable, 1 a block damaged, 2 bad usage or a file\n"
    "that cannot be read or is not a block.\n";

int Usage(const std::string& sWhy)
{
    return kv::cli::Refuse(kProgram, sWhy);
}

// The first character must be a digit because strtoull would skip leading blanks and accept a
// sign, turning "-1" into a huge value. The check of pEnd refuses trailing text such as the "a" of
// "12a". 4294967295 passes, 4294967296 does not. dw is written only on success.
bool ParseSn(const char* sz, DWORD& dw)
{
    if (sz == nullptr || *sz < '0' || *sz > '9')
        return false;
    // strtoull sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char* pEnd = nullptr;
    const unsigned long long v = std::strtoull(sz, &pEnd, 10);
    if (errno != 0 || *pEnd != '\0' || v > 0xFFFFFFFFull)
        return false;
    dw = static_cast<DWORD>(v);
    return true;
}

// Reads the whole file into memory. An empty file that opens is no failure here; main judges the
// size afterwards with KindOfSize.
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
#ifdef _WIN32
    // Listings and messages keep their "\n" line ends, as on every system.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    bool bJson = false;
    bool bHelp = false;
    bool bVersion = false;
    kvinspect::PrintOptions opt;
    std::optional<std::string> exportDir;
    // Stays empty without --sn, so that serial number 0 can still be asked for.
    std::optional<DWORD> sn;
    std::vector<std::string> files;
    // The entries are tied to the variables above, which Parse fills; the FILE operands end up in
    // files.
    const std::vector<kv::cli::Option> table = {
        kv::cli::Flag("json", 'j', bJson),
        kv::cli::Text("export", 'e', exportDir),
        kv::cli::Custom("sn", 'n', true,
                        [&sn](const std::string& v) {
                            // An empty string means accepted, any other is the message, as with
                            // the result of Parse. Both returns must be std::string for the
                            // lambda's return type to be deduced.
                            DWORD dw = 0;
                            if (!ParseSn(v.c_str(), dw))
                                return "'" + v + "' is not a serial number";
                            sn = dw;
                            return std::string();
                        }),
        kv::cli::Flag("show-secrets", 's', opt.bShowSecrets),
        kv::cli::Final("help", 'h', bHelp),
        kv::cli::Final("version", 0, bVersion),
    };
    const std::string sRefused = kv::cli::Parse(kv::cli::Args(argc, argv), table, files);
    if (!sRefused.empty())
        return Usage(sRefused);
    // Help and version are answered before the operand checks, since they need neither FILE nor
    // --export.
    if (bHelp) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (bVersion)
        return kv::cli::PrintVersion(kProgram);
    if (exportDir && !files.empty())
        return Usage("--export and FILE operands exclude each other");
    if (!exportDir && files.empty())
        return Usage("no FILE and no --export");
    if (sn && !exportDir)
        return Usage("--sn needs --export");

    int nStatus = kExitOk;
    std::vector<kvinspect::BlockReport> reports;
    if (exportDir) {
        std::vector<kvinspect::ExportBlock> blocks;
        std::vector<std::string> notes;
        std::string sError;
        const bool bRead = kvinspect::ReadExportBlocks(*exportDir, sn, blocks, notes, sError);
        // Notes are printed before the result is looked at, so they also appear when reading the
        // export fails.
        for (const std::string& s : notes)
            std::fprintf(stderr, "kelvora-inspect: %s\n", s.c_str());
        if (!bRead) {
            std::fprintf(stderr, "kelvora-inspect: %s\n", sError.c_str());
            return kExitUsage;
        }
        for (const kvinspect::ExportBlock& b : blocks) {
            reports.push_back(kvinspect::InspectBlock(b.sLabel, b.bytes.data(), b.bytes.size()));
            // InspectBlock gets only the label and the bytes, so the serial number is added to the
            // report afterwards.
            reports.back().sn = b.dwSn;
        }
    } else {
        for (const std::string& file : files) {
            const char* szFile = file.c_str();
            std::vector<BYTE> bytes;
            if (!ReadFile(szFile, bytes)) {
                std::fprintf(stderr, "kelvora-inspect: %s: cannot be read\n", szFile);
                // A bad file does not end the run: the remaining files are still inspected and
                // listed, and the exit status keeps the failure.
                nStatus = kExitUsage;
                continue;
            }
            if (!kvinspect::KindOfSize(bytes.size())) {
                std::fprintf(stderr,
                             "kelvora-inspect: %s: %zu bytes, not a block (1024 or 512 bytes)\n",
                             szFile, bytes.size());
                nStatus = kExitUsage;
                continue;
            }
            reports.push_back(kvinspect::InspectBlock(szFile, bytes.data(), bytes.size()));
        }
    }

    std::string out;
    if (bJson) {
        // Called once for all reports, so that the output is one document even when the list is
        // empty.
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
    // Damage counts only if no file was refused: one unreadable file and one damaged block give 2,
    // not 1.
    if (nStatus == kExitOk)
        for (const kvinspect::BlockReport& r : reports)
            if (r.Damaged())
                nStatus = kExitDamaged;
    return nStatus;
}
