#pragma once

#include <atomic>
#include <vector>

namespace sonavix {

class MusicClient;
class Song;

// Starting and stopping the background analysis of the shown library, and refreshing songs
// from their files behind the progress dialog.
class AnalysisStart {
public:
    explicit AnalysisStart(MusicClient& client) : client_(client) {}
    AnalysisStart(const AnalysisStart&) = delete;
    AnalysisStart& operator=(const AnalysisStart&) = delete;

    // The prompt runs on a thread of its own (asking first when ask is set and the last run
    // did not end during analysis) and returns at once.
    void startAnalysisPrompt(bool selectedOnly, bool quiet, bool ask);
    void startAnalysis(bool selectedOnly, bool quiet);
    // Which songs an analysis start hands to the job queue: with selectedOnly those of the
    // given songs that can be analysed and are unconfirmed or still have values to send;
    // otherwise all of them.
    static std::vector<Song*> chooseAnalysisSongs(const std::vector<Song*>& songs,
                                                  bool selectedOnly);
    // Clears the pending start and stops the shown library's processing on a thread of its
    // own; returns at once.
    void stopAnalysisAsync();
    // Set while an analysis start is being prepared (any thread); cleared when analysis ends.
    bool analysisStartPending() const { return analysisStartPending_.load(); }
    void setAnalysisStartPending(bool pending) { analysisStartPending_.store(pending); }
    // Preferences the start-up and the prompt read.
    bool askToStartProcessing() const { return askToStartProcessing_.load(); }
    void setAskToStartProcessing(bool ask) { askToStartProcessing_.store(ask); }
    bool analysisPendingAtExit() const { return analysisPendingAtExit_.load(); }
    void setAnalysisPendingAtExit(bool pending) { analysisPendingAtExit_.store(pending); }

    // Refreshes the shown source: the selected songs of the main library (all when none is
    // selected), or a device's library.
    void refreshShownSource(bool force);
    // Refreshes the songs (all of the shown library when empty) behind the progress dialog
    // (here, without one) and updates the views; true when something changed. A forced
    // refresh re-reads every file and removes no song whose file is missing.
    bool startRefresh(const std::vector<Song*>& songs, bool force);
    // "Check file modification time on refresh".
    bool checkModificationTime() const { return checkModificationTime_.load(); }
    void setCheckModificationTime(bool check) { checkModificationTime_.store(check); }
    // Set while a refresh runs: the genre pane's handler waits meanwhile.
    bool refreshRunning() const { return refreshRunning_.load(); }
    void setRefreshRunning(bool running) { refreshRunning_.store(running); }

private:
    void analysisPromptThread(bool selectedOnly, bool quiet, bool ask);
    void doRefresh(bool& changed);

    MusicClient& client_;
    std::atomic<bool> analysisStartPending_{false};
    std::atomic<bool> askToStartProcessing_{true};
    std::atomic<bool> analysisPendingAtExit_{false};
    std::atomic<bool> checkModificationTime_{true};
    std::atomic<bool> refreshRunning_{false};
    std::vector<Song*> refreshSongList_;
    bool refreshRereadAll_ = false;
};

} // namespace sonavix
