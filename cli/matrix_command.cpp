// pointproto matrix: the distances of every pair of a file's trains or
// patterns, or of every item of one file to every item of another.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "command.h"
#include "format.h"
#include "matrix.h"
#include "metric.h"

namespace pointproto::cli {
namespace {

std::string padded(const std::string& s, std::size_t width) {
  return std::string(width > s.size() ? width - s.size() : 0, ' ') + s;
}

// A NumPy .npy file (format 1.0) of little-endian doubles in C order.
std::string npyArray(const std::vector<double>& values, const std::vector<std::size_t>& shape) {
  std::string dims;
  for (std::size_t n : shape) dims += std::to_string(n) + ", ";
  if (shape.size() > 1) dims.resize(dims.size() - 2);  // (n,) for one axis, (m, n) for two
  std::string header = "{'descr': '<f8', 'fortran_order': False, 'shape': (" +
                       (shape.size() > 1 ? dims : dims.substr(0, dims.size() - 1)) + "), }";
  // Magic, version and length take 10 bytes; the header ends with '\n' and
  // is padded with spaces so that the data starts at a multiple of 64.
  const std::size_t total = (10 + header.size() + 1 + 63) / 64 * 64;
  header.append(total - 10 - header.size() - 1, ' ');
  header += '\n';
  std::string out("\x93NUMPY\x01\x00", 8);
  out += static_cast<char>(header.size() & 0xff);
  out += static_cast<char>(header.size() >> 8);
  out += header;
  const std::size_t start = out.size();
  out.resize(start + values.size() * sizeof(double));
  for (std::size_t k = 0; k < values.size(); ++k) {
    std::uint64_t bits;
    std::memcpy(&bits, &values[k], sizeof bits);
    for (std::size_t b = 0; b < 8; ++b) out[start + k * 8 + b] = static_cast<char>((bits >> (8 * b)) & 0xff);
  }
  return out;
}

class MatrixCommand : public Command {
 public:
  explicit MatrixCommand(CLI::App& app) {
    app.add_option("--metric", metric_, "vp, msu (spike trains), stdist or optimal (point patterns)")
        ->required()
        ->check(CLI::IsMember(metricNames()));
    app.add_option("FILE", file_, "input file, - for standard input")->required();
    app.add_option("--against", against_, "a second file: the distance of every item of FILE to every item of it")
        ->type_name("FILE2");
    app.add_option("--threads", threads_, "threads to run on, 0 for every core [0]")
        ->transform(decimalWhole())
        ->check(CLI::Range(0, 1 << 20));
    input_.add(app);
    output_.add(app, true, {"text", "csv", "json", "npy"});
    settings_.addOptions(app, allMetricSettings());
  }

  const OutputOptions& output() const override { return output_; }
  std::string sideOutput() const override { return side_; }

