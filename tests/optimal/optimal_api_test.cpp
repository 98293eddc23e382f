// The C entry point of the batch library: results, and every refusal naming
// its argument and index while writing nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "pointproto_batch.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Arguments of one call, a valid one by default: two 2-D patterns of 3 and 2
// points, Euclidean, insertCost = deleteCost = 1.
struct Call {
  // Point i has coordinate k at index i + k * n, so these are (0, 0), (5, 0) and (9, 0), and
  // points1[4] is coordinate 1 of point 1.
  std::vector<double> points1{0, 5, 9, 0, 0, 0};  // column-major 3 x 2
  std::vector<double> points2{0.5, 9.25, 0, 0};   // 2 x 2
  int64_t n1 = 3, n2 = 2;
  int32_t nDims = 2;
  std::vector<double> weights{1, 1};
  std::vector<int32_t> kinds{1, 1};
  double power = 1, insertCost = 1, deleteCost = 1;
  // Each flag makes run() pass NULL in place of that argument, while the member keeps its contents
  // for the checks after the call.
  bool nullWeights = false, nullKinds = false, nullPoints1 = false, nullMatch2 = false, nullDist = false;
  // Longer than either pattern and filled with 99, which is neither -1 nor an index in use here,
  // so a stray write shows up.
  std::vector<int32_t> match1 = std::vector<int32_t>(8, 99), match2 = std::vector<int32_t>(8, 99);
  double dist = 123;
  char message[256] = "untouched";

  // messageSize may be smaller than the buffer, to test truncation, but must not exceed
  // sizeof(message).
  int32_t run(int64_t messageSize = sizeof(message)) {
    return pointproto_optimalDistance(nullPoints1 ? nullptr : points1.data(), n1, points2.data(), n2, nDims,
                                      nullWeights ? nullptr : weights.data(), nullKinds ? nullptr : kinds.data(), power,
                                      insertCost, deleteCost, match1.data(), nullMatch2 ? nullptr : match2.data(),
                                      nullDist ? nullptr : &dist, message, messageSize);
  }
};

