// The program's own texts, by string-table number. Keep the entries in ascending order of
// their numbers: the table is searched by halves, and the build checks the order.
#include "library/text/StringTable.h"

#include <algorithm>
#include <iterator>

namespace sonavix {

namespace {

// One text of the table. It holds only a number and a view, so the whole array can be a
// compile-time constant that the order check below is able to read.
struct Entry {
    // The key that ties everything together: a LocalizedText is built with it, and a translated
    // catalogue names it in decimal as the context of its entry. Renumbering an entry therefore
    // cuts it off from its translations and from the code that asks for it. Numbers should stay
    // within 1 to 999999, because 0 means the empty text in LocalizedText and the catalogue reader
    // accepts nothing outside that range.
    int id;
    // Refers to a string literal, which lives as long as the program, so nothing is copied or
    // freed. The length is taken up to the first 0 character; one placed inside a literal would
    // cut the text there.
    std::u16string_view text;
};

// These texts are the last resort of loadString: a number missing here, or given an empty text,
// shows as "null" unless the current language supplies it. The array is a compile-time constant,
// so it is ready even for texts fetched during static initialisation. Equal texts under different
// numbers, such as "is" at 40340, 40345 and 40351, are separate entries that a language can
// translate differently. Adjacent literals join into one text, and loadString cuts whatever
// exceeds 2046 UTF-16 units.
constexpr Entry kEntries[] = {
    {40013, u"OK"},
    {40014, u"Cancel"},
    {40036, u"Remove"},
    {40038, u"&Add Condition"},
    {40039, u"C&lear"},
    {40040, u"Advanced"},
    {40041, u"Apply"},
    {40108, u"Unable to load all songs from playlist."},
    {40112, u"Don't show this dialog again."},
    {40143, u"Multiple tracks are selected. Select checkboxes to apply changes to all tracks."},
    {40144, u"No tracks are selected."},
    {40145, u"Loading tags %s of %s"},
    {40146, u"Loading tags"},
    {40147, u"Track filename"},
    {40148, u"Track filenames"},
    {40149, u"Title"},
    {40150, u"Track"},
    {40151, u"Artist"},
    {40152, u"Album"},
    {40153, u"Genre"},
    {40154, u"Year"},
    {40155, u"Path: %s"},
    {40156, u"Saving changes %s of %s"},
    {40157, u"Saving changes"},
    {40158, u"The following file does not exist:\n%s\nDo you want to remove it from your library?"},
    {40159,
     u"The following files do not exist:\n%s\nDo you want to remove them from your library?"},
    {40160, u"Error writing:"},
    {40171, u"all"},
    {40172, u"any"},
    {40173, u"Filter"},
    {40174, u"Match"},
    {40175, u"of the following conditions:"},
    {40176, u"to"},
    {40177, u"(untitled)"},
    {40178, u"Quorvane Sonavix\u2122 Mixer %s "},
    {40179, u"\u00a9 %s the Sonavix developers. Free to use, share and change."},
    {40180, u"Questions and feedback are welcome at %s."},
    {40181, u"News and updates: %s"},
    {40182, u"Total songs: "},
    {40183, u"Ready songs: "},
    {40184, u"Unanalyzable songs: "},
    {40187, u" (%s need verification)"},
    {40188, u" (1 needs verification)"},
    {40234, u"This file already exists. Do you want to overwrite it?"},
    {40241, u"This will save your current playlist as the basis\nfor a new mood.  Choose a name "
            u"for this mood.\n"},
    {40242, u"Mood Name"},
    {40248, u"Save Playlist"},
    {40270, u"Refreshing song %s of %s"},
    {40299, u"Error writing to disk: "},
    {40304, u"Library"},
    {40311, u"Album"},
    {40312, u"Artist"},
    {40313, u"Length"},
    {40314, u"Title"},
    {40315, u"Track"},
    {40316, u"Year"},
    {40317, u"Status"},
    {40318, u"Size"},
    {40319, u"Genre"},
    {40320, u"File"},
    {40321, u"Date Added"},
    {40322, u"Artist Type"},
    {40323, u"seconds"},
    {40324, u"bytes"},
    {40325, u"mm/dd/yyyy"},
    {40338, u"contains"},
    {40339, u"does not contain"},
    {40340, u"is"},
    {40341, u"is not"},
    {40342, u"starts with"},
    {40343, u"ends with"},
    {40344, u"is missing"},
    {40345, u"is"},
    {40346, u"is not"},
    {40347, u"is greater than"},
    {40348, u"is less than"},
    {40349, u"is in the range"},
    {40350, u"is missing"},
    {40351, u"is"},
    {40352, u"is not"},
    {40353, u"is after"},
    {40354, u"is before"},
    {40355, u"is in the last (days)"},
    {40356, u"is not in the last (days)"},
    {40357, u"is in the range"},
    {40358, u"All Files"},
    {40359, u"Playlists"},
    {40367, u"song"},
    {40368, u"songs"},
    {40376, u"MB"},
    {40384, u"Individual"},
    {40385, u"Male"},
    {40386, u"Female"},
    {40387, u"Conductor"},
    {40388, u"Composer"},
    {40389, u"Group"},
    {40390, u"Orchestra"},
    {40391, u"Collaboration"},
    {40420, u"Composer"},
    {40421, u"Lyricist"},
    {40422, u"Orchestra/Band"},
    {40423, u"Conductor"},
    {40424, u"Lyrics"},
    {40425, u"Track Info"},
    {40426, u"Extra Info"},
    {40428, u"Bitrate"},
    {40429, u"Composer"},
    {40430, u"Conductor"},
    {40431, u"Lyricist"},
    {40432, u"Orchestra/Band"},
    {40433, u"Rating"},
    {40434, u"# Songs by Artist"},
    {40438, u"(Build date: %s)"},
    {40491, u"Image"},
    {40492, u"Lyrics"},
    {40493, u"Stored Analysis"},
    {40494, u"is present"},
    {40495, u"is missing"},
    {40501, u"Stop"},
    {40513, u"Show filter on mix menu"},
    {40538, u"%s Properties"},
    {40539, u"Song publish pattern"},
    {40540, u"Playlist publish pattern"},
    {40541, u"Total space: %s %s"},
    {40542, u"Free space: %s %s"},
    {42026, u"Last Modified"},
    {42027, u"Duplicates"},
    {42028, u"# Songs on Album"},
    {42029, u"# Artists on Album"},
    {42051, u"Security"},
    // 46000-46099: the controller's texts that have no number of their own.
    {44000, u"Tip #1\n \nSonavix can automatically create playlists.\nJust select your favorite "
            u"song and press the New Mix button.\nThis requires your song to have been identified "
            u"- it will\nbe green if it has been."},
    {44001, u"Tip #2\n \nSonavix can create playlists based on artists or albums.\nJust select an "
            u"artist or an album, and press the New Mix button.\nIf there are less than 6 green "
            u"songs associated with the\nartist or album, this option may not be available."},
    {44002, u"Tip #3\n \nYou can find similar artists in your collection. Just right-click\non any "
            u"artist and choose 'Similar Artists'. This will show the\nartists which are most "
            u"similary, based on the acoustic profile.\nIf there are no similar artists, Sonavix "
            u"will still show the\nclosest ones it can find."},
    {44003,
     u"Tip #4\n \nYou can create filters to look at just a subset of your songs.\nChoose View/Show "
     u"Filters & Playlists, then right click on the\nLibrary entry and choose 'New Filters'."},
    {44004, u"Tip #5\n \nYou can control how big the playlist Sonavix creates\nby choosing "
            u"File/Customize Options, and selecting Mix\nfrom the list of choices. You can choose "
            u"a size based\non number of tracks, total time, or size in Megabytes (useful\nfor "
            u"creating lists to transfer to CD's or portable devices)."},
    {44005, u"Tip #6\n \nYou can drag and drop lists from Sonavix to your favorite\nplayer. Just "
            u"select a playlist, genre, artist, album, or\nsong, and drag it to your desired "
            u"application. You can use this\nfeature to copy songs onto devices which are exposed "
            u"as\nhard drives by dropping the files on to Windows Explorer."},
    {44006,
     u"Tip #7\n \nYou can choose the MP3 player used by Sonavix by using the File/\nCusomize "
     u"Options menu and selecting Players. Sonavix will list\nall the installed players it knows "
     u"about, and you can pick the one\nyou like. The 'Default player' uses the player which is "
     u"currently\nassociated with the related file extension (typically .mp3 or .m3u)."},
    {44007, u"Tip #8\n \nYou can change the visible columns in the song list by "
            u"selecting\nFile/Customize Options and choosing 'Playlist View'. Pick any of "
            u"the\navailable fields, and set them up in any order you like."},
    {44008, u"Tip #9\n \nIf Sonavix puts a song into a playlist which you don't like, just\nright "
            u"click on it and select 'Less Like This'. That song, and\nany others like it, will "
            u"disappear and be replaced by choices which are\nmore like the remaining songs."},
    {44009, u"Tip #10\n \nYou can find a bunch of great tips for creating playlists on\nour web "
            u"site. Just go to the Help section, and choose\n'Tips & Tricks'."},
    {44010,
     u"Tip #11\n \nYou can find recommendations for new albums and artists by using the\nCrateful "
     u"button. Just select a song, artist or album, and press the\nCrateful button. You can choose "
     u"whether to search for albums from\nAmazon (mainstream artists), or CD Baby (great new "
     u"independents) by\nright-clicking on the Crateful button."},
    {44011,
     u"Tip #12\n \nYou can update any of your tags by right-clicking on the song you\nwant to "
     u"change and using Tag Editor. If you are going to make the same\nchange to several songs, "
     u"you can select them all first, and apply\nyour edit to all the songs at once."},
    {44012, u"Tip #13\n \nThe Shuffle button can rearrange your list acoustically, so the "
            u"music\nflows in more interesting ways. You can experiment with different "
            u"techniques\nby right-clicking on the Shuffle button and choosing a sort type."},
    {44013,
     u"Tip #14\n \nIf you have a playlist you like, you can try building a playlist based on "
     u"it\nwhich contains none of the same songs by using the Library/Morph Playlist menu."},
    {44014, u"Tip #15\n \nIf a generated list contains songs from a genre which you wish to "
            u"exclude,\nyou can right-click on the song and choose 'Hide Genre' - this will\nhide "
            u"all songs from the genre of that song."},
    {46000, u"Songs from %s"},
    {46001, u"Songs from multiple albums"},
    {46002, u"Songs by %s"},
    {46003, u"Songs by multiple artists"},
    {46004, u" (%s of %s)"},
    {46005, u"Sonavix Mix"},
    {46006, u"GB"},
    {46007, u"min"},
    {46008, u"hr"},
    {46009, u"Scanning song %s of %s"},
    {46010, u"Found 1 song"},
    {46011, u"Found %s songs"},
    {46012, u"Processing song %s of %s"},
    {46013, u"Songs"},
    {46014, u"%s ready"},
    {46015, u"%s to analyze"},
    {46016, u" %s to verify"},
    {46017, u"%s to analyze/verify"},
    {46018, u"Analysis"},
    {46019, u"A library already exists from a newer version of Sonavix.\nIf you proceed, this "
            u"library will be removed.\nDo you want to continue, and create a new library?"},
    {46020, u"This song currently does not have streaming available."},
    {46021, u"Error launching player."},
    // Mixes, playlists and moods.
    {46030, u"Unable to open file."},
    {46031, u"Unable to load songs from playlist."},
    {46032, u"Playlist is empty."},
    {46033, u"No songs are currently listed."},
    {46034, u"Error creating playlist."},
    {46035, u"Do you want to add this playlist to your library?"},
    {46036, u"Open Playlist"},
    {46037, u"Unable to find enough tracks to satisfy mix settings."},
    {46038,
     u"Please select one or more artists, albums, or songs with analysis data to base a mix on."},
    {46039, u"Sonavix Album Mix"},
    {46040, u"Sonavix Artist Mix"},
    {46041, u"Sonavix Mood: %s"},
    {46042, u"Creating a %s mood mix."},
    {46043, u"Unable to load %s"},
    {46044, u"None of the listed songs currently have analysis data."},
    {46045, u"This mood already exists. Do you want to overwrite it?"},
    {46046, u"Error creating mood."},
    {46047, u"Playlist"},
    // The browse panes' first rows.
    {46060, u"All (1 Genre)"},
    {46061, u"All (%s Genres)"},
    {46062, u"All (1 Artist)"},
    {46063, u"All (%s Artists)"},
    {46064, u"All (1 Album)"},
    {46065, u"All (%s Albums)"},
    // 46150-46199: the dialogs' texts that have no number of their own.
    {46150, u"Custom Filtered Songs"},
};

// Tells whether every number is smaller than the one after it. Comparing neighbours is enough,
// because "smaller than" carries over from pair to pair along the whole array.
constexpr bool inStrictOrder()
{
    // The search looks for a pair that breaks the order and reaches the end when there is none.
    // 40013 followed by 40014 passes; 40014 followed by 40013 is caught, and so is 40014 followed
    // by 40014, since the comparison is >= and not just >.
    return std::adjacent_find(std::begin(kEntries), std::end(kEntries),
                              [](const Entry& a, const Entry& b) { return a.id >= b.id; }) ==
           std::end(kEntries);
}
// Stops the build on a misplaced or repeated number. Without it the mistake would stay silent
// until run time: the halving search could walk past a misplaced entry and report it as missing,
// and of two entries with the same number only the first would ever be found.
static_assert(inStrictOrder(), "English texts must be in ascending order of their numbers");

// Gives the constant array the StringTable interface, so loadString can ask it in the same way as
// a language loaded from a catalogue. It has no data members and changes nothing, so several
// threads may search it at once; loadString does so after it has released its own lock.
class EnglishStringTable final : public StringTable {
public:
    // Returns a view of the literal itself. It stays valid until the process ends, which is longer
    // than the base class promises, but code that works through StringTable should count only on
    // the table's lifetime.
    std::optional<std::u16string_view> find(int id) const override
    {
        // Finds the first entry whose number is not below id, halving the range at each step. That
        // entry is either the wanted one or the place where it would stand: 40014 lands on
        // "Cancel", while 40015, which has no entry, lands on 40036. The comparison takes the
        // entry first and the number second, the order in which lower_bound passes them.
        const auto found =
            std::lower_bound(std::begin(kEntries), std::end(kEntries), id,
                             [](const Entry& e, int wanted) { return e.id < wanted; });
        // The end must be ruled out before the entry is read: a number above the last one, such as
        // 50000, leaves found past the array. The second test turns away a mere neighbour, so
        // 40015 gives nothing and not the text of 40036.
        if (found == std::end(kEntries) || found->id != id)
            return std::nullopt;
        return found->text;
    }
};

} // namespace

// The table is created by the first call, and the language makes that step safe when several
// threads arrive together. Globals in other source files can therefore fetch texts while they are
// being built, whatever the order of initialisation. Callers get a reference to the one shared
// table and must not delete it.
const StringTable& englishStringTable()
{
    // Never destroyed: texts may be loaded until the very end of the process.
    static const auto* table = new EnglishStringTable;
    return *table;
}

} // namespace sonavix
