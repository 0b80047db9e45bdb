/*
 * Reads two exports into ExportModel values and works out what differs between them as one flat
 * list of Change entries. ReadFiles takes what stands in the export files, while ReadRun needs an
 * analysed RunState; ReadOldExport therefore analyses the older export with its output dropped
 * before it reads the model. Diff pairs nodes, settings, table rows, logs and image IDs by key.
 * ListNewRecords adds the record counts to the log entries of that list, so it belongs between
 * Diff and the output. ChangesJson and ChangesForPage then turn the same list into JSON text and
 * page rows. The newest log stamp that can be shown serves as an export's time, and the battery
 * rates rest on it.
 */
#include "compare.h"

#include "alarmconditions.h"
#include "csvhelpers.h"
#include "dasalarmtypes.h"
#include "daslogtypes.h"
#include "dastypes.h"
#include "datetext.h"
#include "devreports.h"
#include "driver.h"
#include "exportfile.h"
#include "health.h"
#include "inspect.h"
#include "localtime.h"
#include "outfile.h"
#include "overviewbuild.h"
#include "reports.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace kv::compare {

namespace {

namespace tl = kv::timeline;
using kv::overview::OverviewModel;
using kv::overview::OverviewNode;

// Takes the bare export name and lets szCreateBINFileName form the file name. The result can be
// null, and the callers here test it before they read.
std::unique_ptr<ExportFile> Open(const ExportSource& source, const char* szName)
{
    return source.Open(szCreateBINFileName(szName));
}

std::string JsonText(std::string_view sv)
{
    // The quotes are added here and AppendJson supplies what stands between them, so a caller
    // pastes the result as a complete JSON string and adds no quotes.
    std::string s = "\"";
    tl::AppendJson(s, sv);
    s += '"';
    return s;
}

// Stored UTF-16 text up to its first zero, as UTF-8; a lone surrogate
// becomes U+FFFD.
template <std::size_t N> std::string Utf8Of(const std::array<ECHAR, N>& a)
{
    std::string s;
    // The index is tested before the unit is read, so an array filled to its end without a zero
    // stops at N.
    for (std::size_t i = 0; i < N && a[i] != 0; ++i) {
        unsigned c = a[i];
        // Each unit is converted on its own, so the two halves of a surrogate pair are replaced
        // one by one: 0xD83D 0xDE00 gives U+FFFD twice.
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes carry 5 and 6 bits: 0x00E9 becomes C3 A9.
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC. A single 16-bit unit
            // never needs a fourth byte.
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// A char field up to its first zero or its end.
std::string CharField(const BYTE* p, std::size_t cb)
{
    const auto* pc = reinterpret_cast<const char*>(p);
    // The loop tests the length before it reads, so a field without a closing zero is read up to
    // cb and no further.
    std::size_t n = 0;
    while (n < cb && pc[n] != '\0')
        ++n;
    return std::string(pc, n);
}

// High and low byte are printed in hex, the low one padded with a blank to two places: 0x0312
// gives "V 3.12" and 0x0105 gives "V 1. 5".
std::string Firmware(WORD wVersion)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "V %x.%2x", static_cast<unsigned>(wVersion >> 8),
                  static_cast<unsigned>(wVersion & 0xFF));
    return sz;
}

// An IPv4 field: its four bytes in network order, the lowest first.
std::string Dotted(const BYTE* p)
{
    return std::to_string(p[0]) + "." + std::to_string(p[1]) + "." + std::to_string(p[2]) + "." +
           std::to_string(p[3]);
}

std::string Hex4(unsigned v)
{
    // The mask keeps the text at six characters, so with its closing zero it fits the eight bytes.
    // The fixed width also makes the keys built from it sort by number.
    char sz[8];
    std::snprintf(sz, sizeof sz, "0x%04X", v & 0xFFFFu);
    return sz;
}

// --- Reading one export ---------------------------------------------------

void ReadBaseSettings(ExportModel& m, const ExportSource& source)
{
    // ReadFiles has to set baseSN before this runs. The serial number is listed even if basestatus
    // is missing.
    if (m.baseSN)
        m.base.emplace_back("Serial Number", std::to_string(*m.baseSN));
    const std::unique_ptr<ExportFile> pFile = Open(source, "basestatus");
    if (!pFile)
        return;
    // The loop overwrites rec with each record, so the last one in the file is the one reported.
    std::vector<BYTE> rec;
    RecordCursor cursor(*pFile, BASESTATUS::SIZE);
    while (const BYTE* p = cursor.Next())
        rec.assign(p, p + BASESTATUS::SIZE);
    // A file without a record adds nothing beyond the serial number.
    if (rec.empty())
        return;
    const BYTE* p = rec.data();
    const BYTE* ip = p + kvrec::Offset<&BASESTATUS::IPStatus>;
    const BYTE* gsm = p + kvrec::Offset<&BASESTATUS::GSMStatus>;
    // The version lies in a nested structure, so its offset is the sum of the place of DevStatus
    // in the record and its own place in DevStatus.
    const WORD wFirmware = LeWord(p + kvrec::Offset<&BASESTATUS::DevStatus> +
                                  kvrec::Offset<&BASEDEVSTATUS::wFirmwareVersion>);
    // The names given here are more than labels: Diff pairs the settings of the two exports by
    // them, so both sides must use the same text.
    auto Add = [&m](const char* szName, std::string sValue) {
        m.base.emplace_back(szName, std::move(sValue));
    };
    Add("Firmware Version", Firmware(wFirmware));
    // The high byte again, but in decimal: 0x1205 is "V 12. 5" in the entry above and "18" here.
    Add("Base Version", std::to_string(wFirmware >> 8));
    Add("IP Address", Dotted(ip + kvrec::Offset<&DASIPSTATUS::dwIpAdr>));
    Add("Netmask", Dotted(ip + kvrec::Offset<&DASIPSTATUS::dwNetmask>));
    Add("Gateway", Dotted(ip + kvrec::Offset<&DASIPSTATUS::dwGateway>));
    Add("DHCP Server", Dotted(ip + kvrec::Offset<&DASIPSTATUS::dwDHCPServer>));
    Add("Primary DNS Server", Dotted(ip + kvrec::Offset<&DASIPSTATUS::dwPrimaryDNSServer>));
    Add("Secondary DNS Server", Dotted(ip + kvrec::Offset<&DASIPSTATUS::dwSecondaryDNSServer>));
    // These three fields are text with a fixed size. The number passed is the limit of the read
    // when the field holds no zero.
    Add("Hostname", CharField(ip + kvrec::Offset<&DASIPSTATUS::szHostname>, 16));
    Add("DNS Domain Suffix", CharField(ip + kvrec::Offset<&DASIPSTATUS::szDNSDomainSuffix>, 26));
    Add("DNS Search Domain", CharField(ip + kvrec::Offset<&DASIPSTATUS::szDNSSearchDomain>, 256));
    Add("Proxy Server", Dotted(ip + kvrec::Offset<&DASIPSTATUS::dwProxyServer>));
    // The stored DWORD goes through LONG and is therefore printed as a signed number.
    Add("Proxy Port",
        std::to_string(static_cast<LONG>(LeDword(ip + kvrec::Offset<&DASIPSTATUS::dwProxyPort>))));
    Add("X Server", Dotted(ip + kvrec::Offset<&DASIPSTATUS::dwXServer>));
    Add("Send G Count", std::to_string(LeDword(gsm + kvrec::Offset<&GSMSTATUS::dwSendQCount>)));
    Add("Receive Q Count",
        std::to_string(LeDword(gsm + kvrec::Offset<&GSMSTATUS::dwReceiveQCount>)));
}

void ReadNodes(ExportModel& m, const RunState& run)
{
    // The nodes come from the run and not from the files. ReadOldExport calls kv::Analyze before
    // it gets here, because the tree places and warnings are filled in by that analysis.
    const OverviewModel ov = BuildNodeModel(run);
    for (const OverviewNode& n : ov.nodes) {
        if (m.nodes.count(n.dwSN) != 0)
            continue; // a repeated SN: its first row, as everywhere
        ModelNode mn;
        mn.byType = n.byType;
        // The firmware is picked from the report row by its column title. If the title changed
        // there, sFirmware would stay unset and Diff would see no firmware change.
        for (const auto& [sColumn, sValue] : n.reportRow)
            if (sColumn == "Firmware Version")
                mn.sFirmware = sValue;
        // A node outside the tree keeps parent and hops empty, which Diff writes as null. That
        // keeps it apart from a node directly under the base, whose parent is "base".
        if (n.bInTree) {
            mn.parent = n.dwParentSN == kv::overview::kParentBase ? std::string("base")
                                                                  : std::to_string(n.dwParentSN);
            mn.hops = n.nHops;
        }
        mn.battery = n.nBattery;
        mn.radio = n.nRadioQuality;
        if (n.comm)
            mn.comm = kv::overview::CommPercent(*n.comm);
        // The enum value is stored as a plain int, and SeverityName and Diff read it as 1 for
        // warning and 2 or more for critical. The order of the enum must agree with that.
        const kv::overview::NodeHealth h = kv::overview::AssessHealth(n);
        mn.nSeverity = static_cast<int>(h.worst);
        for (const kv::overview::HealthFlag& f : h.flags)
            mn.reasons.push_back(f.sText);
        m.nodes.emplace(n.dwSN, std::move(mn));
    }
}

void ReadImages(ExportModel& m, const ExportSource& source)
{
    const std::unique_ptr<ExportFile> pFile = Open(source, "getnodes");
    if (!pFile)
        return;
    RecordCursor cursor(*pFile, DASNODEGET::SIZE);
    while (const BYTE* p = cursor.Next()) {
        const DASNODE node = DASNODE::Decode(p + kvrec::Offset<&DASNODEGET::Node>);
        // Records without a serial number are passed over, and of a repeated one the first record
        // counts, as in ReadNodes.
        if (node.dwNodeSN == UNDEF_ID || m.images.count(node.dwNodeSN) != 0)
            continue;
        // The subscript creates the entry, so the count test above has to come first; otherwise
        // every node would look like a repeat.
        NodeImages& img = m.images[node.dwNodeSN];
        img.info.assign(p + kvrec::Offset<&DASNODEGET::byInfo>,
                        p + kvrec::Offset<&DASNODEGET::byInfo> + INFO_BLOCK_SIZE);
        img.conf.assign(p + kvrec::Offset<&DASNODEGET::byConf>,
                        p + kvrec::Offset<&DASNODEGET::byConf> + CONF_BLOCK_SIZE);
    }
}

// The IDs of one block as the inspector reads them, by "<block>/<ID>"; an
// ID stored twice (a hostile image) is "<block>/<ID>#2" the second time.
std::map<std::string, kvinspect::IdEntry> IdsOf(const char* szBlock, const std::vector<BYTE>& block)
{
    std::map<std::string, kvinspect::IdEntry> ids;
    // Diff passes an empty block for a node that has no images. It yields no IDs, so each ID on
    // the other side appears as a change from or to null.
    if (block.empty())
        return ids;
    kvinspect::BlockReport r;
    // The inspector holds the storage library's lock itself.
    r = kvinspect::InspectBlock(szBlock, block.data(), block.size());
    for (kvinspect::IdEntry& e : r.ids) {
        // ID 0x12 of block "ro" gets the key "ro/0x0012", and a third occurrence gets
        // "ro/0x0012#3". The block name in front keeps the IDs of the two blocks of a node apart.
        const std::string sField = std::string(szBlock) + "/" + Hex4(e.wId);
        std::string sKey = sField;
        for (int k = 2; ids.count(sKey) != 0; ++k)
            sKey = sField + "#" + std::to_string(k);
        ids.emplace(std::move(sKey), std::move(e));
    }
    return ids;
}

// Rows of one configuration table; a key met again is "<key>#2" and so on.
// Each key remembers its next number, so that a table of one key repeated
// thousands of times (a damaged export) takes linear time.
class RowList
{
  public:
    // Only a reference is kept, so the row vector must stay where it is for as long as the RowList
    // is used.
    explicit RowList(std::vector<ConfigRow>& rows) : m_rows(rows) {}
    // The returned reference points into the last row and may dangle after the next Add, because
    // m_rows can grow. Callers fill in one row completely before they add another.
    std::vector<std::pair<std::string, std::string>>& Add(const std::string& sKey)
    {
        std::string s = sKey;
        if (!m_keys.insert(s).second) {
            // The key "7" met three times becomes "7", "7#2" and "7#3". The loop goes on counting
            // if a suffixed key is already taken, for instance by a row whose own key is "7#2".
            int& k = m_next.try_emplace(sKey, 2).first->second;
            do
                s = sKey + "#" + std::to_string(k++);
            while (!m_keys.insert(s).second);
        }
        m_rows.push_back(ConfigRow{s, {}});
        return m_rows.back().fields;
    }