TEST(OptimalApi, DistanceAndMatching) {
  Call c;
  ASSERT_EQ(c.run(), POINTPROTO_OK) << c.message;
  EXPECT_STREQ(c.message, "");
  // 0 pairs with 0.5 at cost 0.5 and 9 with 9.25 at cost 0.25, both below the 2 that leaving the
  // two points unmatched would cost. The point at 5 has no partner left, so it gets -1 and adds
  // deleteCost 1, for a total of 1.75.
  EXPECT_EQ(std::vector<int32_t>(c.match1.begin(), c.match1.begin() + 3), (std::vector<int32_t>{0, -1, 1}));
  EXPECT_EQ(std::vector<int32_t>(c.match2.begin(), c.match2.begin() + 2), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(c.match1[3], 99) << "nothing beyond n1 entries is written";
  EXPECT_EQ(c.dist, (0.5 + 0.25) + 1.0) << "the direct sum: pair costs, then the unmatched point";

  // NULL weights and kinds mean weight 1, Euclidean group.
  Call defaults;
  defaults.nullWeights = defaults.nullKinds = true;
  ASSERT_EQ(defaults.run(), POINTPROTO_OK);
  EXPECT_EQ(defaults.dist, c.dist);
  // Compares all eight entries, so the 99s past n1 must survive here too.
  EXPECT_EQ(defaults.match1, c.match1);

  // Empty patterns need no arrays.
  EXPECT_EQ(pointproto_optimalDistance(nullptr, 0, nullptr, 0, 1, nullptr, nullptr, 1, 1, 1, nullptr, nullptr, &c.dist,
                                       nullptr, 0),
            POINTPROTO_OK);
  // dist still held 1.75 from the first call, so the zero was written by this one.
  EXPECT_EQ(c.dist, 0.0);
}

TEST(OptimalApi, RefusalsNameTheArgumentAndWriteNothing) {
  struct Case {
    const char* name;
    void (*change)(Call&);
    int32_t status;
    // The messages use their own names for the arguments: x and y for points1 and points2,
    // dimWeights for weights, out for dist.
    const char* says;  // part of the message
  };
  // Each change breaks one rule of a valid call. 1 << 31 is one more than the largest int32_t, and
  // the arrays do not grow with the changed counts, so a count has to be refused before any point
  // is read. 1e308 is finite, but twice that exceeds the largest double, about 1.8e308.
  const Case cases[] = {
      {"nDims 0", [](Call& c) { c.nDims = 0; }, POINTPROTO_INVALID_ARGUMENT, "nDims"},
      {"negative n1", [](Call& c) { c.n1 = -1; }, POINTPROTO_INVALID_ARGUMENT, "x: the count -1"},
      {"n2 beyond 32 bits", [](Call& c) { c.n2 = int64_t{1} << 31; }, POINTPROTO_INVALID_ARGUMENT,
       "y: the count 2147483648"},
      {"NULL points1", [](Call& c) { c.nullPoints1 = true; }, POINTPROTO_INVALID_ARGUMENT, "x is NULL"},
      {"NULL match2", [](Call& c) { c.nullMatch2 = true; }, POINTPROTO_INVALID_ARGUMENT, "match2 is NULL"},
      {"NULL dist", [](Call& c) { c.nullDist = true; }, POINTPROTO_INVALID_ARGUMENT, "out is NULL"},
      {"NaN coordinate", [](Call& c) { c.points1[4] = kNaN; }, POINTPROTO_INVALID_ARGUMENT,
       "x, point 1, coordinate 1 is NaN"},
      {"infinite coordinate", [](Call& c) { c.points2[1] = -kInf; }, POINTPROTO_INVALID_ARGUMENT,
       "y, point 1, coordinate 0 is -infinity"},
      {"negative weight", [](Call& c) { c.weights[1] = -1; }, POINTPROTO_INVALID_ARGUMENT, "dimWeights[1]"},
      {"NaN weight", [](Call& c) { c.weights[0] = kNaN; }, POINTPROTO_INVALID_ARGUMENT, "dimWeights[0]"},
      {"power 0", [](Call& c) { c.power = 0; }, POINTPROTO_INVALID_ARGUMENT, "power"},
      {"infinite power", [](Call& c) { c.power = kInf; }, POINTPROTO_INVALID_ARGUMENT, "power"},
      {"negative insertCost", [](Call& c) { c.insertCost = -0.5; }, POINTPROTO_INVALID_ARGUMENT, "insertCost"},
      {"NaN deleteCost", [](Call& c) { c.deleteCost = kNaN; }, POINTPROTO_INVALID_ARGUMENT, "deleteCost"},
      {"costs whose sum overflows", [](Call& c) { c.insertCost = c.deleteCost = 1e308; }, POINTPROTO_INVALID_ARGUMENT,
       "insertCost: these costs"},
  };
  for (const Case& k : cases) {
    // A fresh Call per case keeps one change from reaching the next and restores the fill values
    // checked below.
    Call c;
    k.change(c);
    EXPECT_EQ(c.run(), k.status) << k.name;
    EXPECT_NE(std::string(c.message).find(k.says), std::string::npos) << k.name << ": " << c.message;
    EXPECT_EQ(c.match1, std::vector<int32_t>(8, 99)) << k.name;
    EXPECT_EQ(c.match2, std::vector<int32_t>(8, 99)) << k.name;
    EXPECT_EQ(c.dist, 123) << k.name;
  }
}

TEST(OptimalApi, MessageFitsItsBuffer) {
  Call c;
  c.nDims = 0;
  // Overwrites every byte, terminator included, so strlen can stop at 7 only if the call itself
  // ended the text there: 7 characters and the null fill the 8 bytes.
  std::memset(c.message, 'x', sizeof(c.message));
  EXPECT_EQ(c.run(8), POINTPROTO_INVALID_ARGUMENT);
  EXPECT_EQ(std::strlen(c.message), 7u);
  EXPECT_EQ(c.message[8], 'x') << "nothing past messageSize";
  Call quiet;
  quiet.nDims = 0;
  // With no message buffer at all, the refusal still comes back as the status.
  EXPECT_EQ(pointproto_optimalDistance(quiet.points1.data(), 3, quiet.points2.data(), 2, 0, nullptr, nullptr, 1, 1, 1,
                                       quiet.match1.data(), quiet.match2.data(), &quiet.dist, nullptr, 0),
            POINTPROTO_INVALID_ARGUMENT);
}

}  // namespace
