#pragma once

#include "dialogs/models/AutoTagsModel.h"
#include "tests/dialogs/TagEditorFixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sonavix::test {

// A controller without a screen, a library of small tagged MP3 files in folders of their own,
// and the automatic tagging panel's model with settings of its own.
class AutoTagsFixture : public TagEditorFixture {
protected:
    AutoTagsFixture() : autoTags(client), settings(autoTags.settings())
    {
        autoTags.hooks.startRefresh = [this](const std::vector<Song*>& songs) {
            refreshed.push_back(songs);
        };
    }

    // A song at dir/relative (its folders made) with these tags; track 0 writes none.
    Song* addTagged(const std::string& relative, const std::string& title,
                    const std::string& artist, const std::string& album, int track = 0)
    {
        std::filesystem::create_directories(at(relative).parent_path());
        std::vector<Bytes> frames{id3Frame("TIT2", latin1(title)), id3Frame("TPE1", latin1(artist)),
                                  id3Frame("TALB", latin1(album))};
        if (track)
            frames.push_back(id3Frame("TRCK", latin1(std::to_string(track))));
        return addMp3(relative, frames);
    }

    std::u16string path(const std::string& relative) const
    {
        return utf8ToWide(at(relative).string());
    }

    std::vector<std::u16string> newValues() const
    {
        std::vector<std::u16string> values;
        for (const TagProposal& p : autoTags.proposals())
            values.push_back(p.newValue);
        return values;
    }

    AutoTagsModel autoTags;
    AutoTagsSettings& settings;
    std::vector<std::vector<Song*>> refreshed;
};

} // namespace sonavix::test