  private:
    std::vector<ConfigRow>& m_rows;
    // Every key handed out so far, suffixed ones included, so that a row's key is unique within
    // its table and Diff can look rows up by it.
    std::unordered_set<std::string> m_keys;
    // For keys met more than once only: the number to try next.
    std::unordered_map<std::string, int> m_next;
};

// Known bits are listed by name and the whole value follows in hex: bits 1 and 4 named a and b
// give "a,b 0x00000005". Because of the hex value, a change in a bit without a name still shows as
// a difference.
std::string Names(DWORD dwBits, const std::vector<std::pair<DWORD, const char*>>& names)
{
    std::string s;
    for (const auto& [dwBit, sz] : names)
        if ((dwBits & dwBit) != 0)
            s += (s.empty() ? "" : ",") + std::string(sz);
    char sz[16];
    std::snprintf(sz, sizeof sz, "%s0x%08lX", s.empty() ? "" : " ",
                  static_cast<unsigned long>(dwBits));
    return s + sz;
}

std::string ConditionText(const ALRTENTRY& e)
{
    // The condition is printed by the report routine into a memory file, so its wording is the one
    // PrintSingleCondition uses.
    const std::unique_ptr<OutFile> pOut = OutFile::Memory();
    PrintSingleCondition(&e, TRUE, pOut.get());
    pOut->Flush();
    return pOut->Text();
}

void ReadConfig(ExportModel& m, const ExportSource& source)
{
    // The entry is made before the file is opened, so a missing file gives an empty table, and
    // Diff then lists the old rows as removed. The returned reference points into m.config and can
    // be invalidated by the next Table call, which is why each table is read in a block of its
    // own.
    auto Table = [&m](const char* szName) -> std::vector<ConfigRow>& {
        m.config.emplace_back(szName, std::vector<ConfigRow>());
        return m.config.back().second;
    };
    // Calls fn with each record of a file and the record's index. Without the file, fn is never
    // called.
    auto Each = [&source](const char* szName, std::size_t cb, auto&& fn) {
        if (const std::unique_ptr<ExportFile> pFile = Open(source, szName)) {
            RecordCursor cursor(*pFile, cb);
            while (const BYTE* p = cursor.Next())
                fn(p, cursor.Index());
        }
    };
    const auto Num = [](DWORD dw) { return std::to_string(dw); };
    {
        RowList rows(Table("alarmgroups"));
        Each("alarmgroups", ALARMGROUPSRECORD::SIZE, [&](const BYTE* p, std::uint64_t) {
            const ALARMGROUPSRECORD r = ALARMGROUPSRECORD::Decode(p);
            // An ID of UNDEF_ID marks a record that holds no row. The other tables keyed by an ID
            // do the same; slotmapping, keyed by position, keeps its rows.
            if (r.m_ulAlarmGroupId == UNDEF_ID)
                return;
            auto& f = rows.Add(Num(r.m_ulAlarmGroupId));
            f.emplace_back("Name", Utf8Of(r.m_szName));
            f.emplace_back(
                "Action", Names(r.m_ulAction, {{ALARM_ACTION_RELAIS, "relais output"},
                                               {ALARM_ACTION_SECOND_RELAIS, "second relais output"},
                                               {ALARM_ACTION_SMS, "SMS"},
                                               {ALARM_ACTION_EMAIL, "E-Mail"},
                                               {ALARM_ACTION_BEEPER, "beeper"},
                                               {ALARM_ACTION_LED, "blinking LED"},
                                               {ALARM_ACTION_GRADIENT_GROUP, "gradient group"},
                                               {ALARM_ACTION_WARNING_GROUP, "warning group"}}));
            // Three values share the delay word: reminder in the upper 16 bits, then 8 bits each
            // for higher and lower delay. 0x001E0A05 gives 30, 10 and 5.
            f.emplace_back("Reminder", Num(r.m_ulDelay >> 16));
            f.emplace_back("Higher Delay", Num((r.m_ulDelay >> 8) & 0xFF));
            f.emplace_back("Lower Delay", Num(r.m_ulDelay & 0xFF));
            // The count comes from the file and may be any number, so it is limited to the entries
            // the stream can hold before the loop uses it as an index limit.
            const std::size_t n =
                std::min<std::size_t>(r.m_szCondition.wNumCond, ALRTSTREAM::MAX_ENTRIES);
            for (std::size_t i = 0; i < n; ++i)
                f.emplace_back("Condition " + std::to_string(i + 1),
                               ConditionText(r.m_szCondition.vEntry[i]));
        });
    }
    {
        RowList rows(Table("alarmsrcrec"));
        Each("alarmsrcrec", ALARMSRCRECORD::SIZE, [&](const BYTE* p, std::uint64_t) {
            const ALARMSRCRECORD r = ALARMSRCRECORD::Decode(p);
            if (r.m_ulAlarmGroupId == UNDEF_ID)
                return;
            // All three numbers form the key and the row has no fields, for example "3/120/1". A
            // change in any of them therefore shows as one row removed and another added, never as
            // a changed field.
            rows.Add(Num(r.m_ulAlarmGroupId) + "/" + Num(r.m_ulSrcId) + "/" +
                     Num(r.m_ulSrcOrdinal));
        });
    }
    {
        RowList rows(Table("alarmrcps"));
        static const char* const kDays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                            "Friday", "Saturday", "Sunday"};
        Each("alarmrcps", RECIPIENTRECORD::SIZE, [&](const BYTE* p, std::uint64_t) {
            const RECIPIENTRECORD r = RECIPIENTRECORD::Decode(p);
            if (r.m_ulRecipientId == UNDEF_ID)
                return;
            auto& f = rows.Add(Num(r.m_ulRecipientId));
            f.emplace_back("Class", Names(r.m_ulClass, {{RCPT_SMS, "RCPT_SMS"},
                                                        {RCPT_SMSMAIL, "RCPT_SMSMAIL"},
                                                        {RCPT_EMAIL, "RCPT_EMAIL"}}));
            f.emplace_back("E-Mail address", Utf8Of(r.m_szAdress));
            f.emplace_back("SMSPhoneNumber", Utf8Of(r.m_szSMSPhoneNumber));
            f.emplace_back("Display Name", Utf8Of(r.m_szDisplayName));
            for (std::size_t d = 0; d < RCPTSCHEDULE::DAYS; ++d) {
                // Each day becomes one string of 96 places with an X where the bit is set, so bit
                // 33 marks place 33, counted from 0. A changed schedule is then reported as one
                // field per day that differs.
                std::string s(96, '.');
                for (std::size_t b = 0; b < 96; ++b)
                    if (r.m_ulSchedule.Bit(d, b))
                        s[b] = 'X';
                f.emplace_back(kDays[d], std::move(s));
            }
        });
    }
    {
        RowList rows(Table("alarmroute"));
        Each("alarmroute", ALARMROUTERECORD::SIZE, [&](const BYTE* p, std::uint64_t) {
            const ALARMROUTERECORD r = ALARMROUTERECORD::Decode(p);
            if (r.m_ulAlarmGroupId == UNDEF_ID)
                return;
            // The key is the pair of group and recipient. Sending a group to another recipient
            // thus removes one row and adds another, while new spans or a new message change
            // fields of the same row.
            auto& f = rows.Add(Num(r.m_ulAlarmGroupId) + "/" + Num(r.m_ulRecipientId));
            f.emplace_back("Route Active Flags", Num(r.m_ulActive));
            f.emplace_back("ROUTEMESSAGE", Utf8Of(r.m_szMessage));
            f.emplace_back("first Span [min]", Num(r.m_ulSpan1));
            f.emplace_back("first Recipient", Num(r.m_ulAltRecipient1));
            f.emplace_back("second Span [min]", Num(r.m_ulSpan2));
            f.emplace_back("second Recipient", Num(r.m_ulAltRecipient2));
        });
    }
    {
        RowList rows(Table("zones"));
        Each("zones", TZONE::SIZE, [&](const BYTE* p, std::uint64_t) {
            const TZONE z = TZONE::Decode(p);
            if (z.dwZoneID == UNDEF_ID)
                return;
            auto& f = rows.Add(Num(z.dwZoneID));
            f.emplace_back("Name", Utf8Of(z.eszName));
            f.emplace_back("Zone Flags", Num(z.dwZoneFlags));
            // Unused places are dropped and the rest keeps its order: 4, UNDEF_ID, 9 gives "4,9".
            // Moving a gap is thus no change, but swapping two slots is.
            std::string sSlots;
            for (DWORD dw : z.dwLogSlotIDs)
                if (dw != UNDEF_ID)
                    sSlots += (sSlots.empty() ? "" : ",") + Num(dw);
            f.emplace_back("LogSlotIDs", std::move(sSlots));
        });
    }
    {
        RowList rows(Table("slotmapping"));
        Each("slotmapping", 4, [&](const BYTE* p, std::uint64_t qwIndex) {
            const DWORD dw = LeDword(p);
            // The key is the position in the file. An unassigned slot stays in the table as a row,
            // so that assigning it later is a changed field and not an added row.
            rows.Add(std::to_string(qwIndex))
                .emplace_back("Logical Slot ID", dw == UNDEF_ID ? "unassigned" : Num(dw));
        });
    }
}

