#include "service/AnalysisValues.h"
#include "service/ServiceExitCodes.h"

#include <cmath>
#include <gmock/gmock.h>
#include <limits>
#include <set>

namespace sonavix::test {
namespace {

TEST(AnalysisValues, TruncatesThenLimitsToSixteenBits)
{
    const double inf = std::numeric_limits<double>::infinity();
    const AnalysisValueRow identity = {EngineKey::Tempo, 0.0, 1.0};
    struct Case {
        double x;
        int expected;
    } cases[] = {
        {0.0, 0},           {-0.9, 0},        {1234.99, 1234},   {32767.9, 32767},
        {-32768.9, -32768}, {40000.0, 32767}, {-1e300, -32768},  {1e300, 32767},
        {inf, 32767},       {-inf, -32768},   {std::nan(""), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mapAnalysisValue(c.x, identity), c.expected) << c.x;
    // A mono song's channel difference is 0: (0 - 11913) * 2.75052463695123, truncated.
    EXPECT_EQ(mapAnalysisValue(0.0, kAnalysisValueRows[0]), -32767);
    // Each row's expected range fills the 16-bit range: its centre maps to 0.
    for (const AnalysisValueRow& row : kAnalysisValueRows)
        EXPECT_EQ(mapAnalysisValue(-row.offset, row), 0) << int(row.selector);
}

TEST(AnalysisValues, EveryEngineQuantityHasOneValue)
{
    std::set<EngineKey> selectors;
    for (const AnalysisValueRow& row : kAnalysisValueRows)
        EXPECT_TRUE(selectors.insert(row.selector).second) << int(row.selector);
    EXPECT_EQ(selectors, std::set<EngineKey>(kEngineKeys.begin(), kEngineKeys.end()));
}

TEST(ServiceExitCodes, EveryCodeSurvivesTheEightBitStatus)
{
    std::set<int> statuses;
    for (int code : ServiceExit::kCodes) {
        EXPECT_TRUE(statuses.insert(serviceExitStatus(code)).second) << code;
        EXPECT_EQ(serviceCodeFromStatus(serviceExitStatus(code)), code);
    }
    EXPECT_EQ(serviceExitStatus(ServiceExit::kPrintLoadFailed), 233);
    EXPECT_EQ(serviceExitStatus(ServiceExit::kPrintWriteFailed), 234);
    EXPECT_EQ(serviceExitStatus(ServiceExit::kPrintOpenFailed), 235);
    EXPECT_EQ(serviceCodeFromStatus(77), 77);
}

} // namespace
} // namespace sonavix::test
