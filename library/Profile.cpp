#include "library/Profile.h"

#include "library/Song.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"

namespace sonavix {

const std::array<double, kAnalysisValueCount> defaultAnalysisMeans = {
    -25404.999046, -24742.262251, -18547.591500, -31754.575406, -523.694460,   14391.550308,
    -27323.993041, -31948.972836, -31508.581337, -5144.848391,  -25688.187734, 14686.942358,
    -25633.997263, -5358.020598,  -25981.289048, -31049.681890, -3256.172642,  -19707.154991,
    -21084.068345, -11900.054883, -24583.422439, -31624.352065, -32112.252414, -8432.629597,
    -20155.801248, -3105.092698,  -15151.363953, -30417.993303, -14925.016817, -1273.084743,
    -3491.574719,  -21746.864669, -16076.930397, -29812.293290, -32127.421967,
};

const std::array<double, kAnalysisValueCount> defaultAnalysisDeviations = {
    4709.235558, 4116.363294, 7298.056235,  1563.344923,  13322.002378, 14126.798199, 11322.973169,
    1118.400648, 1630.489196, 7161.611467,  2005.115174,  7900.624274,  9510.275506,  7479.123557,
    8180.483163, 2795.462594, 7503.068768,  2915.498047,  10847.497438, 7859.674460,  7734.065567,
    1696.761077, 3034.979081, 11656.008303, 13819.841418, 11236.818109, 11025.095397, 7354.811904,
    6386.584430, 5299.885486, 6145.087916,  5947.231131,  8620.095857,  8463.916376,  2814.583278,
};

int sumAnalysedValues(std::span<Song* const> songs, std::array<double, kAnalysisValueCount>& sums)
{
    int analysed = 0;
    for (size_t i = 0; i < songs.size(); ++i) {
        // Song records lie scattered over the heap: ask for the next ones early.
        if (i + 4 < songs.size())
            __builtin_prefetch(&songs[i + 4]->flags);
        const Song* song = songs[i];
        if (!song->isAnalysed())
            continue;
        ++analysed;
        for (int c = 0; c < kAnalysisValueCount; ++c)
            sums[c] += song->values[c];
    }
    return analysed;
}

std::unique_ptr<Profile> profileFromSongs(std::span<Song* const> songs, int minimum,
                                          const LibraryStatistics& statistics)
{
    std::array<double, kAnalysisValueCount> sums{};
    const int analysed = sumAnalysedValues(songs, sums);
    return profileFromSums(sums, analysed, minimum, statistics);
}

std::unique_ptr<Profile> profileFromSums(const std::array<double, kAnalysisValueCount>& sums,
                                         int analysed, int minimum,
                                         const LibraryStatistics& statistics)
{
    if (analysed < minimum || analysed == 0)
        return nullptr;
    auto profile = std::make_unique<Profile>();
    bool allZero = true;
    for (int c = 0; c < kAnalysisValueCount; ++c) {
        const double deviation = statistics.deviations[c];
        if (deviation != 0.0)
            profile->value[c] = (sums[c] / analysed - statistics.means[c]) / deviation;
        if (profile->value[c] != 0.0)
            allZero = false;
    }
    if (allZero)
        return nullptr;
    profile->sampleCount = analysed;
    return profile;
}

std::unique_ptr<Profile> standardizeMeans(const double* rawMeans, int32_t count,
                                          const LibraryStatistics& statistics)
{
    if (!rawMeans)
        return nullptr;
    auto profile = std::make_unique<Profile>();
    profile->sampleCount = count;
    for (int c = 0; c < kAnalysisValueCount; ++c) {
        const double deviation = statistics.deviations[c];
        if (deviation != 0.0)
            profile->value[c] = (rawMeans[c] - statistics.means[c]) / deviation;
    }
    return profile;
}

bool meanAnalysis(std::array<int16_t, kAnalysisValueCount>& out, std::span<Song* const> songs,
                  int minimum)
{
    std::array<double, kAnalysisValueCount> sums{};
    const int analysed = sumAnalysedValues(songs, sums);
    if (analysed < minimum || analysed == 0)
        return false;
    for (int c = 0; c < kAnalysisValueCount; ++c)
        out[c] = static_cast<int16_t>(sums[c] / analysed); // a mean of 16-bit values fits
    return true;
}

void Profile::assign(int32_t count, const std::array<double, kAnalysisValueCount>& values)
{
    sampleCount = count;
    value = values;
}

double Profile::squaredDistance(const Profile& other) const
{
    double sum = 0.0;
    for (int c = 0; c < kAnalysisValueCount; ++c) {
        const double d = value[c] - other.value[c];
        sum += d * d;
    }
    return sum;
}

void Profile::writeVersioned(DataOutput& out) const
{
    out.writeByte(kVersion);
    out.writeInt(sampleCount);
    for (const double v : value)
        out.writeDouble(v);
}

std::unique_ptr<Profile> Profile::readVersioned(DataInput& in)
{
    if (in.readByte() != kVersion)
        in.setError("Unsupported version");
    auto profile = std::make_unique<Profile>();
    profile->sampleCount = in.readInt();
    for (double& v : profile->value)
        v = in.readDouble();
    return profile;
}

} // namespace sonavix
