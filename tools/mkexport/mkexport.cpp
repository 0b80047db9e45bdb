// kelvora-mkexport: writes a sample service export of a base station, for
// trying the analyser without a base and for its end-to-end tests.
#include "damage.h"
#include "exportfiles.h"
#include "images.h"
#include "later.h"
#include "model.h"
#include "options.h"

#include "cmdline.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr char kProg[] = "kelvora-mkexport";
// A file of the export could not be written (bad arguments exit with 2).
constexpr int kExitWriteFailed = 1;

int Fail(const std::string& msg)
{
    std::fprintf(stderr, "%s: %s\n", kProg, msg.c_str());
    return 2;
}

// Creates the output directory, or checks that an existing one may be used.
// bCreated tells whether this run made it.
bool PrepareDirectory(const Options& opt, std::string& error, bool& bCreated)
{
    bCreated = false;
    std::error_code ec;
    fs::path dir(opt.outDir);
    fs::file_status st = fs::status(dir, ec);
    if (fs::exists(st)) {
        if (!fs::is_directory(st)) {
            error = "'" + opt.outDir + "' exists and is not a directory";
            return false;
        }
        fs::directory_iterator it(dir, ec);
        if (ec) {
            error = "cannot read directory '" + opt.outDir + "': " + ec.message();
            return false;
        }
        if (it != fs::directory_iterator() && !opt.force) {
            error =
                "directory '" + opt.outDir + "' is not empty; use --force to write into it anyway";
            return false;
        }
        return true;
    }
    fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot create directory '" + opt.outDir + "': " + ec.message();
        return false;
    }
    bCreated = true;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    // Messages keep their "\n" line ends, as on every other system.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    Options opt;
    std::string error;
    switch (ParseOptions(args, opt, error)) {
    case ParseResult::Help:
        std::fputs(UsageText(), stdout);
        return 0;
    case ParseResult::Version:
        return kv::cli::PrintVersion(kProg);
    case ParseResult::Error:
        return kv::cli::Refuse(kProg, error);
    case ParseResult::Run:
        break;
    }
    bool bCreated = false;
    if (!PrepareDirectory(opt, error, bCreated))
        return Fail(error);

    Installation inst = BuildInstallation(opt);
    if (!BuildImages(inst, error))
        return Fail("building the storage images failed: " + error);
    // A later export: the same installation, days on, with planted changes.
    std::vector<PlantedChange> planted;
    if (opt.laterByDays > 0) {
        const Installation first = inst;
        inst = MakeLater(first, opt.laterByDays, planted);
        if (!BuildImages(inst, error))
            return Fail("building the storage images failed: " + error);
        PlantImageChanges(first, inst, planted);
    }
    std::vector<std::string> writeErrors;
    if (!WriteExport(inst, opt.outDir, writeErrors)) {
        for (const std::string& msg : writeErrors)
            std::fprintf(stderr, "%s: %s\n", kProg, msg.c_str());
        // The files are gone again; so is a directory made for them.
        if (bCreated) {
            std::error_code ec;
            fs::remove(opt.outDir, ec);
        }
        std::fprintf(stderr, "%s: no export written to %s\n", kProg, opt.outDir.c_str());
        return kExitWriteFailed;
    }

    std::vector<std::string> damage;
    if (!DamageExport(opt, opt.outDir, damage, error)) {
        // A cut that does not fit: no export is left, as for bad arguments.
        std::error_code ec;
        for (const std::string& n : ExportFileNames())
            fs::remove(fs::path(opt.outDir) / n, ec);
        for (const std::string& n : UnrelatedFileNames())
            fs::remove(fs::path(opt.outDir) / n, ec);
        if (bCreated)
            fs::remove(opt.outDir, ec);
        return Fail(error);
    }

    if (opt.laterByDays == 0)
        std::printf("%s: export of base %lu (version %d) with %d nodes written to %s\n", kProg,
                    static_cast<unsigned long>(opt.baseSN), opt.baseVersion, opt.NodeCount(),
                    opt.outDir.c_str());
    else
        std::printf("%s: export of base %lu (version %d) with %zu nodes, %lu days later, written "
                    "to %s\n",
                    kProg, static_cast<unsigned long>(opt.baseSN), opt.baseVersion,
                    inst.Live().size(), static_cast<unsigned long>(opt.laterByDays),
                    opt.outDir.c_str());
    for (const std::string& d : damage)
        std::printf("%s: damaged on purpose: %s\n", kProg, d.c_str());
    if (!opt.plantedPath.empty()) {
        const std::string json = PlantedJson(inst, planted);
        std::FILE* pf = std::fopen(opt.plantedPath.c_str(), "wb");
        bool bOk = pf != nullptr && std::fwrite(json.data(), 1, json.size(), pf) == json.size();
        const int nErr = errno;
        if (pf != nullptr && std::fclose(pf) != 0)
            bOk = false;
        if (!bOk) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", kProg, opt.plantedPath.c_str(),
                         std::strerror(nErr != 0 ? nErr : errno));
            std::remove(opt.plantedPath.c_str());
            return kExitWriteFailed;
        }
        std::printf("%s: %zu planted changes listed in %s\n", kProg, planted.size(),
                    opt.plantedPath.c_str());
    }
    return 0;
}
