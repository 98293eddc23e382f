// pointproto distance: the distance between two trains or patterns of a file,
// and with --matching the matching that gives it.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <sstream>

#include "command.h"
#include "format.h"
#include "metric.h"

namespace pointproto::cli {
namespace {

// The coordinates of point i of an item (column-major, n points) as text,
// with its mark after a colon.
std::string pointText(const Grouped& g, const std::vector<std::string>& markNames, std::size_t p, std::size_t i) {
  const std::size_t n = g.size(p);
  std::string out;
  // The values are column-major within the item, so coordinate d of point i lies d * n further on.
  // Two coordinates come out as "(1 2)", a single one without brackets, and a mark is added as in
  // "0.25:a".
  for (std::size_t d = 0; d < g.nDims; ++d) out += (d ? " " : "") + rounded(g.item(p)[i + d * n]);
  if (g.nDims > 1) out = "(" + out + ")";
  if (const std::int32_t* marks = g.itemMarks(p)) out += ":" + markNames[static_cast<std::size_t>(marks[i])];
  return out;
}

// Separates by spaces, not commas, so a whole matching fits in one CSV field; unmatched points
// show up as negative entries.
std::string joined(const std::vector<std::int32_t>& v) {
  std::string out;
  for (std::int32_t x : v) out += (out.empty() ? "" : " ") + std::to_string(x);
  return out;
}

// The names of the metrics of trains (or of patterns).
std::string namesOf(const std::vector<Choice>& choices, bool trains) {
  std::string out;
  for (const Choice& c : choices)
    if (c.trains == trains) out += (out.empty() ? "" : ", ") + c.name;
  return out;
}

std::string markReaders() {
  std::string out;
  for (const Choice& c : metrics())
    if (c.marks) out += (out.empty() ? "" : ", ") + c.name;
  return out;
}

std::string metricHelp() {
  std::string out;
  for (const Choice& m : metrics()) out += (out.empty() ? "" : ", ") + m.name + " (" + m.help + ")";
  return out;
}

// Runs one comparison from options to text. run() refuses combinations of options that make no
// sense before it opens the file, then loads and groups the collection, picks the two items, gets
// the distance or fills in nan, and formats the result. The options are bound to the members, and
// note_ is set along the way, so note() has something to tell only after run().
class DistanceCommand : public Command {
 public:
  explicit DistanceCommand(CLI::App& app) {
    app.add_option("--metric", metric_, metricHelp())->required()->check(CLI::IsMember(choiceNames(metrics())));
    app.add_option("FILE", file_, "input file, - for standard input")->required();
    app.add_option("--pair", pair_, "the two items to compare, by number from 1 or by label [1,2]")->type_name("I,J");
    app.add_flag("--matching", matching_, "also give the matching");
    errors_.add(app);
    input_.add(app, true);
    output_.add(app, false);
    // Offers the settings of every metric, since the metric is not yet known when options are
    // declared; run() refuses the ones that the chosen metric does not have.
    settings_.addOptions(app, settingsOfAny(metrics()));
  }

  const OutputOptions& output() const override { return output_; }
  std::string note() const override { return note_; }