// The highest stamp of a log below dwBelow (exclusive; 0 takes every
// stamp), zero not counted.
std::optional<DWORD> HighestStamp(const ExportFile& file, int iLog, std::uint64_t qwBelow)
{
    std::optional<DWORD> best;
    RecordCursor cursor(file, tl::LogRecordSize(iLog));
    while (const BYTE* p = cursor.Next()) {
        const DWORD dwStamp = tl::RecordStamp(iLog, p);
        // The limit has 64 bits so that it can start at 1 << 32, which admits every nonzero stamp,
        // even 0xFFFFFFFF. The limit itself is excluded.
        if (dwStamp != 0 && dwStamp < qwBelow && (!best || dwStamp > *best))
            best = dwStamp;
    }
    return best;
}

void ReadLogs(ExportModel& m, const ExportSource& source)
{
    // Held until the function returns, so it spans every StampSeconds call below.
    const ZoneScope zone;
    for (int iLog = 0; iLog < tl::kNumLogs; ++iLog) {
        LogSummary& s = m.logs[static_cast<std::size_t>(iLog)];
        const std::unique_ptr<ExportFile> pFile = Open(source, tl::LogFile(iLog));
        if (!pFile)
            continue;
        // Set before anything is counted, so Diff can tell a log file with no records from a log
        // without a file, whose summary stays as it was made.
        s.bPresent = true;
        s.qwCount = pFile->Count(tl::LogRecordSize(iLog));
        // The newest stamp that can be shown: the highest stamp, unless it
        // cannot (past 2038, a wrong clock's): then the highest below it,
        // and so on. A few such values take a pass each; past those, every
        // stamp is asked.
        std::uint64_t qwBelow = std::uint64_t{1} << 32;
        bool bFound = false;
        // With the stamps 100, 200 and one that cannot be shown, the first pass finds that one,
        // lowers the limit to it, and the second pass finds 200.
        for (int nPass = 0; nPass < 3 && !bFound; ++nPass) {
            const std::optional<DWORD> best = HighestStamp(*pFile, iLog, qwBelow);
            if (!best) {
                // Zero tells the code after the loop that the log has been searched to the end, so
                // the slower scan is not started.
                qwBelow = 0; // no stamp left to try
                break;
            }
            if (tl::StampSeconds(*best)) {
                s.newest = best;
                bFound = true;
            } else {
                // Since the limit is exclusive, one step drops all records that carry this same
                // stamp, however many there are.
                qwBelow = *best;
            }
        }
        // Reached with three different stamps refused. The conversion is the last condition in the
        // scan, so it is asked only for a stamp that would beat the best one so far.
        if (!bFound && qwBelow != 0) {
            RecordCursor cursor(*pFile, tl::LogRecordSize(iLog));
            while (const BYTE* p = cursor.Next()) {
                const DWORD dwStamp = tl::RecordStamp(iLog, p);
                if (dwStamp < qwBelow && (!s.newest || dwStamp > *s.newest) &&
                    tl::StampSeconds(dwStamp))
                    s.newest = dwStamp;
            }
        }
        // The export's time is the newest showable stamp over its logs. Without one it stays
        // empty, and Diff then works out no rates.
        if (s.newest && (!m.exportStamp || *s.newest > *m.exportStamp))
            m.exportStamp = s.newest;
    }
}

