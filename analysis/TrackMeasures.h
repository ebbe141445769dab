#pragma once

#include <array>
#include <vector>

namespace sonavix {

// The measures the analysis and the print take from spectral peak tracks, on plain track
// summaries so that they do not depend on how the tracks were found.

// A track of at least two peaks as the glide count sees it.
struct GlideTrack {
    double startMs = 0.0;    // its first peak's time
    double durationMs = 0.0; // the tracker's duration
    double firstHz = 0.0;    // its first peak's frequency
    double lastHz = 0.0;     // its last peak's frequency
};

// A taken glide: when it starts and on which note.
struct GlideNote {
    double timeMs = 0.0;
    int note = 0;
};

struct GlideCount {
    int count = 0;
    int intervalRuns = 0;
};

// The tracks, in the tracker's order, that glide by more than 2 semitones between their first
// and last peak, last more than shortestMs and at most longestMs, and start strictly between
// lowHz and highHz; and the interval runs among them (IntervalRuns).
GlideCount CountGlides(const std::vector<GlideTrack>& tracks, double lowHz, double highHz,
                       double shortestMs, double longestMs);

// Runs of notes that start less than 150 ms apart from the run's first note and step by a
// third, fifth or octave (up 3, 4, 7, 12; down 5, 8, 9, 12 semitones), each closed by the end
// of the list or by a note 150 ms or more after the run's start. A step of another size drops
// the run and the walk goes on from the note that broke it.
int IntervalRuns(const std::vector<GlideNote>& notes);

// A track head as the note-bin scores see it (a single peak is a track of one peak).
struct TrackHead {
    double meanHz = 0.0;
    double durationMs = 0.0;
    double level = 0.0; // the head peak's level
};

// The strongest cluster of three neighbouring notes of 120-700 Hz: its level, the evenness
// of its three bins and its share of all such tracks. 0 when no three neighbouring bins all
// hold tracks.
double PitchClusterScore(const std::vector<TrackHead>& heads, double hopMs, double lengthMs);

// The two notes of 80-1500 Hz that sound longest, weighted by their levels and mean
// durations, per ms of song. 0 without tracks there, and 0 when they fill only one note bin
// (there is no second note to pair with).
double PitchPairScore(const std::vector<TrackHead>& heads, double hopMs, double lengthMs);

// A track of at least two peaks as the note codes see it.
struct NoteTrack {
    double meanHz = 0.0;
    double durationMs = 0.0;
    double meanLevel = 0.0;
};

// The four note bins (NoteNumber) of 50-1500 Hz with the best amplitude sum + 0.0001 x
// duration sum, best first; among equal scores the lower bin first; 0 in places no bin
// reaches.
std::array<int, 4> RankNoteCodes(const std::vector<NoteTrack>& tracks);

} // namespace sonavix