  std::string run(const CommandLine& line) override {
    // Dereferenced without a test: the IsMember check on --metric lets through only names from the
    // same registry.
    const Choice& metric = *findChoice(metrics(), metric_);
    refuseOthers(settings_, metric, "--metric " + metric_);
    if (matching_ && !metric.matching)
      throw UsageError{"--matching: the " + metric_ + " metric gives a distance without a matching"};

    // Negative when no list setting was given. The value decides the shape of everything below:
    // one distance, or one for each value in the list.
    const std::int32_t list = settings_.givenList(metric.settings);
    if (matching_ && list >= 0)
      throw UsageError{"--matching gives the matching of one distance, and --" + settingRow(list).option +
                       " asks for several: give --" + settingRow(singularOf(list)).option + " instead"};

    const bool trains = metric.trains;
    // Works on a copy, so that the choice made with --errors reaches the reader without changing
    // the parsed options.
    InputOptions input = input_;
    input.nonFinite = errors_.nan();
    const Collection c = load(file_, input_.formatFor(trains), input);
    if (trains) requireTrains(c, "--metric " + metric_);
    refuseMarks(c, &metric);

    // The indexes count from 0 for access to the data; first and second count from 1 for the
    // output.
    const auto [a, b] = chosenPair(c, pair_, line);
    const long long first = static_cast<long long>(a) + 1, second = static_cast<long long>(b) + 1;
    const Grouped g = group(c);
    // Both start as "unmatched" throughout and have one entry per point of their item. A negative
    // entry keeps that meaning in the output below.
    std::vector<std::int32_t> match1(g.size(a), -1), match2(g.size(b), -1);
    // Lets a refusal by the library be reported at a place in the file: argument X stands for the
    // first item and Y for the second, and any other argument has no place. The lambda refers to
    // local variables of run(), so the context must not outlive this call.
    const RefusalContext context{line,
                                 c.nDims,
                                 2,
                                 std::string(c.itemWord()) + "s",
                                 [&](const pointproto_refusal& r) -> std::optional<InputError> {
                                   if (r.argument == POINTPROTO_ARG_X) return placeOf(c, g, std::int64_t(a), r.point);
                                   if (r.argument == POINTPROTO_ARG_Y) return placeOf(c, g, std::int64_t(b), r.point);
                                   return std::nullopt;
                                 },
                                 c.source};
    // A label cost has no effect to offer when there are no marks, so it is refused instead of
    // being ignored. The settings are checked first, so a value refused there is reported before
    // the missing marks.
    if (metric.marks && !c.hasMarks() && settings_.given(POINTPROTO_SETTING_LABEL_COST)) {
      checkSettings(metric, settings_, context, c.nDims);
      throw UsageError{"--" + settingRow(POINTPROTO_SETTING_LABEL_COST).option +
                       " prices pairs of different marks, and the input gives none (TIME:UNIT times, or "
                       "--mark-column NAME)"};
    }
    // With --errors nan, a pair with an item holding a nan or inf value has
    // a nan distance (one per value of a list setting) and no matching; the
    // settings are still checked.
    std::vector<char> flagged = nonFiniteItems(c);
    // Clears the flags of items outside the pair: with --pair 1,3 a nan in item 2 neither spoils
    // the distance nor appears in the note.
    for (std::size_t p = 0; p < flagged.size(); ++p) flagged[p] = flagged[p] && (p == a || p == b);
    const bool nanPair = std::find(flagged.begin(), flagged.end(), 1) != flagged.end();
    std::vector<double> ds;
    if (nanPair) {
      checkSettings(metric, settings_, context, c.nDims);
      // One nan for each result the metric would have given, so the loops below can still pair
      // every distance with its setting value.
      ds.assign(resultsPerPair(metric, settings_), std::numeric_limits<double>::quiet_NaN());
      note_ = nanItemsNote({{&c, flagged}});
    } else {
      ds = itemDistance(metric, settings_, context, itemPoints(g, a), itemPoints(g, b), matching_, match1, match2);
    }
    // Used by the outputs for a single distance; it needs ds to hold at least one entry.
    const double d = ds.front();
    // With a list setting: its values, one distance each.
    const std::vector<double>& at = list >= 0 ? settings_.values(list) : std::vector<double>{};
    // Results of a list are labelled with the option that takes one value, since each row or block
    // belongs to one value.
    const std::string single = list >= 0 ? settingRow(singularOf(list)).option : "";

    std::ostringstream out;
    const std::string word = c.itemWord();
    const std::string nameA = word + " " + c.names[a], nameB = word + " " + c.names[b];
    if (output_.format == "json") {
      auto j = jsonHeader("distance", libraryVersion());
      j["input"] = jsonInput(c);
      j["metric"] = metric_;
      j["settings"] = settings_.json(metric.settings, c.nDims, 2);
      j["first"] = {{"number", first}, {"name", c.names[a]}, {"points", g.size(a)}};
      j["second"] = {{"number", second}, {"name", c.names[b]}, {"points", g.size(b)}};
      if (list >= 0) {
        // A setting value may be inf, as in --shift-costs 1,2,inf, and goes through jsonNumber()
        // to survive as text. A nan distance is passed on directly, and nlohmann::json writes it
        // as null.
        nlohmann::ordered_json blocks = nlohmann::ordered_json::array();
        for (std::size_t k = 0; k < ds.size(); ++k)
          blocks.push_back({{single, jsonNumber(at[k])}, {"distance", ds[k]}});
        j["results"] = blocks;
      } else {
        j["distance"] = d;
      }
      if (matching_) {
        // Null says that no matching was computed. The arrays themselves still hold -1 everywhere
        // in this case and would read as a result in which nothing matched.
        j["match1"] = nanPair ? nlohmann::ordered_json() : nlohmann::ordered_json(match1);
        j["match2"] = nanPair ? nlohmann::ordered_json() : nlohmann::ordered_json(match2);
      }
      out << j.dump(2) << '\n';
    } else if (output_.format == "csv") {
      // No matching columns are needed in this branch, because run() has already refused
      // --matching together with a list setting.
      if (list >= 0) {
        out << csvColumn(single) << ",first,second,distance\n";
        for (std::size_t k = 0; k < ds.size(); ++k)
          out << number(at[k]) << ',' << c.names[a] << ',' << c.names[b] << ',' << number(ds[k]) << '\n';
      } else {
        out << "first,second,distance" << (matching_ ? ",match1,match2" : "") << '\n';
        out << c.names[a] << ',' << c.names[b] << ',' << number(d);
        if (matching_ && !nanPair) out << ',' << joined(match1) << ',' << joined(match2);
        // Two empty fields keep the row at the five columns that the header announces.
        if (matching_ && nanPair) out << ",,";
        out << '\n';
      }
    } else if (list >= 0) {
      out << metric_ << " distances from " << nameA << " to " << nameB << ", one per value of --"
          << settingRow(list).option << ":\n";
      for (std::size_t k = 0; k < ds.size(); ++k)
        out << "  " << words(single) << " " << rounded(at[k]) << ": " << rounded(ds[k]) << '\n';
    } else {
      out << metric_ << " distance from " << nameA << " to " << nameB << ": " << rounded(d) << '\n';
      if (matching_ && nanPair) out << "matching: none (a nan distance)\n";
      if (matching_ && !nanPair) {
        const std::string point = trains ? "time" : "point";
        out << "matching (" << point << " of " << nameA << " -> " << point << " of " << nameB
            << ", numbered from 0):\n";
        std::string unmatched1, unmatched2;
        // Pairs are printed in the order of the first item's points, and points without a partner
        // are collected for later. With match1 = 0,-1,1 this prints 0 -> 0 and 2 -> 1 and notes
        // point 1 as unmatched.
        for (std::size_t i = 0; i < match1.size(); ++i) {
          if (match1[i] < 0) {
            unmatched1 += " " + std::to_string(i);
            continue;
          }
          const auto k = static_cast<std::size_t>(match1[i]);
          out << "  " << i << " -> " << k << "   " << pointText(g, c.markNames, a, i) << " -> "
              << pointText(g, c.markNames, b, k) << '\n';
        }
        // The second item needs its own pass, since a point of it without a partner appears
        // nowhere in match1.
        for (std::size_t k = 0; k < match2.size(); ++k)
          if (match2[k] < 0) unmatched2 += " " + std::to_string(k);
        // The collected numbers each bring a leading space, so "none" carries one as well.
        out << "unmatched in " << nameA << ":" << (unmatched1.empty() ? " none" : unmatched1) << '\n';
        out << "unmatched in " << nameB << ":" << (unmatched2.empty() ? " none" : unmatched2) << '\n';
      }
    }
    return out.str();
  }

