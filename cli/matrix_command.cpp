// pointproto matrix: the distances of every pair of a file's trains or
// patterns, or of every item of one file to every item of another.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "command.h"
#include "format.h"
#include "matrix.h"
#include "metric.h"
#include "output.h"

namespace pointproto::cli {
namespace {

std::string padded(const std::string& s, std::size_t width) {
  return std::string(width > s.size() ? width - s.size() : 0, ' ') + s;
}

// The header of a NumPy .npy file (format 1.0) of little-endian doubles in
// C order: the data follow it.
std::string npyHeader(const std::vector<std::size_t>& shape) {
  std::string dims;
  for (std::size_t n : shape) dims += (dims.empty() ? "" : ", ") + std::to_string(n);
  if (shape.size() == 1) dims += ",";  // (n,) for one axis, (m, n) for two
  std::string header = "{'descr': '<f8', 'fortran_order': False, 'shape': (" + dims + "), }";
  // Magic, version and length take 10 bytes; the header ends with '\n' and
  // is padded with spaces so that the data starts at a multiple of 64.
  const std::size_t total = (10 + header.size() + 1 + 63) / 64 * 64;
  header.append(total - 10 - header.size() - 1, ' ');
  header += '\n';
  std::string out("\x93NUMPY\x01\x00", 8);
  out += static_cast<char>(header.size() & 0xff);
  out += static_cast<char>(header.size() >> 8);
  return out + header;
}

// The doubles as little-endian bytes, in place.
void toLittleEndian(std::vector<double>& values) {
  if constexpr (std::endian::native == std::endian::big)
    for (double& v : values) {
      std::uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      bits = __builtin_bswap64(bits);
      std::memcpy(&v, &bits, sizeof bits);
    }
}

std::string joinedNames(const std::vector<Choice>& choices) {
  std::string out;
  for (const Choice& c : choices)
    out += (out.empty() ? "" : ", ") + c.name + (c.trains ? " (spike trains)" : " (point patterns)");
  return out;
}

// The metrics of matrices; a metric of single distances only is named as such.
CLI::Validator matrixMetric() {
  std::string names;
  for (const Choice& c : matrixMetrics()) names += (names.empty() ? "" : ",") + c.name;
  return CLI::Validator(
      [](std::string& name) -> std::string {
        if (findChoice(matrixMetrics(), name)) return "";
        if (findChoice(metrics(), name))
          return name + " gives single distances only, no matrices (pointproto distance --metric " + name + ")";
        std::string all;
        for (const Choice& c : matrixMetrics()) all += (all.empty() ? "" : ",") + c.name;
        return name + " not in {" + all + "}";
      },
      "{" + names + "}", "metric of matrices");
}

// The items of c whose values are all finite, in order; kept[k] is the
// index in c of item k of the result.
Collection finiteItems(const Collection& c, std::vector<std::size_t>& kept) {
  std::vector<char> finite = nonFiniteItems(c);
  for (char& f : finite) f = !f;
  Collection out = c;
  out.names.clear();
  out.patternWhere.clear();
  out.coords.clear();
  out.labels.clear();
  out.where.clear();
  out.marks.clear();
  std::vector<std::int32_t> number(c.nPatterns(), 0);
  kept.clear();
  for (std::size_t p = 0; p < c.nPatterns(); ++p)
    if (finite[p]) {
      kept.push_back(p);
      number[p] = static_cast<std::int32_t>(kept.size());
      out.names.push_back(c.names[p]);
      if (p < c.patternWhere.size()) out.patternWhere.push_back(c.patternWhere[p]);
    }
  for (std::size_t i = 0; i < c.nPoints(); ++i) {
    const std::size_t p = static_cast<std::size_t>(c.labels[i] - 1);
    if (!finite[p]) continue;
    out.coords.insert(out.coords.end(), c.coords.begin() + static_cast<std::ptrdiff_t>(i * c.nDims),
                      c.coords.begin() + static_cast<std::ptrdiff_t>((i + 1) * c.nDims));
    out.labels.push_back(number[p]);
    out.where.push_back(c.where[i]);
    if (!c.marks.empty()) out.marks.push_back(c.marks[i]);
  }
  return out;
}

// The matrices d of the kept items (blocks one after the other, condensed
// or rows x columns) spread to every item, NaN where a left-out item is.
std::vector<double> withNanItems(const std::vector<double>& d, std::size_t rows, std::size_t cols, bool condensed,
                                 const std::vector<std::size_t>& keptX, const std::vector<std::size_t>& keptY,
                                 std::size_t n, std::size_t m, std::size_t blocks) {
  const std::size_t inBlock = condensed ? n * (n ? n - 1 : 0) / 2 : n * m;
  const std::size_t outBlock = condensed ? rows * (rows ? rows - 1 : 0) / 2 : rows * cols;
  std::vector<double> out(blocks * outBlock, std::numeric_limits<double>::quiet_NaN());
  auto at = [](std::size_t size, std::size_t i, std::size_t j) { return size * i - i * (i + 1) / 2 + (j - i - 1); };
  for (std::size_t b = 0; b < blocks && inBlock; ++b)
    for (std::size_t i = 0; i < n; ++i)
      if (condensed) {
        for (std::size_t j = i + 1; j < n; ++j)
          out[b * outBlock + at(rows, keptX[i], keptX[j])] = d[b * inBlock + at(n, i, j)];
      } else {
        for (std::size_t j = 0; j < m; ++j) out[b * outBlock + keptX[i] * cols + keptY[j]] = d[b * inBlock + i * m + j];
      }
  return out;
}

class MatrixCommand : public Command {
 public:
  explicit MatrixCommand(CLI::App& app) {
    app.add_option("--metric", metric_, "the metric: " + joinedNames(matrixMetrics()))
        ->required()
        ->check(matrixMetric());
    app.add_option("FILE", file_, "input file, - for standard input")->required();
    app.add_option("--against", against_, "a second file: the distance of every item of FILE to every item of it")
        ->type_name("FILE2");
    app.add_option("--threads", threads_, "threads to run on, 0 for every core [0]")
        ->transform(decimalWhole())
        ->check(CLI::Range(0, 1 << 20));
    errors_.add(app);
    input_.add(app, true);  // marks: read by the metrics that read them, refused by the others
    output_.add(app, true, {"text", "csv", "json", "npy"});
    settings_.addOptions(app, settingsOfAny(matrixMetrics()));
  }

