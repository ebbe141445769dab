/*
 * Gives each of the controller's texts its number and cuts longer texts into lines. The constants
 * are plain LocalizedText objects built from that number alone, with the English wording noted
 * beside their declarations in the header. Including that header first matters: a namespace-scope
 * const is private to its source file unless an extern declaration has been seen, so without it
 * other files could not link to these. splitLinesPadded builds on splitLines, and neither function
 * uses the constants.
 */
#include "controller/ClientTexts.h"

namespace sonavix::texts {

const LocalizedText song(40367);
const LocalizedText songs(40368);
const LocalizedText megabytes(40376);
const LocalizedText gigabytes(46006);
const LocalizedText minutes(46007);
const LocalizedText hours(46008);
const LocalizedText libraryName(40304);
// The plain form has a %s for one name, while the Many form beside it has no placeholder and takes
// no value.
const LocalizedText songsFrom(46000);
const LocalizedText songsFromMany(46001);
const LocalizedText songsBy(46002);
const LocalizedText songsByMany(46003);
const LocalizedText hiddenSuffix(46004);
const LocalizedText mixName(46005);
const LocalizedText scanningSong(46009);
const LocalizedText foundOneSong(46010);
const LocalizedText foundSongs(46011);
const LocalizedText refreshingSong(40270);
const LocalizedText processingSong(46012);
const LocalizedText statusSongs(46013);
const LocalizedText statusReady(46014);
const LocalizedText statusToAnalyze(46015);
const LocalizedText statusToVerify(46016);
const LocalizedText statusToBoth(46017);
const LocalizedText statusAnalysis(46018);
const LocalizedText newerLibrary(46019);
const LocalizedText noStreaming(46020);
const LocalizedText playerError(46021);
const LocalizedText savingChanges(40157);
const LocalizedText savingChangesOf(40156);
const LocalizedText errorWritingDisk(40299);
const LocalizedText ok(40013);
const LocalizedText stop(40501);
const LocalizedText cancel(40014);

// These come in pairs, the singular on the even number and the plural on the next, as 46060 and
// 46061 for genres. The singular has its 1 written in and the plural has a %s for the count, so
// swapping a pair would lose the count or show a bare %s.
const LocalizedText allOneGenre(46060);
const LocalizedText allGenres(46061);
const LocalizedText allOneArtist(46062);
const LocalizedText allArtists(46063);
const LocalizedText allOneAlbum(46064);
const LocalizedText allAlbums(46065);
const LocalizedText allOneComposer(46066);
const LocalizedText allComposers(46067);
const LocalizedText allOneConductor(46068);
const LocalizedText allConductors(46069);
const LocalizedText allOneOrchestra(46070);
const LocalizedText allOrchestras(46071);
const LocalizedText allOneLyricist(46072);
const LocalizedText allLyricists(46073);
const LocalizedText allOneContributor(46074);
const LocalizedText allContributors(46075);
const LocalizedText fileExists(40234);
const LocalizedText saveReportTitle(40249);
const LocalizedText propertyTitle(40279);
const LocalizedText propertyArtist(40280);
const LocalizedText propertyAlbum(40281);
const LocalizedText propertyFile(40282);
const LocalizedText libraryEmpty(40292);
const LocalizedText reportError(40293);
const LocalizedText viewReport(40294);
const LocalizedText allFiles(40358);
const LocalizedText filesOfType(40361);
const LocalizedText savingLibraryCache(40465);
const LocalizedText deletingSongs(40565);
const LocalizedText deletingSongOf(46240);
const LocalizedText errorDeleting(40582);

// Mixes, playlists and moods.
const LocalizedText unableToLoadAllSongs(40108);
const LocalizedText dontShowAgain(40112);
const LocalizedText moodNamePrompt(40241);
const LocalizedText moodNameTitle(40242);
const LocalizedText savePlaylist(40248);
const LocalizedText playlists(40359);
const LocalizedText unableToOpenFile(46030);
const LocalizedText unableToLoadSongs(46031);
const LocalizedText playlistEmpty(46032);
const LocalizedText noSongsListed(46033);
const LocalizedText errorCreatingPlaylist(46034);
const LocalizedText addSavedPlaylist(46035);
const LocalizedText openPlaylist(46036);
const LocalizedText shortMix(46037);
const LocalizedText selectForMix(46038);
const LocalizedText albumMix(46039);
const LocalizedText artistMix(46040);
const LocalizedText moodMix(46041);
const LocalizedText creatingMoodMix(46042);
const LocalizedText unableToLoad(46043);
const LocalizedText noAnalysedSongs(46044);
const LocalizedText moodExists(46045);
const LocalizedText errorCreatingMood(46046);
const LocalizedText playlistName(46047);

} // namespace sonavix::texts

namespace sonavix {

// Yields one line more than there are line feeds, so the result is never empty: "a\n\nb" gives
// "a", "" and "b", and an empty text gives one empty line. The lines are copies and may outlive
// the viewed text. A carriage return stays at the end of its line.
std::vector<std::u16string> splitLines(std::u16string_view text)
{
    std::vector<std::u16string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(u'\n', start);
        if (end == std::u16string_view::npos) {
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, end - start));
        // After a final line feed start equals text.size(), which find and substr both accept,
        // giving the empty last line.
        start = end + 1;
    }
}

// The padding only adds: "a" with n 3 gives "a", " " and " ", while three lines with n 2 stay
// three. An empty text keeps its empty first line, and only the added ones hold a blank.
std::vector<std::u16string> splitLinesPadded(std::u16string_view text, size_t n)
{
    std::vector<std::u16string> lines = splitLines(text);
    while (lines.size() < n)
        lines.emplace_back(u" ");
    return lines;
}

} // namespace sonavix
