// pointproto distance: the distance between two trains or patterns of a file,
// and with --matching the matching that gives it.
#include <CLI/CLI.hpp>

#include <charconv>
#include <optional>
#include <sstream>

#include "command.h"
#include "format.h"
#include "metric.h"

namespace pointproto::cli {
namespace {

// The coordinates of point i of an item (column-major, n points) as text.
std::string pointText(const Grouped& g, std::size_t p, std::size_t i) {
  const std::size_t n = g.size(p);
  std::string out;
  for (std::size_t d = 0; d < g.nDims; ++d) out += (d ? " " : "") + rounded(g.item(p)[i + d * n]);
  return g.nDims > 1 ? "(" + out + ")" : out;
}

std::string joined(const std::vector<std::int32_t>& v) {
  std::string out;
  for (std::int32_t x : v) out += (out.empty() ? "" : " ") + std::to_string(x);
  return out;
}

// A whole number without sign: an item's 1-based number.
std::optional<long long> itemNumber(std::string_view s) {
  long long v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || s.front() == '-' || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The item --pair names on one side of its comma: a whole number is the
// item's number (from 1, in order of appearance), any other text its label.
// -1: no such label; 0 or above the count: no such number.
long long findItem(const Collection& c, std::string_view s) {
  if (const auto number = itemNumber(s)) return *number;
  for (std::size_t k = 0; k < c.names.size(); ++k)
    if (c.names[k] == s) return static_cast<long long>(k + 1);
  return -1;
}

std::string someNames(const Collection& c) {
  constexpr std::size_t kShown = 10;
  std::string out;
  for (std::size_t k = 0; k < c.names.size() && k < kShown; ++k) out += (k ? ", " : "") + c.names[k];
  return c.names.size() > kShown ? out + ", ..." : out;
}

class DistanceCommand : public Command {
 public:
  explicit DistanceCommand(CLI::App& app) {
    app.add_option("--metric", metric_, "vp (edit distance of spike trains), msu (nearest-neighbour matching "
                                        "distance of spike trains), stdist (greedy matching of point patterns) "
                                        "or optimal (least-cost matching of point patterns)")
        ->required()
        ->check(CLI::IsMember(metricNames()));
    app.add_option("FILE", file_, "input file, - for standard input")->required();
    app.add_option("--pair", pair_, "the two items to compare, by number from 1 or by label [1,2]")
        ->type_name("I,J");
    app.add_flag("--matching", matching_, "also give the matching (vp, stdist, optimal)");
    input_.add(app);
    output_.add(app, false);
    settings_.addOptions(app, allMetricSettings());
  }

  const OutputOptions& output() const override { return output_; }

  std::string run(const CommandLine& line) override {
    refuseOthers(settings_, metricSettings(metric_), "--metric " + metric_);
    if (matching_ && metric_ == "msu")
      throw UsageError{"--matching: the msu metric gives a distance without a matching"};
    if (!pair_.empty() && pair_.find(',') == std::string::npos)
      throw UsageError{"--pair takes two numbers separated by a comma, as in --pair 1,3 (or two labels: --pair A,C)"};
    settings_.check(line);

    const bool trains = isTrainMetric(metric_);
    const Collection c = load(file_, input_.formatFor(trains), input_);
    if (trains) requireTrains(c, "--metric " + metric_, false);
    const Metric m = resolveMetric(metric_, settings_, c.nDims, line);

    const auto count = static_cast<long long>(c.nPatterns());
    long long first = 1, second = 2;
    if (!pair_.empty()) {
      // The first comma that splits the text into two items that exist (a
      // label may hold a comma); else the first one, for the message.
      std::size_t at = pair_.find(',');
      for (std::size_t k = at; k != std::string::npos; k = pair_.find(',', k + 1)) {
        const long long i = findItem(c, std::string_view(pair_).substr(0, k));
        const long long j = findItem(c, std::string_view(pair_).substr(k + 1));
        if (i >= 1 && i <= count && j >= 1 && j <= count) {
          at = k;
          break;
        }
      }
      first = findItem(c, std::string_view(pair_).substr(0, at));
      second = findItem(c, std::string_view(pair_).substr(at + 1));
      for (std::string_view side : {std::string_view(pair_).substr(0, at), std::string_view(pair_).substr(at + 1)})
        if (findItem(c, side) < 0)
          throw line.error("--pair", "no " + std::string(c.itemWord()) + " is labelled '" + std::string(side) +
                                         "' in " + c.source + " (labels: " + someNames(c) + ")");
    }
    for (long long k : {first, second})
      if (k < 1 || k > count) {
        const std::string word = c.itemWord();
        const std::string holds = c.source + " holds " + std::to_string(count) + " " + word + (count == 1 ? "" : "s");
        if (pair_.empty())
          throw InputError{c.source, {c.lines + 1, 1}, "a distance needs two " + word + "s, and " + holds};
        throw line.error("--pair", "there is no " + word + " " + std::to_string(k) + ": " + holds);
      }
    const auto a = static_cast<std::size_t>(first - 1), b = static_cast<std::size_t>(second - 1);
    const Grouped g = group(c);
    std::vector<std::int32_t> match1, match2;
    if (matching_) {
      match1.assign(g.size(a), -1);
      match2.assign(g.size(b), -1);
    }
    double d = 0.0;
    if (trains) {
      // Trains in any order: the distance of the sorted trains, its matching
      // given back in the file's order of times.
      const SortedTrain ta = sortedTrain(g.item(a), g.size(a)), tb = sortedTrain(g.item(b), g.size(b));
      std::vector<std::int32_t> m1(match1.size()), m2(match2.size());
      d = itemDistance(m, ta.times.data(), ta.times.size(), tb.times.data(), tb.times.size(), m1, m2);
      for (std::size_t i = 0; i < m1.size(); ++i)
        match1[ta.order[i]] = m1[i] < 0 ? -1 : static_cast<std::int32_t>(tb.order[static_cast<std::size_t>(m1[i])]);
      for (std::size_t k = 0; k < m2.size(); ++k)
        match2[tb.order[k]] = m2[k] < 0 ? -1 : static_cast<std::int32_t>(ta.order[static_cast<std::size_t>(m2[k])]);
    } else {
      d = itemDistance(m, g.item(a), g.size(a), g.item(b), g.size(b), match1, match2);
    }

    std::ostringstream out;
    const std::string word = c.itemWord();
    const std::string nameA = word + " " + c.names[a], nameB = word + " " + c.names[b];
    if (output_.format == "json") {
      auto j = jsonHeader("distance", libraryVersion());
      j["input"] = jsonInput(c);
      j["metric"] = metric_;
      j["settings"] = m.json();
      j["first"] = {{"number", first}, {"name", c.names[a]}, {"points", g.size(a)}};
      j["second"] = {{"number", second}, {"name", c.names[b]}, {"points", g.size(b)}};
      j["distance"] = d;
      if (matching_) {
        j["match1"] = match1;
        j["match2"] = match2;
      }
      out << j.dump(2) << '\n';
    } else if (output_.format == "csv") {
      out << "first,second,distance" << (matching_ ? ",match1,match2" : "") << '\n';
      out << c.names[a] << ',' << c.names[b] << ',' << number(d);
      if (matching_) out << ',' << joined(match1) << ',' << joined(match2);
      out << '\n';
    } else {
      out << metric_ << " distance from " << nameA << " to " << nameB << ": " << rounded(d) << '\n';
      if (matching_) {
        const std::string point = trains ? "time" : "point";
        out << "matching (" << point << " of " << nameA << " -> " << point << " of " << nameB
            << ", numbered from 0):\n";
        std::string unmatched1, unmatched2;
        for (std::size_t i = 0; i < match1.size(); ++i) {
          if (match1[i] < 0) {
            unmatched1 += " " + std::to_string(i);
            continue;
          }
          const auto k = static_cast<std::size_t>(match1[i]);
          out << "  " << i << " -> " << k << "   " << pointText(g, a, i) << " -> " << pointText(g, b, k) << '\n';
        }
        for (std::size_t k = 0; k < match2.size(); ++k)
          if (match2[k] < 0) unmatched2 += " " + std::to_string(k);
        out << "unmatched in " << nameA << ":" << (unmatched1.empty() ? " none" : unmatched1) << '\n';
        out << "unmatched in " << nameB << ":" << (unmatched2.empty() ? " none" : unmatched2) << '\n';
      }
    }
    return out.str();
  }

 private:
  std::string metric_, file_, pair_;
  bool matching_ = false;
  InputOptions input_;
  OutputOptions output_;
  Settings settings_;
};

}  // namespace

std::unique_ptr<Command> addDistance(CLI::App& parent, CLI::App*& sub) {
  sub = parent.add_subcommand("distance", "The distance between two trains or patterns of a file");
  sub->footer(
      settingsByChoice(metricNames(), &metricSettings) + "\n" +
      "Spike trains (vp, msu) are read as text, one train per line; point patterns (stdist, optimal) as CSV\n"
      "with a label column. Items are numbered from 1 in order of appearance; matchings number the\n"
      "points of an item from 0.\n\n"
      "Examples:\n"
      "  pointproto distance --metric vp --shift-cost 2 examples/data/trials.txt --pair 1,3 --matching\n"
      "  pointproto distance --metric stdist --insert-cost 0.5 --delete-cost 0.5 examples/data/cells.csv");
  return std::make_unique<DistanceCommand>(*sub);
}

}  // namespace pointproto::cli