  const OutputOptions& output() const override { return output_; }
  std::string sideOutput() const override { return side_; }
  std::string note() const override { return note_; }
  std::string_view outputTail() const override {
    return {reinterpret_cast<const char*>(distances_.data()), distances_.size() * sizeof(double)};
  }

  std::string run(const CommandLine& line) override {
    const Choice& metric = *findChoice(matrixMetrics(), metric_);
    refuseOthers(settings_, metric, "--metric " + metric_);
    if (output_.format == "npy" && !namesAFile(output_.path))
      throw UsageError{"--format npy writes a binary file and its settings beside it: give -o FILE.npy"};
    if (file_ == "-" && against_ == "-") throw UsageError{"standard input can be read only once (FILE and --against)"};

    const bool trains = metric.trains;
    const std::string format = input_.formatFor(trains);
    InputOptions input = input_;
    input.nonFinite = errors_.nan();
    const Collection x = load(file_, format, input);
    std::optional<Collection> y;
    if (!against_.empty()) y = load(against_, format, input);
    // With --errors nan, the items holding a non-finite value are left out
    // of the library call; their rows and columns are NaN in the output.
    const bool nanItems = errors_.nan();
    std::vector<std::size_t> keptX, keptY;
    Collection xs, ys;
    if (nanItems) {
      xs = finiteItems(x, keptX);
      if (y) ys = finiteItems(*y, keptY);
      std::vector<std::pair<const Collection*, std::vector<char>>> flagged{{&x, nonFiniteItems(x)}};
      if (y) flagged.emplace_back(&*y, nonFiniteItems(*y));
      note_ = nanItemsNote(flagged);
    }
    const Collection& cx = nanItems ? xs : x;
    const Collection* cy = y ? (nanItems ? &ys : &*y) : nullptr;
    for (const Collection* c : {&cx, cy}) {
      if (!c) continue;
      if (trains) requireTrains(*c, "--metric " + metric_);
      refuseMarks(*c, &metric);
      if (c->nDims != cx.nDims)
        throw InputError{c->source,
                         {1, 1},
                         "the items of " + c->source + " have " + std::to_string(c->nDims) + " coordinates, those of " +
                             cx.source + " " + std::to_string(cx.nDims)};
    }
    const Grouped gx = group(cx);
    std::optional<Grouped> gy;
    if (cy) gy = group(*cy);
    // The marks of --against by name in the numbering of FILE's marks.
    if (gy && !gy->marks.empty()) {
      std::vector<std::string> names = cx.markNames;
      std::vector<std::int32_t> to(cy->markNames.size());
      for (std::size_t k = 0; k < to.size(); ++k) {
        const auto at = std::find(names.begin(), names.end(), cy->markNames[k]);
        to[k] = static_cast<std::int32_t>(at - names.begin());
        if (at == names.end()) names.push_back(cy->markNames[k]);
      }
      for (std::int32_t& m : gy->marks) m = to[static_cast<std::size_t>(m)];
    }
    // A setting of one value per train: x's trains, then those of --against.
    const std::size_t perItem = x.nPatterns() + (y ? y->nPatterns() : 0);
    const RefusalContext context{line,
                                 cx.nDims,
                                 perItem,
                                 std::string(cx.itemWord()) + "s",
                                 [&](const pointproto_refusal& r) -> std::optional<InputError> {
                                   if (r.argument == POINTPROTO_ARG_X) return placeOf(cx, gx, r.item, r.point);
                                   if (r.argument == POINTPROTO_ARG_Y && cy) return placeOf(*cy, *gy, r.item, r.point);
                                   return std::nullopt;
                                 },
                                 cx.source};

    if (metric.marks && !cx.hasMarks() && !(cy && cy->hasMarks()) && settings_.given(POINTPROTO_SETTING_LABEL_COST)) {
      checkSettings(metric, settings_, context, cx.nDims);
      throw UsageError{"--" + settingRow(POINTPROTO_SETTING_LABEL_COST).option +
                       " prices pairs of different marks, and the input gives none (TIME:UNIT times, or "
                       "--mark-column NAME)"};
    }
    refuseWhatCannotFit(metric, x, cy);
    // Items left out: the values of a per-train setting follow the items
    // kept, once their count is checked against every train of the files.
    Settings callSettings = settings_;
    if (nanItems)
      for (std::int32_t id : metric.settings) {
        if (settingRow(id).info.shape != POINTPROTO_SHAPE_PER_PATTERN || !settings_.given(id)) continue;
        const std::size_t n = settings_.values(id).size();
        if (n != 1 && n != perItem) {
          pointproto_refusal r{};
          r.reason = POINTPROTO_REASON_LENGTH, r.setting = id, r.value = static_cast<double>(n);
          reportRefusal(POINTPROTO_INVALID_ARGUMENT, r, context);
        }
        std::vector<std::size_t> kept = keptX;
        for (std::size_t k : keptY) kept.push_back(x.nPatterns() + k);
        callSettings.keepEntries(id, kept);
      }
    std::vector<double> d;
    {
      ProgressBar progress(output_.showProgress(), "pairs", false);
      d = distanceMatrix(metric, callSettings, context, gx, gy ? &*gy : nullptr, threads_, progress);
      progress.finish();
    }

    if (nanItems) {
      const std::int32_t given = settings_.givenList(metric.settings);
      d = withNanItems(d, x.nPatterns(), y ? y->nPatterns() : 0, !y, keptX, keptY, cx.nPatterns(),
                       cy ? cy->nPatterns() : 0, given >= 0 ? settings_.values(given).size() : 1);
    }

    const Collection& cols = y ? *y : x;
    const std::size_t rows = x.nPatterns(), ncols = cols.nPatterns();
    // With a list setting: one matrix per value, one after the other.
    const std::int32_t list = settings_.givenList(metric.settings);
    const std::vector<double>& at = list >= 0 ? settings_.values(list) : std::vector<double>{};
    const std::string single = list >= 0 ? settingRow(singularOf(list)).option : "";
    const std::size_t blocks = list >= 0 ? at.size() : 1, perBlock = blocks ? d.size() / blocks : 0;
    // Entry of item i against item j in block b, when computed.
    auto entry = [&](std::size_t b, std::size_t i, std::size_t j) -> const double* {
      const double* block = d.data() + b * perBlock;
      if (y) return &block[i * ncols + j];
      if (j <= i) return nullptr;
      return &block[rows * i - i * (i + 1) / 2 + (j - i - 1)];
    };
    // What the JSON output and the settings of an .npy file say but the numbers.
    auto described = [&] {
      auto j = jsonHeader("matrix", libraryVersion());
      j["input"] = jsonInput(x);
      if (y) j["against"] = jsonInput(*y);
      j["metric"] = metric_;
      j["settings"] = settings_.json(metric.settings, x.nDims, perItem);
      j["threads"] = threads_;
      j["rows"] = x.names;
      if (y) j["columns"] = y->names;
      return j;
    };
    std::ostringstream out;
    if (output_.format == "npy") {
      std::vector<std::size_t> shape = y ? std::vector<std::size_t>{rows, ncols} : std::vector<std::size_t>{perBlock};
      std::string layout = y ? "rows x columns" : "condensed";
      if (list >= 0) {
        shape.insert(shape.begin(), blocks);
        layout = words(single) + " x " + layout;
      }
      auto j = described();
      const std::string file = output_.path.substr(output_.path.rfind('/') + 1);
      j["array"] = {{"file", file}, {"layout", layout}, {"shape", shape}, {"dtype", "<f8"}};
      side_ = j.dump(2) + "\n";
      distances_ = std::move(d);
      toLittleEndian(distances_);
      return npyHeader(shape);
    }
    if (output_.format == "json") {
      auto j = described();
      auto block = [&](std::size_t b) {
        const auto first = d.begin() + static_cast<std::ptrdiff_t>(b * perBlock);
        if (!y)
          return nlohmann::ordered_json(std::vector<double>(first, first + static_cast<std::ptrdiff_t>(perBlock)));
        nlohmann::ordered_json matrix = nlohmann::ordered_json::array();
        for (std::size_t i = 0; i < rows; ++i)
          matrix.push_back(std::vector<double>(first + static_cast<std::ptrdiff_t>(i * ncols),
                                               first + static_cast<std::ptrdiff_t>((i + 1) * ncols)));
        return matrix;
      };
      const char* key = y ? "matrix" : "condensed";
      if (list >= 0) {
        nlohmann::ordered_json results = nlohmann::ordered_json::array();
        for (std::size_t b = 0; b < blocks; ++b) results.push_back({{single, jsonNumber(at[b])}, {key, block(b)}});
        j["results"] = results;
      } else {
        j[key] = block(0);
      }
      out << j.dump(2) << '\n';
    } else if (output_.format == "csv") {
      out << (list >= 0 ? csvColumn(single) + "," : "") << "first,second,distance\n";
      for (std::size_t b = 0; b < blocks; ++b)
        for (std::size_t i = 0; i < rows; ++i)
          for (std::size_t k = 0; k < ncols; ++k)
            if (const double* v = entry(b, i, k)) {
              if (list >= 0) out << number(at[b]) << ',';
              out << x.names[i] << ',' << cols.names[k] << ',' << number(*v) << '\n';
            }
    } else {
      const std::string word = x.itemWord();
      std::size_t width = 1;
      for (const std::string& s : x.names) width = std::max(width, s.size());
      for (const std::string& s : cols.names) width = std::max(width, s.size());
      for (double v : d) width = std::max(width, rounded(v).size());
      for (std::size_t b = 0; b < blocks; ++b) {
        if (b) out << '\n';
        out << metric_ << " distances" << (list >= 0 ? " at " + words(single) + " " + rounded(at[b]) : "") << ", "
            << (y ? "from each " + word + " of " + x.source + " (rows) to each of " + y->source + " (columns)"
                  : "from " + word + " i (row) to " + word + " j (column), for i < j")
            << ":\n";
        std::string header(width, ' ');
        for (std::size_t k = 0; k < ncols; ++k) header += "  " + padded(cols.names[k], width);
        while (!header.empty() && header.back() == ' ') header.pop_back();
        out << header << '\n';
        for (std::size_t i = 0; i < rows; ++i) {
          std::string row = padded(x.names[i], width);
          for (std::size_t k = 0; k < ncols; ++k) {
            const double* v = entry(b, i, k);
            row += "  " + padded(v ? rounded(*v) : "", width);
          }
          while (!row.empty() && row.back() == ' ') row.pop_back();
          out << row << '\n';
        }
      }
    }
    return out.str();
  }

