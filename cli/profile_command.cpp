// pointproto profile: the edit distance of two trains as a function of the
// shift cost, exactly: its pieces, each a line in the shift cost q.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <sstream>

#include "command.h"
#include "format.h"
#include "metric.h"

namespace pointproto::cli {
namespace {

// The settings the profile reads: vp's costs of an unmatched time (the
// shift cost is the variable).
const std::vector<std::int32_t> kProfileSettings = {POINTPROTO_SETTING_INSERT_COST, POINTPROTO_SETTING_DELETE_COST};

// Fills s with spaces up to width and returns it unchanged when it is already that wide. The
// comparison comes first because the sizes are unsigned and a negative difference would wrap:
// "abc" gains two spaces at width 5 and none at width 2.
std::string padded(const std::string& s, std::size_t width) {
  return s + std::string(width > s.size() ? width - s.size() : 0, ' ');
}

// One run loads the file, asks the library once for all the pieces, and prints them in the format
// asked for. CLI11 keeps references to file_ and pair_, so the object must stay alive and at its
// address until the command line has been parsed.
class ProfileCommand : public Command {
 public:
  explicit ProfileCommand(CLI::App& app) {
    app.add_option("FILE", file_, "input file of spike trains, - for standard input")->required();
    app.add_option("--pair", pair_, "the two trains, by number from 1 or by label [1,2]")->type_name("I,J");
    input_.add(app);
    output_.add(app, false);
    // The same list is used here, in forCall and in the JSON settings, so the costs a user can
    // give, those sent to the library and those reported stay the same.
    settings_.addOptions(app, kProfileSettings);
  }

  const OutputOptions& output() const override { return output_; }

