// vp at a list of shift costs through the checked family: every distance
// and every matrix of the list equal to the one-cost call at that cost, to
// the bit (q = +inf: the call at a cost so large that only coincident
// times pair), and its refusals.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "batch_support.h"

namespace pointproto::testing {
namespace {

const double kInf = std::numeric_limits<double>::infinity();

// The entries hold the addresses of the arguments, which is why ins and del come by reference:
// copies would be gone when the function returns. The caller keeps shifts, ins and del alive until
// the last call that uses the settings.
std::vector<pointproto_setting_value> vpSettings(const std::vector<double>& shifts, const double& ins,
                                                 const double& del) {
  return {{POINTPROTO_SETTING_SHIFT_COSTS, static_cast<std::int64_t>(shifts.size()), shifts.data()},
          {POINTPROTO_SETTING_INSERT_COST, 1, &ins},
          {POINTPROTO_SETTING_DELETE_COST, 1, &del}};
}

// The one-cost call; q = +inf stands for 1e300 (times on a grid of 1/4).
std::vector<pointproto_setting_value> oneCost(const double& q, const double& ins, const double& del) {
  // q goes in by address as well, so the tests first put the cost into a local variable and don't
  // pass the conditional expression itself.
  return {{POINTPROTO_SETTING_SHIFT_COST, 1, &q},
          {POINTPROTO_SETTING_INSERT_COST, 1, &ins},
          {POINTPROTO_SETTING_DELETE_COST, 1, &del}};
}

Flat quarterCollection(std::mt19937& rng, std::size_t count, bool sorted) {
  Flat c = randomCollection(rng, count, 1, 30, 40, sorted);
  // The divided items go into a new Flat through add, since a Flat also keeps the values in one
  // array beside its items, which dividing the items in place would not reach. Division by 4 is
  // exact in binary, so coincident times stay coincident.
  Flat q(1);
  for (Item item : c.items) {
    for (double& v : item.values) v /= 4;
    q.add(item);
  }
  return q;
}

TEST(CheckedVpShifts, DistancesEqualTheOneCostCalls) {
  std::mt19937 rng(12);
  // 0.5 comes after +inf, so the list is not in ascending order and result k has to follow the
  // place in the list, not the rank of the cost.
  const std::vector<double> shifts = {0, 1, 2, 5, 10, 20, 50, 100, 200, kInf, 0.5};
  for (int trial = 0; trial < 60; ++trial) {
    const Flat c = quarterCollection(rng, 2, trial % 2 == 0);
    // Trials divisible by 3 insert at 0.5 and those divisible by 5 delete at 0.75; trial 15 has
    // both, trial 1 has unit costs.
    const double ins = trial % 3 ? 1.0 : 0.5, del = trial % 5 ? 1.0 : 0.75;
    const auto given = vpSettings(shifts, ins, del);
    const pointproto_settings s{given.data(), static_cast<std::int64_t>(given.size())};
    const pointproto_points x{c.items[0].values.data(), c.items[0].n, 1, nullptr};
    const pointproto_points y{c.items[1].values.data(), c.items[1].n, 1, nullptr};
    std::vector<double> d(shifts.size(), -1);
    pointproto_refusal refusal{};
    ASSERT_EQ(pointproto_distance(POINTPROTO_METRIC_VP, &x, &y, &s, nullptr, nullptr, d.data(),
                                  static_cast<std::int64_t>(d.size()), &refusal),
              POINTPROTO_OK);
    for (std::size_t k = 0; k < shifts.size(); ++k) {
      // Distinct times are at least 0.25 apart, so shifting one costs at least 2.5e299, far more
      // than a deletion and an insertion, while a coincident pair costs 0 * 1e300 = 0.
      const double q = shifts[k] == kInf ? 1e300 : shifts[k];
      const auto one = oneCost(q, ins, del);
      const pointproto_settings s1{one.data(), 3};
      double single = -1;
      ASSERT_EQ(pointproto_distance(POINTPROTO_METRIC_VP, &x, &y, &s1, nullptr, nullptr, &single, 1, &refusal),
                POINTPROTO_OK);
      ASSERT_TRUE(sameBits(d[k], single)) << "q " << shifts[k] << " " << show(c.items[0]) << show(c.items[1]);
    }
  }
}

TEST(CheckedVpShifts, MatricesEqualTheOneCostMatrices) {
  std::mt19937 rng(13);
  const std::vector<double> shifts = {1, 2, 5, 10, 20, 50, 100, 200, 0, kInf};
  const double ins = 1, del = 1;
  for (const bool sorted : {true, false}) {
    const Flat c = quarterCollection(rng, 40, sorted);
    const pointproto_collection view = c.view();
    const std::size_t pairs = c.items.size() * (c.items.size() - 1) / 2;
    for (const std::int32_t threads : {1, 4}) {
      const pointproto_run run{threads, nullptr, nullptr};
      const auto given = vpSettings(shifts, ins, del);
      const pointproto_settings s{given.data(), 3};
      // One triangle after another in the order of the costs: 40 trains make 780 pairs, so ten
      // costs take 7800 entries, and entry e for the cost at index 2 sits at 1560 + e.
      std::vector<double> all(pairs * shifts.size(), -1);
      pointproto_refusal refusal{};
      ASSERT_EQ(pointproto_pairwise(POINTPROTO_METRIC_VP, &view, &s, &run, all.data(),
                                    static_cast<std::int64_t>(all.size()), &refusal),
                POINTPROTO_OK);
      for (std::size_t k = 0; k < shifts.size(); ++k) {
        const double q = shifts[k] == kInf ? 1e300 : shifts[k];
        const auto one = oneCost(q, ins, del);
        const pointproto_settings s1{one.data(), 3};
        std::vector<double> single(pairs, -1);
        ASSERT_EQ(pointproto_pairwise(POINTPROTO_METRIC_VP, &view, &s1, &run, single.data(),
                                      static_cast<std::int64_t>(pairs), &refusal),
                  POINTPROTO_OK);
        for (std::size_t e = 0; e < pairs; ++e)
          ASSERT_TRUE(sameBits(all[k * pairs + e], single[e])) << "q " << shifts[k] << " entry " << e;
      }
      // The block between two collections, rows 3 .. 9.
      std::vector<double> block(7 * c.items.size() * shifts.size(), -1);
      // The row end is exclusive: 3 to 10 gives 7 rows of 40 columns, 280 cells for each cost.
      // Both sides are the same collection, so the block also holds pairs of a train with itself,
      // such as row 3 with column 3.
      ASSERT_EQ(pointproto_cross(POINTPROTO_METRIC_VP, &view, &view, 3, 10, &s, &run, block.data(),
                                 static_cast<std::int64_t>(block.size()), &refusal),
                POINTPROTO_OK);
      const std::size_t cells = 7 * c.items.size();
      for (std::size_t k = 0; k < shifts.size(); ++k) {
        const double q = shifts[k] == kInf ? 1e300 : shifts[k];
        const auto one = oneCost(q, ins, del);
        const pointproto_settings s1{one.data(), 3};
        std::vector<double> single(cells, -1);
        ASSERT_EQ(pointproto_cross(POINTPROTO_METRIC_VP, &view, &view, 3, 10, &s1, &run, single.data(),
                                   static_cast<std::int64_t>(cells), &refusal),
                  POINTPROTO_OK);
        for (std::size_t e = 0; e < cells; ++e) ASSERT_TRUE(sameBits(block[k * cells + e], single[e]));
      }
    }
  }
}

TEST(CheckedVpShifts, Refusals) {
  const Item a{{1, 2, 3}, 3}, b{{2.5}, 1};
  const pointproto_points x{a.values.data(), a.n, 1, nullptr}, y{b.values.data(), b.n, 1, nullptr};
  const std::vector<double> shifts = {1, 2};
  const double one = 1, negative = -1;
  double d[2] = {-1, -1};
  std::int32_t m1[3];
  // Gives back only the reason, so success shows as POINTPROTO_REASON_NONE. The calls share one d,
  // which is not reset between them.
  auto call = [&](std::vector<pointproto_setting_value> given, std::int64_t count, std::int32_t* match) {
    const pointproto_settings s{given.data(), static_cast<std::int64_t>(given.size())};
    pointproto_refusal refusal{};
    pointproto_distance(POINTPROTO_METRIC_VP, &x, &y, &s, match, nullptr, d, count, &refusal);
    return refusal.reason;
  };
  const pointproto_setting_value list{POINTPROTO_SETTING_SHIFT_COSTS, 2, shifts.data()};
  EXPECT_EQ(call({list, {POINTPROTO_SETTING_SHIFT_COST, 1, &one}}, 2, nullptr), POINTPROTO_REASON_SETTING_TWICE);
  EXPECT_EQ(call({list}, 1, nullptr), POINTPROTO_REASON_OUTPUT_SIZE);
  // Costs and output room are those of the accepted call further down; only the match array
  // differs.
  EXPECT_EQ(call({list}, 2, m1), POINTPROTO_REASON_NO_MATCHING);
  // A list of one cost with room for one distance, so it is the value that is refused and not a
  // length.
  EXPECT_EQ(call({{POINTPROTO_SETTING_SHIFT_COSTS, 1, &negative}}, 1, nullptr), POINTPROTO_REASON_BELOW_RANGE);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(call({{POINTPROTO_SETTING_SHIFT_COSTS, 1, &nan}}, 1, nullptr), POINTPROTO_REASON_NOT_FINITE);
  // The refusals so far have left the first entry alone. This has to stand before the accepted
  // call, which overwrites it.
  EXPECT_EQ(d[0], -1.0);
  EXPECT_EQ(call({list}, 2, nullptr), POINTPROTO_REASON_NONE);
  EXPECT_EQ(d[0], 2.5);  // q = 1: 2.5 pairs with 2 or 3 (0.5), two times deleted (2)
  EXPECT_EQ(d[1], 3.0);  // q = 2: the pair costs 1, plus 2; no pair would cost 4
}

}  // namespace
}  // namespace pointproto::testing