  std::string run(const CommandLine& line) override {
    refuseOthers(settings_, metricSettings(metric_), "--metric " + metric_);
    if (output_.format == "npy" && (output_.path.empty() || output_.path == "-"))
      throw UsageError{"--format npy writes a binary file and its settings beside it: give -o FILE.npy"};
    if (file_ == "-" && against_ == "-") throw UsageError{"standard input can be read only once (FILE and --against)"};
    settings_.check(line);

    const bool trains = isTrainMetric(metric_);
    const std::string format = input_.formatFor(trains);
    const Collection x = load(file_, format, input_);
    std::optional<Collection> y;
    if (!against_.empty()) y = load(against_, format, input_);
    for (const Collection* c : {&x, y ? &*y : static_cast<const Collection*>(nullptr)}) {
      if (!c) continue;
      if (trains) requireTrains(*c, "--metric " + metric_, false);
      if (c->nDims != x.nDims)
        throw InputError{c->source, {1, 1},
                         "the items of " + c->source + " have " + std::to_string(c->nDims) +
                             " coordinates, those of " + x.source + " " + std::to_string(x.nDims)};
    }
    const Metric m = resolveMetric(metric_, settings_, x.nDims, line);
    // Trains in any order: each is sorted (the distances do not depend on
    // the order of the times).
    Grouped gx = group(x);
    std::optional<Grouped> gy;
    if (y) gy = group(*y);
    if (trains) {
      sortTrains(gx);
      if (gy) sortTrains(*gy);
    }

    std::vector<double> d;
    {
      ProgressBar progress(output_.showProgress(), "pairs", false);
      d = distanceMatrix(m, gx, gy ? &*gy : nullptr, threads_, progress);
      progress.finish();
    }

    const Collection& cols = y ? *y : x;
    const std::size_t rows = x.nPatterns(), ncols = cols.nPatterns();
    // Entry of item i against item j, when computed.
    auto entry = [&](std::size_t i, std::size_t j) -> const double* {
      if (y) return &d[i * ncols + j];
      if (j <= i) return nullptr;
      return &d[rows * i - i * (i + 1) / 2 + (j - i - 1)];
    };
    std::ostringstream out;
    if (output_.format == "npy") {
      const std::vector<std::size_t> shape = y ? std::vector<std::size_t>{rows, ncols} : std::vector<std::size_t>{d.size()};
      auto j = jsonHeader("matrix", libraryVersion());
      j["input"] = jsonInput(x);
      if (y) j["against"] = jsonInput(*y);
      j["metric"] = metric_;
      j["settings"] = m.json();
      j["threads"] = threads_;
      j["rows"] = x.names;
      if (y) j["columns"] = y->names;
      const std::string file = output_.path.substr(output_.path.rfind('/') + 1);
      j["array"] = {{"file", file},
                    {"layout", y ? "rows x columns" : "condensed"},
                    {"shape", shape},
                    {"dtype", "<f8"}};
      side_ = j.dump(2) + "\n";
      return npyArray(d, shape);
    }
    if (output_.format == "json") {
      auto j = jsonHeader("matrix", libraryVersion());
      j["input"] = jsonInput(x);
      if (y) j["against"] = jsonInput(*y);
      j["metric"] = metric_;
      j["settings"] = m.json();
      j["threads"] = threads_;
      j["rows"] = x.names;
      if (y) {
        j["columns"] = y->names;
        nlohmann::ordered_json matrix = nlohmann::ordered_json::array();
        for (std::size_t i = 0; i < rows; ++i)
          matrix.push_back(std::vector<double>(d.begin() + static_cast<std::ptrdiff_t>(i * ncols),
                                               d.begin() + static_cast<std::ptrdiff_t>((i + 1) * ncols)));
        j["matrix"] = matrix;
      } else {
        j["condensed"] = d;
      }
      out << j.dump(2) << '\n';
    } else if (output_.format == "csv") {
      out << "first,second,distance\n";
      for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t k = 0; k < ncols; ++k)
          if (const double* v = entry(i, k)) out << x.names[i] << ',' << cols.names[k] << ',' << number(*v) << '\n';
    } else {
      const std::string word = x.itemWord();
      out << metric_ << " distances, " << (y ? "from each " + word + " of " + x.source + " (rows) to each of " +
                                                   y->source + " (columns)"
                                             : "from " + word + " i (row) to " + word + " j (column), for i < j")
          << ":\n";
      std::size_t width = 1;
      for (const std::string& s : x.names) width = std::max(width, s.size());
      for (const std::string& s : cols.names) width = std::max(width, s.size());
      for (double v : d) width = std::max(width, rounded(v).size());
      std::string header(width, ' ');
      for (std::size_t k = 0; k < ncols; ++k) header += "  " + padded(cols.names[k], width);
      while (!header.empty() && header.back() == ' ') header.pop_back();
      out << header << '\n';
      for (std::size_t i = 0; i < rows; ++i) {
        std::string row = padded(x.names[i], width);
        for (std::size_t k = 0; k < ncols; ++k) {
          const double* v = entry(i, k);
          row += "  " + padded(v ? rounded(*v) : "", width);
        }
        while (!row.empty() && row.back() == ' ') row.pop_back();
        out << row << '\n';
      }
    }
    return out.str();
  }

 private:
  std::string metric_, file_, against_, side_;
  std::int32_t threads_ = 0;
  InputOptions input_;
  OutputOptions output_;
  Settings settings_;
};

}  // namespace

std::unique_ptr<Command> addMatrix(CLI::App& parent, CLI::App*& sub) {
  sub = parent.add_subcommand("matrix", "The distances of every pair of trains or patterns");
  sub->footer(
      settingsByChoice(metricNames(), &metricSettings) + "\n" +
      "Without --against: the distance from item i to item j for every i < j (scipy's pdist order in\n"
      "JSON, \"condensed\"). With --against FILE2: every item of FILE to every item of FILE2. CSV output\n"
      "has one row per pair: first,second,distance.\n\n"
      "Examples:\n"
      "  pointproto matrix --metric msu --unmatched-cost 2 examples/data/trials.txt\n"
      "  pointproto matrix --metric stdist --format csv examples/data/cells.csv -o distances.csv");
  return std::make_unique<MatrixCommand>(*sub);
}

}  // namespace pointproto::cli
