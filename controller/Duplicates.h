#pragma once

#include "mix/DuplicateFinder.h"

namespace sonavix {

class MusicClient;

// The duplicate songs of the shown library and their ignored-duplicate mark.
class Duplicates {
public:
    explicit Duplicates(MusicClient& client) : client_(client) {}
    Duplicates(const Duplicates&) = delete;
    Duplicates& operator=(const Duplicates&) = delete;

    // The duplicate songs of the shown library behind the progress dialog, as the list
    // "Duplicate Songs" (or the message that there are none).
    void startListDuplicates();
    // Clears the ignored-duplicate mark of every song of the shown library.
    void resetDuplicates();
    int countDuplicateSongs() const;
    // The duplicate search's setting ("-fp"), read by the web services too.
    DuplicateSettings& settings() { return settings_; }
    const DuplicateSettings& settings() const { return settings_; }

private:
    void doListDuplicates();

    MusicClient& client_;
    DuplicateSettings settings_;
};

} // namespace sonavix