  std::string run(const CommandLine& line) override {
    const Choice& vp = metricById(POINTPROTO_METRIC_VP);
    const Collection c = load(file_, input_.formatFor(true), input_);
    requireTrains(c, "profile");
    refuseMarks(c, nullptr, "profiles");
    // a and b index the collection from 0, while the user counts from 1: --pair 1,3 gives a = 0
    // and b = 2.
    const auto [a, b] = chosenPair(c, pair_, line);
    const Grouped g = group(c);
    const pointproto_points x = itemPoints(g, a), y = itemPoints(g, b);
    const std::vector<pointproto_setting_value> values = settings_.forCall(kProfileSettings);
    // given borrows the buffer of values, which must therefore stay alive and unchanged until the
    // library call returns.
    const pointproto_settings given{values.data(), static_cast<std::int64_t>(values.size())};
    const RefusalContext context{line,
                                 1,
                                 2,
                                 "trains",
                                 [&](const pointproto_refusal& r) -> std::optional<InputError> {
                                   // The library knows the two trains only as its arguments X and
                                   // Y. a and b turn them back into items of the collection, so
                                   // that the error can name a place in the file; a refusal of
                                   // another argument has no such place.
                                   if (r.argument == POINTPROTO_ARG_X) return placeOf(c, g, std::int64_t(a), r.point);
                                   if (r.argument == POINTPROTO_ARG_Y) return placeOf(c, g, std::int64_t(b), r.point);
                                   return std::nullopt;
                                 },
                                 c.source};
    // min(n1, n2) + 1 pieces always suffice.
    std::vector<pointproto_profile_piece> pieces(std::min(g.size(a), g.size(b)) + 1);
    // Receives the number of pieces filled, while pieces.size() tells the library how many fit.
    // Trains of 3 and 5 times give room for 4.
    std::int64_t count = 0;
    pointproto_refusal refusal{};
    const std::int32_t status = pointproto_vpProfile(&x, &y, &given, pieces.data(),
                                                     static_cast<std::int64_t>(pieces.size()), &count, &refusal);
    // Tested before the general refusal, so that the message can give both sizes and name a
    // command that still works for such trains.
    if (status == POINTPROTO_TOO_LARGE)
      throw RunError{"the profile of trains of " + std::to_string(g.size(a)) + " and " + std::to_string(g.size(b)) +
                     " times is beyond the work and memory the library gives a profile (its work grows as n1 * n2 * "
                     "min(n1, n2), about 2^36 at most: equal trains of some 4000 times); --shift-costs with "
                     "pointproto distance gives the distance at any list of shift costs"};
    if (status != POINTPROTO_OK) reportRefusal(status, refusal, context);
    // Drops the unfilled entries. This must precede any use of the function below, which takes the
    // last entry for the last piece and would otherwise end a real piece at the start of an unused
    // one.
    pieces.resize(static_cast<std::size_t>(count));
    // A piece stores only its start, so its end is read from the next one, and the last is open.
    // Starts of 0, 0.5 and 2 give ends of 0.5, 2 and infinity.
    auto to = [&](std::size_t r) { return r + 1 < pieces.size() ? pieces[r + 1].from : INFINITY; };

    std::ostringstream out;
    const std::string nameA = "train " + c.names[a], nameB = "train " + c.names[b];
    if (output_.format == "json") {
      auto j = jsonHeader("profile", libraryVersion());
      j["input"] = jsonInput(c);
      j["metric"] = vp.name;
      j["settings"] = settings_.json(kProfileSettings, 1, 2);
      j["first"] = {{"number", a + 1}, {"name", c.names[a]}, {"points", g.size(a)}};
      j["second"] = {{"number", b + 1}, {"name", c.names[b]}, {"points", g.size(b)}};
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      // JSON has no literal for infinity, so the end of each piece passes through jsonNumber; the
      // other fields are finite values or counts and go in directly.
      for (std::size_t r = 0; r < pieces.size(); ++r)
        list.push_back({{"from", pieces[r].from},
                        {"to", jsonNumber(to(r))},
                        {"pairs", pieces[r].pairs},
                        {"slope", pieces[r].slope},
                        {"intercept", pieces[r].intercept}});
      j["pieces"] = list;
      out << j.dump(2) << '\n';
    } else if (output_.format == "csv") {
      out << "from,to,pairs,slope,intercept\n";
      for (std::size_t r = 0; r < pieces.size(); ++r)
        out << number(pieces[r].from) << ',' << number(to(r)) << ',' << pieces[r].pairs << ','
            << number(pieces[r].slope) << ',' << number(pieces[r].intercept) << '\n';
    } else {
      out << vp.name << " distance from " << nameA << " to " << nameB
          << " as a function of the shift cost q, one line per number of pairs:\n";
      // The headings are the first row of the table, so the widths measured below take them into
      // account too.
      std::vector<std::vector<std::string>> table = {{"q from", "q to", "pairs", "distance"}};
      for (std::size_t r = 0; r < pieces.size(); ++r)
        table.push_back({rounded(pieces[r].from), rounded(to(r)), std::to_string(pieces[r].pairs),
                         rounded(pieces[r].slope) + " q + " + rounded(pieces[r].intercept)});
      std::vector<std::size_t> width(4, 0);
      for (const auto& row : table)
        for (std::size_t k = 0; k < 4; ++k) width[k] = std::max(width[k], row[k].size());
      for (const auto& row : table) {
        std::string text = "  ";
        // Two extra spaces part the columns, and the last one is left unpadded so that no line
        // ends in blanks. A column whose widest cell is "q from" takes 8 characters.
        for (std::size_t k = 0; k < 4; ++k) text += k + 1 < 4 ? padded(row[k], width[k] + 2) : row[k];
        out << text << '\n';
      }
    }
    return out.str();
  }

 private:
  std::string file_, pair_;
  InputOptions input_;
  OutputOptions output_;
  Settings settings_;
};

}  // namespace

// Hands the new subcommand back through sub as well as registering the options on it. The caller
// has to keep the returned command until it has parsed and run it.
std::unique_ptr<Command> addProfile(CLI::App& parent, CLI::App*& sub) {
  sub = parent.add_subcommand("profile", "The edit distance (vp) of two trains as a function of the shift cost");
  sub->footer(
      "The distance at shift cost q is the least, over the number k of pairs, of q * S_k plus the\n"
      "unmatched costs, S_k the least total time difference of k pairs: concave and piecewise linear,\n"
      "one piece per k that is ever the least (at most min(n1, n2) + 1). Each piece holds from its q\n"
      "to the next one's: distance = slope * q + intercept, slope = S_k. The work grows as\n"
      "n1 * n2 * min(n1, n2): trains of some 4000 times are refused.\n\n"
      "Examples:\n"
      "  pointproto profile examples/data/trials.txt --pair 1,3\n"
      "  pointproto profile --insert-cost 2 --delete-cost 2 --format csv examples/data/trials.txt");
  return std::make_unique<ProfileCommand>(*sub);
}

}  // namespace pointproto::cli
