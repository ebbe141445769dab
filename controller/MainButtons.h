#pragma once

namespace sonavix {

class MusicClient;

// The main buttons whose state follows the selection and the history.
enum MainButton {
    kButtonPlay = 0,
    kButtonShuffle = 1,
    kButtonMix = 2,
    kButtonNetPlayer = 3,
    kButtonCrateful = 4,
    kButtonBack = 11,
    kButtonForward = 12,
    kMainButtonCount = 13,
};

// Which main buttons are enabled: Play, Shuffle, Mix and the network player by the song list,
// the recommendation button by the selection, Back and Forward by the history.
class MainButtons {
public:
    explicit MainButtons(MusicClient& client) : client_(client) {}

    // Every button of the song list and the selection, then the deferred watch messages.
    void updateCommandStates();
    void updateRecommendCommand();
    bool isCommandEnabled(int button) const;
    void enableCommand(int button, bool enabled);

private:
    MusicClient& client_;
    bool commandEnabled_[kMainButtonCount] = {};
};

} // namespace sonavix
