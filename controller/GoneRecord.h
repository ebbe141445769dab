#pragma once

#include "library/Song.h"

#include <unordered_set>

namespace sonavix {

class Album;
class Artist;
class Genre;
class Library;
class SongFilter;
class UserPlaylist;

// A record that leaves the controller's reach (removed from its library, or the library itself
// going with its device), or a batch of removed songs: what the controller's one removal pass
// hands to every structure that may hold it. Addresses are only compared: the record may be
// dead already.
class GoneRecord {
public:
    enum class Kind { Songs, Genre, Artist, Album, Playlist, Filter, Library };

    static GoneRecord songs(const std::unordered_set<const Song*>& songs)
    {
        return GoneRecord(Kind::Songs, nullptr, &songs);
    }
    static GoneRecord genre(const Genre* genre) { return GoneRecord(Kind::Genre, genre); }
    static GoneRecord artist(const Artist* artist) { return GoneRecord(Kind::Artist, artist); }
    static GoneRecord album(const Album* album) { return GoneRecord(Kind::Album, album); }
    static GoneRecord playlist(const UserPlaylist* playlist)
    {
        return GoneRecord(Kind::Playlist, playlist);
    }
    static GoneRecord filter(const SongFilter* filter) { return GoneRecord(Kind::Filter, filter); }
    static GoneRecord library(const Library* library) { return GoneRecord(Kind::Library, library); }

    Kind kind() const { return kind_; }
    // The batch of a Songs record.
    const std::unordered_set<const Song*>& songSet() const { return *songs_; }
    // The record of the other kinds.
    const Genre* genre() const { return as<Genre>(Kind::Genre); }
    const Artist* artist() const { return as<Artist>(Kind::Artist); }
    const Album* album() const { return as<Album>(Kind::Album); }
    const UserPlaylist* playlist() const { return as<UserPlaylist>(Kind::Playlist); }
    const SongFilter* filter() const { return as<SongFilter>(Kind::Filter); }
    const Library* library() const { return as<Library>(Kind::Library); }

    // Whether a listed song goes with the record: a song of the batch, or a song that names the
    // genre, the artist (in any role) or the album. Only a song that is itself being removed
    // still names a record its library drops. A library's songs are the caller's to drop.
    bool takesSong(const Song* song) const
    {
        switch (kind_) {
        case Kind::Songs:
            return songs_->count(song) != 0;
        case Kind::Genre:
            return song->genre == genre();
        case Kind::Artist:
            return song->hasArtistInAnyRole(artist());
        case Kind::Album:
            return song->album() == album();
        default:
            return false;
        }
    }

private:
    GoneRecord(Kind kind, const void* record,
               const std::unordered_set<const Song*>* songs = nullptr)
        : kind_(kind), record_(record), songs_(songs)
    {
    }
    template <typename T> const T* as(Kind kind) const
    {
        return kind_ == kind ? static_cast<const T*>(record_) : nullptr;
    }

    Kind kind_;
    const void* record_;
    const std::unordered_set<const Song*>* songs_;
};

} // namespace sonavix