// --- The difference -------------------------------------------------------

Value OptText(const std::optional<std::string>& s)
{
    return s ? Value::Text(*s) : Value::Null();
}
Value OptNumber(const std::optional<int>& n)
{
    return n ? Value::Number(*n) : Value::Null();
}

const char* SeverityName(int n)
{
    // The limits must match Diff, which also takes 2 and above as critical.
    return n >= 2 ? "critical" : n == 1 ? "warning" : "ok";
}

// Callers paste the result into JSON as a bare number, so it must not be given a unit or quotes.
std::string Fixed2(double d)
{
    char sz[48];
    std::snprintf(sz, sizeof sz, "%.2f", d);
    return sz;
}

// Subtracts converted seconds, not raw stamps: 129600 seconds apart gives 1.5. The result is
// negative if the new export's time is the earlier one, and empty if either side has no showable
// time.
std::optional<double> DaysBetween(const ExportModel& old, const ExportModel& neu)
{
    if (!old.exportStamp || !neu.exportStamp)
        return std::nullopt;
    const std::optional<std::int64_t> llOld = tl::StampSeconds(*old.exportStamp);
    const std::optional<std::int64_t> llNew = tl::StampSeconds(*neu.exportStamp);
    if (!llOld || !llNew)
        return std::nullopt;
    return static_cast<double>(*llNew - *llOld) / 86400.0;
}

using NamedValues = std::vector<std::pair<std::string, std::string>>;

// The names of two lists of named values, each once, in the order of the
// first list, then those only the second has.
std::vector<std::string> NamesOfBoth(const NamedValues& a, const NamedValues& b)
{
    // The search keeps the order of first appearance, which a set would lose: A, B and B, C give
    // A, B, C. It looks through the whole list for each name, which suits short lists.
    std::vector<std::string> names;
    for (const NamedValues* pList : {&a, &b})
        for (const auto& [sName, sValue] : *pList)
            if (std::find(names.begin(), names.end(), sName) == names.end())
                names.push_back(sName);
    return names;
}

