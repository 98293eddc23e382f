// pointproto prototype: the prototype of a file's collection, its objective
// and the collection's matching to it.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <limits>
#include <numeric>
#include <sstream>

#include "command.h"
#include "format.h"
#include "grid/kern_proto.h"
#include "marginal/search.h"
#include "progress_bar.h"
#include "trains/proto.h"
#include "trains/vp_alg.h"

namespace pointproto::cli {
namespace {

const std::vector<std::string_view>& methodNames() {
  static const std::vector<std::string_view> names{"vp", "msu", "grid", "marginal"};
  return names;
}

const std::vector<std::string_view>& methodSettings(std::string_view method) {
  static const std::vector<std::string_view> trains{"max-proto",       "shift-cost", "insert-cost", "delete-cost",
                                                    "pattern-weights", "tolerance",  "cand-gap"};
  static const std::vector<std::string_view> grid{"dim-weights", "dim-kinds",       "power",
                                                  "insert-cost", "delete-cost",     "pattern-weights",
                                                  "dim-tolerance", "dim-max-values"};
  static const std::vector<std::string_view> marginal{
      "max-pattern-size", "dim-weights",   "dim-kinds",    "power",     "insert-cost",
      "delete-cost",      "pattern-weights", "search-depth", "lattice-sizes", "spacing-frac",
      "tolerance",        "dim-tolerance", "greedy-only"};
  if (method == "vp" || method == "msu") return trains;
  if (method == "grid") return grid;
  return marginal;
}

std::vector<std::string_view> allMethodSettings() { return settingsOfAny(methodNames(), &methodSettings); }

// Indexes 0 .. n-1 in ascending order of values[index], equal values in
// index order: the order the library's stable sort gives the times.
std::vector<std::size_t> ascendingOrder(const std::vector<double>& values) {
  std::vector<std::size_t> order(values.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  return order;
}

struct Prototype {
  std::size_t size = 0;
  double objective = 0.0;
  std::vector<double> points;             // size x nDims, point after point, in order of addition
  std::vector<std::int32_t> protoMatch;   // per collection point (file order)
  nlohmann::ordered_json settings;
};

class PrototypeCommand : public Command {
 public:
  explicit PrototypeCommand(CLI::App& app) {
    app.add_option("--method", method_, "vp or msu (spike trains, greedy under either distance), grid (candidate "
                                        "grid) or marginal (marginal lattice search) for point patterns")
        ->required()
        ->check(CLI::IsMember(methodNames()));
    app.add_option("FILE", file_, "input file, - for standard input")->required();
    app.add_flag("--matching", matching_, "also give the collection's matching to the prototype");
    input_.add(app);
    output_.add(app, true);
    settings_.addOptions(app, allMethodSettings());
  }

  const OutputOptions& output() const override { return output_; }

  std::string run(const CommandLine& line) override {
    refuseOthers(settings_, methodSettings(method_), "--method " + method_);
    settings_.check(line);
    const bool trains = method_ == "vp" || method_ == "msu";
    const Collection c = load(file_, input_.formatFor(trains), input_);
    if (trains) requireTrains(c, "--method " + method_, false);

    Prototype p;
    {
      ProgressBar progress(output_.showProgress(), trains ? "times" : "points", true);
      p = trains ? trainPrototype(c, line, progress)
                 : method_ == "grid" ? gridPrototype(c, line, progress) : marginalPrototype(c, line, progress);
      progress.finish();
    }
    return format(c, p);
  }

 private:
  std::vector<double> patternWeights(const Collection& c, const CommandLine& line) const {
    return settings_.list("pattern-weights", c.nPatterns(), line, std::string(c.itemWord()) + "s");
  }

  std::size_t largestPattern(const Collection& c) const {
    std::vector<std::size_t> sizes(c.nPatterns(), 0);
    for (std::int32_t label : c.labels) ++sizes[static_cast<std::size_t>(label - 1)];
    return sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
  }

  Prototype trainPrototype(const Collection& c, const CommandLine& line, ProgressBar& progress) const {
    Prototype p;
    const std::vector<double> weights = patternWeights(c, line);
    // A greedy step adds a time of the collection: the prototype never gets
    // more times than the collection holds, whatever the setting says.
    const auto maxProto = static_cast<std::int32_t>(
        std::min(settings_.scalarOr("max-proto", static_cast<double>(largestPattern(c))),
                 static_cast<double>(c.nPoints())));
    const trains::ProtoSettings s{maxProto,
                                  settings_.scalar("shift-cost"),
                                  settings_.scalar("insert-cost"),
                                  settings_.scalar("delete-cost"),
                                  settings_.scalar("tolerance"),
                                  settings_.scalar("cand-gap")};
    const LabelledCollection collection{.points = c.coords,
                                        .nPoints = c.coords.size(),
                                        .nDims = 1,
                                        .labels = c.labels,
                                        .nPatterns = c.nPatterns(),
                                        .patternWeights = weights};
    std::vector<double> proto(static_cast<std::size_t>(maxProto));
    const trains::ProtoResult r = method_ == "vp" ? trains::vpProtoWithProgress(collection, s, proto, &progress)
                                                  : trains::msuProtoWithProgress(collection, s, proto, &progress);
    p.size = static_cast<std::size_t>(r.nProto);
    p.objective = r.objective;
    p.points.assign(proto.begin(), proto.begin() + static_cast<std::ptrdiff_t>(p.size));
    p.settings = {{"max-proto", maxProto},         {"shift-cost", s.shiftCost}, {"insert-cost", s.insertCost},
                  {"delete-cost", s.deleteCost},   {"pattern-weights", weights}, {"tolerance", s.tolerance},
                  {"cand-gap", s.candGap}};

    // The matching: the alignment vpAlg finds between the sorted prototype
    // and each sorted train, with the costs the builder priced it with
    // (msuProto prices every unmatched time with insertCost).
    p.protoMatch.assign(c.nPoints(), -1);
    const std::vector<std::size_t> protoOrder = ascendingOrder(p.points);
    std::vector<double> sortedProto;
    for (std::size_t k : protoOrder) sortedProto.push_back(p.points[k]);
    const trains::VpCosts costs{s.shiftCost, s.insertCost, method_ == "vp" ? s.deleteCost : s.insertCost};
    const Grouped g = group(c);
    for (std::size_t t = 0; t < c.nPatterns(); ++t) {
      const std::size_t n = g.size(t);
      std::vector<double> times(g.item(t), g.item(t) + n);
      const std::vector<std::size_t> order = ascendingOrder(times);
      std::vector<double> sorted;
      for (std::size_t k : order) sorted.push_back(times[k]);
      std::vector<std::int32_t> m1(sortedProto.size()), m2(n);
      trains::vpAlg(sortedProto, sorted, costs, m1, m2);
      for (std::size_t k = 0; k < n; ++k)
        if (m2[k] >= 0)
          p.protoMatch[g.members[static_cast<std::size_t>(g.offsets[t]) + order[k]]] =
              static_cast<std::int32_t>(protoOrder[static_cast<std::size_t>(m2[k])]);
    }
    return p;
  }

  Prototype gridPrototype(const Collection& c, const CommandLine& line, ProgressBar& progress) const {
    Prototype p;
    const std::size_t n = c.nPoints(), nDims = c.nDims;
    const std::vector<double> weights = patternWeights(c, line);
    const std::vector<double> dimWeights = settings_.list("dim-weights", nDims, line, "coordinates");
    const std::vector<std::int32_t> dimKinds = asInts(settings_.list("dim-kinds", nDims, line, "coordinates"));
    const std::vector<double> dimTolerance = settings_.list("dim-tolerance", nDims, line, "coordinates");
    const std::vector<std::int32_t> dimMaxValues = asInts(settings_.list("dim-max-values", nDims, line, "coordinates"));
    const double power = settings_.scalar("power");
    const double insertCost = settings_.scalar("insert-cost"), deleteCost = settings_.scalar("delete-cost");
    const std::vector<double> points = columnMajor(c);
    const LabelledCollection collection{.points = points,
                                        .nPoints = n,
                                        .nDims = nDims,
                                        .labels = c.labels,
                                        .nPatterns = c.nPatterns(),
                                        .patternWeights = weights};
    const grid::CostSettings costs{{dimWeights, dimKinds, power}, insertCost, deleteCost};
    const grid::GridSettings gridSettings{dimTolerance, dimMaxValues};
    std::vector<double> proto(n * nDims);
    p.protoMatch.assign(n, -1);
    const grid::KernProtoResult r = grid::kernProto(collection, costs, gridSettings, proto, p.protoMatch,
                                                    std::numeric_limits<std::size_t>::max(), &progress);
    p.size = r.nProto;
    p.objective = r.objective;
    for (std::size_t i = 0; i < p.size; ++i)
      for (std::size_t d = 0; d < nDims; ++d) p.points.push_back(proto[i + d * p.size]);
    p.settings = {{"dim-weights", dimWeights},   {"dim-kinds", dimKinds},         {"power", power},
                  {"insert-cost", insertCost},   {"delete-cost", deleteCost},     {"pattern-weights", weights},
                  {"dim-tolerance", dimTolerance}, {"dim-max-values", dimMaxValues}};
    return p;
  }

  Prototype marginalPrototype(const Collection& c, const CommandLine& line, ProgressBar& progress) const {
    Prototype p;
    const std::size_t n = c.nPoints(), nDims = c.nDims;
    const std::vector<double> weights = patternWeights(c, line);
    const std::vector<double> dimWeights = settings_.list("dim-weights", nDims, line, "coordinates");
    const std::vector<std::int32_t> dimKinds = asInts(settings_.list("dim-kinds", nDims, line, "coordinates"));
    const std::vector<double> dimTolerance = settings_.list("dim-tolerance", nDims, line, "coordinates");
    const std::vector<std::int32_t> latticeSizes = asInts(settings_.list("lattice-sizes", nDims, line, "coordinates"));
    const std::vector<double> spacingFrac = settings_.list("spacing-frac", nDims, line, "coordinates");
    const double power = settings_.scalar("power");
    // Every prototype point is matched to a distinct collection point: no
    // more points than the collection holds, whatever the setting says.
    const auto maxSize = static_cast<std::size_t>(
        std::min(settings_.scalarOr("max-pattern-size", static_cast<double>(largestPattern(c))),
                 static_cast<double>(n)));
    const distance::MatchSettings match{settings_.scalar("insert-cost"), settings_.scalar("delete-cost"),
                                        settings_.scalar("tolerance"),
                                        static_cast<std::int32_t>(settings_.scalar("search-depth")),
                                        static_cast<std::int32_t>(settings_.scalar("greedy-only"))};
    const std::vector<double> points = columnMajor(c);
    const LabelledCollection collection{.points = points,
                                        .nPoints = n,
                                        .nDims = nDims,
                                        .labels = c.labels,
                                        .nPatterns = c.nPatterns(),
                                        .patternWeights = weights};
    const distance::CostModel model{dimWeights, dimKinds, power};
    const marginal::LatticeSettings lattice{latticeSizes, spacingFrac};
    std::vector<double> proto(maxSize * nDims);
    p.protoMatch.assign(n, -1);
    const marginal::PrototypeResult r = marginal::margPTWithProgress(collection, model, match, lattice, dimTolerance,
                                                                     maxSize, proto, p.protoMatch, &progress);
    p.size = r.nProto;
    p.objective = r.objective;
    p.points.assign(proto.begin(), proto.begin() + static_cast<std::ptrdiff_t>(p.size * nDims));
    p.settings = {{"max-pattern-size", maxSize},
                  {"dim-weights", dimWeights},
                  {"dim-kinds", dimKinds},
                  {"power", power},
                  {"insert-cost", match.insertCost},
                  {"delete-cost", match.deleteCost},
                  {"pattern-weights", weights},
                  {"search-depth", match.searchDepth},
                  {"lattice-sizes", latticeSizes},
                  {"spacing-frac", spacingFrac},
                  {"tolerance", match.tolerance},
                  {"dim-tolerance", dimTolerance},
                  {"greedy-only", match.greedyOnly}};
    return p;
  }

  std::string format(const Collection& c, const Prototype& p) const {
    const std::size_t nDims = c.nDims;
    // Spike-train prototypes are lists of times; pattern prototypes lists of points.
    const bool times = method_ == "vp" || method_ == "msu";
    const Grouped g = group(c);
    // Per pattern, the prototype partner of each of its points in order.
    auto partners = [&](std::size_t t) {
      std::vector<std::int32_t> v;
      for (std::size_t k = 0; k < g.size(t); ++k)
        v.push_back(p.protoMatch[g.members[static_cast<std::size_t>(g.offsets[t]) + k]]);
      return v;
    };
    std::ostringstream out;
    if (output_.format == "json") {
      auto j = jsonHeader("prototype", libraryVersion());
      j["input"] = jsonInput(c);
      j["method"] = method_;
      j["settings"] = p.settings;
      j["size"] = p.size;
      j["objective"] = p.objective;
      if (times) {
        j["prototype"] = p.points;
      } else {
        nlohmann::ordered_json points = nlohmann::ordered_json::array();
        for (std::size_t i = 0; i < p.size; ++i)
          points.push_back(std::vector<double>(p.points.begin() + static_cast<std::ptrdiff_t>(i * nDims),
                                               p.points.begin() + static_cast<std::ptrdiff_t>((i + 1) * nDims)));
        j["prototype"] = points;
      }
      if (matching_) {
        nlohmann::ordered_json m = nlohmann::ordered_json::array();
        for (std::size_t t = 0; t < c.nPatterns(); ++t) m.push_back({{"name", c.names[t]}, {"proto", partners(t)}});
        j["matching"] = m;
      }
      out << j.dump(2) << '\n';
    } else if (output_.format == "csv") {
      if (matching_) {
        out << "pattern,point,proto\n";
        for (std::size_t t = 0; t < c.nPatterns(); ++t) {
          const std::vector<std::int32_t> v = partners(t);
          for (std::size_t k = 0; k < v.size(); ++k) out << c.names[t] << ',' << k << ',' << v[k] << '\n';
        }
      } else {
        out << "point";
        for (const std::string& name : c.coordinateNames) out << ',' << name;
        out << '\n';
        for (std::size_t i = 0; i < p.size; ++i) {
          out << i;
          for (std::size_t d = 0; d < nDims; ++d) out << ',' << number(p.points[i * nDims + d]);
          out << '\n';
        }
      }
    } else {
      const std::string word = c.itemWord();
      const std::string unit = times ? "times" : "points";
      out << method_ << " prototype of " << c.nPatterns() << " " << word << (c.nPatterns() == 1 ? "" : "s") << ": "
          << p.size << " " << (p.size == 1 ? unit.substr(0, unit.size() - 1) : unit) << ", objective "
          << rounded(p.objective) << '\n';
      if (times) {
        out << "times, in order of addition:";
        for (double t : p.points) out << ' ' << rounded(t);
        out << '\n';
      } else {
        out << "points, in order of addition (";
        for (std::size_t d = 0; d < nDims; ++d) out << (d ? " " : "") << c.coordinateNames[d];
        out << "):\n";
        for (std::size_t i = 0; i < p.size; ++i) {
          out << "  " << i << ":";
          for (std::size_t d = 0; d < nDims; ++d) out << ' ' << rounded(p.points[i * nDims + d]);
          out << '\n';
        }
      }
      if (matching_) {
        out << "matching (the prototype " << (times ? "time" : "point") << " of each " << (times ? "time" : "point")
            << ", numbered from 0; - when unmatched):\n";
        for (std::size_t t = 0; t < c.nPatterns(); ++t) {
          out << "  " << word << " " << c.names[t] << ":";
          for (std::int32_t k : partners(t)) out << ' ' << (k < 0 ? std::string("-") : std::to_string(k));
          out << '\n';
        }
      }
    }
    return out.str();
  }

  std::string method_, file_;
  bool matching_ = false;
  InputOptions input_;
  OutputOptions output_;
  Settings settings_;
};

}  // namespace

std::unique_ptr<Command> addPrototype(CLI::App& parent, CLI::App*& sub) {
  sub = parent.add_subcommand("prototype", "The prototype of a collection of trains or patterns");
  sub->footer(
      settingsByChoice(methodNames(), &methodSettings) + "\n" +
      "The prototype is the pattern that the builder grows point by point to lower the weighted sum\n"
      "of its distances to every item of the file. vp and msu read spike trains, grid and marginal\n"
      "point patterns (CSV). --matching gives, for every point of every item, its prototype partner\n"
      "(vp and msu: the alignment of vpAlg between the sorted prototype and the sorted train, with\n"
      "the costs the builder priced it with).\n\n"
      "Examples:\n"
      "  pointproto prototype --method vp --shift-cost 2 examples/data/trials.txt\n"
      "  pointproto prototype --method marginal --insert-cost 5 --delete-cost 5 --matching "
      "examples/data/cells.csv");
  return std::make_unique<PrototypeCommand>(*sub);
}

}  // namespace pointproto::cli
