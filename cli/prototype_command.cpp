// pointproto prototype: the prototype of a file's collection, its objective
// and the collection's matching to it.
#include <CLI/CLI.hpp>

#include <sstream>

#include "command.h"
#include "format.h"
#include "metric.h"
#include "progress_bar.h"
#include "registry.h"

namespace pointproto::cli {
namespace {

// What build hands to format. The settings are stored already resolved, because one of their
// values can come from the size the library reports during the build.
struct Prototype {
  std::size_t size = 0;
  double objective = 0.0;
  std::vector<double> points;            // size x nDims, point after point, in order of addition
  // Each entry is the partner's index in the prototype, from 0, or negative for an unmatched
  // point.
  std::vector<std::int32_t> protoMatch;  // per collection point (file order)
  nlohmann::ordered_json settings;
};

// Joins the table of builders into "name (help), name (help)", so the help of --method follows the
// table without a change here.
std::string builderHelp() {
  std::string out;
  for (const Choice& b : builders()) out += (out.empty() ? "" : ", ") + b.name + " (" + b.help + ")";
  return out;
}

// A run has three steps: load and check the collection, build the prototype under a progress bar,
// then format the result. Only build and its helper call the library for the computation; format
// just reads what they stored.
class PrototypeCommand : public Command {
 public:
  explicit PrototypeCommand(CLI::App& app) {
    // The membership check is what lets run and format dereference the result of findChoice
    // without testing it: a name outside the table is rejected while parsing.
    app.add_option("--method", method_, builderHelp())->required()->check(CLI::IsMember(choiceNames(builders())));
    app.add_option("FILE", file_, "input file, - for standard input")->required();
    app.add_flag("--matching", matching_, "also give the collection's matching to the prototype");
    input_.add(app);
    output_.add(app, true);
    // The method is not known yet when options are registered, so those of every builder are
    // offered. That is why run passes the chosen builder to refuseOthers before it reads the file.
    settings_.addOptions(app, settingsOfAny(builders()));
  }

  const OutputOptions& output() const override { return output_; }

  std::string run(const CommandLine& line) override {
    const Choice& builder = *findChoice(builders(), method_);
    refuseOthers(settings_, builder, "--method " + method_);
    const bool trains = builder.trains;
    const Collection c = load(file_, input_.formatFor(trains), input_);
    if (trains) requireTrains(c, "--method " + method_);
    refuseMarks(c, nullptr, "prototypes");

    Prototype p;
    {
      // The inner scope ends the display before any output is formatted, and if build throws, the
      // destructor ends it before the error leaves run. The last argument marks the total as an
      // upper bound, since a builder may stop sooner.
      ProgressBar progress(output_.showProgress(), trains ? "times" : "points", true);
      p = build(builder, c, line, progress);
      progress.finish();
    }
    return format(c, p);
  }

