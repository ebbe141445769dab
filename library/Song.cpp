#include "library/Song.h"

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Library.h"
#include "library/RecordIds.h"
#include "library/core/NameRules.h"
#include "library/core/TextPool.h"
#include "platform/TextFormat.h"

#include <algorithm>
#include <utility>

namespace sonavix {

namespace {

constexpr std::u16string_view kVariousArtists = u"Various Artists";

} // namespace

int roleAttributeType(int role)
{
    const SongFieldRow* row = songFieldRow(role);
    return row ? row->roleType : 0;
}

Song::~Song()
{
    forgetRecordId(this);
}

void Song::setAlbum(Album* album)
{
    if (album == album_)
        return;
    if (album_)
        album_->removeSong(this);
    album_ = album;
    if (album_)
        album_->insertSong(this);
}

std::u16string_view Song::folder() const
{
    return folder_ ? folder_->view() : std::u16string_view();
}

std::u16string_view Song::fileName() const
{
    return fileName_ ? fileName_->view() : std::u16string_view();
}

std::optional<std::u16string_view> Song::folderText() const
{
    if (!folder_)
        return std::nullopt;
    return folder_->view();
}

std::optional<std::u16string_view> Song::fileNameText() const
{
    if (!fileName_)
        return std::nullopt;
    return fileName_->view();
}

std::u16string Song::fullPath() const
{
    if (!folder_)
        return std::u16string(fileName());
    std::u16string path(folder_->view());
    if (path.empty() || path.back() != u'/')
        path += u'/';
    path += fileName();
    return path;
}

void Song::setPath(std::u16string_view path, Library& library)
{
    const size_t slash = path.rfind(u'/');
    if (slash == std::u16string_view::npos)
        return;
    folder_ = &library.internString(path.substr(0, slash));
    fileName_ = &library.internString(path.substr(slash + 1));
}

void Song::setPooledPath(const PooledText* folder, const PooledText* fileName)
{
    folder_ = folder;
    fileName_ = fileName;
}

std::u16string_view Song::sortTitle() const
{
    return skipLeadingArticle(title);
}

const std::vector<SongAttribute>& Song::attributes() const
{
    static const std::vector<SongAttribute> none;
    return attributes_ ? *attributes_ : none;
}

std::vector<SongAttribute>& Song::attributeList()
{
    if (!attributes_)
        attributes_ = std::make_unique<std::vector<SongAttribute>>();
    return *attributes_;
}

const SongAttribute* Song::findAttribute(int type) const
{
    for (const SongAttribute& attribute : attributes()) {
        if (attribute.type == type)
            return &attribute;
    }
    return nullptr;
}

SongAttribute* Song::findAttributeForChange(int type)
{
    return const_cast<SongAttribute*>(std::as_const(*this).findAttribute(type));
}

Artist* Song::roleArtist(int type) const
{
    if (type < SongAttributeType::kComposer || type > SongAttributeType::kConductor)
        return nullptr;
    const SongAttribute* attribute = findAttribute(type);
    return attribute ? attribute->artist : nullptr;
}

int32_t Song::attributeNumber(int type) const
{
    const SongAttribute* attribute = findAttribute(type);
    return attribute ? attribute->number : 0;
}

LyricsStats* Song::lyricsStats() const
{
    const SongAttribute* attribute = findAttribute(SongAttributeType::kLyrics);
    return attribute ? attribute->lyrics.get() : nullptr;
}

void Song::setRoleArtist(int type, Artist* value)
{
    if (!value) {
        removeAttribute(type);
    } else if (SongAttribute* attribute = findAttributeForChange(type)) {
        attribute->artist = value;
    } else {
        attributeList().push_back({type, value, 0, nullptr});
    }
}

void Song::setAttributeNumber(int type, int32_t number)
{
    if (number == 0) {
        removeAttribute(type);
    } else if (SongAttribute* attribute = findAttributeForChange(type)) {
        attribute->number = number;
    } else {
        attributeList().push_back({type, nullptr, number, nullptr});
    }
}

void Song::setLyricsStats(std::unique_ptr<LyricsStats> stats)
{
    if (!stats) {
        removeAttribute(SongAttributeType::kLyrics);
    } else if (SongAttribute* attribute = findAttributeForChange(SongAttributeType::kLyrics)) {
        attribute->lyrics = std::move(stats);
    } else {
        attributeList().push_back({SongAttributeType::kLyrics, nullptr, 0, std::move(stats)});
    }
}

void Song::removeAttribute(int type)
{
    const std::vector<SongAttribute>& list = attributes();
    const auto found = std::find_if(list.begin(), list.end(),
                                    [type](const SongAttribute& a) { return a.type == type; });
    if (found != list.end())
        dropAttributeAt(static_cast<size_t>(found - list.begin()));
}

void Song::dropAttributeAt(size_t position)
{
    attributes_->erase(attributes_->begin() + static_cast<std::ptrdiff_t>(position));
    if (attributes_->empty())
        attributes_.reset();
}

bool Song::hasArtistInAnyRole(const Artist* candidate) const
{
    if (!candidate)
        return false;
    if (artist == candidate)
        return true;
    // One pass over the attributes: the first of each role type names the role's artist.
    unsigned seen = 0;
    for (const SongAttribute& attribute : attributes()) {
        if (attribute.type < SongAttributeType::kComposer ||
            attribute.type > SongAttributeType::kConductor)
            continue;
        const unsigned bit = 1u << attribute.type;
        if (seen & bit)
            continue;
        seen |= bit;
        if (attribute.artist == candidate)
            return true;
    }
    return false;
}

bool Song::hasArtistInRole(const Artist* candidate, ArtistView view) const
{
    if (!candidate)
        return false;
    if (view == ArtistView::Artist)
        return artist == candidate;
    if (const int type = roleAttributeType(view))
        return roleArtist(type) == candidate;
    return hasArtistInAnyRole(candidate);
}

void Song::allArtists(std::vector<Artist*>& list) const
{
    list.clear();
    const auto add = [&list](Artist* a) {
        if (a && std::find(list.begin(), list.end(), a) == list.end())
            list.push_back(a);
    };
    add(artist);
    add(roleArtist(SongAttributeType::kComposer));
    add(roleArtist(SongAttributeType::kConductor));
    add(roleArtist(SongAttributeType::kLyricist));
    add(roleArtist(SongAttributeType::kOrchestra));
}

const Profile* FileSong::groupProfile() const
{
    if (album() && album()->profile())
        return album()->profile();
    if (artist && artist->currentProfile() && !equalsCaseBlind(artist->name, kVariousArtists))
        return artist->currentProfile();
    return nullptr;
}

bool FileSong::isAnalysed() const
{
    return (flags & SongFlag::kAnalysed) != 0;
}

SongStatus songStatus(const Song& song)
{
    if (song.flags & SongFlag::kRecommended)
        return SongStatus::Recommendation;
    if (song.isAnalysed())
        return (song.flags & SongFlag::kConfirmed) ? SongStatus::Analyzed : SongStatus::Identified;
    if (song.flags & SongFlag::kNoResources)
        return SongStatus::UnanalyzableResources;
    if (song.flags & SongFlag::kUnanalyzable)
        return SongStatus::Unanalyzable;
    return SongStatus::ToBeAnalyzed;
}

std::u16string formatSongLength(const Song& song)
{
    if (song.seconds <= 0)
        return {};
    return formatText(u"%d:%02d", song.seconds / 60, song.seconds % 60);
}

} // namespace sonavix
