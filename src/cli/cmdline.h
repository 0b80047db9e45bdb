// The command line of the three programs (analyzekelvora, kelvora-mkexport,
// kelvora-inspect), read the same way by one small parser of our own; it
// makes no call of the system, so it is the same on every one.
//
// Forms: "--name VALUE", "--name=VALUE", "-n VALUE", "-nVALUE", short flags
// grouped ("-fo DIR"), a long name shortened while it stays unambiguous,
// options and operands in any order, "--" ends the options, "-" alone is an
// operand. A value is the next argument whatever it looks like ("-o -x"
// gives "-x"). Every message quotes the option as the user typed it,
// without a value joined by '=':
//   unknown option '--bogus'          unknown option '-z'
//   ambiguous option '--re' (--records, --recipients)
//   option '--output' needs a value   option '--html' takes no value
//   option '--routers': '31' out of range (0 to 30)
//
// A program describes its options in one table, one line each:
//   bool bHtml = false; std::optional<std::string> output; std::vector<std::string> sns;
//   const std::vector<kv::cli::Option> table = {
//       kv::cli::Text("output", 'o', output),
//       kv::cli::Flag("html", 0, bHtml),
//       kv::cli::Texts("sn", 0, sns),  // repeatable: every value kept
//       kv::cli::Final("help", 'h', bHelp),
//   };
#ifndef KV_CMDLINE_H
#define KV_CMDLINE_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kv::cli {

// The exit status of a command line that is refused.
constexpr int kExitUsage = 2;

// Takes an option's value (empty for a flag): "" when taken, otherwise the
// reason it is refused, e.g. "'x' is not a number".
using Setter = std::function<std::string(const std::string& value)>;

struct Option
{
    std::string longName;    // without "--"; empty: a short option only
    char shortName = 0;      // 0: a long option only
    bool takesValue = false; // needs a value
    bool ends = false;       // --help, --version: the rest of the line is not read
    Setter set;
};

// A flag: sets target to true.
Option Flag(std::string longName, char shortName, bool& target);
// A flag after which nothing more is read (--help, --version); sets target.
Option Final(std::string longName, char shortName, bool& target);
// An option with a value; given more than once, the last value counts.
Option Text(std::string longName, char shortName, std::string& target);
Option Text(std::string longName, char shortName, std::optional<std::string>& target);
// A repeatable option with a value: each value is appended in order.
Option Texts(std::string longName, char shortName, std::vector<std::string>& target);
// Anything else: the setter checks and stores the value itself.
Option Custom(std::string longName, char shortName, bool takesValue, Setter set);

// One option as it was given.
struct Given
{
    std::size_t index;   // in the table
    std::string written; // as typed, without a value joined by '=': "--out", "-o"
    std::string value;   // empty for a flag
};

// The command line taken apart, nothing applied yet.
struct Scanned
{
    std::vector<Given> given; // in the order given; ends at a final option
    std::vector<std::string> operands;
    std::string error; // empty: the line is well formed
};

// Takes args (without the program's name) apart by the table's options.
Scanned Scan(const std::vector<std::string>& args, const std::vector<Option>& table);

// Calls the setter of every option given, in order; "" or the first
// refusal as a message ("option '--routers': '31' out of range ..."). When
// the line ends at a final option, only that one is applied.
std::string Apply(const Scanned& scanned, const std::vector<Option>& table);

// Scan and Apply: "" or the message; the operands in their order.
std::string Parse(const std::vector<std::string>& args, const std::vector<Option>& table,
                  std::vector<std::string>& operands);

// argv[1] .. argv[argc - 1].
std::vector<std::string> Args(int argc, char** argv);

// The one line of a refused command line on standard error,
// "<program>: <message> (see --help)"; returns kExitUsage.
int Refuse(const char* szProgram, const std::string& sMessage);

// "<program> <version>" on standard output; returns 0.
int PrintVersion(const char* szProgram);
// The version of the three programs ("3.0").
const char* Version();

} // namespace kv::cli

#endif
