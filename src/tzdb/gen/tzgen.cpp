// Writes the compiled-in time zone table (tzdbtable.h) from a time zone
// database in binary form (a zoneinfo folder of TZif files) and the Unicode
// CLDR's mapping of Windows zone names (windowsZones.xml). Runs on the
// build machine, also when the build is for another system.
//
// Usage: kv_tzgen ZONEINFO-DIR WINDOWS-ZONES-XML|- OUTPUT.cpp
//
// A zone's offsets are kept from 1970 on as the GNU C library gives them
// from the same file: its listed changes, and after the last of them the
// rule string at the file's end. Changes that the rule string gives as well
// are left out, and the rule decides from the last change kept on; each
// such cut is checked against the listed changes before it is made.
#include "tzrule.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Change
{
    std::int64_t t;
    std::int32_t lOff;
};

// A zone as its file gives it.
struct FileZone
{
    std::vector<Change> changes; // listed changes with the offset from then on
    std::int32_t lBefore = 0;    // before the first listed change
    std::string rule;            // the rule string at the end; may be empty
};

std::uint32_t Be32(const unsigned char* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::int64_t Be64(const unsigned char* p)
{
    return static_cast<std::int64_t>(std::uint64_t{Be32(p)} << 32 | Be32(p + 4));
}

// Reads a TZif file of version 2 or later without leap seconds; false for
// any other file.
bool ReadTzif(const fs::path& path, FileZone* pZone)
{
    std::ifstream in(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t n = data.size();
    auto counts = [&](std::size_t at, std::uint32_t c[6]) {
        if (at + 44 > n || std::memcmp(p + at, "TZif", 4) != 0)
            return false;
        for (int i = 0; i < 6; ++i)
            c[i] = Be32(p + at + 20 + 4 * i);
        return true;
    };
    std::uint32_t c[6]; // isut, isstd, leap, time, type, char counts
    if (!counts(0, c) || p[4] < '2')
        return false;
    const std::size_t v1 = 44 + std::size_t{c[3]} * 5 + std::size_t{c[4]} * 6 + c[5] +
                           std::size_t{c[2]} * 8 + c[1] + c[0];
    if (!counts(v1, c) || c[2] != 0)
        return false;
    const std::size_t at = v1 + 44;
    const std::size_t nTimes = c[3], nTypes = c[4];
    const std::size_t end = at + nTimes * 9 + nTypes * 6 + c[5] + c[1] + c[0];
    if (end > n || nTypes == 0)
        return false;
    const unsigned char* pTimes = p + at;
    const unsigned char* pIdx = pTimes + nTimes * 8;
    const unsigned char* pTypes = pIdx + nTimes;
    auto off = [&](std::size_t i) { return static_cast<std::int32_t>(Be32(pTypes + 6 * i)); };
    auto dst = [&](std::size_t i) { return pTypes[6 * i + 4] != 0; };
    // Before the first change: the first type without daylight saving.
    std::size_t i0 = 0;
    while (i0 < nTypes && dst(i0))
        ++i0;
    pZone->lBefore = off(i0 < nTypes ? i0 : 0);
    pZone->changes.clear();
    for (std::size_t i = 0; i < nTimes; ++i) {
        if (pIdx[i] >= nTypes)
            return false;
        pZone->changes.push_back({Be64(pTimes + 8 * i), off(pIdx[i])});
    }
    pZone->rule.clear();
    if (end < n && p[end] == '\n') {
        const std::size_t nl = data.find('\n', end + 1);
        if (nl != std::string::npos)
            pZone->rule = data.substr(end + 1, nl - end - 1);
    }
    return true;
}

// The offset at t as the C library gives it from the file.
std::int32_t FileOffset(const FileZone& z, const tzdb::PosixRule* pRule, std::int64_t t)
{
    if (z.changes.empty() || t < z.changes[0].t)
        return z.changes.empty() && pRule != nullptr ? tzdb::PosixOffset(*pRule, t) : z.lBefore;
    if (t >= z.changes.back().t)
        return pRule != nullptr ? tzdb::PosixOffset(*pRule, t) : z.changes.back().lOff;
    const auto it = std::upper_bound(z.changes.begin(), z.changes.end(), t,
                                     [](std::int64_t x, const Change& ch) { return x < ch.t; });
    return std::prev(it)->lOff;
}

// What goes into the table for one zone.
struct TableZone
{
    std::int32_t lInitial = 0;
    std::vector<Change> changes;
    std::string rule; // empty when the last change's offset holds for ever
    bool operator<(const TableZone& o) const
    {
        return std::tie(lInitial, rule) < std::tie(o.lInitial, o.rule) ||
               (std::tie(lInitial, rule) == std::tie(o.lInitial, o.rule) &&
                std::lexicographical_compare(changes.begin(), changes.end(), o.changes.begin(),
                                             o.changes.end(), [](const Change& a, const Change& b) {
                                                 return std::tie(a.t, a.lOff) <
                                                        std::tie(b.t, b.lOff);
                                             }));
    }
};

TableZone MakeTableZone(const FileZone& z, const std::string& name)
{
    tzdb::PosixRule rule;
    const bool bRule = !z.rule.empty() && tzdb::ParsePosixRule(z.rule, &rule);
    if (!z.rule.empty() && !bRule)
        std::fprintf(stderr, "kv_tzgen: %s: rule string \"%s\" not read; its listed changes kept\n",
                     name.c_str(), z.rule.c_str());
    const tzdb::PosixRule* pRule = bRule ? &rule : nullptr;
    auto F = [&](std::int64_t t) { return FileOffset(z, pRule, t); };

    TableZone tz;
    tz.lInitial = F(0);
    // Every change after 1970-01-01 00:00 UTC up to the last listed one,
    // where the offset changes (the rest of a type does not show in a date).
    std::vector<std::int64_t> points{0};
    std::int32_t lPrev = tz.lInitial;
    for (const Change& ch : z.changes) {
        if (ch.t <= 0)
            continue;
        points.push_back(ch.t);
        const std::int32_t lOff = F(ch.t);
        if (lOff != lPrev)
            tz.changes.push_back({ch.t, lOff});
        lPrev = lOff;
    }
    if (tz.changes.empty() && !bRule)
        return tz;
    // Where the rule and the listed changes meet: both sides of every change
    // of either, up to a year past the last listed change.
    if (bRule && rule.bDst) {
        const std::int64_t llLast =
            z.changes.empty() ? 0 : std::max<std::int64_t>(0, z.changes.back().t);
        for (std::int64_t y = 1969; y <= 1971 + llLast / 31556952; ++y) {
            std::int64_t a = 0, b = 0;
            tzdb::PosixChanges(rule, y, &a, &b);
            for (std::int64_t t : {a, b})
                if (t >= 0)
                    points.push_back(t);
        }
    }
    std::sort(points.begin(), points.end());
    auto agreesFrom = [&](std::int64_t from) {
        for (std::int64_t p : points)
            for (std::int64_t t : {p - 1, p, p + 1})
                if (t >= from && tzdb::PosixOffset(rule, t) != F(t))
                    return false;
        return true;
    };
    if (!bRule)
        return tz;
    tz.rule = z.rule;
    // The fewest changes kept: the rule decides from the last one kept on
    // (from 1970 on when none is kept).
    if (agreesFrom(0)) {
        tz.changes.clear();
        return tz;
    }
    std::size_t n = tz.changes.size();
    while (n > 1 && agreesFrom(tz.changes[n - 2].t))
        --n;
    if (n == tz.changes.size() && !agreesFrom(tz.changes.back().t)) {
        std::fprintf(stderr, "kv_tzgen: %s: the rule does not follow the last change\n",
                     name.c_str());
        tz.rule.clear();
        return tz;
    }
    tz.changes.resize(n);
    // Changes listed past the 32-bit range (a rule the rule string cannot
    // state, kept as a list): the table ends with the range, and the offset
    // in force at its end stays.
    if (tz.changes.back().t > INT32_MAX) {
        while (!tz.changes.empty() && tz.changes.back().t > INT32_MAX)
            tz.changes.pop_back();
        tz.rule.clear();
    }
    return tz;
}

// The territory-"001" entries of windowsZones.xml: Windows name, zone.
std::map<std::string, std::string> ReadWindowsZones(const std::string& path)
{
    std::map<std::string, std::string> m;
    std::ifstream in(path);
    std::string line;
    auto attr = [](const std::string& s, const char* szName) {
        const std::string key = std::string(" ") + szName + "=\"";
        const std::size_t a = s.find(key);
        if (a == std::string::npos)
            return std::string();
        const std::size_t b = s.find('"', a + key.size());
        return b == std::string::npos ? std::string()
                                      : s.substr(a + key.size(), b - a - key.size());
    };
    while (std::getline(in, line)) {
        if (line.find("<mapZone") == std::string::npos || attr(line, "territory") != "001")
            continue;
        const std::string other = attr(line, "other");
        const std::string type = attr(line, "type");
        if (!other.empty() && !type.empty())
            m.emplace(other, type.substr(0, type.find(' ')));
    }
    return m;
}

std::string Quoted(const std::string& s)
{
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + '"';
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: kv_tzgen ZONEINFO-DIR WINDOWS-ZONES-XML|- OUTPUT.cpp\n");
        return 2;
    }
    const fs::path root = argv[1];
    std::map<std::string, FileZone> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const std::string rel = it->path().lexically_relative(root).generic_string();
        // Other forms of the same data, and this machine's own setting.
        if (rel == "posix" || rel == "right" || rel == "localtime") {
            if (it->is_directory())
                it.disable_recursion_pending();
            continue;
        }
        if (!fs::is_regular_file(it->path()))
            continue;
        FileZone z;
        if (ReadTzif(it->path(), &z))
            files.emplace(rel, std::move(z));
    }
    if (files.empty()) {
        std::fprintf(stderr, "kv_tzgen: no zone files in %s\n", argv[1]);
        return 1;
    }
    std::map<std::string, std::string> windows;
    if (std::string(argv[2]) != "-")
        windows = ReadWindowsZones(argv[2]);

    // Zones with the same data share one run of changes.
    std::map<TableZone, std::size_t> shared;
    std::vector<const TableZone*> order;
    std::vector<std::pair<std::string, const TableZone*>> names;
    std::vector<TableZone> made;
    made.reserve(files.size());
    for (const auto& [name, fz] : files) {
        TableZone tz = MakeTableZone(fz, name);
        auto it = shared.find(tz);
        if (it == shared.end()) {
            it = shared.emplace(std::move(tz), 0).first;
            order.push_back(&it->first);
        }
        names.emplace_back(name, &it->first);
    }
    std::vector<std::int32_t> offsets;
    std::map<std::int32_t, std::size_t> offsetIndex;
    std::ostringstream times, indexes, zones, win;
    std::map<const TableZone*, std::size_t> first;
    std::size_t nChanges = 0;
    for (const TableZone* p : order) {
        first[p] = nChanges;
        for (const Change& ch : p->changes) {
            auto [it, bNew] = offsetIndex.emplace(ch.lOff, offsets.size());
            if (bNew)
                offsets.push_back(ch.lOff);
            times << ch.t << (++nChanges % 8 == 0 ? ",\n" : ", ");
            indexes << it->second << (nChanges % 16 == 0 ? ",\n" : ", ");
            if (ch.t > INT32_MAX || ch.t < 0) {
                std::fprintf(stderr, "kv_tzgen: a change outside 32 bits\n");
                return 1;
            }
        }
    }
    if (offsets.size() > 256) {
        std::fprintf(stderr, "kv_tzgen: more than 256 offsets\n");
        return 1;
    }
    for (const auto& [name, p] : names)
        zones << "    {" << Quoted(name) << ", " << p->lInitial << ", " << first[p] << ", "
              << p->changes.size() << ", " << Quoted(p->rule) << "},\n";
    std::size_t nWindows = 0;
    for (const auto& [w, zone] : windows) {
        if (files.count(zone) == 0)
            continue; // a name this database does not have
        win << "    {" << Quoted(w) << ", " << Quoted(zone) << "},\n";
        ++nWindows;
    }

    std::ofstream out(argv[3], std::ios::trunc);
    out << "// Made by kv_tzgen from " << argv[1] << " and " << argv[2] << "; do not edit.\n"
        << "#include \"tzdbtable.h\"\n\nnamespace tzdb::table {\n\nconst std::int32_t kOffsets[] = "
           "{";
    for (std::int32_t o : offsets)
        out << o << ", ";
    out << "};\n\nconst std::int32_t kTimes[] = {\n"
        << times.str() << "0};\n\n"
        << "const std::uint8_t kOffsetIndex[] = {\n"
        << indexes.str() << "0};\n\n"
        << "const ZoneEntry kZones[] = {\n"
        << zones.str() << "};\n"
        << "const std::size_t kZoneCount = " << names.size() << ";\n\n"
        << "const WindowsEntry kWindows[] = {\n"
        << win.str() << "    {\"\", \"\"}};\n"
        << "const std::size_t kWindowsCount = " << nWindows << ";\n\n} // namespace tzdb::table\n";
    out.close();
    if (!out) {
        std::fprintf(stderr, "kv_tzgen: cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("kv_tzgen: %zu names, %zu zones, %zu changes, %zu Windows names\n", names.size(),
                order.size(), nChanges, nWindows);
    return 0;
}
