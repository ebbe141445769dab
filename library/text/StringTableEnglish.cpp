// The program's own texts, by string-table number. Keep the entries in ascending order of
// their numbers: the table is searched by halves, and the build checks the order.
#include "library/text/StringTable.h"

#include <algorithm>
#include <iterator>

namespace sonavix {

namespace {

struct Entry {
    int id;
    std::u16string_view text;
};

constexpr Entry kEntries[] = {
    {40013, u"OK"},
    {40014, u"Cancel"},
    {40023, u"Crateful"},
    {40025, u"Mix"},
    {40026, u"Players"},
    {40027, u"Playlist View"},
    {40028, u"Watch Folders"},
    {40029, u"Set Defaults"},
    {40030, u"Add"},
    {40031, u"Remove"},
    {40032, u"Up"},
    {40033, u"Down"},
    {40034, u"Reset"},
    {40035, u"Add"},
    {40036, u"Remove"},
    {40037, u"Scan Now"},
    {40038, u"&Add Condition"},
    {40039, u"C&lear"},
    {40040, u"Advanced"},
    {40041, u"Apply"},
    {40042, u"Select All"},
    {40043, u"Clear All"},
    {40045, u"Open File Location (Ctrl O)"},
    {40090, u"Song Information (Ctrl I)"},
    {40108, u"Unable to load all songs from playlist."},
    {40112, u"Don't show this dialog again."},
    {40128, u"Playlist: %s"},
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
    {40194, u"Crateful server is not available."},
    {40195, u"Connect to server"},
    {40196, u"Analysis priority:"},
    {40197, u"Idle"},
    {40198, u"Low (recommended)"},
    {40199, u"Normal"},
    {40200, u"Number of threads:"},
    {40201, u"Enable proxy"},
    {40202, u"Host:"},
    {40203, u"Port:"},
    {40204, u"Enable proxy authentication"},
    {40205, u"Username:"},
    {40206, u"Password:"},
    {40207, u"Marked duplicates: %s"},
    {40208, u"Mix size"},
    {40209, u"Tracks"},
    {40210, u"Minutes"},
    {40211, u"Megabytes"},
    {40212, u"Artist style"},
    {40213, u"Ignore"},
    {40214, u"Strongly prefer"},
    {40215, u"Variety"},
    {40216, u"Low"},
    {40217, u"High"},
    {40218, u"Restrict mix to selected genres"},
    {40219, u"Default player"},
    {40220, u"Available Columns"},
    {40221, u"Selected Columns"},
    {40222, u"Scan these folders for new music"},
    {40223, u"Select folder to watch:"},
    {40224, u"Folder %s already exists in the list."},
    {40225, u"%s is a subfolder\nof an existing watch folder."},
    {40226, u"Existing folders which were subfolders have been replaced."},
    {40227, u"None (Hide Crateful button)"},
    {40228, u"Scan folders at startup"},
    {40229, u"Monitor folders continuously"},
    {40234, u"This file already exists. Do you want to overwrite it?"},
    {40248, u"Save Playlist"},
    {40249, u"Save Report"},
    {40257, u"Playlist"},
    {40263, u"Scanning for new songs"},
    {40270, u"Refreshing song %s of %s"},
    {40279, u"Title: %s"},
    {40280, u"Artist: %s"},
    {40281, u"Album: %s"},
    {40282, u"File: %s"},
    {40283, u"Recalibrating statistics..."},
    {40284, u"Refreshing songs"},
    {40285, u"Nothing to do."},
    {40286, u"No selected songs need analysis."},
    {40290, u"Unable to add all songs to playlist."},
    {40292, u"Your library is currently empty."},
    {40293, u"Error creating report."},
    {40294, u"Do you want to view the report now?"},
    {40296, u"Morphing playlist."},
    {40298, u"\nFile changed on disk.  Do you want to overwrite the file with your new list?"},
    {40299, u"Error writing to disk: "},
    {40301, u"Delete filter: %s?"},
    {40302, u"Delete watch list?"},
    {40303, u"Delete selected playlist from your library?"},
    {40304, u"Library"},
    {40306,
     u"You have not finished processing your music.\nWould you like to start processing now?"},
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
    {40361, u"%s Files"},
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
    {40397, u"Scan"},
    {40398, u"Monitor"},
    {40399, u"General"},
    {40400, u"Server"},
    {40402, u"Add *.m3u files as library playlists"},
    {40403, u"Check for software updates at startup"},
    {40420, u"Composer"},
    {40421, u"Lyricist"},
    {40422, u"Orchestra/Band"},
    {40423, u"Conductor"},
    {40424, u"Lyrics"},
    {40425, u"Track Info"},
    {40426, u"Extra Info"},
    {40427, u"Delete from disk"},
    {40428, u"Bitrate"},
    {40429, u"Composer"},
    {40430, u"Conductor"},
    {40431, u"Lyricist"},
    {40432, u"Orchestra/Band"},
    {40433, u"Rating"},
    {40434, u"# Songs by Artist"},
    {40438, u"(Build date: %s)"},
    {40440, u"Check file modification time on refresh"},
    {40446, u"If song has no image, display folder image"},
    {40465, u"Saving library cache..."},
    {40491, u"Image"},
    {40492, u"Lyrics"},
    {40493, u"Stored Analysis"},
    {40494, u"is present"},
    {40495, u"is missing"},
    {40500, u"Start"},
    {40501, u"Stop"},
    {40502, u"Services Port"},
    {40503, u"Enabled Services"},
    {40505, u"Unable to start server. Try using another port."},
    {40506, u"Scan VBR files for exact length"},
    {40507, u"Shuffle"},
    {40508, u"Random"},
    {40509, u"Sawtooth"},
    {40510, u"Smooth"},
    {40511, u"Jagged"},
    {40513, u"Show filter on mix menu"},
    {40514, u"Apply"},
    {40515, u"File"},
    {40516, u"Field"},
    {40517, u"Old Value"},
    {40518, u"New Value"},
    {40520, u"1 change recommended for selected song"},
    {40521, u"1 change recommended for %s selected songs"},
    {40522, u"%s changes recommended for selected song"},
    {40523, u"%s changes recommended for %s selected songs"},
    {40525, u"Pattern"},
    {40527, u"Apply Pattern"},
    {40529, u"Source"},
    {40530, u"Copy Files"},
    {40531, u"Move/Rename Files"},
    {40532, u"Old File"},
    {40533, u"New File"},
    {40534, u"Remove empty directories"},
    {40535, u"Unable to copy:"},
    {40536, u"Unable to move:"},
    {40538, u"%s Properties"},
    {40539, u"Song publish pattern"},
    {40540, u"Playlist publish pattern"},
    {40541, u"Total space: %s %s"},
    {40542, u"Free space: %s %s"},
    {40547, u"Relative paths are not supported. Please, specify full path."},
    {40548, u"Ignore Case"},
    {40549, u"Ignore Whitespace"},
    {40560, u"Show Services"},
    {40561, u"Test Connection"},
    {40562, u"Unable to connect to server"},
    {40563, u"Connection is OK"},
    {40565, u"Deleting Songs"},
    {40566, u"Publishing %s of %s"},
    {40567, u"Publishing Songs"},
    {40575, u"1 file already matches the pattern"},
    {40576, u"%s files already match the pattern"},
    {40577, u"Help"},
    {40578, u"Choose the name of new playlist.\n"},
    {40579, u"Error publishing:"},
    {40580, u"Files not accepted by this device."},
    {40581, u"Not accepted by this device:"},
    {40582, u"Error deleting:"},
    {40999, u"Services"},
    {42025, u"Select the folder you want to treat as a device."},
    {42026, u"Last Modified"},
    {42027, u"Duplicates"},
    {42028, u"# Songs on Album"},
    {42029, u"# Artists on Album"},
    {42031, u"Delete selected playlist from your device?"},
    {42032, u"Unable to delete playlist."},
    {42037, u"Copying files %s of %s"},
    {42038, u"Copying files"},
    {42039, u"Renaming files %s of %s"},
    {42040, u"Renaming files"},
    {42041, u"Moving files %s of %s"},
    {42042, u"Moving files"},
    {42043, u"Invalid pattern."},
    {42044, u"Invalid source pattern."},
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
    // The browse panes' first rows.
    {46060, u"All (1 Genre)"},
    {46061, u"All (%s Genres)"},
    {46062, u"All (1 Artist)"},
    {46063, u"All (%s Artists)"},
    {46064, u"All (1 Album)"},
    {46065, u"All (%s Albums)"},
    {46066, u"All (1 Composer)"},
    {46067, u"All (%s Composers)"},
    {46068, u"All (1 Conductor)"},
    {46069, u"All (%s Conductors)"},
    {46070, u"All (1 Orchestra)"},
    {46071, u"All (%s Orchestras)"},
    {46072, u"All (1 Lyricist)"},
    {46073, u"All (%s Lyricists)"},
    {46074, u"All (1 Contributor)"},
    {46075, u"All (%s Contributors)"},
    // 46100-46149: the main window's texts that have no number of their own.
    {46100, u"Genres"},
    {46101, u"Artists"},
    {46102, u"Composers"},
    {46103, u"Conductors"},
    {46104, u"Orchestras"},
    {46105, u"Lyricists"},
    {46106, u"Contributors"},
    {46107, u"Albums"},
    {46108, u"Filters/Playlists"},
    {46109, u"Displays title, number of songs, total size, and duration of the mix."},
    {46110, u"Show tips at startup"},
    {46111, u"Next"},
    {46112, u"Previous"},
    {46113, u"Close"},
    // 46150-46199: the dialogs' texts that have no number of their own.
    {46150, u"Custom Filtered Songs"},
    // 46240-46249: the texts of saving and upkeep of the library that have no number of their
    // own.
    {46240, u"Deleting %s of %s"},
    {48500, u"Port must be a number from 1 to 65535."},
};

constexpr bool inStrictOrder()
{
    return std::adjacent_find(std::begin(kEntries), std::end(kEntries),
                              [](const Entry& a, const Entry& b) { return a.id >= b.id; }) ==
           std::end(kEntries);
}
static_assert(inStrictOrder(), "English texts must be in ascending order of their numbers");

class EnglishStringTable final : public StringTable {
public:
    std::optional<std::u16string_view> find(int id) const override
    {
        const auto found =
            std::lower_bound(std::begin(kEntries), std::end(kEntries), id,
                             [](const Entry& e, int wanted) { return e.id < wanted; });
        if (found == std::end(kEntries) || found->id != id)
            return std::nullopt;
        return found->text;
    }
};

} // namespace

const StringTable& englishStringTable()
{
    // Never destroyed: texts may be loaded until the very end of the process.
    static const auto* table = new EnglishStringTable;
    return *table;
}

} // namespace sonavix