 private:
  // Calls the library twice: once for the buffer sizes and once to build into them. The structures
  // passed hold bare pointers into points, values and the labels of c, so these must stay
  // unchanged until the second call returns.
  Prototype build(const Choice& builder, const Collection& c, const CommandLine& line, ProgressBar& progress) const {
    const std::vector<double> points = columnMajor(c);
    const pointproto_labelled collection{points.data(), c.labels.data(), static_cast<std::int64_t>(c.nPoints()),
                                         static_cast<std::int64_t>(c.nPatterns()), static_cast<std::int32_t>(c.nDims)};
    const std::vector<pointproto_setting_value> values = settings_.forCall(builder.settings);
    const pointproto_settings given{values.data(), static_cast<std::int64_t>(values.size())};
    const RefusalContext context{line,
                                 c.nDims,
                                 c.nPatterns(),
                                 std::string(c.itemWord()) + "s",
                                 [&](const pointproto_refusal& r) -> std::optional<InputError> {
                                   if (r.argument != POINTPROTO_ARG_X && r.argument != POINTPROTO_ARG_LABELS)
                                     return std::nullopt;
                                   // The collection's points are numbered in file order.
                                   if (r.point >= 0 && static_cast<std::size_t>(r.point) < c.nPoints())
                                     return InputError{c.source, c.where[static_cast<std::size_t>(r.point)], ""};
                                   if (r.item >= 0 && static_cast<std::size_t>(r.item) < c.nPatterns())
                                     return InputError{c.source, c.patternWhere[static_cast<std::size_t>(r.item)], ""};
                                   // A refusal that names neither a point nor an item within range
                                   // still gets a place, the start of the file.
                                   return InputError{c.source, {1, 1}, ""};
                                 },
                                 c.source,
                                 &settings_};
    pointproto_refusal refusal{};
    pointproto_prototype_size size{};
    // Asked first because the prototype's size is not known in advance. A refusal here also comes
    // before the result buffers are allocated.
    std::int32_t status = pointproto_prototypeSize(builder.id, &collection, &given, &size, &refusal);
    if (status != POINTPROTO_OK) reportRefusal(status, refusal, context);

    Prototype p;
    // protoCount counts coordinates, whereas nProto below counts points: 3 points in 2 dimensions
    // use the first 6 values. The buffer is sized for the largest prototype, so its tail may stay
    // unused.
    std::vector<double> proto(static_cast<std::size_t>(size.protoCount));
    // Filled with -1, so that an entry the library leaves alone reads as unmatched.
    std::vector<std::int32_t> match(static_cast<std::size_t>(size.matchCount), -1);
    // The bar travels as an untyped pointer that the callback casts back to ProgressBar, so
    // nothing else may be passed here. It has to outlive the build call.
    const pointproto_run run{0, &ProgressBar::callback, &progress};
    std::int64_t nProto = 0;
    // A builder without a matching of its own gets a null pointer and a count of 0; its matching
    // is computed afterwards by trainMatching.
    status = pointproto_prototype(builder.id, &collection, &given, &run, proto.data(), size.protoCount, &nProto,
                                  builder.matching ? match.data() : nullptr, builder.matching ? size.matchCount : 0,
                                  &p.objective, &refusal);
    if (status != POINTPROTO_OK) reportRefusal(status, refusal, context);
    p.size = static_cast<std::size_t>(nProto);
    p.points.assign(proto.begin(), proto.begin() + static_cast<std::ptrdiff_t>(p.size * c.nDims));
    const double maxPoints = static_cast<double>(size.maxPoints);
    // The function given answers maxPoints for whichever setting id it is asked about, so a second
    // setting resolved this way would get the same value.
    p.settings = settings_.json(builder.settings, c.nDims, c.nPatterns(), [&](std::int32_t) { return maxPoints; });
    // Must come after p.size and p.points are set, as trainMatching reads the finished prototype
    // from p.
    p.protoMatch = builder.matching ? std::move(match) : trainMatching(builder, c, p, context);
    return p;
  }

  // The matching of a train prototype: the alignment of the edit distance
  // between the prototype and each train, with the costs the builder prices
  // it with (its metric's: the nearest-neighbour builder prices every
  // unmatched time with the insert cost).
  std::vector<std::int32_t> trainMatching(const Choice& builder, const Collection& c, const Prototype& p,
                                          const RefusalContext& context) const {
    const Choice& vp = metricById(POINTPROTO_METRIC_VP);
    const double shift = settings_.used(POINTPROTO_SETTING_SHIFT_COST, 1).front();
    const double insert = settings_.used(POINTPROTO_SETTING_INSERT_COST, 1).front();
    // With an insert cost of 1 and a delete cost of 3, a builder whose metric is vp is matched
    // with 1 and 3, any other with 1 and 1.
    const double remove = builder.metric == vp.id ? settings_.used(POINTPROTO_SETTING_DELETE_COST, 1).front() : insert;
    // Each entry points at one of the three local costs, which therefore have to live as long as
    // the loop below.
    const pointproto_setting_value costs[] = {{POINTPROTO_SETTING_SHIFT_COST, 1, &shift},
                                              {POINTPROTO_SETTING_INSERT_COST, 1, &insert},
                                              {POINTPROTO_SETTING_DELETE_COST, 1, &remove}};
    const pointproto_settings given{costs, 3};
    // One coordinate per point and no marks. The same prototype is the first argument of every
    // call, so inserting and deleting keep the same direction for all trains.
    const pointproto_points proto{p.points.data(), static_cast<std::int64_t>(p.size), 1, nullptr};
    std::vector<std::int32_t> out(c.nPoints(), -1);
    const Grouped g = group(c);
    for (std::size_t t = 0; t < c.nPatterns(); ++t) {
      // m1 gives the partners of the prototype's times and m2 those of the train's. Both must be
      // supplied at full size, but only m2 is kept, because the result is stored per point of the
      // collection.
      std::vector<std::int32_t> m1(p.size), m2(g.size(t));
      const pointproto_points train = itemPoints(g, t);
      pointproto_refusal refusal{};
      double d = 0.0;
      const std::int32_t status = pointproto_distance(vp.id, &proto, &train, &given, m1.data(), m2.data(), &d, 1,
                                                      &refusal);
      if (status != POINTPROTO_OK) reportRefusal(status, refusal, context);
      // members maps a position in the grouped order to one in file order. For a train at offset
      // 3, its point 2 is position 5, and its partner goes to out[members[5]]. Trains interleaved
      // in the file thus land in the right entries.
      for (std::size_t k = 0; k < m2.size(); ++k) out[g.members[static_cast<std::size_t>(g.offsets[t]) + k]] = m2[k];
    }
    return out;
  }

