#pragma once

#include "controller/MainButton.h"

#include <array>

namespace sonavix {

class MusicClient;

// Which main buttons are enabled: Play, Shuffle, Mix and the network player by the song list,
// the recommendation button by the selection, Back and Forward by the history.
class MainButtons {
public:
    explicit MainButtons(MusicClient& client) : client_(client) {}

    // Every button of the song list and the selection, then the deferred watch messages.
    void updateCommandStates();
    void updateRecommendCommand();
    bool isCommandEnabled(MainButton button) const;
    void enableCommand(MainButton button, bool enabled);

private:
    MusicClient& client_;
    std::array<bool, kMainButtonCount> commandEnabled_{};
};

} // namespace sonavix
