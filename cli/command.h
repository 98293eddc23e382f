// What the three subcommands share: the input and output options, loading a
// collection, and the parts of every JSON output.
#pragma once

#include <memory>
#include <utility>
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
  std::string markColumn;  // csv: the column of the marks (units), or empty
  bool nonFinite = false;  // nan and inf values read, for a command that leaves their items out

  // `marks`: whether to offer --mark-column (alias --unit-column).
  void add(CLI::App& app, bool marks = false);
  // "trains" for the spike-train metrics and methods, "csv" otherwise (and
  // with a mark column), unless --input says.
  std::string formatFor(bool spikeTrains) const {
    return !input.empty() ? input : spikeTrains && markColumn.empty() ? "trains" : "csv";
  }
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

// --errors raise|nan, of the commands that give distances (distance, matrix):
// raise refuses a nan or inf value where it is read; nan reads it, and an
// item holding one gets nan distances while the others are computed.
struct ErrorsOption {
  std::string value = "raise";

  void add(CLI::App& app);
  bool nan() const { return value == "nan"; }
};

// Per item of c: whether one of its values is nan or inf.
std::vector<char> nonFiniteItems(const Collection& c);

// The note --errors nan writes on standard error: the items flagged (as by
// nonFiniteItems) of each collection, numbered from 1 with their labels and
// where they start; empty when none is flagged.
std::string nanItemsNote(const std::vector<std::pair<const Collection*, std::vector<char>>>& flagged);

// Reads and parses one input; throws InputError for a bad file or one that
// cannot be read.
Collection load(const std::string& path, const std::string& format, const InputOptions& options);

// Refuses a collection whose coordinates do not suit a spike-train metric
// or builder: one coordinate. (Times in any order are sorted by the library.)
void requireTrains(const Collection& c, std::string_view what);

// Refuses marks in a collection when the metric does not read them, or when
// the results named by `takeNone` ("matrices", "prototypes") take none: a
// usage error that says which metric reads them.
void refuseMarks(const Collection& c, const Choice* metric, std::string_view takeNone = {});

// The two items --pair names ("I,J": numbers from 1 or labels; empty: 1,2),
// 0-based; throws the usage or input error of a pair that is not there.
std::pair<std::size_t, std::size_t> chosenPair(const Collection& c, const std::string& pair, const CommandLine& line);

// The parts every JSON output starts with.
nlohmann::ordered_json jsonHeader(std::string_view command, const std::string& version);
nlohmann::ordered_json jsonInput(const Collection& c);
// A number for JSON, which has no infinity: inf as the string "inf".
nlohmann::ordered_json jsonNumber(double x);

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
  // A note written on standard error after a run that succeeded, or empty.
  virtual std::string note() const { return {}; }
  // Bytes written after run()'s output (the data of an .npy matrix), or empty.
  virtual std::string_view outputTail() const { return {}; }
};

std::unique_ptr<Command> addDistance(CLI::App& parent, CLI::App*& sub);
std::unique_ptr<Command> addMatrix(CLI::App& parent, CLI::App*& sub);
std::unique_ptr<Command> addPrototype(CLI::App& parent, CLI::App*& sub);
std::unique_ptr<Command> addProfile(CLI::App& parent, CLI::App*& sub);

// The usage line of a subcommand (or of the command without one).
std::string usageLine(const std::string& subcommand);

}  // namespace pointproto::cli