 private:
  // Refuses, before anything is allocated, a matrix whose distances and
  // output need more memory than the process can have (where the system
  // would grant the memory and then kill the process when it is touched).
  // The output is counted as the formats build it: the distances (8 bytes
  // each), and for text, CSV and JSON their text, held twice while it is
  // written (JSON: with its tree of values too).
  void refuseWhatCannotFit(const Choice& metric, const Collection& x, const Collection* y) const {
    const long double rows = static_cast<long double>(x.nPatterns());
    const long double cols = y ? static_cast<long double>(y->nPatterns()) : rows;
    const long double entries = (y ? rows * cols : rows * (rows - 1) / 2) * resultsPerPair(metric, settings_);
    std::size_t name = 1;
    for (const Collection* c : {&x, y})
      if (c)
        for (const std::string& s : c->names) name = std::max(name, s.size());
    // Characters per entry: a CSV row of two names and 17 digits; a cell of
    // the text table (both halves of a square are printed); a JSON number
    // with its indentation, and 24 bytes of the tree per value.
    long double perEntry = 8;
    if (output_.format == "csv") perEntry += 2.0L * (2 * name + 28);
    if (output_.format == "text") perEntry += 2.0L * (std::max<std::size_t>(name, 12) + 2) * (y ? 1 : 2);
    if (output_.format == "json") perEntry += 24 + 2.0L * 32;
    const long double bytes = entries * perEntry;
    const std::uint64_t available = pointproto_availableMemory();
    if (bytes <= static_cast<long double>(available)) return;
    auto gb = [](long double b) { return rounded(static_cast<double>(b / 1e9)) + " GB"; };
    throw RunError{"out of memory: the matrix of " + number(static_cast<double>(entries)) + " distances and its " +
                   output_.format + " output need about " + gb(bytes) + ", more than the " +
                   gb(static_cast<long double>(available)) + " this process can have" +
                   (output_.format == "npy" ? "" : " (--format npy -o FILE.npy needs 8 bytes a distance)") +
                   "; compute it in parts with --against"};
  }

