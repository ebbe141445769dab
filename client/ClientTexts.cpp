/*
 * Binds the controller's texts to their numbers, one LocalizedText object for each. A const object
 * at namespace scope is normally private to its source file, so a text used elsewhere must also be
 * declared extern in the included header, or it will not link.
 */
#include "client/ClientTexts.h"

namespace sonavix::texts {

const LocalizedText song(40367);
const LocalizedText songs(40368);
const LocalizedText megabytes(40376);
const LocalizedText gigabytes(46006);
const LocalizedText minutes(46007);
const LocalizedText hours(46008);
const LocalizedText libraryName(40304);
// The four texts from 46000 to 46003 form pairs: the first of a pair names one album or artist
// through %s, the second stands for several and takes no argument.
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

// In these pairs the even number is the text for exactly one record and the odd number after it
// the one that takes a count: 46060 gives "All (1 Genre)", 46061 "All (%s Genres)".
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

} // namespace sonavix::texts
