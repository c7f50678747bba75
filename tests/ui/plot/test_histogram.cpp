// Histogram bins against numpy.histogram: equal-width bins from the data's
// extent (or a given range), the last bin closed, cumulative counts, automatic
// bin counts; and the handling of empty and non-finite input.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/ReferenceScript.h"
#include "ui/plot/PlotHistogram.h"

namespace {

// One reference case from the script. A default-constructed range means no range was given, and
// the first and last edges are the outer bin edges that numpy reports.
struct RefCase {
    std::string name;
    int bins = 0;
    bool cumulative = false;
    ImPlotRange range;
    std::vector<double> data, counts;
    double first_edge = 0, last_edge = 0;
};

// Splits the text on whitespace and converts each token with std::stod, which throws on a token
// that is not a number, so a malformed line fails the load.
std::vector<double> Numbers(const std::string& text) {
    std::vector<double> v;
    std::istringstream in(text);
    std::string tok;
    while (in >> tok) v.push_back(std::stod(tok));
    return v;
}

// Each output line starts with a keyword. "case" starts a new case; "data", "counts" and "edges"
// fill in the newest case. Lines of any other kind, and lines before the first case, are skipped.
std::vector<RefCase> LoadCases() {
    std::vector<RefCase> cases;
    for (const std::string& line : RunReferenceScript("histogram_reference.py")) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        std::string rest;
        std::getline(in, rest);
        if (kind == "case") {
            RefCase c;
            std::string rmin, rmax;
            int cum = 0;
            std::istringstream h(rest);
            h >> c.name >> c.bins >> cum >> rmin >> rmax;
            c.cumulative = cum != 0;
            // The script writes "nan" when a case has no range, so the case keeps its default
            // range and the bins come from the data's extent.
            if (rmin != "nan") c.range = ImPlotRange(std::stod(rmin), std::stod(rmax));
            cases.push_back(c);
        } else if (!cases.empty() && kind == "data") {
            cases.back().data = Numbers(rest);
        } else if (!cases.empty() && kind == "counts") {
            cases.back().counts = Numbers(rest);
        } else if (!cases.empty() && kind == "edges") {
            const std::vector<double> e = Numbers(rest);
            // Edges are kept only when exactly the first and last edge are given; otherwise both
            // stay 0 and the case will fail on them.
            if (e.size() == 2) {
                cases.back().first_edge = e[0];
                cases.back().last_edge = e[1];
            }
        }
    }
    return cases;
}

// The script runs once per suite. Both tests share the parsed cases, which are freed in teardown.
class HistogramVsNumpy : public ::testing::Test {
protected:
    static void SetUpTestSuite() { cases_ = new std::vector<RefCase>(LoadCases()); }
    static void TearDownTestSuite() {
        delete cases_;
        cases_ = nullptr;
    }
    static std::vector<RefCase>* cases_;
};
std::vector<RefCase>* HistogramVsNumpy::cases_ = nullptr;

TEST_F(HistogramVsNumpy, EveryCaseMatches) {
    // Ten cases are expected. This assertion stops the test before an incomplete set is compared.
    ASSERT_EQ(cases_->size(), 10u) << "reference script output incomplete";
    for (const RefCase& c : *cases_) {
        SCOPED_TRACE(c.name);
        PlotHistogramResult h;
        const ImPlotHistogramFlags flags = c.cumulative ? ImPlotHistogramFlags_Cumulative : 0;
        ASSERT_TRUE(PlotComputeHistogram(c.data, c.bins, c.range, flags, &h));
        ASSERT_EQ(h.Counts.size(), c.counts.size());
        for (size_t i = 0; i < c.counts.size(); ++i) EXPECT_EQ(h.Counts[i], c.counts[i]) << "bin " << i;
        EXPECT_DOUBLE_EQ(h.Min, c.first_edge);
        EXPECT_DOUBLE_EQ(h.Max, c.last_edge);
        // Every bin has the same width, so width times bin count must span the first to the last
        // edge.
        EXPECT_NEAR(h.Width * double(h.Counts.size()), c.last_edge - c.first_edge, 1e-9);
    }
}

