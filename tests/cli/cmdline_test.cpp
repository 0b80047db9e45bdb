// The command-line parser of the three programs: one table of command lines,
// each with the options it gives or the one message it is refused with.
#include "cmdline.h"

#include <gtest/gtest.h>

#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace {

// Options of every kind the programs use: a value with a short name, flags
// with and without one, a repeatable value, a checked number, two long
// names that share a beginning, and the two final options.
struct Line
{
    std::optional<std::string> output;
    bool bHtml = false;
    bool bForce = false;
    std::string preset;
    std::vector<std::string> sns;
    int records = -1;
    bool bRecipients = false;
    bool bHelp = false;
    bool bVersion = false;
    std::vector<std::string> operands;
};

std::vector<kv::cli::Option> Table(Line& l)
{
    return {
        kv::cli::Text("output", 'o', l.output),
        kv::cli::Flag("html", 0, l.bHtml),
        kv::cli::Flag("force", 'f', l.bForce),
        kv::cli::Text("preset", 'p', l.preset),
        kv::cli::Texts("sn", 0, l.sns),
        kv::cli::Custom("records", 'r', true,
                        [&l](const std::string& v) {
                            int n = 0;
                            const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
                            if (ec != std::errc() || p != v.data() + v.size() || v.empty())
                                return "'" + v + "' is not a number";
                            l.records = n;
                            return std::string();
                        }),
        kv::cli::Flag("recipients", 0, l.bRecipients),
        kv::cli::Final("help", 'h', l.bHelp),
        kv::cli::Final("version", 0, l.bVersion),
    };
}

// What a line gave, in one text: "o=DIR html force p=NAME sn=A,B r=N
// recipients help version | OPERANDS", or "error: MESSAGE".
std::string Outcome(const std::vector<std::string>& args)
{
    Line l;
    const std::string error = kv::cli::Parse(args, Table(l), l.operands);
    if (!error.empty())
        return "error: " + error;
    std::string s;
    const auto Add = [&s](const std::string& part) { s += (s.empty() ? "" : " ") + part; };
    if (l.output)
        Add("o=" + *l.output);
    if (l.bHtml)
        Add("html");
    if (l.bForce)
        Add("force");
    if (!l.preset.empty())
        Add("p=" + l.preset);
    if (!l.sns.empty()) {
        std::string list;
        for (const std::string& sn : l.sns)
            list += (list.empty() ? "" : ",") + sn;
        Add("sn=" + list);
    }
    if (l.records >= 0)
        Add("r=" + std::to_string(l.records));
    if (l.bRecipients)
        Add("recipients");
    if (l.bHelp)
        Add("help");
    if (l.bVersion)
        Add("version");
    s += " |";
    for (const std::string& op : l.operands)
        s += " " + op;
    return s;
}

struct Case
{
    std::vector<std::string> args;
    std::string want;
};

