#pragma once

#include "platform/Random.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace sonavix {

// A random position in a list of n (n > 0): trunc(u x (n - 0.00001)) with u the random unit,
// so that u = 1 still gives the last position.
inline size_t randomPosition(size_t n)
{
    return static_cast<size_t>(randomUnit() * (static_cast<double>(n) - 0.00001));
}

// Puts the list into a random order, each order as likely as the random unit allows.
template <typename T> void shuffleList(std::vector<T>& list)
{
    for (size_t i = list.size(); i > 1; --i)
        std::swap(list[i - 1], list[randomPosition(i)]);
}

} // namespace sonavix
