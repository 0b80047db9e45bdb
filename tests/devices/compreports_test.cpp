/*
 * Checks the device reports, one per node type, that CreateCompFiles writes from the node status
 * records. A test writes nodestatus.bin through WriteNodes, marks types in m_run->bExistingTypes,
 * runs CreateCompFiles and compares the CSV files and the console text. The flags decide which
 * files are created and the records supply the rows, so the two have to be set up together. For
 * converters the channel and net ID come from images in getnodes.bin, matched by serial number.
 */
#include "devreports.h"
#include "devtestutil.h"
#include "eedefint.h"

#include <gtest/gtest.h>

#include <string>

using namespace devtest;

namespace {

// Takes the fields that the tests vary and fixes the others, which come back in the expected rows,
// such as 96;96;1000;1010 from CommStat. Battery, quality and channel flags show just in the
// reports that have such columns.
DASNODESTATUS Status(DWORD dwSN, BYTE byType, WORD wFirmware, DWORD dwRadioHost, BYTE byDirty)
{
    DASNODESTATUS st;
    st.Node.dwNodeSN = dwSN;
    st.Node.byNodeType = byType;
    st.Node.byCurrentDirtyCounter = byDirty;
    st.NodeStatus.wFirmwareVersion = wFirmware;
    st.NodeStatus.byBatteryCapacity = 95;
    st.NodeStatus.byRadioQuality = 80;
    st.NodeStatus.dwChannelFlags = {1, 0, 0xFFFFFFFFu, 2};
    st.CommStat = {96, 96, 1000, 1010};
    st.dwRadioHost = dwRadioHost;
    return st;
}

// Pairs the writing of node records with the reading of one report by its short name.
class CompReportsTest : public DevTest
{
  protected:
    // Leaves bExistingTypes alone: a test has to set the flags itself, or no report file is
    // created.
    void WriteNodes(const std::vector<DASNODESTATUS>& nodes)
    {
        Bytes raw;
        for (const DASNODESTATUS& st : nodes)
            Append(raw, st);
        Export(m_run->pfNodeStatus, "nodestatus.bin", raw);
    }
    // szName is the part after the directory name, so "Converter" reads
    // Base_1/Base_1_Converter.csv. A file that does not exist reads as empty text.
    static std::string Report(const char* szName)
    {
        return ReadFile(std::string("Base_1/Base_1_") + szName + ".csv");
    }
};

// The six reports share this form: a title, an empty line and the column names. Column names and
// rows both end in a semicolon.
const char* const kRouterHead =
    "File:Radio_Router\n\n"
    "Serial Number;Firmware Version;Radio Quality;Actual Comm per day;Expected Comm per day;"
    "Actual Comm over all;Expected Comm over all;Radio Host;Dirty Counter;\n";

TEST_F(CompReportsTest, RouterRowsOnlyForMetTypes)
{
    // The record with serial number UNDEF_ID is dropped without a console line, as is the probe
    // whose flag is not set. Type 9 is named on the console with its serial number. An UNDEF_ID
    // radio host does not drop the row but prints as UNDEF.
    WriteNodes({
        Status(1000010, NODETYPE_RADIO_ROUTER, 0x0205, 1000001, 3),
        Status(UNDEF_ID, NODETYPE_RADIO_ROUTER, 0x0205, 1000001, 3),
        Status(3000001, NODETYPE_RADIO_PROBE, 0x0301, 1000010, 1), // type not met
        Status(77, 9, 0x0101, UNDEF_ID, 0),
        Status(1000011, NODETYPE_RADIO_ROUTER, 0x0205, UNDEF_ID, 3),
    });
    m_run->bExistingTypes[NODETYPE_RADIO_ROUTER] = TRUE;

    CreateCompFiles(*m_run, "Base_1");

    EXPECT_EQ(Report("Radio_Router"), std::string(kRouterHead) +
                                          "1000010;V 2. 5;80%;96;96;1000;1010;1000001;3;\n"
                                          "1000011;V 2. 5;80%;96;96;1000;1010;UNDEF;3;\n");
    EXPECT_FALSE(fs::exists("Base_1/Base_1_Radio_Probe.csv"));
    EXPECT_EQ(ConsoleText(), "+ Create comp files\n"
                             "Open Base_1/Base_1_Radio_Router.csv 1 \n"
                             "ROUTER\n"
                             "Error: wrong devtype 77 \n"
                             "ROUTER\n"
                             "close pRadRoutFile 0\n");
}

TEST_F(CompReportsTest, AllSixReportsInOrder)
{
    // The records start with the driver-cabin unit and end with the router, yet the files open in
    // the reverse sense, router first: the order of creation does not follow the data. The dirty
    // counters 9 to 6 tie each row to its record.
    WriteNodes({
        Status(6, NODETYPE_DRIVERCAB_UNIT, 0x0102, UNDEF_ID, 9),
        Status(5, NODETYPE_EXTENDER, 0x0103, UNDEF_ID, 8),
        Status(4, NODETYPE_CONVERTER, 0x0104, UNDEF_ID, 7),
        Status(1, NODETYPE_RADIO_ROUTER, 0x0110, 4, 6),
    });
    // The flags are indexed by node type code, and codes 1 to 6 cover the six reports.
    for (int t = 1; t <= 6; ++t)
        m_run->bExistingTypes[t] = TRUE;

    CreateCompFiles(*m_run, "Base_1");

    EXPECT_EQ(Report("Radio_Router"),
              std::string(kRouterHead) + "1;V 1.10;80%;96;96;1000;1010;4;6;\n");
    // Marked but without records: the file is still created and holds its heading alone. The same
    // goes for the Ethernet probe.
    EXPECT_EQ(Report("Radio_Probe"),
              "File:Radio_Probe\n\n"
              "Serial Number;Firmware Version;Battery Capacity;Radio Quality;Channel Flags;"
              "Actual Comm per day;Expected Comm per day;Actual Comm over all;"
              "Expected Comm over all;Radio Host;Channel 1;Last Value;Channel 2;Last Value;"
              "Channel 3;Last Value;Channel 4;Last Value;Time Stamp;Communication cycle;"
              "Measurement cycle;Dirty Counter;\n");
    EXPECT_EQ(Report("Ethernet_Probe"),
              "File:Ethernet_probe\n\n"
              "Serial Number;Firmware Version;Battery Capacity;Channel Flags;Actual Comm per day;"
              "Expected Comm per day;Actual Comm over all;Expected Comm over all;Channel 1;"
              "Last Value;Channel 2;Last Value;Channel 3;Last Value;Channel 4;Last Value;"
              "Time Stamp;Communication cycle;Measurement cycle;Dirty Counter;\n");
    EXPECT_EQ(Report("Converter"),
              "File:Converter\n\n"
              "Serial Number;Firmware Version;RfChannel;NetID;Actual Comm per day;"
              "Expected Comm per day;Actual Comm over all;Expected Comm over all;Dirty Counter;\n"
              "4;V 1. 4;0;0;96;96;1000;1010;7;\n");
    EXPECT_EQ(Report("Extender"),
              "File:Extender\n\n"
              "Serial Number;Firmware Version;Actual Comm per day;Expected Comm per day;"
              "Actual Comm over all;Expected Comm over all;Dirty Counter;\n"
              "5;V 1. 3;96;96;1000;1010;8;\n");
    EXPECT_EQ(Report("Drivercab_Unit"),
              "File:Drivercab_Unit\n\n"
              "Serial Number;Firmware Version;Battery Capacity;Radio Quality;Actual Comm per day;"
              "Expected Comm per day;Actual Comm over all;Expected Comm over all;Dirty Counter;\n"
              "6;V 1. 2;95%;80%;96;96;1000;1010;9;\n");
    // Extender and driver-cabin rows write no console line; the converter has
    // no getnodes.bin, so its radio fields are 0 without a line.
    EXPECT_EQ(ConsoleText(), "+ Create comp files\n"
                             "Open Base_1/Base_1_Radio_Router.csv 1 \n"
                             "Open Base_1/Base_1_Radio_Probe.csv 1 \n"
                             "Open Base_1/Base_1_Ethernet_Probe.csv 1 \n"
                             "Open Base_1/Base_1_Converter.csv 1 \n"
                             "Open Base_1/Base_1_Extender.csv 1 \n"
                             "Open Base_1/Base_1_Drivercab_Unit.csv 1 \n"
                             "CONVERTER\n"
                             "ROUTER\n"
                             "close pRadRoutFile 0\n"
                             "close pRadProbFile 0\n"
                             "close pEthProbFile 0\n"
                             "close pConvFile 0\n"
                             "close pExtendFile 0\n"
                             "close pDrivcabUniFile 0\n");
}

TEST_F(CompReportsTest, ConverterRadioFromItsImage)
{
    const Image good = Image().Add(0x6011, RfBaseStatusBytes(11, 22));
    ConfBlock badCrc = good.Build();
    // Flips the top bit of the net ID, so 22 becomes 150, and leaves the CRC as it was. Neither
    // number may reach the report.
    badCrc[DataOffset(good, 0) + 2] ^= 0x80;
    Bytes images;
    Append(images, NodeGet(2000001, NODETYPE_CONVERTER, good.Build()));
    Append(images, NodeGet(2000002, NODETYPE_CONVERTER, Image().Add(0x6012, {7}).Build()));
    Append(images, NodeGet(2000004, NODETYPE_CONVERTER, badCrc));
    Export(m_run->pfGetNodes, "getnodes.bin", images);
    // 2000003 has no image record. Like the two failing ones it gets 0;0, but without an error
    // line, so a missing image and an unreadable one differ on the console alone.
    WriteNodes({
        Status(2000001, NODETYPE_CONVERTER, 0x0200, UNDEF_ID, 1),
        Status(2000002, NODETYPE_CONVERTER, 0x0200, UNDEF_ID, 2),
        Status(2000003, NODETYPE_CONVERTER, 0x0200, UNDEF_ID, 3),
        Status(2000004, NODETYPE_CONVERTER, 0x0200, UNDEF_ID, 4),
    });
    m_run->bExistingTypes[NODETYPE_CONVERTER] = TRUE;

    CreateCompFiles(*m_run, "Base_1");

    const std::string report = Report("Converter");
    EXPECT_EQ(report.substr(report.find("\n2000001")), "\n2000001;V 2. 0;11;22;96;96;1000;1010;1;\n"
                                                       "2000002;V 2. 0;0;0;96;96;1000;1010;2;\n"
                                                       "2000003;V 2. 0;0;0;96;96;1000;1010;3;\n"
                                                       "2000004;V 2. 0;0;0;96;96;1000;1010;4;\n");
    // An error line follows the CONVERTER line of its row. It names the ID as text, unlike the
    // base report, which prints the number 24593.
    EXPECT_EQ(ConsoleText(),
              "+ Create comp files\n"
              "Open Base_1/Base_1_Converter.csv 1 \n"
              "CONVERTER\n"
              "CONVERTER\n"
              "Error: IDReadData(RW_FILE) from 2000002, EEPRFBASESTATUSID HRESULT 2147483658\n"
              "CONVERTER\n"
              "CONVERTER\n"
              "Error: IDReadData(RW_FILE) from 2000004, EEPRFBASESTATUSID HRESULT 2147680279\n"
              "close pConvFile 0\n");
}

// Every getnodes.bin record of a converter is read, in file order: a later
// good block overrides an earlier one, a later failing read keeps it.
TEST_F(CompReportsTest, ConverterWithSeveralImageRecords)
{
    Bytes images;
    // Node 7 goes from 11/22 to 33/44. Node 8 keeps 31/32, since its second image holds no 0x6011,
    // and that failed read adds the one error line.
    Append(images, NodeGet(7, NODETYPE_CONVERTER, Image().Add(0x6011, {1, 11, 22}).Build()));
    Append(images, NodeGet(8, NODETYPE_CONVERTER, Image().Add(0x6011, {1, 31, 32}).Build()));
    Append(images, NodeGet(7, NODETYPE_CONVERTER, Image().Add(0x6011, {1, 33, 44}).Build()));
    Append(images, NodeGet(8, NODETYPE_CONVERTER, Image().Build()));
    Export(m_run->pfGetNodes, "getnodes.bin", images);
    WriteNodes({Status(7, NODETYPE_CONVERTER, 0x0200, UNDEF_ID, 1),
                Status(8, NODETYPE_CONVERTER, 0x0200, UNDEF_ID, 2)});
    m_run->bExistingTypes[NODETYPE_CONVERTER] = TRUE;

    CreateCompFiles(*m_run, "Base_1");

    const std::string report = Report("Converter");
    // The line feed in the search keeps "7;" from matching at the end of another field, and + 1
    // then drops it.
    EXPECT_EQ(report.substr(report.find("\n7;") + 1), "7;V 2. 0;33;44;96;96;1000;1010;1;\n"
                                                      "8;V 2. 0;31;32;96;96;1000;1010;2;\n");
    EXPECT_EQ(ConsoleText(),
              "+ Create comp files\n"
              "Open Base_1/Base_1_Converter.csv 1 \n"
              "CONVERTER\n"
              "CONVERTER\n"
              "Error: IDReadData(RW_FILE) from 8, EEPRFBASESTATUSID HRESULT 2147483658\n"
              "close pConvFile 0\n");
}

TEST_F(CompReportsTest, ReportThatCannotBeCreatedIsSkipped)
{
    WriteNodes({Status(1, NODETYPE_RADIO_ROUTER, 0x0101, UNDEF_ID, 0)});
    m_run->bExistingTypes[NODETYPE_RADIO_ROUTER] = TRUE;
    CreateCompFiles(*m_run, "Missing");
    // Neither ROUTER nor a close line may follow: without a file the row is skipped and there is
    // nothing to close.
    EXPECT_EQ(ConsoleText(), "+ Create comp files\n"
                             "Open Missing/Missing_Radio_Router.csv 0 \n");
}

TEST_F(CompReportsTest, NoTypesMetWritesOnlyWrongTypeLines)
{
    // Type 0 is reported as wrong although no flag is set, while the router, a known type, is
    // passed over in silence.
    WriteNodes({Status(1, NODETYPE_RADIO_ROUTER, 0x0101, UNDEF_ID, 0), Status(2, 0, 0, 0, 0)});
    CreateCompFiles(*m_run, "Base_1");
    EXPECT_EQ(ConsoleText(), "+ Create comp files\nError: wrong devtype 2 \n");
    // Without a flag there is no file at all, not even one with a heading.
    EXPECT_TRUE(fs::is_empty("Base_1"));
}

} // namespace
