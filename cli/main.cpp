// The pointproto command: distances, distance matrices and prototypes of
// spike trains and point patterns read from files.
//
// Exit status: 0 success; 1 a failure that is not the input's (out of
// memory, output that cannot be written); 2 bad input, reported as
// FILE:LINE:COLUMN: message (or FILE: reason for a file that cannot be
// read); 64 a usage error, reported with the usage line.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <new>
#include <stdexcept>

#include "command.h"
#include "output.h"
#include "pointproto.h"
#include "registry.h"

namespace {

using namespace pointproto::cli;

constexpr int kFailed = 1;
constexpr int kBadInput = 2;
constexpr int kUsage = 64;

// The usage lines of --help name each subcommand's choices.
class Formatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* app, std::string) const override {
    return "Usage: " + usageLine(app->get_parent() ? app->get_name() : "") + "\n";
  }
};

// Whether the command line names an option that takes a list, with its
// values in the next argument.
bool givesAList(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view a = argv[i];
    if (a.substr(0, 2) != "--" || a.find('=') != std::string_view::npos) continue;
    const SettingRow* row = settingByOption(a.substr(2));
    if (a == "--columns" || (row && row->info.shape != POINTPROTO_SHAPE_SCALAR)) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"pointproto: distances, distance matrices and prototypes of spike trains and point patterns",
               "pointproto"};
  app.formatter(std::make_shared<Formatter>());
  app.set_version_flag("--version", std::string("pointproto ") + POINTPROTO_VERSION);
  app.require_subcommand(1);
  app.footer(
      "Input: spike trains as text (one train per line, times in any order separated by spaces, tabs\n"
      "or commas; '#' lines skipped, blank lines too unless --blank-lines empty; a lone '-' is an\n"
      "empty train; a time may carry its unit, TIME:UNIT) or point patterns as CSV with a header and a\n"
      "label column. Numbers are decimal.\n"
      "Bad input is reported as FILE:LINE:COLUMN: message (exit 2); usage errors exit 64; a failure\n"
      "that is not the input's (memory, writing the output) exits 1.\n\n"
      "Examples:\n"
      "  pointproto distance --metric vp examples/data/trials.txt --matching\n"
      "  pointproto matrix --metric stdist examples/data/cells.csv --format csv\n"
      "  pointproto prototype --method grid examples/data/cells.csv --format json -o prototype.json\n"
      "  pointproto profile examples/data/trials.txt --pair 1,3\n\n"
      "Run 'pointproto SUBCOMMAND --help' for the options of each.");

  CLI::App *distance = nullptr, *matrix = nullptr, *prototype = nullptr, *profile = nullptr;
  const std::unique_ptr<Command> commands[] = {addDistance(app, distance), addMatrix(app, matrix),
                                               addPrototype(app, prototype), addProfile(app, profile)};
  CLI::App* subs[] = {distance, matrix, prototype, profile};
  constexpr int kSubcommands = 4;
  for (CLI::App* sub : subs) sub->formatter(app.get_formatter());

  const CommandLine line(argc, argv);
  auto chosen = [&]() -> int {
    for (int k = 0; k < kSubcommands; ++k)
      if (subs[k]->parsed()) return k;
    return -1;
  };
  auto usage = [&](const std::string& message) {
    const int k = chosen();
    const std::string name = k < 0 ? "" : subs[k]->get_name();
    std::cerr << "pointproto" << (name.empty() ? "" : " " + name) << ": " << message << "\n"
              << "Usage: " << usageLine(name) << "\n"
              << "Run 'pointproto" << (name.empty() ? "" : " " + name) << " --help' for more.\n";
    return kUsage;
  };

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
    std::string message = e.what();
    // "--columns x y FILE": a list option takes one argument, so y took the
    // place of FILE and FILE is left over.
    if (dynamic_cast<const CLI::ExtrasError*>(&e) && givesAList(argc, argv))
      message += " (a list option takes its values as one argument, separated by commas: --columns x,y)";
    return usage(message);
  }

  const int k = chosen();
  try {
    Command& command = *commands[k];
    const std::string text = command.run(line);
    const std::string side = command.sideOutput();
    if (!side.empty()) pointproto::cli::writeOutput(command.output().path + ".json", side);
    pointproto::cli::writeOutput(command.output().path, {text, command.outputTail()});
    const std::string note = command.note();
    if (!note.empty()) std::cerr << "pointproto " << subs[k]->get_name() << ": note: " << note << '\n';
    return 0;
  } catch (const InputError& e) {
    std::cerr << e.text() << '\n';
    return kBadInput;
  } catch (const UsageError& e) {
    return usage(e.message);
  } catch (const RunError& e) {
    std::cerr << "pointproto: " << e.message << '\n';
    return kFailed;
  } catch (const std::bad_alloc&) {
    std::cerr << "pointproto: out of memory: the input needs more working memory than could be had\n";
    return kFailed;
  } catch (const std::length_error&) {
    std::cerr << "pointproto: out of memory: the input needs more working memory than could be had\n";
    return kFailed;
  } catch (const std::exception& e) {
    std::cerr << "pointproto: " << e.what() << '\n';
    return kFailed;
  }
}
