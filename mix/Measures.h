#pragma once

#include "library/Profile.h"

#include <vector>

namespace sonavix {

class Library;
class Song;

// A distance from a song to whatever the measure stands for: lower is nearer;
// kExcludedDistance for a song that must not be chosen. The caller owns the measure for the
// time of one mix or query.
class SongMeasure {
public:
    virtual ~SongMeasure() = default;
    virtual double distance(const Song& song) = 0;
};

// The same for profiles: lower is nearer; kExcludedProfileDistance (-1) for a profile that
// must not be chosen.
class ProfileMeasure {
public:
    virtual ~ProfileMeasure() = default;
    virtual double distance(const Profile& profile) = 0;
};

// Distance to a seed song, weighted by a context profile's own standardised values (the
// components on which the group stands out count most), plus the style weight times the
// distance between the context profile and the song's group profile.
class StyleMeasure : public SongMeasure {
public:
    // Neither the profile nor the seed is owned; both must outlive the measure. The seed and
    // profile may be none only while a derived measure sets them before each use.
    StyleMeasure(const Profile* profile, int style, const Song* seed);

    double distance(const Song& song) override;

    int style() const { return style_; }
    // (652 x style / 14)^2.
    double profileWeight() const { return profileWeight_; }
    const Song* seed() const { return seed_; }
    const Profile* profile() const { return profile_; }

protected:
    void setContext(const Song* seed, const Profile* profile)
    {
        seed_ = seed;
        profile_ = profile;
    }

private:
    int style_;
    double profileWeight_;
    const Song* seed_;
    const Profile* profile_;
    // The profile term of the last group met in the last context: the songs of an album
    // mostly follow each other in a scan and share their group profile.
    const Profile* lastContext_ = nullptr;
    const Profile* lastGroup_ = nullptr;
    double lastGroupTerm_ = 0.0;
};

// The plain song distance to the nearest target; a song that an avoided song is strictly
// nearer to, or that is listed as excluded, is excluded. The users fill the lists directly;
// at least one target must be there whenever a distance is asked.
class SongSetMeasure : public SongMeasure {
public:
    explicit SongSetMeasure(const Library& library) : library_(&library) {}

    double distance(const Song& song) override;
    const Library& library() const { return *library_; }

    std::vector<const Song*> targets;
    std::vector<const Song*> avoided;
    std::vector<const Song*> excluded; // by record, not by likeness

private:
    const Library* library_;
};

// As SongSetMeasure, with each distance to a listed song t taken as the style distance seeded
// by t in the context of t's own group profile. A listed song without a group profile has no
// context to weigh by, so the plain song distance stands in for it.
class StyleSetMeasure : public StyleMeasure {
public:
    explicit StyleSetMeasure(int style) : StyleMeasure(nullptr, style, nullptr) {}

    double distance(const Song& song) override;

    std::vector<const Song*> targets;
    std::vector<const Song*> avoided;
    std::vector<const Song*> excluded;

private:
    double distanceTo(const Song& listed, const Song& song);
};

// The squared profile distance to the nearest target profile; the first target itself, and
// a profile that an avoided profile is strictly nearer to, answer -1.
class NearestProfileMeasure : public ProfileMeasure {
public:
    NearestProfileMeasure() = default;

    double distance(const Profile& profile) override;

    std::vector<const Profile*> targets;
    std::vector<const Profile*> avoided;
};

} // namespace sonavix