// The value of the first entry named sName, if any.
std::optional<std::string> ValueNamed(const NamedValues& list, const std::string& sName)
{
    // A missing name gives nullopt and an empty value gives an empty string. Diff treats the two
    // as different and writes the first as null.
    for (const auto& [s, v] : list)
        if (s == sName)
            return v;
    return std::nullopt;
}

Value ObjectOf(const kvinspect::IdEntry& e)
{
    std::vector<std::pair<std::string, std::string>> fields;
    if (e.bSecret) {
        fields.emplace_back("(calibration password)", "hidden");
    } else {
        // Fields the layout does not name are named by their type, which
        // repeats: those carry their offset too.
        std::set<std::string> names;
        // The first field of a name keeps it plain and later ones get their offset, so a second
        // field of that name at offset 5 ends in " @5".
        for (const kvinspect::ReadableField& f : kvinspect::ReadableFields(e)) {
            std::string sName = f.sName;
            if (!names.insert(sName).second)
                sName += " @" + std::to_string(f.dwOffset);
            fields.emplace_back(sName, f.sValue);
        }
    }
    if (fields.empty() || !e.sDamage.empty()) {
        // Not decoded: its stored bytes, and why.
        std::string sHex;
        char sz[4];
        for (BYTE by : e.data) {
            std::snprintf(sz, sizeof sz, "%02X", by);
            sHex += sz;
        }
        fields.emplace_back("(stored bytes)", sHex);
    }
    if (!e.sDamage.empty())
        fields.emplace_back("(damage)", e.sDamage);
    return Value::Object(fields);
}

} // namespace

// A Value holds its content in two forms. ChangesJson pastes sJson into the output as it is, so it
// must be complete JSON; ChangesForPage uses sText for the page.
Value Value::Text(std::string_view sv)
{
    Value v;
    v.sJson = JsonText(sv);
    v.sText = std::string(sv);
    return v;
}

Value Value::Number(long long ll)
{
    Value v;
    v.sJson = std::to_string(ll);
    v.sText = v.sJson;
    return v;
}

// The fields Name a and Action b give {"Name":"a","Action":"b"} as JSON and "Name a; Action b" as
// text. A row without fields, as in alarmsrcrec, gives {} in JSON.
Value Value::Object(const std::vector<std::pair<std::string, std::string>>& fields)
{
    Value v;
    v.sJson = "{";
    std::set<std::string> names; // a JSON object names each member once
    for (const auto& [sField, sValue] : fields) {
        // Two fields called Name are written as Name and Name#2, since a JSON reader may keep only
        // one of two equal members.
        std::string sName = sField;
        for (int k = 2; !names.insert(sName).second; ++k)
            sName = sField + "#" + std::to_string(k);
        // Anything longer than the opening brace means that a member already stands there and
        // needs a separator.
        if (v.sJson.size() > 1) {
            v.sJson += ',';
            v.sText += "; ";
        }
        v.sJson += JsonText(sName) + ":" + JsonText(sValue);
        v.sText += sName + " " + sValue;
    }
    v.sJson += "}";
    return v;
}

std::string IsoUtc(std::int64_t llSeconds)
{
    // Days since 1970 to a civil date (proleptic Gregorian).
    std::int64_t z = (llSeconds >= 0 ? llSeconds : llSeconds - 86399) / 86400;
    // The day number is rounded down, not towards zero, so the rest is never negative: -1 second
    // is day -1 with rest 86399, which is 23:59:59 on 1969-12-31.
    const std::int64_t llSec = llSeconds - z * 86400;
    // Moves the start from 1970-01-01 to 0000-03-01. With years that begin in March the leap day
    // is the last day of its year, and the month lengths follow one formula.
    z += 719468;
    // The calendar repeats every 400 years, which are 146097 days. Day 0 of 1970 is now 719468,
    // which gives era 4 and day 135080 within it.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // The leap days are taken out before dividing by 365. For day 135080 that is (135080 - 92 + 3
    // - 0) / 365 = 369, the year within the era.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and five of them in a row have 153 days. Day 306 of the year
    // gives month 10, which the lines below turn into January, day 1.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t mo = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year that began the March before, so one is added: 369 +
    // 1600 + 1 = 1970.
    const std::int64_t y = yoe + era * 400 + (mo <= 2 ? 1 : 0);
    char sz[128];
    // For years 0 to 9999 the date takes exactly ten characters, and Diff relies on that when it
    // cuts the date off the front.
    std::snprintf(sz, sizeof sz, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ",
                  static_cast<long long>(y), static_cast<long long>(mo), static_cast<long long>(d),
                  static_cast<long long>(llSec / 3600), static_cast<long long>(llSec / 60 % 60),
                  static_cast<long long>(llSec % 60));
    return sz;
}

void ReadFiles(ExportModel& m, const ExportSource& source)
{
    // Must come first, because ReadBaseSettings lists this number among the settings.
    m.baseSN = BaseSnOf(source);
    ReadBaseSettings(m, source);
    ReadImages(m, source);
    ReadConfig(m, source);
    ReadLogs(m, source);
}

void ReadRun(ExportModel& m, const RunState& run)
{
    ReadNodes(m, run);
}

ExportModel ReadModel(const RunState& run, std::string sDir)
{
    ExportModel m;
    m.sDir = std::move(sDir);
    ReadFiles(m, run.Source());
    ReadRun(m, run);
    return m;
}

std::optional<DWORD> BaseSnOf(const ExportSource& source)
{
    // A missing file and a first record that cannot be read both end in nullopt, which SideJson
    // writes as null.
    const std::unique_ptr<ExportFile> pFile = source.Open(szCreateBINFileName("getbase"));
    BYTE by[DASBASEGET::SIZE];
    if (!pFile || !pFile->Record(0, DASBASEGET::SIZE, by))
        return std::nullopt;
    return LeDword(by + kvrec::Offset<&DASBASEGET::dwBaseSN>);
}

namespace {

// Takes every byte and keeps none.
class NoTarget final : public OutTarget
{
  public:
    // Reports success, so that the code writing a report does not take the dropped bytes for a
    // failed write.
    bool Write(const char*, std::size_t) override { return true; }
    bool Close() override { return true; }
};

// The output of an old export's run: the tree and the device reports,
// whose reading fills what the model needs (the tree's places, the images'
// warnings), go into nothing; the log reports and the node images are not
// even opened, so that their work is not done. Nothing is made anywhere.
class NoOutputSink final : public OutputSink
{
  public:
    bool MakeDirectory(const std::string&) override { return true; }
    std::unique_ptr<OutFile> Create(const std::string& sPath) override
    {
        // The length is tested first because the subtraction is unsigned and would wrap around on
        // a shorter path.
        if (sPath.size() > 4 && sPath.compare(sPath.size() - 4, 4, ".bin") == 0)
            return nullptr;
        // A path that ends in "_zones.csv" is refused when the catalogue has an entry "zones".
        // Report names come from the catalogue, so a report added there is left out here as well.
        for (const REPORTENTRY& e : g_ReportCatalogue) {
            const std::string sTail = std::string("_") + e.szName + ".csv";
            if (sPath.size() > sTail.size() &&
                sPath.compare(sPath.size() - sTail.size(), sTail.size(), sTail) == 0)
                return nullptr;
        }
        return OutFile::To(std::make_unique<NoTarget>());
    }
};

} // namespace

