#include "mix/Measures.h"

#include "library/Song.h"
#include "mix/Distance.h"

#include <algorithm>

namespace sonavix {

namespace {

// What a song without a group profile pays in the profile term: 14^2, the square of the
// divisor in the style weight, so that the term comes to (652 x style)^2.
constexpr double kMissingProfileTerm = 196.0;

bool isListed(const std::vector<const Song*>& list, const Song& song)
{
    return std::find(list.begin(), list.end(), &song) != list.end();
}

} // namespace

StyleMeasure::StyleMeasure(const Profile* profile, int style, const Song* seed)
    : style_(style), seed_(seed), profile_(profile)
{
    // The product is taken in 64 bits so that no style value can overflow it.
    const double scaled = static_cast<double>(652LL * style) / 14.0;
    profileWeight_ = scaled * scaled;
}

double StyleMeasure::distance(const Song& song)
{
    double sum = 0.0;
    for (int c = 0; c < kWeightedComponentCount; ++c) {
        const double t = (seed_->values[c] - song.values[c]) * profile_->value[c];
        sum += t * t;
        if (sum > kDistanceCutoff)
            return sum;
    }
    const Profile* group = song.groupProfile();
    if (!group)
        return sum + profileWeight_ * kMissingProfileTerm;
    if (group != lastGroup_ || profile_ != lastContext_) {
        lastContext_ = profile_;
        lastGroup_ = group;
        lastGroupTerm_ = profileWeight_ * profile_->squaredDistance(*group);
    }
    return sum + lastGroupTerm_;
}

double SongSetMeasure::distance(const Song& song)
{
    // An excluded song is excluded whatever its distances; asking first saves them. Without a
    // target nothing is near.
    if (targets.empty() || isListed(excluded, song))
        return kExcludedDistance;
    double nearest = weightedDistance(song, *targets.front());
    for (size_t i = 1; i < targets.size(); ++i)
        nearest = std::min(nearest, weightedDistance(song, *targets[i]));
    for (const Song* other : avoided) {
        if (weightedDistance(song, *other) < nearest)
            return kExcludedDistance;
    }
    return nearest;
}

double StyleSetMeasure::distanceTo(const Song& listed, const Song& song)
{
    const Profile* context = listed.groupProfile();
    setContext(&listed, context);
    if (!context)
        return weightedDistance(listed, song);
    return StyleMeasure::distance(song);
}

double StyleSetMeasure::distance(const Song& song)
{
    if (targets.empty() || isListed(excluded, song))
        return kExcludedDistance;
    double nearest = distanceTo(*targets.front(), song);
    for (size_t i = 1; i < targets.size(); ++i)
        nearest = std::min(nearest, distanceTo(*targets[i], song));
    for (const Song* other : avoided) {
        if (distanceTo(*other, song) < nearest)
            return kExcludedDistance;
    }
    return nearest;
}

double NearestProfileMeasure::distance(const Profile& profile)
{
    if (targets.empty() || &profile == targets.front())
        return kExcludedProfileDistance;
    double nearest = profile.squaredDistance(*targets.front());
    for (size_t i = 1; i < targets.size(); ++i)
        nearest = std::min(nearest, profile.squaredDistance(*targets[i]));
    for (const Profile* other : avoided) {
        if (profile.squaredDistance(*other) < nearest)
            return kExcludedProfileDistance;
    }
    return nearest;
}

} // namespace sonavix
