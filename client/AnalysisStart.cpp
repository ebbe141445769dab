/*
 * Withdraws a pending analysis start by clearing its flag, and answers a refresh request with
 * false.
 */
#include "client/MusicClient.h"

namespace sonavix {

void MusicClient::stopAnalysisAsync()
{
    analysisStartPending.store(false);
}

bool MusicClient::startRefresh(const std::vector<Song*>& /*songs*/, bool /*force*/)
{
    return false;
}

} // namespace sonavix