OldExport ReadOldExport(const ExportSource& source, std::string sDir)
{
    // The sink and the console are made before the run that works with them, and so they are also
    // destroyed after it.
    NoOutputSink sink;
    const std::unique_ptr<OutFile> pConsole = OutFile::To(std::make_unique<NoTarget>());
    RunState run(source, sink, *pConsole);
    // The analysis has to come before ReadModel, whose node part reads its results, and before the
    // warnings are collected below.
    kv::Analyze(run);
    OldExport old;
    old.model = ReadModel(run, std::move(sDir));
    const std::string sPrefix = "Warning: ";
    for (std::string sLine : run.Warnings().Lines()) {
        // "Warning: x" becomes "Warning: old export: x", so that it can be told from a warning of
        // the new export. Lines that begin otherwise are taken over unchanged.
        if (sLine.compare(0, sPrefix.size(), sPrefix) == 0)
            sLine.insert(sPrefix.size(), "old export: ");
        old.warnings.push_back(std::move(sLine));
    }
    return old;
}

std::vector<Change> Diff(const ExportModel& old, const ExportModel& neu)
{
    std::vector<Change> out;
    // Returns the new entry so that the caller can attach extra JSON and a note. The reference may
    // dangle after the next Add, since out can grow, so it has to be used at once.
    auto Add = [&out](const char* szArea, const char* szWhat, std::string sKey,
                      std::optional<std::string> field, Value o, Value n) -> Change& {
        out.push_back(Change{
            szArea, szWhat, std::move(sKey), std::move(field), std::move(o), std::move(n), {}, {}});
        return out.back();
    };
    const auto TypeText = [](std::uint8_t by) {
        return Value::Text(kv::overview::NodeTypeName(by));
    };

    // Nodes, by SN.
    std::set<DWORD> sns;
    // The serial numbers of both exports go into one ordered set, so each node is visited once and
    // the changes come out by ascending number.
    for (const auto& [dw, n] : old.nodes)
        sns.insert(dw);
    for (const auto& [dw, n] : neu.nodes)
        sns.insert(dw);
    for (DWORD dwSN : sns) {
        const std::string sKey = std::to_string(dwSN);
        const auto itOld = old.nodes.find(dwSN);
        const auto itNew = neu.nodes.find(dwSN);
        if (itOld == old.nodes.end()) {
            Add("nodes", "added", sKey, {}, Value::Null(), TypeText(itNew->second.byType));
            continue;
        }
        if (itNew == neu.nodes.end()) {
            Add("nodes", "removed", sKey, {}, TypeText(itOld->second.byType), Value::Null());
            continue;
        }
        const ModelNode& o = itOld->second;
        const ModelNode& n = itNew->second;
        // Parent and hops are compared separately: a node that moves from the base to below
        // another node can give two "moved" entries with the same key.
        if (o.parent != n.parent)
            Add("nodes", "moved", sKey, "parent", OptText(o.parent), OptText(n.parent));
        if (o.hops != n.hops)
            Add("nodes", "moved", sKey, "hops", OptNumber(o.hops), OptNumber(n.hops));
        if (o.sFirmware != n.sFirmware)
            Add("nodes", "firmware", sKey, {}, Value::Text(o.sFirmware), Value::Text(n.sFirmware));
        if (o.byType != n.byType)
            Add("nodes", "type", sKey, {}, TypeText(o.byType), TypeText(n.byType));
    }

    // Health of the nodes in both.
    const std::optional<double> days = DaysBetween(old, neu);
    // A second pass over the same numbers, so that the health entries follow all the node entries
    // instead of mixing with them.
    for (DWORD dwSN : sns) {
        const auto itOld = old.nodes.find(dwSN);
        const auto itNew = neu.nodes.find(dwSN);
        if (itOld == old.nodes.end() || itNew == neu.nodes.end())
            continue;
        const std::string sKey = std::to_string(dwSN);
        const ModelNode& o = itOld->second;
        const ModelNode& n = itNew->second;
        if (o.battery && n.battery && *o.battery != *n.battery) {
            Change& c = Add("health", "battery", sKey, {}, Value::Number(*o.battery),
                            Value::Number(*n.battery));
            // Two exports with the same time, or in reverse order, give no rate, and the change is
            // then listed with its two values alone.
            if (days && *days > 0) {
                // A fall from 80 to 74 in 60 days is 6 / 60 * 30 = 3.00 points per 30 days. A rise
                // gives a negative number and no estimate.
                const double dDrop = (*o.battery - *n.battery) / *days * 30.0;
                // Extra members begin with a comma because ChangesJson places them directly after
                // the "new" value, inside the same object.
                c.sExtraJson += ",\"dropPer30Days\":" + Fixed2(dDrop);
                c.sNote = "falls " + Fixed2(dDrop) + " points per 30 days";
                const int nCritical = kv::overview::kBatteryCriticalBelow;
                if (dDrop > 0 && *n.battery >= nCritical) {
                    // Points left above the limit divided by the fall per day: at 3 points per 30
                    // days each point lasts 10 days. A value exactly on the limit leaves 0 days
                    // and gives the new export's own date.
                    const double dDaysLeft = (*n.battery - nCritical) / (dDrop / 30.0);
                    // The stamp can be dereferenced here because DaysBetween returned a value,
                    // which it does only if both stamps are present and convertible.
                    const std::int64_t llAt = *tl::StampSeconds(*neu.exportStamp) +
                                              static_cast<std::int64_t>(dDaysLeft * 86400.0);
                    const std::string sDate = IsoUtc(llAt).substr(0, 10);
                    c.sExtraJson += ",\"criticalEstimate\":\"" + sDate + "\",\"estimate\":true";
                    c.sNote += "; below " + std::to_string(nCritical) + " % about " + sDate +
                               " (estimate)";
                }
            }
        }
        if (o.radio && n.radio && *o.radio != *n.radio)
            Add("health", "radio", sKey, {}, Value::Number(*o.radio), Value::Number(*n.radio));
        if (o.comm && n.comm && *o.comm != *n.comm)
            Add("health", "comm", sKey, {}, Value::Number(*o.comm), Value::Number(*n.comm));
        // Only crossing the line to or from critical counts. A node that goes from ok to warning
        // gets no entry here.
        const bool bWasCritical = o.nSeverity >= 2;
        const bool bIsCritical = n.nSeverity >= 2;
        if (bWasCritical != bIsCritical) {
            Change& c =
                Add("health", bIsCritical ? "critical" : "recovered", sKey, {},
                    Value::Text(SeverityName(o.nSeverity)), Value::Text(SeverityName(n.nSeverity)));
            // The reasons are those of the new export, so for a recovered node they name what is
            // still flagged and may be empty.
            std::string sReasons;
            c.sExtraJson += ",\"reasons\":[";
            for (std::size_t i = 0; i < n.reasons.size(); ++i) {
                c.sExtraJson += (i == 0 ? "" : ",") + JsonText(n.reasons[i]);
                sReasons += (i == 0 ? "" : ", ") + n.reasons[i];
            }
            c.sExtraJson += "]";
            c.sNote = sReasons;
        }
    }

    // The base's settings, in the order of either export's list.
    for (const std::string& sName : NamesOfBoth(neu.base, old.base)) {
        // A setting that only one export has, for example after basestatus went missing, differs
        // from nullopt and is listed with null on the other side.
        const std::optional<std::string> o = ValueNamed(old.base, sName);
        const std::optional<std::string> n = ValueNamed(neu.base, sName);
        if (o != n)
            Add("base", "changed", sName, {}, OptText(o), OptText(n));
    }

    // Configuration tables: rows by key, fields by name.
    for (const auto& [sTable, newRows] : neu.config) {
        // An empty list stands in for a table the old model does not have, so the code below needs
        // no null test and its rows all count as added.
        static const std::vector<ConfigRow> kNone;
        const std::vector<ConfigRow>* pOldRows = &kNone;
        for (const auto& [s, rows] : old.config)
            if (s == sTable)
                pOldRows = &rows;
        // The maps serve for lookup only; the loops below follow the row vectors, so the output
        // keeps the order of the tables. The pointers stay valid because neither model changes
        // here.
        std::unordered_map<std::string, const ConfigRow*> newByKey;
        for (const ConfigRow& r : newRows)
            newByKey.emplace(r.sKey, &r);
        std::unordered_map<std::string, const ConfigRow*> oldByKey;
        for (const ConfigRow& r : *pOldRows)
            oldByKey.emplace(r.sKey, &r);
        for (const ConfigRow& o : *pOldRows) {
            const std::string sKey = sTable + "/" + o.sKey;
            const auto it = newByKey.find(o.sKey);
            if (it == newByKey.end()) {
                Add("config", "removed", sKey, {}, Value::Object(o.fields), Value::Null());
                continue;
            }
            // A key found on both sides gives one entry per field that differs, and rows with
            // equal fields give none.
            const ConfigRow& n = *it->second;
            for (const std::string& sName : NamesOfBoth(o.fields, n.fields)) {
                const std::optional<std::string> vo = ValueNamed(o.fields, sName);
                const std::optional<std::string> vn = ValueNamed(n.fields, sName);
                if (vo != vn)
                    Add("config", "changed", sKey, sName, OptText(vo), OptText(vn));
            }
        }
        for (const ConfigRow& n : newRows)
            if (oldByKey.count(n.sKey) == 0)
                Add("config", "added", sTable + "/" + n.sKey, {}, Value::Null(),
                    Value::Object(n.fields));
    }

    // Logs: what is newer than the old export's newest record, and what
    // went.
    for (int iLog = 0; iLog < tl::kNumLogs; ++iLog) {
        const LogSummary& o = old.logs[static_cast<std::size_t>(iLog)];
        const LogSummary& n = neu.logs[static_cast<std::size_t>(iLog)];
        const std::string sKey(tl::LogName(iLog));
        // A log without a file is shown as the default Value instead of 0, which would mean a file
        // without records.
        const Value vo = o.bPresent ? Value::Number(static_cast<long long>(o.qwCount)) : Value();
        const Value vn = n.bPresent ? Value::Number(static_cast<long long>(n.qwCount)) : Value();
        // Decided by the newest stamp and not by the count, since a log may gain new records while
        // older ones are lost.
        if (n.newest && (!o.newest || *n.newest > *o.newest))
            Add("logs", "new_records", sKey, {}, vo, vn);
        // Both entries can apply to one log: from 500 records up to stamp 1000 to 40 records up to
        // stamp 2000, it has new records and has been cleared too.
        if (n.qwCount < o.qwCount || (o.newest && (!n.newest || *n.newest < *o.newest)))
            Add("logs", "cleared", sKey, {}, vo, vn);
    }

    // Images of the nodes in both: each ID whose stored bytes differ. Only
    // a block that differs is walked.
    for (DWORD dwSN : sns) {
        if (old.nodes.count(dwSN) == 0 || neu.nodes.count(dwSN) == 0)
            continue;
        // A node without images is treated as one with two empty blocks.
        static const NodeImages kNone;
        const auto itOld = old.images.find(dwSN);
        const auto itNew = neu.images.find(dwSN);
        const NodeImages& o = itOld == old.images.end() ? kNone : itOld->second;
        const NodeImages& n = itNew == neu.images.end() ? kNone : itNew->second;
        for (const auto& [szBlock, pOld, pNew] :
             {std::tuple{"ro", &o.info, &n.info}, std::tuple{"rw", &o.conf, &n.conf}}) {
            // Even a block that differs may give no entry, namely when the differing bytes belong
            // to none of the IDs listed in it.
            if (*pOld == *pNew)
                continue;
            const auto idsOld = IdsOf(szBlock, *pOld);
            const auto idsNew = IdsOf(szBlock, *pNew);
            std::set<std::string> fields;
            for (const auto& [s, e] : idsOld)
                fields.insert(s);
            for (const auto& [s, e] : idsNew)
                fields.insert(s);
            for (const std::string& sField : fields) {
                const auto io = idsOld.find(sField);
                const auto in = idsNew.find(sField);
                const bool bInOld = io != idsOld.end();
                const bool bInNew = in != idsNew.end();
                // Equal bytes alone are not enough: the CRC state and the damage text must match
                // too, so an ID whose data stayed the same but whose CRC went bad is still listed.
                if (bInOld && bInNew && io->second.data == in->second.data &&
                    io->second.bCrcOk == in->second.bCrcOk &&
                    io->second.sDamage == in->second.sDamage)
                    continue;
                Change& c = Add("images", "changed", std::to_string(dwSN), sField,
                                bInOld ? ObjectOf(io->second) : Value::Null(),
                                bInNew ? ObjectOf(in->second) : Value::Null());
                // The key came from one of the two maps, so if the ID is not in the new image it
                // is in the old one.
                const kvinspect::IdEntry& e = bInNew ? in->second : io->second;
                if (e.pszName != nullptr) {
                    c.sExtraJson = ",\"idName\":" + JsonText(e.pszName);
                    c.sNote = e.pszName;
                }
            }
        }
    }
    return out;
}