TEST_F(HistogramVsNumpy, CumulativeSixtyFourBinsEndAtTheCount) {
    for (const RefCase& c : *cases_) {
        if (!c.cumulative || c.bins != 64) continue;
        SCOPED_TRACE(c.name);
        PlotHistogramResult h;
        ASSERT_TRUE(PlotComputeHistogram(c.data, 64, ImPlotRange(), ImPlotHistogramFlags_Cumulative, &h));
        ASSERT_EQ(h.Counts.size(), 64u);
        // In cumulative mode the last bin holds the whole count, here the number of input values,
        // and no bin is below the one before it.
        EXPECT_EQ(h.Counts.back(), double(c.data.size()));
        for (size_t i = 1; i < h.Counts.size(); ++i) EXPECT_GE(h.Counts[i], h.Counts[i - 1]);
    }
}

// Empty data with no range returns false and clears the three counts left from before; a null
// result pointer also gives false.
TEST(Histogram, NothingToCount) {
    PlotHistogramResult h;
    h.Counts.assign(3, 1.0);
    EXPECT_FALSE(PlotComputeHistogram({}, 64, ImPlotRange(), 0, &h));
    EXPECT_TRUE(h.Counts.empty());
    EXPECT_FALSE(PlotComputeHistogram({1.0}, 64, ImPlotRange(), 0, nullptr));
}

// A given range fixes the edges without data: four bins of width 1 over 0..4, each zero.
TEST(Histogram, GivenRangeWithoutDataGivesEmptyBins) {
    PlotHistogramResult h;
    ASSERT_TRUE(PlotComputeHistogram({}, 4, ImPlotRange(0, 4), 0, &h));
    ASSERT_EQ(h.Counts.size(), 4u);
    for (double c : h.Counts) EXPECT_EQ(c, 0);
}

// Density divides each count by the total times the width, so count times width summed over the
// bins is 1. Here that is eight values in four bins of width 1.
TEST(Histogram, DensityIntegratesToOne) {
    PlotHistogramResult h;
    ASSERT_TRUE(PlotComputeHistogram({0, 1, 1, 2, 3, 3, 3, 4}, 4, ImPlotRange(), ImPlotHistogramFlags_Density, &h));
    double area = 0;
    for (double c : h.Counts) area += c * h.Width;
    EXPECT_NEAR(area, 1.0, 1e-12);
}

// 10 and 20 fall outside 0..2. With them the total is 4, so bin 0 holds 1/(4 x 1) = 0.25; with
// NoOutliers the total is 2, giving 0.5.
TEST(Histogram, OutliersCountInTheDensityTotalUnlessLeftOut) {
    const std::vector<double> v{0.5, 1.5, 10, 20};
    PlotHistogramResult with, without;
    ASSERT_TRUE(PlotComputeHistogram(v, 2, ImPlotRange(0, 2), ImPlotHistogramFlags_Density, &with));
    ASSERT_TRUE(PlotComputeHistogram(v, 2, ImPlotRange(0, 2),
                                     ImPlotHistogramFlags_Density | ImPlotHistogramFlags_NoOutliers, &without));
    EXPECT_DOUBLE_EQ(with.Counts[0], 0.25);
    EXPECT_DOUBLE_EQ(without.Counts[0], 0.5);
}

// A positive count is used as given. For 100 values: Sqrt gives 10, Sturges ceil(1 + log2 100) =
// 8, Rice ceil(2 x cube root of 100) = ceil(9.28) = 10. Scott gives 1 when the spread is zero,
// empty data gives 1, and 0 takes the default rule, which gives 8 here.
TEST(Histogram, BinCountRules) {
    const std::vector<double> v(100, 1.0);
    EXPECT_EQ(PlotHistogramBinCount(64, v, 1), 64);
    EXPECT_EQ(PlotHistogramBinCount(ImPlotBin_Sqrt, v, 1), 10);
    EXPECT_EQ(PlotHistogramBinCount(ImPlotBin_Sturges, v, 1), 8);   // ceil(1 + 6.64)
    EXPECT_EQ(PlotHistogramBinCount(ImPlotBin_Rice, v, 1), 10);      // ceil(2 x 4.64)
    EXPECT_EQ(PlotHistogramBinCount(ImPlotBin_Scott, v, 1), 1);      // zero spread
    EXPECT_EQ(PlotHistogramBinCount(ImPlotBin_Sturges, {}, 1), 1);
    EXPECT_EQ(PlotHistogramBinCount(0, v, 1), 8);                    // 0: the default rule
}

}  // namespace