  std::string format(const Collection& c, const Prototype& p) const {
    const std::size_t nDims = c.nDims;
    // Spike-train prototypes are lists of times; pattern prototypes lists of points.
    const bool times = findChoice(builders(), method_)->trains;
    const Grouped g = group(c);
    // Per pattern, the prototype partner of each of its points in order.
    auto partners = [&](std::size_t t) {
      // Reads protoMatch through the same mapping that trainMatching writes it with, turning file
      // order back into the order within item t.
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
        // Times have a single coordinate, so the stored values already form the list; patterns
        // need to be cut into points below.
        j["prototype"] = p.points;
      } else {
        nlohmann::ordered_json points = nlohmann::ordered_json::array();
        // Point i takes the nDims values from i * nDims on: in 2 dimensions, point 1 is values 2
        // and 3.
        for (std::size_t i = 0; i < p.size; ++i)
          points.push_back(std::vector<double>(p.points.begin() + static_cast<std::ptrdiff_t>(i * nDims),
                                               p.points.begin() + static_cast<std::ptrdiff_t>((i + 1) * nDims)));
        j["prototype"] = points;
      }
      if (matching_) {
        nlohmann::ordered_json m = nlohmann::ordered_json::array();
        // Unmatched points keep their negative number here and in the csv; only the text output
        // turns it into a dash.
        for (std::size_t t = 0; t < c.nPatterns(); ++t) m.push_back({{"name", c.names[t]}, {"proto", partners(t)}});
        j["matching"] = m;
      }
      out << j.dump(2) << '\n';
    } else if (output_.format == "csv") {
      // A csv has one header and one kind of row, so --matching replaces the prototype's points
      // with the matching, where JSON and text give both. The point column restarts from 0 in each
      // item and is not the position in the file.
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
      // The singular is made by dropping the last letter, so a new unit must form its plural with
      // a plain s.
      out << method_ << " prototype of " << c.nPatterns() << " " << word << (c.nPatterns() == 1 ? "" : "s") << ": "
          << p.size << " " << (p.size == 1 ? unit.substr(0, unit.size() - 1) : unit) << ", objective "
          << rounded(p.objective) << '\n';
      if (times) {
        out << "times, in order of addition:";
        for (double t : p.points) out << ' ' << rounded(t);
        out << '\n';
      } else {
        out << "points, in order of addition (";
        // The names are parted by spaces inside the parentheses, in the same order as the values
        // of each row below.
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

  // The options write straight into these members during parsing, and run only reads them.
  std::string method_, file_;
  bool matching_ = false;
  InputOptions input_;
  OutputOptions output_;
  Settings settings_;
};

}  // namespace

// The list of settings at the top of the footer is generated from the builders, but the sentences
// below name the methods and their input by hand and need an edit when a builder is added.
std::unique_ptr<Command> addPrototype(CLI::App& parent, CLI::App*& sub) {
  sub = parent.add_subcommand("prototype", "The prototype of a collection of trains or patterns");
  sub->footer(settingsByChoice(builders()) + "\n" +
              "The prototype is the pattern that the builder grows point by point to lower the weighted sum\n"
              "of its distances to every item of the file. vp and msu read spike trains, grid and marginal\n"
              "point patterns (CSV). --matching gives, for every point of every item, its prototype partner\n"
              "(vp and msu: the alignment of the edit distance between the prototype and each train, with\n"
              "the costs the builder priced it with).\n\n"
              "Examples:\n"
              "  pointproto prototype --method vp --shift-cost 2 examples/data/trials.txt\n"
              "  pointproto prototype --method marginal --insert-cost 5 --delete-cost 5 --matching "
              "examples/data/cells.csv");
  return std::make_unique<PrototypeCommand>(*sub);
}

}  // namespace pointproto::cli