  std::string metric_, file_, against_, side_, note_;
  ErrorsOption errors_;
  std::vector<double> distances_;  // the data of an .npy output
  std::int32_t threads_ = 0;
  InputOptions input_;
  OutputOptions output_;
  Settings settings_;
};

}  // namespace

std::unique_ptr<Command> addMatrix(CLI::App& parent, CLI::App*& sub) {
  sub = parent.add_subcommand("matrix", "The distances of every pair of trains or patterns");
  sub->footer(settingsByChoice(matrixMetrics()) + "\n" +
              "Without --against: the distance from item i to item j for every i < j (scipy's pdist order in\n"
              "JSON, \"condensed\"). With --against FILE2: every item of FILE to every item of FILE2. CSV output\n"
              "has one row per pair: first,second,distance. A list setting gives one matrix per value\n"
              "(--shift-costs 1,2,inf): a block per value in text and JSON (\"results\"), a first column in CSV,\n"
              "a first axis in .npy. Marks (TIME:UNIT times, --mark-column) go to the metrics that read them.\n\n"
              "Examples:\n"
              "  pointproto matrix --metric msu --unmatched-cost 2 examples/data/trials.txt\n"
              "  pointproto matrix --metric stdist --format csv examples/data/cells.csv -o distances.csv\n"
              "  pointproto matrix --metric vp --shift-costs 1,2,5,inf --format csv examples/data/trials.txt\n"
              "  pointproto matrix --metric vanrossum --time-constant 0.1 examples/data/trials.txt");
  return std::make_unique<MatrixCommand>(*sub);
}

}  // namespace pointproto::cli