// Expects the list from Diff with the same old model, and the run of the new export. The members
// are appended, so a second call on the same list would write them twice.
void ListNewRecords(std::vector<Change>& changes, const ExportModel& old, const RunState& run,
                    bool bList)
{
    const ZoneScope zone;
    for (Change& c : changes) {
        if (c.sArea != "logs" || c.sWhat != "new_records")
            continue;
        // The entry carries only the log's name, so its index is looked up again by comparing
        // names.
        int iLog = 0;
        while (iLog < tl::kNumLogs && tl::LogName(iLog) != c.sKey)
            ++iLog;
        if (iLog == tl::kNumLogs)
            continue;
        // The same limit Diff used. If the old export had no showable stamp, every showable record
        // counts as new.
        const std::optional<DWORD> after = old.logs[static_cast<std::size_t>(iLog)].newest;
        const std::unique_ptr<ExportFile> pFile = Open(run.Source(), tl::LogFile(iLog));
        if (!pFile)
            continue;
        std::uint64_t qwCount = 0;
        std::uint64_t qwListed = 0;
        std::string sRecords;
        RecordCursor cursor(*pFile, tl::LogRecordSize(iLog));
        while (const BYTE* p = cursor.Next()) {
            const DWORD dwStamp = tl::RecordStamp(iLog, p);
            // Records whose stamp cannot be shown are left out of the count, just as ReadLogs
            // ignores them when it looks for the newest one.
            if ((after && dwStamp <= *after) || !tl::StampSeconds(dwStamp))
                continue;
            // Counted before the limit is tested, so the count covers all new records, and the
            // difference to the listed ones is given as notListed.
            ++qwCount;
            if (!bList || qwListed >= kMaxListedRecords)
                continue;
            ++qwListed;
            sRecords += qwListed == 1 ? "{" : ",{";
            sRecords += "\"index\":" + std::to_string(cursor.Index()) + ",\"time\":";
            const std::optional<std::int64_t> llSec = tl::StampSeconds(dwStamp);
            sRecords += llSec ? "\"" + IsoUtc(*llSec) + "\"" : std::string("null");
            const std::optional<DWORD> dwSN = tl::RecordSn(iLog, p);
            sRecords += ",\"sn\":" + (dwSN ? std::to_string(*dwSN) : std::string("null"));
            sRecords += ",\"message\":" + JsonText(tl::RecordMessage(iLog, p, cursor.Index()));
            sRecords += "}";
        }
        c.sExtraJson += ",\"count\":" + std::to_string(qwCount);
        if (bList) {
            c.sExtraJson += ",\"listed\":" + std::to_string(qwListed) +
                            ",\"notListed\":" + std::to_string(qwCount - qwListed) +
                            ",\"records\":[" + sRecords + "]";
            c.sNote = std::to_string(qwCount) + " new records";
            if (qwListed < qwCount)
                c.sNote += " (" + std::to_string(qwListed) + " listed in the changes file)";
        } else {
            c.sExtraJson += ",\"inTimeline\":true";
            c.sNote = std::to_string(qwCount) + " new records (in the timeline)";
        }
    }
}

