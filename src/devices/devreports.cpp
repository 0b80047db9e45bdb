// The base report and the read of single IDs from configuration blocks.
#include "devreports.h"

#include "csvhelpers.h"
#include "devinternal.h"
#include "eedefint.h"
#include "idmgr.h"
#include "idsession.h"
#include "runstate.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

// The order of the tests decides the answer. A damaged store comes first, because reads from it
// fail whatever the state of the ID. The length is compared before E_FAIL is explained, so an
// oversized ID is reported by its size even if the read answered E_FAIL. Anything left over gets
// the general text at the end.
std::string IdFailureReason(IDFILE* pFile, HRESULT hrCreate, HRESULT hrRead, WORD wId, WORD wSize)
{
    // S_FALSE is a success code, so a FAILED test would not notice it.
    if (hrCreate == S_FALSE)
        return "the block is not a valid store (its header or ID 1 is damaged)";
    if (hrRead == STG_E_CRCERROR)
        return "its data fail their CRC";
    if (hrRead == E_PENDING)
        return "not stored in the block";
    WORD wLength = 0;
    // Needs the image still open. Only an ID longer than the record is named here: 50 stored bytes
    // for a record of 46 give "stored with 50 bytes where its record holds 46".
    if (pFile != nullptr && SUCCEEDED(IDGetLength(pFile, wId, &wLength)) && wLength > wSize)
        return "stored with " + std::to_string(wLength) + " bytes where its record holds " +
               std::to_string(wSize);
    if (hrRead == E_FAIL)
        return "the chain of IDs breaks before it";
    return "the read failed";
}

std::string IdName(WORD wId)
{
    const char* pszName = GetIdName(wId);
    return pszName != nullptr ? std::string(pszName) : "ID " + std::to_string(wId);
}

// Mounting, opening and reading are tested in that order, and the first that fails writes the one
// console line and sets the reason. The warning is filled in along the way but handed to the run
// only on failure.
HRESULT ReadIdFromConfBlock(const RunState& run, BYTE* pbyConf, DWORD dwSN, bool bBase, WORD wID,
                            void* pData, WORD wSize, const char* szReadWhat)
{
    OutFile& console = run.Console();
    const unsigned long ulSN = dwSN;
    ImageWarning warning;
    // WriteBaseBlock passes UNDEF_ID for the base, so the warning takes the base's SN from the
    // run. The console lines keep dwSN as it was passed.
    warning.dwSN = bBase ? run.dwBaseSN : dwSN;
    warning.bBase = bBase;
    warning.bConfig = true;
    warning.wId = wID;
    HRESULT hr;
    {
        // Lives only inside these braces. IdFailureReason asks the open handle for the length, so
        // it has to be called before the session ends.
        const IdImageSession session(RW_FILE_NAME, pbyConf, CONF_BLOCK_SIZE);
        const PIDFILE pFile = session.File();
        const HRESULT hrCreate = session.OpenResult();
        // Holds the open result until a read replaces it; the two branches without a read return
        // it unchanged.
        hr = hrCreate;
        if (FAILED(session.LoadResult())) {
            console.Printf("Error: RAMDISK_LoadDriver(RW_FILE) from %lu \n", ulSN);
            warning.sReason = "the block cannot be mounted";
        } else if (pFile == nullptr) {
            console.Printf("Error: IDCreate(RW_FILE) from %lu\n", ulSN);
            warning.sReason = "the block cannot be opened as a store";
        } else {
            // An image that was not recognised still gives a handle; the read
            // then fails and names the problem.
            hr = IDReadDataBounded(pFile, wID, pData, wSize, nullptr);
            if (FAILED(hr)) {
                // HRESULT is signed. Going through DWORD keeps the 32 bits as they are, so E_FAIL
                // (0x80004005) prints as 2147500037 even where unsigned long has 64 bits.
                console.Printf("Error: IDReadData(RW_FILE) from %lu, %s HRESULT %lu\n", ulSN,
                               szReadWhat, static_cast<unsigned long>(static_cast<DWORD>(hr)));
                warning.sReason = IdFailureReason(pFile, hrCreate, hr, wID, wSize);
            }
        }
    }
    if (FAILED(hr)) {
        warning.hr = hr;
        warning.sIdName = IdName(wID); // only a failure needs the name
        run.Warnings().AddImage(std::move(warning));
    }
    return hr;
}

