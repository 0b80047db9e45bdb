/*
 * Reads a command line against a table of options in two passes. Scan sorts the arguments into
 * given options and operands without touching any target; Apply then runs the setters in the order
 * given, and Parse joins the two. Flag, Final, Text, Texts and Custom build the table's entries,
 * whose setters return an empty string or the reason for refusing a value. Both passes need the
 * same table in the same order, because a Given names its option by index.
 */
#include "cmdline.h"

#include <cstdio>
#include <string_view>
#include <utility>

namespace kv::cli {

// The setter keeps a reference to target, which must therefore outlive the option; the same holds
// for the other builders that take a target.
Option Flag(std::string longName, char shortName, bool& target)
{
    return {std::move(longName), shortName, false, false, [&target](const std::string&) {
                target = true;
                return std::string();
            }};
}

// The ends mark makes Scan stop at this option and Apply run its setter alone.
Option Final(std::string longName, char shortName, bool& target)
{
    Option o = Flag(std::move(longName), shortName, target);
    o.ends = true;
    return o;
}

// When the option is repeated the last value wins.
Option Text(std::string longName, char shortName, std::string& target)
{
    return {std::move(longName), shortName, true, false, [&target](const std::string& v) {
                target = v;
                return std::string();
            }};
}

// The target stays unset if the option is not given, which tells that case from an empty value.
Option Text(std::string longName, char shortName, std::optional<std::string>& target)
{
    return {std::move(longName), shortName, true, false, [&target](const std::string& v) {
                target = v;
                return std::string();
            }};
}

Option Texts(std::string longName, char shortName, std::vector<std::string>& target)
{
    return {std::move(longName), shortName, true, false, [&target](const std::string& v) {
                target.push_back(v);
                return std::string();
            }};
}

// A non-empty text returned by set is reported as the error, after the option's name.
Option Custom(std::string longName, char shortName, bool takesValue, Setter set)
{
    return {std::move(longName), shortName, takesValue, false, std::move(set)};
}

namespace {

// The table's option for a long name as typed: the exact name, or the one
// option the name begins. Sets error when none or several match.
const Option* FindLong(const std::vector<Option>& table, std::string_view name, std::size_t& index,
                       std::string& error)
{
    std::vector<std::size_t> prefixed;
    for (std::size_t k = 0; k < table.size(); ++k) {
        const std::string& full = table[k].longName;
        if (full.empty())
            continue;
        // An exact name wins at once, whatever longer names it begins: with "log" and "logfile" in
        // the table, "--log" is not ambiguous.
        if (full == name) {
            index = k;
            return &table[k];
        }
        // An empty name, as in "--=x", would begin every option, so it is kept from matching and
        // ends up as unknown.
        if (!name.empty() && std::string_view(full).substr(0, name.size()) == name)
            prefixed.push_back(k);
    }
    const std::string written = "--" + std::string(name);
    if (prefixed.size() == 1) {
        index = prefixed[0];
        return &table[index];
    }
    if (prefixed.empty()) {
        error = "unknown option '" + written + "'";
        return nullptr;
    }
    // Names the candidates, for example: ambiguous option '--lo' (--log, --long).
    error = "ambiguous option '" + written + "' (";
    for (std::size_t k = 0; k < prefixed.size(); ++k)
        error += (k > 0 ? ", --" : "--") + table[prefixed[k]].longName;
    error += ")";
    return nullptr;
}

// A shortName of 0 marks an option without a short form and is never matched.
const Option* FindShort(const std::vector<Option>& table, char c, std::size_t& index)
{
    for (std::size_t k = 0; k < table.size(); ++k)
        if (table[k].shortName != 0 && table[k].shortName == c) {
            index = k;
            return &table[k];
        }
    return nullptr;
}

} // namespace

Scanned Scan(const std::vector<std::string>& args, const std::vector<Option>& table)
{
    Scanned out;
    std::size_t i = 0;
    // Moves the index shared with the main loop, so the value is not read again as an argument.
    // The next argument is taken whatever it looks like, even "--".
    const auto NextValue = [&args, &i](std::string& value) {
        if (i + 1 >= args.size())
            return false;
        value = args[++i];
        return true;
    };
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            out.operands.insert(out.operands.end(),
                                args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            return out;
        }
        // Operands may stand between options; they do not end the scan.
        if (arg.size() < 2 || arg[0] != '-') {
            out.operands.push_back(arg); // "-" alone too
            continue;
        }
        if (arg[1] == '-') {
            const std::size_t eq = arg.find('=');
            // Cut at the first '=', so "--out=a=b" gives the name "--out" and the value "a=b".
            // Without '=' the whole argument is the name.
            const std::string written = arg.substr(0, eq);
            std::size_t index = 0;
            const Option* pOpt =
                FindLong(table, std::string_view(written).substr(2), index, out.error);
            if (pOpt == nullptr)
                return out;
            Given g{index, written, {}};
            if (!pOpt->takesValue && eq != std::string::npos) {
                out.error = "option '" + written + "' takes no value";
                return out;
            }
            if (pOpt->takesValue) {
                // "--out=" gives an empty value; only a missing '=' makes the next argument the
                // value.
                if (eq != std::string::npos)
                    g.value = arg.substr(eq + 1);
                else if (!NextValue(g.value)) {
                    out.error = "option '" + written + "' needs a value";
                    return out;
                }
            }
            out.given.push_back(std::move(g));
            // Arguments after such an option are not looked at, so a mistake in them raises no
            // error; one before it still does.
            if (pOpt->ends)
                return out;
            continue;
        }
        // One or more short options: "-f", "-fv", "-oDIR", "-fo DIR".
        for (std::size_t k = 1; k < arg.size(); ++k) {
            const std::string written = std::string("-") + arg[k];
            std::size_t index = 0;
            const Option* pOpt = FindShort(table, arg[k], index);
            if (pOpt == nullptr) {
                out.error = "unknown option '" + written + "'";
                return out;
            }
            Given g{index, written, {}};
            const bool bTakesValue = pOpt->takesValue;
            if (bTakesValue) {
                // The rest of the argument is the value as it stands: "-fo=x" sets f and gives o
                // the value "=x".
                if (k + 1 < arg.size())
                    g.value = arg.substr(k + 1);
                else if (!NextValue(g.value)) {
                    out.error = "option '" + written + "' needs a value";
                    return out;
                }
            }
            out.given.push_back(std::move(g));
            if (pOpt->ends)
                return out;
            // The remaining letters were the value, not further options.
            if (bTakesValue)
                break;
        }
    }
    return out;
}