 private:
  // The first three are written by option parsing; note_ stays empty unless the pair was given a
  // nan distance.
  std::string metric_, file_, pair_, note_;
  ErrorsOption errors_;
  bool matching_ = false;
  InputOptions input_;
  OutputOptions output_;
  Settings settings_;
};

}  // namespace

// Hands back the new subcommand through sub, which the parent app owns. The caller owns the
// returned command and must keep it alive through parsing and run(), because the options write
// into its members.
std::unique_ptr<Command> addDistance(CLI::App& parent, CLI::App*& sub) {
  sub = parent.add_subcommand("distance", "The distance between two trains or patterns of a file");
  // The metric names in this text come from the registry, while the example commands are fixed and
  // need a look when an option is renamed.
  sub->footer(
      settingsByChoice(metrics()) + "\n" + "Spike trains (" + namesOf(metrics(), true) +
      ") are read as text, one train per line; point\n"
      "patterns (" +
      namesOf(metrics(), false) +
      ") as CSV with a label column. Items are numbered from 1 in\n"
      "order of appearance; matchings number the points of an item from 0.\n"
      "Metrics that read marks (" +
      markReaders() +
      ") take them as TIME:UNIT times (0.25:a) or from\n"
      "the CSV column of --mark-column. A list setting gives one distance per value (--shift-costs 1,2,inf).\n\n"
      "Examples:\n"
      "  pointproto distance --metric vp --shift-cost 2 examples/data/trials.txt --pair 1,3 --matching\n"
      "  pointproto distance --metric stdist --insert-cost 0.5 --delete-cost 0.5 examples/data/cells.csv\n"
      "  pointproto distance --metric vp --shift-costs 1,2,5,inf examples/data/trials.txt\n"
      "  pointproto distance --metric multiunit --label-cost 0.5 examples/data/units.txt --matching\n"
      "  pointproto distance --metric optimal --mark-column type --label-cost 2 examples/data/types.csv");
  return std::make_unique<DistanceCommand>(*sub);
}

}  // namespace pointproto::cli