HRESULT GetIdFromRwFile(const RunState& run, DWORD dwSN, WORD wID, void* pData, WORD wSize,
                        BOOLEAN bBase)
{
    // The longest text, "ID: 65535", takes 10 bytes with its terminator.
    char szWhat[16];
    std::snprintf(szWhat, sizeof szWhat, "ID: %d", static_cast<int>(wID));

    if (bBase) {
        if (!run.pfGetBase)
            return E_ACCESSDENIED;
        std::unique_ptr<BYTE[]> rec(new BYTE[DASBASEGET::SIZE]);
        // The base's block is taken from record 0; later records of the file are not looked at.
        if (!run.pfGetBase->Record(0, DASBASEGET::SIZE, rec.get())) {
            run.Console().Printf("Error: fread RW_FILE from %lu \n",
                                 static_cast<unsigned long>(dwSN));
            return E_ACCESSDENIED;
        }
        // The block is lent in place inside rec, which therefore has to live until the read
        // returns.
        return ReadIdFromConfBlock(run, rec.get() + kvrec::Offset<&DASBASEGET::byConf>, dwSN, true,
                                   wID, pData, wSize, szWhat);
    }

    if (!run.pfGetNodes)
        return E_ACCESSDENIED;
    // Stays the answer when no record carries dwSN, since the callback below then never runs.
    HRESULT hr = E_ACCESSDENIED;
    // Built anew at each call. Code that reads many nodes should share one index, as the converter
    // rows do through ProbeTables.
    KeyIndex nodes(run.pfGetNodes.get(), DASNODEGET::SIZE, KeyIndex::Keep::First);
    nodes.ForEach(dwSN, [&](std::uint64_t, const BYTE* p) {
        std::array<BYTE, CONF_BLOCK_SIZE> conf;
        std::memcpy(conf.data(), p + kvrec::Offset<&DASNODEGET::byConf>, conf.size());
        hr = ReadIdFromConfBlock(run, conf.data(), dwSN, false, wID, pData, wSize, szWhat);
        // Ends the search after the first record, even if its read failed; a later record of the
        // same SN is not tried.
        return false;
    });
    return hr;
}

std::string FormatIPv4(DWORD dwAddr)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%u.%u.%u.%u", static_cast<unsigned>(dwAddr & 0xFF),
                  static_cast<unsigned>((dwAddr >> 8) & 0xFF),
                  static_cast<unsigned>((dwAddr >> 16) & 0xFF),
                  static_cast<unsigned>(dwAddr >> 24));
    return sz;
}

