// Framing of a whole export directory in one byte string, shared by the
// analyser fuzzer, its seed-corpus builder and the regression replay.
//
// The files follow one another in the order of kExportNames. Each starts with
// a 16-bit little-endian length: 0xFFFF marks the file as absent, 0xFFFE as a
// directory of that name, any other value is the number of bytes that follow
// (cut short by the end of the input). Files after the end of the input are
// absent. So a file holds at most 65533 bytes, and a fuzzer mutation that
// changes one length only moves the split between two files.
#ifndef KV_FUZZ_EXPORTFRAME_H
#define KV_FUZZ_EXPORTFRAME_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvfuzz {

inline const char* const kExportNames[] = {
    "basestatus",    "getbase",       "nodestatus",  "routercfg",    "physslotinfo", "slotmapping",
    "logslotinfo",   "getnodes",      "alarmgroups", "alarmlogrec",  "alarmrcps",    "alarmroute",
    "alarmsrcrec",   "currentalerts", "eventlogrec", "systemlogrec", "tourlogrec",   "zones",
    "gsmstatlogrec", "errorlogrec",   "radiologrec"};
constexpr std::size_t kNumExports = sizeof kExportNames / sizeof kExportNames[0];

// The reports of the report fuzzer, in the order of its selector byte.
inline const char* const kReportNames[] = {
    "alarmgroups",   "alarmsrcrec",   "alarmrcps",    "alarmroute", "alarmlogrec",
    "currentalerts", "eventlogrec",   "systemlogrec", "tourlogrec", "zones",
    "slotmapping",   "gsmstatlogrec", "errorlogrec",  "radiologrec"};
constexpr std::size_t kNumReportNames = sizeof kReportNames / sizeof kReportNames[0];

constexpr std::uint16_t kFrameAbsent = 0xFFFF;
constexpr std::uint16_t kFrameDirectory = 0xFFFE;
constexpr std::size_t kFrameMaxFile = 0xFFFD;

enum class FileKind
{
    Absent,
    Directory,
    Regular
};

struct FramedFile
{
    FileKind kind = FileKind::Absent;
    const std::uint8_t* pData = nullptr;
    std::size_t cb = 0;
};

// Splits a framed input into nFiles files.
inline std::vector<FramedFile> SplitFrames(const std::uint8_t* pData, std::size_t cb,
                                           std::size_t nFiles = kNumExports)
{
    std::vector<FramedFile> files(nFiles);
    std::size_t pos = 0;
    for (std::size_t i = 0; i < nFiles && pos + 2 <= cb; ++i) {
        const std::uint16_t wLen =
            static_cast<std::uint16_t>(pData[pos] | (static_cast<unsigned>(pData[pos + 1]) << 8));
        pos += 2;
        if (wLen == kFrameAbsent)
            continue;
        if (wLen == kFrameDirectory) {
            files[i].kind = FileKind::Directory;
            continue;
        }
        const std::size_t n = wLen < cb - pos ? wLen : cb - pos;
        files[i] = FramedFile{FileKind::Regular, pData + pos, n};
        pos += n;
    }
    return files;
}

// Appends one file to a framed input; contents longer than a frame can hold
// are cut.
inline void AppendFrame(std::string& out, FileKind kind, const std::string& contents)
{
    std::uint16_t wLen = kFrameAbsent;
    if (kind == FileKind::Directory)
        wLen = kFrameDirectory;
    else if (kind == FileKind::Regular)
        wLen = static_cast<std::uint16_t>(contents.size() < kFrameMaxFile ? contents.size()
                                                                          : kFrameMaxFile);
    out.push_back(static_cast<char>(wLen & 0xFF));
    out.push_back(static_cast<char>(wLen >> 8));
    if (kind == FileKind::Regular)
        out.append(contents, 0, wLen);
}

} // namespace kvfuzz

#endif
