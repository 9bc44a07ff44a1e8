// Reading the command line: CLI11 splits the arguments into the command,
// its options and its operands, with one subcommand and one CLI11 option
// for every row of the command and option tables. What the values mean is
// checked in cli/validate.cpp; the texts shown come from cli/help.cpp.
#include "cli/cli.h"

#include <CLI/CLI.hpp>

#include "cli/help.h"
#include "cli/option_table.h"
#include "cli/validate.h"
#include "commands/command_table.h"
#include "run/status.h"

namespace cname {
namespace {

// The option of a command that a written name ("--jobs", "-j") stands for;
// optionCount when the command has none of that name.
OptionId optionNamed(const CommandDefinition &command, const std::string &written) {
    for (unsigned at = 0; at < optionCount; ++at) {
        auto id = static_cast<OptionId>(at);
        if (!(command.options & optionBit(id))) continue;
        std::string names = std::string(optionDefinition(id).names) + ",";
        for (std::size_t start = 0, comma; (comma = names.find(',', start)) != std::string::npos; start = comma + 1)
            if (names.compare(start, comma - start, written) == 0) return id;
    }
    return optionCount;
}

// CLI11 stops for want of a value only when the arguments run out, so the
// option that lacks it is written in the last argument: "--up", "--up=",
// or a group of short options that ends with it ("-qj").
std::string missingValueProblem(const CommandDefinition *command, int argc, char **argv) {
    std::string last = argc > 1 ? argv[argc - 1] : "";
    std::string written = last.compare(0, 2, "--") == 0 ? last.substr(0, last.find('='))
                          : last.size() >= 2 && last[0] == '-' ? std::string("-") + last.back()
                                                               : last;
    OptionId id = command != nullptr ? optionNamed(*command, written) : optionCount;
    return (id != optionCount ? longName(id) : written) + " needs a value";
}

// CLI11 lets a switch take a value ("--json=false"); cname's switches take
// none, whichever command is given.
void refuseSwitchValues(int argc, char **argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (findCommand(command) == nullptr) command.clear();
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--") return;
        std::size_t equals = argument.find('=');
        if (argument.compare(0, 2, "--") != 0 || equals == std::string::npos) continue;
        std::string name = argument.substr(0, equals);
        if (name == "--version") usageProblem(command, name + " takes no value");
        for (unsigned at = 0; at < optionCount; ++at) {
            auto id = static_cast<OptionId>(at);
            if (optionDefinition(id).valueName == nullptr && longName(id) == name)
                usageProblem(command, name + " takes no value");
        }
    }
}

// One subcommand of the command's row, its options bound to given.
CLI::App *addCommand(CLI::App &app, const CommandDefinition &command, GivenOptions &given) {
    CLI::App *sub = app.add_subcommand(command.name);
    sub->set_help_flag();
    sub->allow_extras();
    sub->allow_windows_style_options(false);
    for (unsigned at = 0; at < optionCount; ++at) {
        auto id = static_cast<OptionId>(at);
        if (!(command.options & optionBit(id))) continue;
        const OptionDefinition &definition = optionDefinition(id);
        if (definition.valueName == nullptr) sub->add_flag(definition.names, given.switches[id]);
        else sub->add_option(definition.names, given.values[id])->allow_extra_args(false);
    }
    sub->add_option("operands", given.operands);
    return sub;
}

}  // namespace

CommandLine parseCommandLine(int argc, char **argv) {
    CommandLine line;
    refuseSwitchValues(argc, argv);

    CLI::App app("", "cname");
    app.set_help_flag();
    app.allow_windows_style_options(false);
    app.allow_extras();
    app.require_subcommand(0, 1);
    bool version = false;
    bool topHelp = false;
    app.add_flag("--version", version);
    app.add_flag("-h,--help", topHelp);

    std::vector<std::string> helpTopics;
    CLI::App *help = app.add_subcommand("help");
    help->set_help_flag();
    help->allow_extras();
    help->add_option("topic", helpTopics);

    const std::vector<CommandDefinition> &commands = commandTable();
    std::vector<GivenOptions> given(commands.size());
    std::vector<CLI::App *> apps;
    for (std::size_t i = 0; i < commands.size(); ++i) apps.push_back(addCommand(app, commands[i], given[i]));
    auto chosenIndex = [&apps]() {
        std::size_t chosen = apps.size();
        for (std::size_t i = 0; i < apps.size(); ++i)
            if (apps[i]->parsed()) chosen = i;
        return chosen;
    };

    try {
        app.parse(argc, argv);
    } catch (const CLI::ArgumentMismatch &) {
        std::size_t chosen = chosenIndex();
        const CommandDefinition *command = chosen < commands.size() ? &commands[chosen] : nullptr;
        usageProblem(command != nullptr ? command->name : "", missingValueProblem(command, argc, argv));
    } catch (const CLI::ParseError &error) {
        std::size_t chosen = chosenIndex();
        usageProblem(chosen < commands.size() ? commands[chosen].name : "",
                     "the command line cannot be read (" + error.get_name() + ")");
    }
    std::size_t chosen = chosenIndex();

    // The command comes first: a word before it is not skipped, and after a
    // "--" there CLI11 would take every command name that follows for a
    // command of its own.
    std::vector<std::string> extras = app.remaining();
    if (!extras.empty()) {
        if (extras[0] == "--") usageProblem("", "'--' ends a command's options; it comes after the command");
        if (!extras[0].empty() && extras[0][0] == '-') usageProblem("", "unknown option '" + extras[0] + "'");
        usageProblem("", "unknown command '" + extras[0] + "'");
    }
    int commandsGiven = help->parsed() ? 1 : 0;
    for (CLI::App *sub : apps) commandsGiven += sub->parsed() ? 1 : 0;
    if (commandsGiven > 1) usageProblem("", "one command at a time");
    if (chosen < commands.size() && version) usageProblem(commands[chosen].name, "--version takes no command");

    line.action = Action::showText;
    if (chosen == commands.size()) {
        if (help->parsed()) {
            if (helpTopics.size() > 1 || !help->remaining().empty())
                usageProblem("", "'cname help' takes one command at most");
            if (helpTopics.empty()) {
                line.text = overviewHelp();
                return line;
            }
            const CommandDefinition *topic = findCommand(helpTopics[0]);
            if (topic == nullptr) usageProblem("", "unknown command '" + helpTopics[0] + "'");
            line.text = commandHelp(*topic);
            return line;
        }
        if (topHelp) {
            line.text = overviewHelp();
            return line;
        }
        if (version) {
            line.text = versionText();
            return line;
        }
        throw UsageError("no command given (see 'cname --help')");
    }

    const CommandDefinition &command = commands[chosen];
    // "cname --help COMMAND" asks for the command's help too.
    if (given[chosen].switches[optHelp] > 0 || topHelp) {
        line.text = commandHelp(command);
        return line;
    }
    // CLI11 keeps the "--" that ends the options among what it did not take.
    for (const std::string &extra : apps[chosen]->remaining())
        if (extra != "--") usageProblem(command.name, "unknown option '" + extra + "'");
    line.action = Action::run;
    line.command = &command;
    line.options = checkedOptions(command, given[chosen]);
    return line;
}

}  // namespace cname
