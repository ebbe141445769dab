/*
 * Puts a list of songs into its playing order, in place: a plain shuffle, an alternation of high
 * and low energy, or a chain built on the distances between neighbours. The chain starts from a
 * random song, is linked greedily, and is then varied by exchanging songs while a copy of the best
 * chain met is kept. One flag serves both nearest and farthest chains by reversing which distance
 * counts as better.
 */
#include "mix/MixOrder.h"

#include "library/Song.h"
#include "mix/Distance.h"
#include "mix/Shuffle.h"

#include <algorithm>

namespace sonavix {

namespace {

constexpr int kImprovementPasses = 200;
constexpr int kFruitlessTries = 10;

double energy(const Song& song)
{
    return double(song.values[12]) + song.values[25] + song.values[23] + song.values[32];
}

// Smaller is better for a nearest chain, larger for a farthest one; equal is not better.
bool isBetter(double candidate, double best, bool nearest)
{
    return nearest ? candidate < best : candidate > best;
}

double distanceAt(const std::vector<Song*>& songs, size_t a, size_t b)
{
    return weightedDistance(*songs[a], *songs[b]);
}

double chainLength(const std::vector<Song*>& songs)
{
    double total = 0.0;
    for (size_t i = 1; i < songs.size(); ++i)
        total += distanceAt(songs, i - 1, i);
    return total;
}

// Keeps songs[0] as the start and settles one position at a time, swapping in the unplaced song
// whose distance to its predecessor is best. The last position is left out because only one song
// remains for it. The work grows with the square of the list length.
void greedyChain(std::vector<Song*>& songs, bool nearest)
{
    const size_t n = songs.size();
    for (size_t i = 1; i + 1 < n; ++i) {
        size_t best = i;
        double bestDistance = distanceAt(songs, i - 1, i);
        for (size_t j = i + 1; j < n; ++j) {
            const double d = distanceAt(songs, i - 1, j);
            if (isBetter(d, bestDistance, nearest)) {
                best = j;
                bestDistance = d;
            }
        }
        std::swap(songs[i], songs[best]);
    }
}

// What taking the song at p out of the chain would save.
double removalGain(const std::vector<Song*>& songs, size_t p)
{
    // Needs at least 2 songs, as an empty list would wrap this around. An end song frees one link;
    // an inner one frees two, but the gap must be closed: links of 3 and 4 across a gap of 5 save
    // 3 + 4 - 5 = 2.
    const size_t last = songs.size() - 1;
    if (p == 0)
        return distanceAt(songs, 0, 1);
    if (p == last)
        return distanceAt(songs, last - 1, last);
    return distanceAt(songs, p - 1, p) + distanceAt(songs, p, p + 1) -
           distanceAt(songs, p - 1, p + 1);
}

size_t pickByGain(const std::vector<Song*>& songs, bool nearest)
{
    size_t best = 0;
    double bestGain = removalGain(songs, 0);
    for (size_t p = 1; p < songs.size(); ++p) {
        const double gain = removalGain(songs, p);
        if (isBetter(gain, bestGain, nearest)) {
            best = p;
            bestGain = gain;
        }
    }
    return best;
}

} // namespace

// Prices each index by what x would add to the chain of the other songs. Taking x out moves the
// later songs down by one, so an index after k means the gap behind that song, not before it: with
// k = 1 of 4 songs, index 2 lies between songs 2 and 3.
size_t findBestPlace(const std::vector<Song*>& songs, size_t k, bool nearest)
{
    const size_t n = songs.size();
    if (n < 2)
        return k;
    const Song& x = *songs[k];
    const size_t last = n - 1;
    auto d = [&songs](const Song& a, size_t b) { return weightedDistance(a, *songs[b]); };
    size_t best = 0;
    double bestCost = 0.0;
    for (size_t i = 0; i < n; ++i) {
        double cost;
        if (i < k) {
            // between songs i - 1 and i
            cost = i == 0 ? d(x, 0) : d(x, i - 1) + d(x, i) - distanceAt(songs, i - 1, i);
        } else if (i == k) {
            // where it is
            if (k == 0) {
                cost = d(x, 1);
            } else {
                cost = d(x, k - 1);
                if (k != last)
                    cost += d(x, k + 1) - distanceAt(songs, k - 1, k + 1);
            }
        } else {
            // between songs i and i + 1
            cost = i == last ? d(x, i) : d(x, i) + d(x, i + 1) - distanceAt(songs, i, i + 1);
        }
        // The first place is taken unconditionally, since the initial 0.0 is not a real cost.
        if (i == 0 || isBetter(cost, bestCost, nearest)) {
            best = i;
            bestCost = cost;
        }
    }
    return best;
}

void orderByChain(std::vector<Song*>& songs, bool nearest)
{
    const size_t n = songs.size();
    if (n < 2)
        return;
    // The greedy chain never moves the first song, so this draw is what varies the start.
    std::swap(songs[0], songs[randomPosition(n)]);
    greedyChain(songs, nearest);

    // A place is found as if the song were moved there, but the songs are exchanged, which
    // can make the chain worse; the best chain met is what the caller gets.
    std::vector<Song*> best = songs;
    double bestLength = chainLength(songs);
    auto exchange = [&](size_t a, size_t b) {
        std::swap(songs[a], songs[b]);
        const double length = chainLength(songs);
        if (isBetter(length, bestLength, nearest)) {
            best = songs;
            bestLength = length;
        }
    };

    int fruitless = 0;
    // A random song is tried only when the one picked by gain stays put. Ten passes in a row
    // without an exchange end the loop early; an exchange resets the count even if it made the
    // chain worse.
    for (int pass = 0; pass < kImprovementPasses; ++pass) {
        size_t k = pickByGain(songs, nearest);
        size_t q = findBestPlace(songs, k, nearest);
        if (q != k) {
            exchange(k, q);
            fruitless = 0;
            continue;
        }
        k = randomPosition(n);
        q = findBestPlace(songs, k, nearest);
        if (q == k) {
            if (++fruitless == kFruitlessTries)
                break;
        } else {
            exchange(k, q);
            fruitless = 0;
        }
    }
    if (isBetter(bestLength, chainLength(songs), nearest))
        songs = std::move(best);
}

void orderByEnergy(std::vector<Song*>& songs)
{
    std::sort(songs.begin(), songs.end(),
              [](const Song* a, const Song* b) { return energy(*a) < energy(*b); });
    // An odd song goes to the upper half: 5 songs split into 2 and 3 and come out as upper, lower,
    // upper, lower, upper.
    const auto middle = songs.begin() + static_cast<std::ptrdiff_t>(songs.size() / 2);
    std::vector<Song*> lower(songs.begin(), middle);
    std::vector<Song*> upper(middle, songs.end());
    shuffleList(lower);
    shuffleList(upper);
    size_t next = 0;
    for (size_t i = 0; i < upper.size(); ++i) {
        songs[next++] = upper[i];
        if (i < lower.size())
            songs[next++] = lower[i];
    }
}

void orderMix(std::vector<Song*>& songs, MixShape shape)
{
    // Unknown shapes must leave here, before the two-song case turns them into a shuffle.
    if (songs.size() < 2 || shape < MixShape::kRandom || shape > MixShape::kFarthestChain)
        return;
    if (songs.size() == 2)
        shape = MixShape::kRandom;
    switch (shape) {
    case MixShape::kRandom:
        shuffleList(songs);
        break;
    case MixShape::kEnergy:
        orderByEnergy(songs);
        break;
    case MixShape::kNearestChain:
        orderByChain(songs, true);
        break;
    case MixShape::kFarthestChain:
        orderByChain(songs, false);
        break;
    }
}

} // namespace sonavix
