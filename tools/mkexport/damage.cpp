/*
 * Changes an export that is already on disk: it removes files, cuts files and then adds files that
 * do not belong to it. DamageExport runs these steps in a fixed order, so a cut meets only what
 * the removals left. Named turns an option's file name, or "all", into the list to work on. Steps
 * done before a failure are not undone, and their lines stay in done.
 */
#include "damage.h"

#include "prng.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The files named by --omit or --truncate: one file, or every file of the
// export that is still there.
std::vector<std::string> Named(const std::string& sName, const std::string& dir)
{
    // A single name is returned without a look at the disk, so cutting a file that was left out
    // before fails at file_size.
    if (sName != "all")
        return {sName};
    std::vector<std::string> names;
    for (const std::string& n : ExportFileNames())
        if (fs::exists(fs::path(dir) / n))
            names.push_back(n);
    return names;
}

bool WriteBytes(const fs::path& path, const std::string& bytes, std::string& error)
{
    // Closing before the test matters: buffered bytes may reach the disk only then, and a failure
    // shows in the stream's state.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

} // namespace

const std::vector<std::string>& UnrelatedFileNames()
{
    // A note, a photo and a .bin that is no export file.
    static const std::vector<std::string> kNames = {"readme.txt", "IMG_0412.JPG", "backup.bin"};
    return kNames;
}

bool DamageExport(const Options& opt, const std::string& dir, std::vector<std::string>& done,
                  std::string& error)
{
    std::error_code ec;
    for (const std::string& omitted : opt.omitted) {
        std::size_t nLeftOut = 0;
        // remove returns false for a file that is not there, so such a file gets no line and is
        // not counted.
        for (const std::string& n : Named(omitted, dir))
            if (fs::remove(fs::path(dir) / n, ec) && !ec) {
                ++nLeftOut;
                if (omitted != "all")
                    done.push_back(n + " left out");
            }
        if (omitted == "all" && nLeftOut > 0)
            done.push_back("every export file left out (" + std::to_string(nLeftOut) + " files)");
    }
    for (const Truncation& t : opt.truncations)
        for (const std::string& n : Named(t.file, dir)) {
            const fs::path path = fs::path(dir) / n;
            // The size is read anew for each cut, so a second cut of the same file starts from the
            // size the first one left.
            const std::uintmax_t qwSize = fs::file_size(path, ec);
            if (ec) {
                error = "--truncate " + t.text + ": " + path.string() + ": " + ec.message();
                return false;
            }
            std::uint64_t qwNew = 0;
            if (!t.Apply(qwSize, qwNew)) {
                error = "--truncate " + t.text + ": " + n + " has only " + std::to_string(qwSize) +
                        " bytes";
                return false;
            }
            fs::resize_file(path, qwNew, ec);
            if (ec) {
                error = "--truncate " + t.text + ": " + path.string() + ": " + ec.message();
                return false;
            }
            done.push_back(n + " cut from " + std::to_string(qwSize) + " to " +
                           std::to_string(qwNew) + " bytes");
        }
    if (opt.unrelatedFiles) {
        // Seeded from the export's seed, so the same seed gives the same bytes. Photo and backup
        // share this one stream: another length for the photo would also change the backup.
        SplitMix64 rng(opt.seed ^ 0x756E72656Cull);
        std::string note = "Service visit 14.03.2011: base exported, probes checked.\n"
                           "Copied from the USB stick with the photos.\n";
        // The four bytes that open a JPEG file; with the 3000 random ones below the photo has 3004
        // bytes.
        std::string photo = "\xFF\xD8\xFF\xE0";
        std::string backup;
        for (int i = 0; i < 3000; ++i)
            photo += static_cast<char>(rng.Below(256));
        for (int i = 0; i < 1000; ++i)
            backup += static_cast<char>(rng.Below(256));
        // Must stay in the order and number of UnrelatedFileNames, because the loop pairs the two
        // by index.
        const std::string* contents[] = {&note, &photo, &backup};
        for (std::size_t k = 0; k < UnrelatedFileNames().size(); ++k) {
            if (!WriteBytes(fs::path(dir) / UnrelatedFileNames()[k], *contents[k], error))
                return false;
            done.push_back(UnrelatedFileNames()[k] + " added (" +
                           std::to_string(contents[k]->size()) + " bytes, no export file)");
        }
    }
    return true;
}
