// The checked profile of the edit distance against the checked distance at
// random shift costs and at the breakpoints, on trains in any order, and
// its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "batch_support.h"

namespace pointproto::testing {
namespace {

// Outcome of one pointproto_vpProfile call. After success pieces holds just the pieces found;
// after a refusal it keeps its full capacity, still filled with the -1 marks from profile()
// wherever the call wrote nothing.
struct Profile {
  std::int32_t status = -1;
  std::vector<pointproto_profile_piece> pieces;
  pointproto_refusal refusal{};
};

Profile profile(const Item& a, const Item& b, double ins, double del, std::int64_t capacity) {
  Profile r;
  r.pieces.assign(static_cast<std::size_t>(std::max<std::int64_t>(capacity, 0)), {-1, -1, -1, -1});
  const pointproto_points x{a.values.data(), a.n, 1, nullptr}, y{b.values.data(), b.n, 1, nullptr};
  const pointproto_setting_value v[] = {{POINTPROTO_SETTING_INSERT_COST, 1, &ins},
                                        {POINTPROTO_SETTING_DELETE_COST, 1, &del}};
  const pointproto_settings s{v, 2};
  std::int64_t count = -1;
  r.status = pointproto_vpProfile(&x, &y, &s, r.pieces.data(), capacity, &count, &r.refusal);
  if (r.status == POINTPROTO_OK) r.pieces.resize(static_cast<std::size_t>(count));
  return r;
}

double checkedVp(const Item& a, const Item& b, double q, double ins, double del) {
  const pointproto_points x{a.values.data(), a.n, 1, nullptr}, y{b.values.data(), b.n, 1, nullptr};
  const pointproto_setting_value v[] = {{POINTPROTO_SETTING_SHIFT_COST, 1, &q},
                                        {POINTPROTO_SETTING_INSERT_COST, 1, &ins},
                                        {POINTPROTO_SETTING_DELETE_COST, 1, &del}};
  const pointproto_settings s{v, 3};
  double d = -1;
  pointproto_refusal refusal{};
  // An EXPECT and not an ASSERT, which can't be used in a function that returns a value.
  EXPECT_EQ(pointproto_distance(POINTPROTO_METRIC_VP, &x, &y, &s, nullptr, nullptr, &d, 1, &refusal), POINTPROTO_OK);
  return d;
}

// Value at q of the last piece that starts at or below it. Needs at least one piece, in ascending
// order of from. With pieces from 0, 0.5 and 4, q = 0.5 takes the second: a breakpoint belongs to
// the piece on its right.
double at(const std::vector<pointproto_profile_piece>& p, double q) {
  std::size_t r = 0;
  while (r + 1 < p.size() && p[r + 1].from <= q) ++r;
  return p[r].slope * q + p[r].intercept;
}

TEST(CheckedVpProfile, AgreesWithTheCheckedDistanceAtEveryQ) {
  std::mt19937 rng(31);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int trial = 0; trial < 150; ++trial) {
    const Flat c = randomCollection(rng, 2, 1, 20, 30, trial % 2 == 0);  // unsorted half the time
    const Item &a = c.items[0], &b = c.items[1];
    const double ins = trial % 3 ? 1.0 : 0.5, del = trial % 4 ? 1.0 : 2.0;
    // The pairs number from 0 to the shorter length, and for a given number only the smallest
    // total shift counts, so there is at most one piece for each.
    const Profile p = profile(a, b, ins, del, std::min(a.n, b.n) + 1);
    ASSERT_EQ(p.status, POINTPROTO_OK);
    ASSERT_EQ(p.pieces.front().from, 0.0);
    ASSERT_EQ(p.pieces.back().slope, 0.0);
    std::vector<double> qs = {0.0};
    for (const auto& piece : p.pieces) qs.push_back(piece.from);
    // Factors of 2^-4 to 2^5 spread the random costs over several scales, all below 32.
    for (int k = 0; k < 10; ++k) qs.push_back(std::ldexp(unit(rng), static_cast<int>(rng() % 10) - 4));
    for (const double q : qs) {
      const double d = checkedVp(a, b, q, ins, del);
      ASSERT_NEAR(at(p.pieces, q), d, 1e-12 * (1 + d)) << show(a) << " " << show(b) << " q " << q;
    }
  }
}

TEST(CheckedVpProfile, Refusals) {
  const Item a{{1, 2, 3}, 3}, b{{2.5, 7}, 2};
  // By hand at unit costs: two pairs cost 4.5 q + 1, one pair 0.5 q + 3, none 5. The lines cross
  // at q = 0.5 and q = 4, so three pieces come out and capacity 3 just holds them.
  const Profile enough = profile(a, b, 1, 1, 3);
  ASSERT_EQ(enough.status, POINTPROTO_OK);
  ASSERT_GE(enough.pieces.size(), 2u);  // 2.5 pairs with 2 or 3, 7 with 3: more than one piece
  const Profile fewer = profile(a, b, 1, 1, static_cast<std::int64_t>(enough.pieces.size()) - 1);
  EXPECT_EQ(fewer.refusal.reason, POINTPROTO_REASON_OUTPUT_SIZE);
  EXPECT_EQ(fewer.pieces[0].pairs, -1);  // nothing written
  EXPECT_EQ(profile(a, b, -1, 1, 3).refusal.reason, POINTPROTO_REASON_BELOW_RANGE);
  const Item nan{{1, std::nan("")}, 2};
  EXPECT_EQ(profile(nan, b, 1, 1, 3).refusal.reason, POINTPROTO_REASON_NOT_FINITE);
  // Too large a table: refused before any working memory is asked for.
  Item big;
  big.n = 5000;
  big.values.resize(5000);
  for (int i = 0; i < 5000; ++i) big.values[static_cast<std::size_t>(i)] = i;
  // Room for 5000 + 1 pieces is enough, so the refusal comes from the size of the trains and not
  // from the output.
  const Profile large = profile(big, big, 1, 1, 5001);
  EXPECT_EQ(large.status, POINTPROTO_TOO_LARGE);
  EXPECT_EQ(large.refusal.reason, POINTPROTO_REASON_SIZE);
  // Empty trains: one piece, no pair.
  const Profile empty = profile(Item{}, b, 1, 0.5, 1);
  ASSERT_EQ(empty.status, POINTPROTO_OK);
  ASSERT_EQ(empty.pieces.size(), 1u);
  // Both times of b are inserted at 1 each; the delete cost 0.5 would give 1.0.
  EXPECT_EQ(empty.pieces[0].intercept, 2.0);
}

}  // namespace
}  // namespace pointproto::testing
