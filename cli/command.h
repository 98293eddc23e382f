// What the three subcommands share: the input and output options, loading a
// collection, and the parts of every JSON output.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "collection.h"
#include "readers.h"
#include "settings.h"

namespace CLI {
class App;
}

namespace pointproto::cli {

struct InputOptions {
  std::string input;  // "trains", "csv", or empty: chosen by the metric
  std::string labelColumn = "label";
  std::vector<std::string> columns;
  std::string blankLines = "skip";

  void add(CLI::App& app);
  // "trains" for the spike-train metrics and methods, "csv" otherwise,
  // unless --input says.
  std::string formatFor(bool spikeTrains) const { return input.empty() ? (spikeTrains ? "trains" : "csv") : input; }
};

struct OutputOptions {
  std::string format = "text";
  std::string path;
  bool progress = false;
  bool noProgress = false;

  // `formats`: the --format choices, the first the default.
  void add(CLI::App& app, bool withProgress, std::vector<std::string> formats = {"text", "csv", "json"});
  bool showProgress() const;
};

// Reads and parses one input; throws InputError for a bad file or one that
// cannot be read.
Collection load(const std::string& path, const std::string& format, const InputOptions& options);

// Refuses a collection whose coordinates do not suit a spike-train metric:
// one coordinate, and (for the distances) ascending times.
void requireTrains(const Collection& c, std::string_view what, bool ascending);

// The parts every JSON output starts with.
nlohmann::ordered_json jsonHeader(std::string_view command, const std::string& version);
nlohmann::ordered_json jsonInput(const Collection& c);

// The library's version, as its header states it.
std::string libraryVersion();

// One subcommand: its options and how it runs. run() returns the output.
class Command {
 public:
  virtual ~Command() = default;
  virtual std::string run(const CommandLine& line) = 0;
  virtual const OutputOptions& output() const = 0;
  // A second output written beside the first, at its path + ".json" (the
  // settings of an .npy matrix), or empty.
  virtual std::string sideOutput() const { return {}; }
};

std::unique_ptr<Command> addDistance(CLI::App& parent, CLI::App*& sub);
std::unique_ptr<Command> addMatrix(CLI::App& parent, CLI::App*& sub);
std::unique_ptr<Command> addPrototype(CLI::App& parent, CLI::App*& sub);

// The usage line of a subcommand (or of the command without one).
std::string usageLine(const std::string& subcommand);

}  // namespace pointproto::cli
