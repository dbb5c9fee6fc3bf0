/*
 * Finds the first option on a command line that neither the program nor the chosen command knows,
 * and words the message about it. Both entry points walk the arguments with scan(), which
 * remembers the command it met on the way. find() returns the unknown option, or an empty string;
 * describe() takes that result with the same arguments and looks for the closest long name by edit
 * distance.
 */
#include "cli/UnknownOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace torvix::UnknownOptions
{

namespace
{
// Subcommands without a name are CLI11's option groups, which no word on the command line can
// choose.
const CLI::App* commandNamed(const CLI::App& app, const std::string& word)
{
    const auto found =
        app.get_subcommands([&word](const CLI::App* command)
                            { return !command->get_name().empty() && command->check_name(word); });
    return found.empty() ? nullptr : found.front();
}

// The command's own options first: "upgrade --version" is a version to write, not the program's.
const CLI::Option* lookUp(const CLI::App& app, const CLI::App* command, const std::string& name)
{
    if (command != nullptr)
        if (const auto* option = command->get_option_no_throw(name))
            return option;
    return app.get_option_no_throw(name);
}

// A flag, or an option whose value may be left out, has a minimum of 0 and so does not claim the
// next argument.
bool takesValue(const CLI::Option& option)
{
    return option.get_items_expected_min() > 0;
}

// "-qy" is -q and -y; only the last of them may take a value.
bool isKnownShortStack(const CLI::App& app, const CLI::App* command, const std::string& stack)
{
    for (size_t i = 1; i < stack.size(); ++i)
    {
        const auto* option = lookUp(app, command, std::string("-") + stack[i]);
        if (option == nullptr || (takesValue(*option) && i + 1 < stack.size()))
            return false;
    }
    return true;
}

// command stays null when no command came before the walk ended; unknown stays empty when every
// option was known.
struct Scan
{
    const CLI::App* command = nullptr;
    std::string unknown;
};

// Walks the arguments as CLI11 will: a value option's next argument is its value, whatever it looks like.
Scan scan(const CLI::App& app, const std::vector<std::string>& arguments)
{
    Scan result;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        if (argument == "--")
            break;
        if (argument.size() < 2 || argument[0] != '-')
        {
            // Only the first word that names a command counts; later words are left alone.
            if (result.command == nullptr)
                result.command = commandNamed(app, argument);
            continue;
        }
        const auto name = argument.substr(0, argument.find('='));
        const auto* option = lookUp(app, result.command, name);
        if (option == nullptr && name[1] != '-' && isKnownShortStack(app, result.command, name))
            continue;
        if (option == nullptr)
        {
            result.unknown = name;
            return result;
        }
        // Equal sizes mean that no "=value" was attached: "--port x" skips x, while "--port=x"
        // skips nothing.
        if (name.size() == argument.size() && takesValue(*option))
            ++i;
    }
    return result;
}

// Optimal string alignment distance: a swapped pair of letters counts as one edit.
size_t distance(const std::string& a, const std::string& b)
{
    // d[i][j] is the distance between the first i characters of a and the first j of b.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j)
        {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // "--modle" is thus 1 edit from "--model", not 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// Goes down into option groups but not into named commands, whose options describe() adds for the
// chosen one only.
void addLongNames(const CLI::App& app, std::vector<std::string>& names)
{
    for (const auto* option : app.get_options())
        for (const auto& name : option->get_lnames())
            names.push_back("--" + name);
    for (const auto* group :
         app.get_subcommands([](const CLI::App* each) { return each->get_name().empty(); }))
        addLongNames(*group, names);
}

std::string nearest(const std::string& typed, const std::vector<std::string>& names)
{
    std::string best;
    // The limit grows with the length, dashes included: 1 edit for "--prot" (6 / 4 = 1), 2 from 8
    // characters on. The first name within it is taken, then only a strictly closer one, so a tie
    // keeps the earlier name.
    auto bestDistance = std::max<size_t>(1, std::min<size_t>(2, typed.size() / 4));
    for (const auto& name : names)
        if (const auto d = distance(typed, name); d <= bestDistance && (best.empty() || d < bestDistance))
        {
            best = name;
            bestDistance = d;
        }
    return best;
}
} // namespace

std::string find(const CLI::App& app, const std::vector<std::string>& arguments)
{
    return scan(app, arguments).unknown;
}

std::string describe(const CLI::App& app, const std::vector<std::string>& arguments,
                     const std::string& unknown, const std::string& programName)
{
    // The same arguments stop the walk at the same option, so this is the command in force where
    // it stood.
    const auto* command = scan(app, arguments).command;
    std::vector<std::string> names;
    addLongNames(app, names);
    if (command != nullptr)
        addLongNames(*command, names);

    const auto suggestion = nearest(unknown, names);
    if (!suggestion.empty())
        return "unknown option " + unknown + "; did you mean " + suggestion + "?";
    return "unknown option " + unknown + "; " + programName +
           (command != nullptr ? " " + command->get_name() : std::string()) + " --help lists the options";
}

} // namespace torvix::UnknownOptions
