/*
 * Checks the CSV report that CreateBaseFile writes for a base, along with GetIdFromRwFile and
 * FormatIPv4. A test encodes BASESTATUS records and a configuration image into export files,
 * attaches them to the streams of m_run, calls the report function and compares the report and the
 * captured console text. The records supply the status lines, while NetID and Channel come from
 * the image in getbase.bin. Input has to be exported before the call, together with the base
 * version, because that version decides how the RF status bytes are read.
 */
#include "devreports.h"
#include "devtestutil.h"
#include "eedefint.h"
#include "idmgr.h"
#include "iomgr.h"
#include "ramdsk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

using namespace devtest;

namespace {

constexpr const char* kBaseReport = "Base_1/Base_1.csv";

// Copies at most N characters and adds no terminator of its own: a shorter text ends at the zeros
// from fill, while a text of N or more characters leaves no zero in the field.
template <std::size_t N> void SetText(std::array<char, N>& a, const char* sz)
{
    a.fill('\0');
    std::memcpy(a.data(), sz, std::min(N, std::strlen(sz)));
}

// Puts the first octet in the lowest byte, so Ip(192, 168, 0, 10) is 0x0A00A8C0. FormatIPv4 prints
// the lowest byte first, which restores the order.
DWORD Ip(BYTE a, BYTE b, BYTE c, BYTE d)
{
    const BYTE raw[4] = {a, b, c, d};
    return LeDword(raw);
}

// Baseline record for the tests, which change single fields of it. The expected text in
// VersionTwoReportIsByteExact is tied to these numbers, so an edit here has to be carried over
// there.
BASESTATUS SampleStatus()
{
    BASESTATUS bs;
    // Both bytes print as hex digits, the low one padded to two places: 0x0203 gives "V 2. 3", and
    // 0x0110 in a later test gives "V 1.10", not 1.16.
    bs.DevStatus.wFirmwareVersion = 0x0203;
    bs.DevStatus.byBatteryCapacity = 87;
    bs.DevStatus.byFlags = 0x81;
    bs.DevStatus.fBatteryVoltage = 3.6f;
    bs.DevStatus.fDeviceTemperature = 21.456f;
    // RF status bytes 01 00 00 00 05 3B 02 03 01 00 00 00.
    const BYTE rf[12] = {0x01, 0, 0, 0, 0x05, 0x3B, 0x02, 0x03, 0x01, 0, 0, 0};
    // With base version 2, byte 5 is the RF type, and bytes 6 and 7 are the 2 and 3 that the
    // report shows as bySrcAddr and byDestAddr.
    std::memcpy(bs.byRfStatus.data(), rf, sizeof rf);
    bs.IPStatus.dwIpAdr = Ip(0xC0, 0xA8, 0x00, 0x0A);
    bs.IPStatus.dwNetmask = Ip(255, 255, 255, 0);
    bs.IPStatus.dwGateway = Ip(192, 168, 0, 1);
    bs.IPStatus.dwDHCPServer = 0;
    bs.IPStatus.dwPrimaryDNSServer = Ip(8, 8, 4, 4);
    bs.IPStatus.dwSecondaryDNSServer = Ip(255, 255, 255, 255);
    SetText(bs.IPStatus.szHostname, "ABCDEFGHIJKLMNOP"); // fills the field, no terminator
    SetText(bs.IPStatus.szDNSDomainSuffix, "lab.example");
    SetText(bs.IPStatus.szDNSSearchDomain, "");
    bs.IPStatus.dwProxyServer = Ip(10, 0, 0, 254);
    // Prints as -1, because the report shows the port as a signed number. The receive count
    // 0x80000000 below likewise becomes -2147483648.
    bs.IPStatus.dwProxyPort = 0xFFFFFFFFu;
    bs.IPStatus.dwXServer = Ip(1, 2, 3, 4);
    bs.GSMStatus.dwSendQCount = 5;
    bs.GSMStatus.dwReceiveQCount = 0x80000000u;
    bs.GSMStatus.bActive = 1;
    bs.GSMStatus.byLastError = 2;
    return bs;
}

// Encodes one getbase.bin record. Its serial number 1 does not appear in the error lines, which
// name 4294967295 for the base.
Bytes BaseGet(const ConfBlock& conf)
{
    DASBASEGET g;
    g.dwBaseSN = 1;
    g.byConf = conf;
    Bytes out;
    Append(out, g);
    return out;
}

// Reads without error and gives Channel 11 and NetID 22.
ConfBlock GoodBaseImage()
{
    return Image().Add(0x6011, RfBaseStatusBytes(11, 22)).Build();
}

// Adds the export of status records and a lookup of single report lines, so a test can check one
// field without the whole text.
class BaseReportTest : public DevTest
{
  protected:
    // Writes the records back to back and reopens the stream on the new file, so a later call in
    // the same test replaces the earlier input.
    void WriteStatus(const std::vector<BASESTATUS>& records, BYTE byVersion)
    {
        Bytes raw;
        for (const BASESTATUS& bs : records)
            Append(raw, bs);
        Export(m_run->pfBaseStatus, "basestatus.bin", raw);
        m_run->byBaseVersion = byVersion;
    }
    // The line of the report that starts with szLabel, without its line end.
    std::string Line(const char* szLabel)
    {
        const std::string text = ReadFile(kBaseReport);
        // The line feed ties the match to the start of a line, which also means that the report's
        // first line cannot be found. With several records the line of the first block is
        // returned.
        const std::size_t at = text.find(std::string("\n") + szLabel);
        if (at == std::string::npos)
            return "<missing>";
        const std::size_t end = text.find('\n', at + 1);
        return text.substr(at + 1, end - at - 1);
    }
};

TEST_F(BaseReportTest, VersionTwoReportIsByteExact)
{
    WriteStatus({SampleStatus()}, 2);
    Export(m_run->pfGetBase, "getbase.bin", BaseGet(GoodBaseImage()));

    CreateBaseFile(*m_run, "Base_1");

    // The degree sign is the UTF-8 pair C2 B0. The literal is split before the C because a hex
    // escape takes in the hex digits that follow it, and C is one.
    EXPECT_EQ(ReadFile(kBaseReport),
              "File:Base_1\n"
              "\n"
              "Firmware Version:;V 2. 3\n"
              "BatteryCapacity:;87%\n"
              "Flags Status:;BATTERYCHARGING,WAITSYSTEMBOOT\n"
              "Battery Voltage:;3.60V\n"
              "Device Temperature:;21.46\xC2\xB0"
              "C\n"
              "\n"
              "Radio Frequence\n"
              "NetID:;22\n"
              "Channel:;11\n"
              "bySrcAddr:;2\n"
              "byDestAddr:;3\n"
              "byAddrMode:;1\n"
              "RfType:;0x3B, 868 MHz module, AMB8420, 2010\n"
              "\n"
              "IP-Settings\n"
              "IP Address:;192.168.0.10\n"
              "Netmask:;255.255.255.0\n"
              "Gateway:;192.168.0.1\n"
              "\n"
              "Server\n"
              "DHCP Server:;0.0.0.0\n"
              "Primary DNS Server:;8.8.4.4\n"
              "Secondary DNS Server:;255.255.255.255\n"
              "Hostname:;ABCDEFGHIJKLMNOP\n"
              "DNS Domain Suffix:;lab.example\n"
              "DNS Search Domain:;\n"
              "Proxy Server:;10.0.0.254\n"
              "Proxy Port:;-1\n"
              "X Server:;1.2.3.4\n"
              "\n"
              "GSM\n"
              "GSM Status:;not decoded\n"
              "Send G Count:;5\n"
              "Receive Q Count:;-2147483648\n"
              "Active:;1\n"
              "Last Error:;SIM failure: SIM LOCKED, SIM ABSENT, SIM UNVAILED\n");
    EXPECT_EQ(ConsoleText(), "+ Create BaseFile\nOpen Base_1/Base_1.csv 1 \n");
}

TEST_F(BaseReportTest, FlagLines)
{
    // Apart from BATTERYCHARGING the texts bring their own leading comma, hence the comma straight
    // after the semicolon for 0x40 and 0x30. Bits 1 to 3 (0x0E) have no text and leave the field
    // empty.
    const std::pair<BYTE, const char*> cases[] = {
        {0x81, "Flags Status:;BATTERYCHARGING,WAITSYSTEMBOOT"},
        {0x40, "Flags Status:;,MAINTENANCE NEEDED"},
        {0x0E, "Flags Status:;"},
        {0x30, "Flags Status:;,MDOCSIZE512MB,MDOCSIZE256MB"},
        {0xFF, "Flags Status:;BATTERYCHARGING,WAITSYSTEMBOOT,MAINTENANCE NEEDED,MDOCSIZE512MB,"
               "MDOCSIZE256MB"},
    };
    for (const auto& [byFlags, szLine] : cases) {
        BASESTATUS bs = SampleStatus();
        bs.DevStatus.byFlags = byFlags;
        WriteStatus({bs}, 2);
        CreateBaseFile(*m_run, "Base_1");
        EXPECT_EQ(Line("Flags Status:;"), szLine) << "flags " << int(byFlags);
    }
}

TEST_F(BaseReportTest, RfTypeTextsAndVersionOneLayout)
{
    // The known module types carry their code in hex inside the text, while an unknown one is
    // shown in decimal: 0x42 becomes 66.
    const std::pair<BYTE, const char*> cases[] = {
        {0x3B, "RfType:;0x3B, 868 MHz module, AMB8420, 2010"},
        {0x3C, "RfType:;0x3C, 2,4 GHz module, AMB2520, 2010"},
        {0x19, "RfType:;0x19, RF-Module for 868MHz, 2007"},
        {0x1C, "RfType:;0x1C, RF-Module for 2,4GHz, 2007"},
        {0xFF, "RfType:;Invalid RF-Module type"},
        {0x42, "RfType:;UNDEF Type[66]"},
    };
    for (const auto& [byType, szLine] : cases) {
        // Version 2: the type is byte 5 of the RF status.
        BASESTATUS bs = SampleStatus();
        // Byte 9 is cleared here and byte 5 in the second half, so a read at the other layout's
        // offset cannot find the expected type.
        bs.byRfStatus[5] = byType;
        bs.byRfStatus[9] = 0x00;
        WriteStatus({bs}, 2);
        CreateBaseFile(*m_run, "Base_1");
        EXPECT_EQ(Line("RfType:;"), szLine);

        // Any other version: byte 9 of the RF status, and no address lines.
        bs.byRfStatus[5] = 0x00;
        bs.byRfStatus[9] = byType;
        WriteStatus({bs}, 1);
        CreateBaseFile(*m_run, "Base_1");
        EXPECT_EQ(Line("RfType:;"), szLine);
        EXPECT_EQ(Line("bySrcAddr"), "<missing>");
        EXPECT_EQ(Line("Channel:;"), "Channel:;0"); // no getbase.bin
    }
}

TEST_F(BaseReportTest, LastErrorTexts)
{
    // Codes 14 and 255 have no text and fall back to the number, which is printed as unsigned.
    const std::pair<BYTE, const char*> cases[] = {
        {0, "Last Error:;no error"},
        {7, "Last Error:;wrong PUK < 10 times"},
        {13, "Last Error:;unexpected error during sms transmission"},
        {14, "Last Error:;UNDEF error[14]"},
        {255, "Last Error:;UNDEF error[255]"},
    };
    for (const auto& [byError, szLine] : cases) {
        BASESTATUS bs = SampleStatus();
        bs.GSMStatus.byLastError = byError;
        WriteStatus({bs}, 2);
        CreateBaseFile(*m_run, "Base_1");
        EXPECT_EQ(Line("Last Error:;"), szLine);
    }
}

TEST_F(BaseReportTest, TwoRecordsGiveTwoBlocksAndTwoImageReads)
{
    BASESTATUS second = SampleStatus();
    second.DevStatus.wFirmwareVersion = 0x0110;
    WriteStatus({SampleStatus(), second}, 2);
    // A damaged image shows each read: one error line per block.
    ConfBlock conf = GoodBaseImage();
    // The detection byte is 0x38 in a valid image. With 0x39 the read fails with 2147500037, which
    // is 0x80004005 (E_FAIL).
    conf[5] = 0x39;
    Export(m_run->pfGetBase, "getbase.bin", BaseGet(conf));

    CreateBaseFile(*m_run, "Base_1");

    const std::string text = ReadFile(kBaseReport);
    EXPECT_EQ(text.rfind("File:Base_1\n\nFirmware Version:;V 2. 3\n", 0), 0u);
    EXPECT_NE(text.find("Last Error:;SIM failure: SIM LOCKED, SIM ABSENT, SIM UNVAILED\n"
                        "\nFirmware Version:;V 1.10\n"),
              std::string::npos);
    std::size_t nBlocks = 0;
    // Restarting one character after the match keeps a block from being counted twice.
    for (std::size_t at = text.find("\nRadio Frequence\nNetID:;0\nChannel:;0\n");
         at != std::string::npos; at = text.find("\nRadio Frequence\nNetID:;0", at + 1))
        ++nBlocks;
    EXPECT_EQ(nBlocks, 2u);
    const std::string errLine =
        "Error: IDReadData(RW_FILE) from 4294967295, ID: 24593 HRESULT 2147500037\n";
    EXPECT_EQ(ConsoleText(), "+ Create BaseFile\nOpen Base_1/Base_1.csv 1 \n" + errLine + errLine);
}

// Every way the base image can fail gives exactly one console line naming
// the failing call and the SN, and the radio fields show 0.
TEST_F(BaseReportTest, BrokenBaseImages)
{
    const Image good = Image().Add(0x6011, RfBaseStatusBytes(11, 22));
    ConfBlock badDetection = good.Build();
    badDetection[5] = 0x39;
    ConfBlock badCrc = good.Build();
    // The data starts with the fixed 1, so + 1 is the channel: 11 becomes 10 while the stored CRC
    // stays as it was. The resulting code 2147680279 is 0x80030017.
    badCrc[DataOffset(good, 0) + 1] ^= 0x01;
    // A well-formed image that holds 0x6012 but not 0x6011. The code 2147483658 is 0x8000000A
    // (E_PENDING).
    const ConfBlock missing = Image().Add(0x6012, {1, 2, 3}).Build();
    // Four bytes where the RF record has three. The read fails as a whole, so Channel stays 0 and
    // does not become 11.
    const ConfBlock tooLong = Image().Add(0x6011, {1, 11, 22, 33}).Build();
    ConfBlock notAnImage{};
    // Shorter than the 512-byte image alone, so no whole record can be read and the message names
    // fread in place of IDReadData.
    Bytes shortBase(100, 0);

    struct Case
    {
        const char* szWhat;
        Bytes getbase;
        std::string console;
    };
    const std::string read = "Error: IDReadData(RW_FILE) from 4294967295, ID: 24593 HRESULT ";
    const Case cases[] = {
        {"bad detection byte", BaseGet(badDetection), read + "2147500037\n"},
        {"CRC error", BaseGet(badCrc), read + "2147680279\n"},
        {"missing ID", BaseGet(missing), read + "2147483658\n"},
        {"block longer than the record", BaseGet(tooLong), read + "2147500037\n"},
        {"zeroed block", BaseGet(notAnImage), read + "2147500037\n"},
        {"short getbase.bin", shortBase, "Error: fread RW_FILE from 4294967295 \n"},
    };
    for (const Case& c : cases) {
        ClearConsole();
        WriteStatus({SampleStatus()}, 2);
        Export(m_run->pfGetBase, "getbase.bin", c.getbase);
        CreateBaseFile(*m_run, "Base_1");
        EXPECT_EQ(ConsoleText(), "+ Create BaseFile\nOpen Base_1/Base_1.csv 1 \n" + c.console)
            << c.szWhat;
        EXPECT_EQ(Line("NetID:;"), "NetID:;0") << c.szWhat;
        EXPECT_EQ(Line("Channel:;"), "Channel:;0") << c.szWhat;
        // The S begins the SIM failure text on the last line of the block: a failed image read
        // does not cut the report short.
        EXPECT_EQ(Line("Last Error:;").substr(0, 13), "Last Error:;S") << c.szWhat;
    }
}

TEST_F(BaseReportTest, MissingInputs)
{
    // Without basestatus.bin the report holds only its first line.
    CreateBaseFile(*m_run, "Base_1");
    EXPECT_EQ(ReadFile(kBaseReport), "File:Base_1\n");

    // Without getbase.bin the radio fields are 0 and no line is written.
    ClearConsole();
    WriteStatus({SampleStatus()}, 2);
    CreateBaseFile(*m_run, "Base_1");
    EXPECT_EQ(Line("NetID:;"), "NetID:;0");
    EXPECT_EQ(ConsoleText(), "+ Create BaseFile\nOpen Base_1/Base_1.csv 1 \n");

    // A report that cannot be created: its console line ends in 0.
    ClearConsole();
    CreateBaseFile(*m_run, "NoSuchDir");
    EXPECT_EQ(ConsoleText(), "+ Create BaseFile\nOpen NoSuchDir/NoSuchDir.csv 0 \n");
}

// With FALSE as last argument the image is looked up in getnodes.bin by serial number. A found ID
// gives S_OK and fills the buffer, an image without the ID gives E_PENDING and a console line, and
// a serial number without a record gives E_ACCESSDENIED and no line.
TEST_F(BaseReportTest, GetIdFromRwFileNodeMode)
{
    Bytes nodes;
    Append(nodes, NodeGet(7, NODETYPE_CONVERTER, Image().Add(0x6011, {1, 5, 6}).Build()));
    Append(nodes, NodeGet(8, NODETYPE_CONVERTER, Image().Build()));
    Export(m_run->pfGetNodes, "getnodes.bin", nodes);

    BYTE rec[3] = {9, 9, 9};
    EXPECT_EQ(GetIdFromRwFile(*m_run, 7, EEPRFBASESTATUSID, rec, 3, FALSE), S_OK);
    EXPECT_EQ(rec[1], 5);
    EXPECT_EQ(rec[2], 6);

    BYTE untouched[3] = {9, 9, 9};
    EXPECT_EQ(GetIdFromRwFile(*m_run, 8, EEPRFBASESTATUSID, untouched, 3, FALSE), E_PENDING);
    EXPECT_EQ(GetIdFromRwFile(*m_run, 9, EEPRFBASESTATUSID, untouched, 3, FALSE), E_ACCESSDENIED);
    EXPECT_EQ(untouched[0], 9);
    EXPECT_EQ(ConsoleText(), "Error: IDReadData(RW_FILE) from 8, ID: 24593 HRESULT 2147483658\n");
}

TEST_F(BaseReportTest, NonFiniteFloats)
{
    BASESTATUS bs = SampleStatus();
    // The minus sets the sign bit, which the printed text keeps as "-nan".
    bs.DevStatus.fBatteryVoltage = -std::numeric_limits<float>::quiet_NaN();
    bs.DevStatus.fDeviceTemperature = std::numeric_limits<float>::infinity();
    WriteStatus({bs}, 2);
    CreateBaseFile(*m_run, "Base_1");
    EXPECT_EQ(Line("Battery Voltage:;"), "Battery Voltage:;-nanV");
    EXPECT_EQ(Line("Device Temperature:;"), "Device Temperature:;inf\xC2\xB0"
                                            "C");
}

// An image written by the storage library itself reads as the hand-built
// ones do: the RF record of the base comes out of it unchanged.
TEST_F(BaseReportTest, ImageWrittenByTheLibrary)
{
    ConfBlock conf{};
    IOInit();
    IDInit();
    // What is written through this device ends up in conf, so the array has to stay alive until
    // the driver is unloaded.
    ASSERT_EQ(RAMDSK_LoadDriver("MKIMAGE", conf.data(), CONF_BLOCK_SIZE, 1), S_OK);
    PIDFILE pFile = nullptr;
    ASSERT_GE(IDCreate("MKIMAGE", &pFile, 0), 0);
    // These values become ID 1, the block that Image::Build writes first: the size as a
    // little-endian DWORD, then two zero bytes.
    const EEPINFO info = {CONF_BLOCK_SIZE, 0, 0};
    ASSERT_EQ(IDSetDeviceDefault(pFile, &info), S_OK);
    // The odd length puts the RF block at an odd offset (18 + 6 + 5 = 29), so the comparison
    // further down also shows that blocks follow each other without padding.
    const BYTE other[5] = {1, 2, 3, 4, 5};
    const BYTE rf[3] = {1, 33, 44};
    ASSERT_EQ(IDWriteData(pFile, 0x6012, sizeof other, other, nullptr), S_OK);
    ASSERT_EQ(IDWriteData(pFile, EEPRFBASESTATUSID, sizeof rf, rf, nullptr), S_OK);
    // Teardown runs in the reverse order of the setup: file, driver, ID layer, IO layer.
    IDClose(pFile);
    RAMDSK_UnLoadDriver("MKIMAGE");
    IDExit();
    IOExit();
    // Compares the whole block, so the CRCs, the end marker and the zeros after it have to match
    // too.
    EXPECT_EQ(conf, Image().Add(0x6012, {1, 2, 3, 4, 5}).Add(0x6011, {1, 33, 44}).Build());

    WriteStatus({SampleStatus()}, 2);
    Export(m_run->pfGetBase, "getbase.bin", BaseGet(conf));
    CreateBaseFile(*m_run, "Base_1");
    EXPECT_EQ(Line("NetID:;"), "NetID:;44");
    EXPECT_EQ(Line("Channel:;"), "Channel:;33");
}

TEST(FormatIPv4Test, DottedForm)
{
    const BYTE raw[4] = {0xC0, 0xA8, 0x00, 0x0A};
    EXPECT_EQ(FormatIPv4(LeDword(raw)), "192.168.0.10");
    EXPECT_EQ(FormatIPv4(0), "0.0.0.0");
    EXPECT_EQ(FormatIPv4(0xFFFFFFFFu), "255.255.255.255");
}

} // namespace