namespace {

// Text of a char[N] field: up to its first zero byte or its end.
template <std::size_t N> std::string_view FieldText(const std::array<char, N>& a)
{
    // The bound is tested before the byte, so a field filled to its end without a zero byte is not
    // read past. The result points into the array and is valid only as long as the array is.
    std::size_t n = 0;
    while (n < N && a[n] != '\0')
        ++n;
    return std::string_view(a.data(), n);
}

// Each branch writes its own line end. An unlisted type is shown in decimal, so 0x20 gives "UNDEF
// Type[32]".
void PutRfType(OutFile* pFile, BYTE byRfType)
{
    pFile->Str("RfType:;");
    switch (byRfType) {
    case 0x3B:
        pFile->Str("0x3B, 868 MHz module, AMB8420, 2010\n");
        break;
    case 0x3C:
        pFile->Str("0x3C, 2,4 GHz module, AMB2520, 2010\n");
        break;
    case 0x19:
        pFile->Str("0x19, RF-Module for 868MHz, 2007\n");
        break;
    case 0x1C:
        pFile->Str("0x1C, RF-Module for 2,4GHz, 2007\n");
        break;
    case 0xFF:
        pFile->Str("Invalid RF-Module type\n");
        break;
    default:
        pFile->Printf("UNDEF Type[%i]\n", static_cast<int>(byRfType));
        break;
    }
}

// The index is the error code in the status record, 0 to 13, so the order must not change and new
// texts belong at the end.
const char* const g_szGsmErrors[] = {
    "no error",
    "no configuration data available",
    "SIM failure: SIM LOCKED, SIM ABSENT, SIM UNVAILED",
    "unexpected error during SIM detection",
    "PUK required, special state",
    "unexpected error during authentification",
    "wrong PIN < 3 times",
    "wrong PUK < 10 times",
    "unexpected error during configuration",
    "no gsm service at the moment",
    "in operation try later",
    "low signal",
    "sms is too long",
    "unexpected error during sms transmission",
};

// The label brings its own ":;" and the line end is added here.
void PutField(OutFile* pFile, const char* szLabel, std::string_view text)
{
    pFile->Str(szLabel);
    pFile->Str(text);
    Enter(pFile);
}

// Writes one block for one status record. Most values come from the record itself; the net ID and
// channel are read from the base's configuration block instead.
void WriteBaseBlock(const RunState& run, OutFile* pFile, const BASESTATUS& bs)
{
    const BASEDEVSTATUS& dev = bs.DevStatus;
    Enter(pFile);
    pFile->Printf("Firmware Version:;V %x.%2x\n", static_cast<unsigned>(dev.wFirmwareVersion >> 8),
                  static_cast<unsigned>(dev.wFirmwareVersion & 0xFF));
    pFile->Printf("BatteryCapacity:;%i%s\n", static_cast<int>(dev.byBatteryCapacity), "%");

    pFile->Str("Flags Status:;");
    // Each bit is tested by itself, so several names can stand on this line; with none of them set
    // the value stays empty.
    if (dev.byFlags & BASEDEVSTATUS::FLAG_BATTERYCHARGING)
        pFile->Str("BATTERYCHARGING");
    if (dev.byFlags & BASEDEVSTATUS::FLAG_WAITSYSTEMBOOT)
        pFile->Str(",WAITSYSTEMBOOT");
    if (dev.byFlags & BASEDEVSTATUS::FLAG_MAINTENANCE_NEEDED)
        pFile->Str(",MAINTENANCE NEEDED");
    if (dev.byFlags & BASEDEVSTATUS::FLAG_MDOCSIZE512MB)
        pFile->Str(",MDOCSIZE512MB");
    if (dev.byFlags & BASEDEVSTATUS::FLAG_MDOCSIZE256MB)
        pFile->Str(",MDOCSIZE256MB");
    Enter(pFile);

    // As "%.2f", but NaN and infinities spelt the same on every system.
    pFile->Str("Battery Voltage:;");
    ConsolePrintFloat(dev.fBatteryVoltage, -2, 0, pFile);
    pFile->Str("V\n");
    pFile->Str("Device Temperature:;");
    ConsolePrintFloat(dev.fDeviceTemperature, -2, 0, pFile);
    // The degree sign in UTF-8. The literal is split because a hex escape takes every hex digit
    // that follows, and the C would become part of \xB0.
    pFile->Str("\xC2\xB0"
               "C\n");

    Enter(pFile);
    pFile->Str("Radio Frequence\n");
    // Starts as zeros and the read's result is not tested: when the read fails, net ID and channel
    // are printed as 0 and the failure stands in the console and the warnings.
    std::array<BYTE, sizeof(eedef::RFBASESTATUS)> rfRaw{};
    GetIdFromRwFile(run, UNDEF_ID, EEPRFBASESTATUSID, rfRaw.data(), static_cast<WORD>(rfRaw.size()),
                    TRUE);
    const auto rfBase = DAS_ExpandStored<eedef::RFBASESTATUS>(EEPRFBASESTATUSID, rfRaw.data());
    pFile->Printf("NetID:;%i\n", static_cast<int>(rfBase.byNetId));
    pFile->Printf("Channel:;%i\n", static_cast<int>(rfBase.byRFChannel));
    BYTE byRfType;
    // Version 2 reads the radio status through the 2010 record, which adds three address lines.
    // Both branches must set byRfType, as it has no initial value.
    if (run.byBaseVersion == 2) {
        const RFSTATUS2010 rf = bs.Rf2010();
        pFile->Printf("bySrcAddr:;%i\n", static_cast<int>(rf.bySrcAddr));
        pFile->Printf("byDestAddr:;%i\n", static_cast<int>(rf.byDestAddr));
        pFile->Printf("byAddrMode:;%i\n", static_cast<int>(rf.byAddrMode));
        byRfType = rf.byRfType;
    } else {
        byRfType = bs.Rf().byRfType;
    }
    PutRfType(pFile, byRfType);

    const DASIPSTATUS& ip = bs.IPStatus;
    Enter(pFile);
    pFile->Str("IP-Settings\n");
    PutField(pFile, "IP Address:;", FormatIPv4(ip.dwIpAdr));
    PutField(pFile, "Netmask:;", FormatIPv4(ip.dwNetmask));
    PutField(pFile, "Gateway:;", FormatIPv4(ip.dwGateway));

    Enter(pFile);
    pFile->Str("Server\n");
    PutField(pFile, "DHCP Server:;", FormatIPv4(ip.dwDHCPServer));
    PutField(pFile, "Primary DNS Server:;", FormatIPv4(ip.dwPrimaryDNSServer));
    PutField(pFile, "Secondary DNS Server:;", FormatIPv4(ip.dwSecondaryDNSServer));
    PutField(pFile, "Hostname:;", FieldText(ip.szHostname));
    PutField(pFile, "DNS Domain Suffix:;", FieldText(ip.szDNSDomainSuffix));
    PutField(pFile, "DNS Search Domain:;", FieldText(ip.szDNSSearchDomain));
    PutField(pFile, "Proxy Server:;", FormatIPv4(ip.dwProxyServer));
    // Printed as a signed number, so 0xFFFFFFFF appears as -1.
    pFile->Printf("Proxy Port:;%ld\n", static_cast<long>(static_cast<LONG>(ip.dwProxyPort)));
    PutField(pFile, "X Server:;", FormatIPv4(ip.dwXServer));

    const GSMSTATUS& gsm = bs.GSMStatus;
    Enter(pFile);
    pFile->Str("GSM\n");
    pFile->Str("GSM Status:;not decoded\n");
    pFile->Printf("Send G Count:;%ld\n", static_cast<long>(static_cast<LONG>(gsm.dwSendQCount)));
    pFile->Printf("Receive Q Count:;%ld\n",
                  static_cast<long>(static_cast<LONG>(gsm.dwReceiveQCount)));
    pFile->Printf("Active:;%i\n", static_cast<int>(gsm.bActive));
    // The bound keeps the table access in range: code 13 still has a text, 14 gives "UNDEF
    // error[14]".
    if (gsm.byLastError < std::size(g_szGsmErrors))
        pFile->Printf("Last Error:;%s\n", g_szGsmErrors[gsm.byLastError]);
    else
        pFile->Printf("Last Error:;UNDEF error[%i]\n", static_cast<int>(gsm.byLastError));
}

} // namespace

void CreateBaseFile(const RunState& run, const char* szBaseName)
{
    run.Console().Str("+ Create BaseFile\n");
    // A std::string must not be built from a null pointer, so null becomes the empty name. The
    // name serves as both directory and file: "abc" gives "abc/abc.csv".
    const std::string base = szBaseName != nullptr ? szBaseName : "";
    const std::string path = base + "/" + base + ".csv";
    std::unique_ptr<OutFile> pFile = run.Sink().Create(path);
    run.Console().Printf("Open %s %u \n", path.c_str(), pFile ? 1u : 0u);
    if (!pFile)
        return;
    pFile->Printf("File:%s\n", base.c_str());
    // The file then holds only its name line.
    if (!run.pfBaseStatus)
        return;
    RecordCursor cursor(*run.pfBaseStatus, BASESTATUS::SIZE);
    while (const BYTE* p = cursor.Next()) {
        // Decode before the ID read below touches the storage stack.
        const BASESTATUS bs = BASESTATUS::Decode(p);
        WriteBaseBlock(run, pFile.get(), bs);
    }
}