// After a scan error no setter runs, so the targets keep their defaults.
std::string Apply(const Scanned& scanned, const std::vector<Option>& table)
{
    if (!scanned.error.empty())
        return scanned.error;
    // Scan returns at an option that ends, so it can only be the last one given. The setters of
    // the options before it are skipped.
    if (!scanned.given.empty() && table[scanned.given.back().index].ends) {
        const Given& g = scanned.given.back();
        const std::string why = table[g.index].set(g.value);
        return why.empty() ? why : "option '" + g.written + "': " + why;
    }
    // The first refusal stops the loop; targets set before it keep their new values.
    for (const Given& g : scanned.given) {
        const std::string why = table[g.index].set(g.value);
        if (!why.empty())
            return "option '" + g.written + "': " + why;
    }
    return {};
}

std::string Parse(const std::vector<std::string>& args, const std::vector<Option>& table,
                  std::vector<std::string>& operands)
{
    Scanned scanned = Scan(args, table);
    std::string error = Apply(scanned, table);
    // Handed over on failure too, with the operands found up to that point.
    operands = std::move(scanned.operands);
    return error;
}

// Leaves out the program name; the test on argc avoids an invalid range when argc is 0.
std::vector<std::string> Args(int argc, char** argv)
{
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

// Does not exit itself: the caller has to return the code.
int Refuse(const char* szProgram, const std::string& sMessage)
{
    std::fprintf(stderr, "%s: %s (see --help)\n", szProgram, sMessage.c_str());
    return kExitUsage;
}

const char* Version()
{
    return KV_VERSION;
}

int PrintVersion(const char* szProgram)
{
    std::printf("%s %s\n", szProgram, Version());
    return 0;
}

} // namespace kv::cli
