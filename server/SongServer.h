#pragma once

#include "jobs/JobServer.h"

#include <string_view>

namespace sonavix {

// The program's song server client, which the analysis jobs talk to once it is installed in
// their queue (JobQueue::setServer).
JobServer& songServerClient();

// The "-host HOST[:PORT]" and "-noserver" options of the tools: where the song server is and
// whether to talk to it at all.
void configureSongServer(std::string_view hostAndPort, bool connect);

} // namespace sonavix