const Case kCases[] = {
    // Nothing, operands, and the end of the options.
    {{}, " |"},
    {{"dir"}, " | dir"},
    {{"a", "b"}, " | a b"},
    {{"-"}, " | -"},
    {{"--", "--html", "-o"}, " | --html -o"},
    {{"a", "--", "-x"}, " | a -x"},
    // Flags, alone and grouped; long names shortened.
    {{"--html"}, "html |"},
    {{"--ht"}, "html |"},
    {{"-f"}, "force |"},
    {{"-fh"}, "help |"},
    {{"--force", "--html", "dir"}, "html force | dir"},
    {{"dir", "--html"}, "html | dir"},
    // Values in every form.
    {{"-o", "out"}, "o=out |"},
    {{"-oout"}, "o=out |"},
    {{"--output", "out"}, "o=out |"},
    {{"--output=out"}, "o=out |"},
    {{"--out=out"}, "o=out |"},
    {{"--output="}, "o= |"},
    {{"-o", ""}, "o= |"},
    {{"-o", "-x"}, "o=-x |"},
    {{"-o", "--html"}, "o=--html |"},
    {{"-fo", "out"}, "o=out force |"},
    {{"-fpdemo"}, "force p=demo |"},
    {{"-o=x"}, "o==x |"},
    {{"--output=a=b"}, "o=a=b |"},
    {{"-o", "a", "-o", "b"}, "o=b |"},
    {{"-r", "5"}, "r=5 |"},
    {{"--reco", "5"}, "r=5 |"},
    {{"-r5", "x"}, "r=5 | x"},
    // A repeatable value keeps each, in order.
    {{"--sn", "1", "x", "--sn=2", "--sn", "3"}, "sn=1,2,3 | x"},
    // Help and version end the line: what follows is not read, what comes
    // before is checked for its form only.
    {{"--help"}, "help |"},
    {{"-h"}, "help |"},
    {{"--version"}, "version |"},
    {{"--vers"}, "version |"},
    {{"--help", "--bogus"}, "help |"},
    {{"--version", "-o"}, "version |"},
    {{"-r", "x", "--help"}, "help |"},
    {{"--bogus", "--help"}, "error: unknown option '--bogus'"},
    // Unknown options, quoted as typed.
    {{"--bogus"}, "error: unknown option '--bogus'"},
    {{"--bogus=1"}, "error: unknown option '--bogus'"},
    {{"-x"}, "error: unknown option '-x'"},
    {{"-fx"}, "error: unknown option '-x'"},
    {{"--h"}, "error: ambiguous option '--h' (--html, --help)"},
    {{"--re", "3"}, "error: ambiguous option '--re' (--records, --recipients)"},
    {{"---html"}, "error: unknown option '---html'"},
    {{"--=x"}, "error: unknown option '--'"},
    {{"--HTML"}, "error: unknown option '--HTML'"},
    // A flag given a value.
    {{"--html=yes"}, "error: option '--html' takes no value"},
    {{"--ht=yes"}, "error: option '--ht' takes no value"},
    {{"--html="}, "error: option '--html' takes no value"},
    {{"--version=1"}, "error: option '--version' takes no value"},
    {{"--help=x"}, "error: option '--help' takes no value"},
    // A value missing.
    {{"-o"}, "error: option '-o' needs a value"},
    {{"--output"}, "error: option '--output' needs a value"},
    {{"--out"}, "error: option '--out' needs a value"},
    {{"-fo"}, "error: option '-o' needs a value"},
    {{"dir", "--sn"}, "error: option '--sn' needs a value"},
    // A value refused, with the option as typed.
    {{"--records", "x"}, "error: option '--records': 'x' is not a number"},
    {{"--reco=5x"}, "error: option '--reco': '5x' is not a number"},
    {{"-r", ""}, "error: option '-r': '' is not a number"},
    {{"-r", "1", "-r", "y"}, "error: option '-r': 'y' is not a number"},
};

TEST(CommandLine, EveryCaseOfTheTable)
{
    for (const Case& c : kCases) {
        std::string line;
        for (const std::string& a : c.args)
            line += " '" + a + "'";
        EXPECT_EQ(Outcome(c.args), c.want) << "command line:" << line;
    }
}

TEST(CommandLine, ScanKeepsTheOptionsAsTyped)
{
    Line l;
    const std::vector<kv::cli::Option> table = Table(l);
    const kv::cli::Scanned s = kv::cli::Scan({"--out=a", "-fr", "7", "x", "--pre", "max"}, table);
    ASSERT_EQ(s.error, "");
    ASSERT_EQ(s.given.size(), 4u);
    EXPECT_EQ(s.given[0].written, "--out");
    EXPECT_EQ(s.given[0].value, "a");
    EXPECT_EQ(s.given[1].written, "-f");
    EXPECT_EQ(s.given[2].written, "-r");
    EXPECT_EQ(s.given[2].value, "7");
    EXPECT_EQ(s.given[3].written, "--pre");
    EXPECT_EQ(table[s.given[3].index].longName, "preset");
    EXPECT_EQ(s.operands, std::vector<std::string>{"x"});
    // Nothing is applied by Scan.
    EXPECT_FALSE(l.output);
    EXPECT_FALSE(l.bForce);
}

TEST(CommandLine, ArgsLeaveOutTheProgram)
{
    char a0[] = "prog", a1[] = "--html", a2[] = "dir";
    char* argv[] = {a0, a1, a2, nullptr};
    EXPECT_EQ(kv::cli::Args(3, argv), (std::vector<std::string>{"--html", "dir"}));
    EXPECT_TRUE(kv::cli::Args(1, argv).empty());
    EXPECT_TRUE(kv::cli::Args(0, argv).empty());
}

} // namespace