namespace {

const char kEstimatesNote[] =
    "Battery estimates assume that the capacity keeps falling at the rate measured between the "
    "two exports' times; they are estimates, not measurements.";

std::string SideJson(const ExportModel& m)
{
    std::string s = "{\"dir\":" + JsonText(m.sDir) + ",\"baseSN\":";
    s += m.baseSN ? std::to_string(*m.baseSN) : std::string("null");
    // The time is converted once, and both forms of it depend on the result, so they are either
    // both present or both null.
    const std::optional<std::int64_t> llSec =
        m.exportStamp ? tl::StampSeconds(*m.exportStamp) : std::nullopt;
    s += ",\"exportTime\":" + (llSec ? "\"" + IsoUtc(*llSec) + "\"" : std::string("null"));
    s += ",\"exportTimeText\":" +
         (llSec ? JsonText(std::string(TimeText(*m.exportStamp))) : std::string("null"));
    s += ",\"nodes\":" + std::to_string(m.nodes.size()) + "}";
    return s;
}

} // namespace

std::string ChangesJson(const ExportModel& old, const ExportModel& neu,
                        const std::vector<Change>& changes)
{
    const ZoneScope zone;
    std::string s = "{\"format\":\"kelvora-changes\",\"version\":1,\n\"old\":" + SideJson(old) +
                    ",\n\"new\":" + SideJson(neu) + ",\n\"daysBetween\":";
    const std::optional<double> days = DaysBetween(old, neu);
    s += days ? Fixed2(*days) : std::string("null");
    s += ",\n\"estimatesNote\":" + JsonText(kEstimatesNote) + ",\n\"changes\":[";
    std::map<std::string, std::size_t> counts;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const Change& c = changes[i];
        ++counts[c.sArea];
        s += i == 0 ? "\n" : ",\n";
        s += "{\"area\":" + JsonText(c.sArea) + ",\"what\":" + JsonText(c.sWhat) +
             ",\"key\":" + JsonText(c.sKey);
        if (c.field)
            s += ",\"field\":" + JsonText(*c.field);
        // The old and new values and the extra members are already JSON and go in unescaped,
        // unlike the plain strings above.
        s += ",\"old\":" + c.old.sJson + ",\"new\":" + c.neu.sJson + c.sExtraJson + "}";
    }
    s += "\n],\n\"counts\":{";
    // Looking up an area without changes creates a zero, so each area in kAreas is written. The
    // comma after each is right because the total always follows.
    for (const char* szArea : kAreas)
        s += "\"" + std::string(szArea) + "\":" + std::to_string(counts[szArea]) + ",";
    s += "\"total\":" + std::to_string(changes.size()) + "}}\n";
    return s;
}

kv::overview::ChangesView ChangesForPage(const ExportModel& old, const ExportModel&,
                                         const std::vector<Change>& changes)
{
    const ZoneScope zone;
    kv::overview::ChangesView v;
    // Without a showable time of the old export sSince is not set.
    if (old.exportStamp && tl::StampSeconds(*old.exportStamp))
        v.sSince = std::string(TimeText(*old.exportStamp));
    v.sOldDir = old.sDir;
    v.sNote = kEstimatesNote;
    // Areas without changes are kept with a count of 0, in the order of kAreas, as in the changes
    // file.
    for (const char* szArea : kAreas) {
        std::size_t n = 0;
        for (const Change& c : changes)
            n += c.sArea == szArea ? 1 : 0;
        v.counts.emplace_back(szArea, n);
    }
    // The page gets the text form of the values, and an entry without a field gets an empty string
    // there.
    for (const Change& c : changes)
        v.rows.push_back(kv::overview::ChangeRow{c.sArea, c.sWhat, c.sKey, c.field.value_or(""),
                                                 c.old.sText, c.neu.sText, c.sNote});
    return v;
}

} // namespace kv::compare
