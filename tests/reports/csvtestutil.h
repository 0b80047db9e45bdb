// Small fixtures for report tests: a temporary directory per test, export
// files written from bytes, and a report routine run into memory.
#ifndef KV_CSVTESTUTIL_H
#define KV_CSVTESTUTIL_H

#include "exportfile.h"
#include "ostime.h"
#include "outfile.h"
#include "ttypes.h"

#include <gtest/gtest.h>
#include <ctime>
#include <cstdlib>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "testos.h"

namespace kvtest {

// Name of the temporary directory of the running test: unique per process,
// since ctest runs the test cases of one executable in parallel processes
// (and two builds may run the same test case at the same time).
inline std::string TempDirName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("kv_reports_") + std::to_string(::getpid()) + "_";
    if (info != nullptr)
        name += std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}

// The directories made by TempDir, removed when the process ends.
class TempDirCleanup
{
  public:
    ~TempDirCleanup()
    {
        for (const std::filesystem::path& p : m_dirs) {
            std::error_code ec;
            std::filesystem::remove_all(p, ec);
        }
    }
    void Add(const std::filesystem::path& p)
    {
        for (const std::filesystem::path& q : m_dirs)
            if (q == p)
                return;
        m_dirs.push_back(p);
    }

  private:
    std::vector<std::filesystem::path> m_dirs;
};

// An empty temporary directory for the running test (the same one for every
// call within one test, emptied on each call).
inline std::filesystem::path TempDir()
{
    static TempDirCleanup s_cleanup;
    std::filesystem::path p = std::filesystem::temp_directory_path() / TempDirName();
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    s_cleanup.Add(p);
    return p;
}

inline void WriteBytes(const std::filesystem::path& p, const std::vector<BYTE>& bytes)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Writes bytes as an export file, runs the report routine over it and
// returns everything it wrote.
inline std::string RunReport(void (*pfnReport)(const ExportFile*, OutFile*),
                             const std::vector<BYTE>& bytes)
{
    const std::filesystem::path p = TempDir() / "export.bin";
    WriteBytes(p, bytes);
    auto pIn = ExportFile::Open(p.string().c_str());
    EXPECT_TRUE(pIn);
    if (!pIn)
        return {};
    auto pOut = OutFile::Memory();
    pfnReport(pIn.get(), pOut.get());
    return pOut->Text();
}

// Appends one encoded record to a byte vector.
template <typename Rec> void Append(std::vector<BYTE>& bytes, const Rec& rec)
{
    const std::size_t n = bytes.size();
    bytes.resize(n + Rec::SIZE);
    rec.Encode(bytes.data() + n);
}

// A stored UTF-16 name field holding s (cut to the field), zero-filled.
template <std::size_t N> std::array<ECHAR, N> NameField(std::u16string_view s)
{
    std::array<ECHAR, N> a{};
    for (std::size_t i = 0; i < N && i < s.size(); ++i)
        a[i] = s[i];
    return a;
}

// The local time the reports' conversion is built from (ostime.h): the C
// library's on POSIX systems, the compiled-in time zone database's on
// Windows, in the zone TZ names now.
inline bool PlatformLocalTime(std::time_t t, std::tm* pTm)
{
    const OsZoneSession session(OsTimeZoneSetting());
    return session.LocalTime(t, pTm);
}

// Whether a TZ value gives its zone on this machine: on POSIX systems a name
// needs its file in the database; Windows has the database compiled in, but
// without leap seconds (the "right/" zones).
inline bool ZoneAvailable(const char* szZone)
{
    std::string name = szZone;
    if (!name.empty() && name[0] == ':')
        name.erase(0, 1);
#ifdef _WIN32
    return name.rfind("right/", 0) != 0;
#else
    if (name.find('/') == std::string::npos || name.find(',') != std::string::npos ||
        name == "No/Such_Zone")
        return true;
    return access(("/usr/share/zoneinfo/" + name).c_str(), R_OK) == 0;
#endif
}

} // namespace kvtest

// Sets TZ for the life of the object and restores what was there.
class TzScope
{
  public:
    explicit TzScope(const char* szTz)
    {
        const char* old = std::getenv("TZ");
        m_bHad = old != nullptr;
        if (m_bHad)
            m_strOld = old;
        kvtest::SetTz(szTz);
    }
    ~TzScope() { kvtest::SetTz(m_bHad ? m_strOld.c_str() : nullptr); }

  private:
    bool m_bHad = false;
    std::string m_strOld;
};

#endif
