// Small fixtures for report tests: a temporary directory per test, export
// files written from bytes, and a report routine run into memory.
#ifndef KV_CSVTESTUTIL_H
#define KV_CSVTESTUTIL_H

#include "exportfile.h"
#include "outfile.h"
#include "ttypes.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace kvtest {

inline std::filesystem::path TempDir()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path p =
        std::filesystem::temp_directory_path() /
        (std::string("kv_reports_") + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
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
    auto pIn = ExportFile::Open(p.c_str());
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

} // namespace kvtest

#endif
