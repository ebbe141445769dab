/*
 * Holds the state of the options dialog: open() copies the current settings into a flat list of
 * controls, the user's edits change those copies, and OK writes them back in a sequence of steps.
 * Columns and watch folders are edited on working copies beside the controls. Some actions take
 * effect at once, such as the genre restriction, starting or stopping the server and the
 * connection test, and Cancel does not take them back. open() has to run first, because later
 * calls look up controls that build() creates. Several follow-ups go through hooks, which are
 * tested for being empty before use.
 */
#include "dialogs/models/OptionsModel.h"

#include "controller/AnalysisStart.h"
#include "controller/CommandLine.h"
#include "controller/FolderWatchList.h"
#include "controller/MainButtons.h"
#include "controller/Mixes.h"
#include "controller/MusicClient.h"
#include "controller/Preferences.h"
#include "controller/ProgressDialog.h"
#include "controller/Recommendations.h"
#include "controller/SongList.h"
#include "controller/WatchedFiles.h"
#include "jobs/JobSettings.h"
#include "library/AnalysisLock.h"
#include "library/LibrarySettings.h"
#include "library/Song.h"
#include "library/core/NameRules.h"
#include "library/text/LocaleFormat.h"
#include "library/text/LocalizedText.h"
#include "platform/Text.h"
#include "players/OtherPrograms.h"
#include "server/MusicSources.h"
#include "server/ServerClient.h"
#include "web/HttpService.h"
#include "web/SVServer.h"
#include "web/ServicesServer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace sonavix {

namespace {

std::u16string text(int id)
{
    return LocalizedText(id).text();
}

std::u16string number(int value)
{
    return utf8ToWide(std::to_string(value));
}

bool isRadio(const OptionControl& c)
{
    return c.kind == OptionKind::Radio;
}

// Radios with the same group number exclude one another in markRadio(), which walks the whole
// control list and does not look at the page. A new set of radios therefore needs a number of its
// own.
constexpr int kGroupUnit = 1;
constexpr int kGroupShuffle = 2;
constexpr int kGroupPlayers = 3;
constexpr int kGroupCrateful = 4;
// The data of an installed program's radio: this plus its index among the programs found.
constexpr int kDesktopPlayerData = 1000;

// build() pairs these ids by index with the switch values and the captions it lists, so a new box
// has to go into the same place in all three arrays.
constexpr std::array<int, 5> kGeneralChecks{kIdM3u, kIdUpdates, kIdModTime, kIdFolderImage, kIdVbr};

} // namespace

// Fills most hooks with the program's own actions. pageChanged, beforeStep and showCratefulButton
// get no default here, so their callers have to cope with an empty hook. The lambdas capture this
// and are therefore tied to the address at which the model was constructed.
OptionsModel::OptionsModel(MusicClient& client, FolderWatchList& watches)
    : client_(client), watches_(watches)
{
    hooks.rebuildColumns = [this](int oldCount) {
        client_.songList().rebuildSongListColumns(oldCount);
        client_.songList().fitSongListColumns(true);
    };
    hooks.updateSimilarCommand = [this] { client_.buttons().updateRecommendCommand(); };
    hooks.savePreferences = [this] { client_.preferencesFile().savePreferencesSafely(); };
    hooks.openPage = [this](const std::u16string& address) {
        return execute(address, u".html", PlayerChoice{client_.options().defaultPlayer});
    };
    hooks.testConnection = [this](const std::atomic<bool>& stop) {
        // A forced new try: the kept-open connection goes, and with it the wait after a
        // failed connect.
        ServerClient& server = client_.serverClient();
        server.close(Endpoint::SongServer);
        // Any answer counts as a working connection; what it contains is not looked at.
        return server
            .exchange(UpdateRequest::encode(server.reservedNumber()), Endpoint::SongServer, &stop)
            .has_value();
    };
    hooks.countDuplicates = [this] {
        const Library* library = client_.shownLibrary();
        int count = 0;
        if (library) {
            // The lock is held over the whole walk, so the count is taken in one piece;
            // resetDuplicates takes the same lock before it changes the flags.
            AnalysisLockGuard guard(library->analysisLock());
            for (size_t i = 0; i < library->songCount(); ++i)
                if (library->songAt(i)->flags & SongFlag::kIgnoreDuplicate)
                    ++count;
        }
        return count;
    };
    hooks.resetDuplicates = [this] {
        Library* library = client_.shownLibrary();
        if (!library)
            return;
        AnalysisLockGuard guard(library->analysisLock());
        // The library is touched once after the loop, and just when at least one flag was really
        // cleared, so a reset that finds nothing leaves it as it was.
        bool changed = false;
        for (size_t i = 0; i < library->songCount(); ++i) {
            Song* song = library->songAt(i);
            if (song->flags & SongFlag::kIgnoreDuplicate) {
                song->flags &= ~SongFlag::kIgnoreDuplicate;
                changed = true;
            }
        }
        if (changed)
            library->touch(false);
    };
}

// Opening.

void OptionsModel::open()
{
    const ProgramOptions& options = client_.options();
    // A reference into the preferences: the corrected page is written back at once, and page()
    // reads that same value.
    int& stored = client_.preferencesFile().preferences().layout.currentOptionsPage;
    stored = normaliseOptionsPage(stored, options.serverRecommendations);
    // Watch Folders is not offered while the folder watcher is off: its page cannot show.
    if (stored == kPageWatchFolders && !options.startupScan)
        stored = kPageMix;
    chooser_ = optionsChooserPages(options.startupScan);
    threadLimit_ = defaultAnalysisThreads();
    result_ = 0;
    opened_ = true;
    columns_.build(client_.songList().columnKinds(), options.artistType);
    const Library* library = client_.mainLibrary();
    // A working copy. Edits on the Watch Folders page stay in it until applyFolders() compares it
    // with the library's list.
    folders_ = library ? library->musicFolders : std::vector<MusicFolder>{};
    // The order counts: build() reads threadLimit_ set above, and showDuplicateCount() writes its
    // text into the line that build() adds.
    build();
    refreshFolderList();
    showDuplicateCount();
}

// Appends a control with the common members set and returns a reference, through which the caller
// sets the rest. build() is done with each reference before its next add(), so controls_ may move
// its elements as it grows.
OptionControl& OptionsModel::add(int id, int page, OptionKind kind, std::u16string caption,
                                 int value)
{
    OptionControl& c = controls_.emplace_back();
    c.id = id;
    c.page = page;
    c.kind = kind;
    c.caption = std::move(caption);
    c.value = value;
    return c;
}

void OptionsModel::build()
{
    // Starts from an empty list, which ends the validity of pointers handed out earlier by
    // control() and pageControls().
    controls_.clear();
    const MixSettings& mix = client_.mixes().mix();
    const ProgramOptions& options = client_.options();

    // Mix.
    const int unit = static_cast<int>(mix.sizeUnit.load());
    // The offset from kIdTracks is the unit's numeric value: it is compared with the stored unit
    // here, and applyMix() casts it back to a MixUnit.
    for (int i = 0; i < 3; ++i)
        add(kIdTracks + i, kPageMix, OptionKind::Radio, text(40209 + i), unit == i).group =
            kGroupUnit;
    add(kIdMixSize, kPageMix, OptionKind::Field, text(40208)).text = number(mix.size.load());
    OptionControl& style = add(kIdStyle, kPageMix, OptionKind::Slider, text(40212), mix.style);
    style.maximum = 200;
    style.lowEnd = text(40213);
    style.highEnd = text(40214);
    OptionControl& variety =
        add(kIdVariety, kPageMix, OptionKind::Slider, text(40215), mix.variety);
    variety.maximum = 9;
    variety.lowEnd = text(40216);
    variety.highEnd = text(40217);
    add(kIdRestrict, kPageMix, OptionKind::Check, text(40218), mix.restrictToGenres.load());

    // Shuffle.
    constexpr std::array<int, 4> kShuffleCaptions{40508, 40510, 40509, 40511};
    // The stored shape becomes a radio index here, and applyMix() goes the other way through
    // kShuffleRadioModes. The two mappings have to agree, or OK would change a shape the user
    // never touched.
    const int radio = shuffleRadioOfMode(static_cast<int>(mix.shape.load()));
    for (int i = 0; i < 4; ++i)
        add(kIdRandom + i, kPageShuffle, OptionKind::Radio,
            text(kShuffleCaptions[static_cast<size_t>(i)]), radio == i)
            .group = kGroupShuffle;

    // Players: the installed programs by name, then the slots that start-up found, "Default
    // player" last. A chosen program that is no longer installed marks no radio.
    std::array<bool, 12> installed{};
    // The copy does not check the target's size: playerPresent may hold at most 12 entries, and
    // places it does not fill stay false.
    std::copy(options.playerPresent.begin(), options.playerPresent.end(), installed.begin());
    const std::vector<int> slots = offeredPlayers(installed);
    const auto chosen = std::find_if(
        options.desktopPlayers.begin(), options.desktopPlayers.end(),
        [&](const DesktopPlayer& player) { return player.id == options.desktopPlayerId; });
    const int chosenIndex = chosen == options.desktopPlayers.end()
                                ? -1
                                : static_cast<int>(chosen - options.desktopPlayers.begin());
    // The programs get the room that the slots leave over. The values returned are positions in
    // desktopPlayers, and both the id and the data are built from the position, so leaving out
    // some programs does not shift the others.
    for (const size_t i :
         offeredDesktopPlayers(options.desktopPlayers.size(), chosenIndex,
                               kPlayerRadioRoom - static_cast<int>(slots.size()))) {
        OptionControl& c =
            add(kIdDesktopPlayerBase + static_cast<int>(i), kPagePlayers, OptionKind::Radio,
                options.desktopPlayers[i].name, static_cast<int>(i) == chosenIndex);
        c.group = kGroupPlayers;
        // The program at position 2 carries 1002, while slot 3 below carries a plain 3.
        // applyPlayers() tells the two kinds apart by comparing with kDesktopPlayerData.
        c.data = kDesktopPlayerData + static_cast<int>(i);
    }
    for (const int slot : slots) {
        // A slot is marked just while no program id is stored, because a chosen program takes
        // precedence over defaultPlayer.
        OptionControl& c = add(slot < 0 ? kIdDefaultPlayer : kIdPlayerBase + slot, kPagePlayers,
                               OptionKind::Radio, playerCaption(slot),
                               options.desktopPlayerId.empty() && options.defaultPlayer == slot);
        c.group = kGroupPlayers;
        c.data = slot;
    }

    // Crateful: one radio per music source and None; the radios carry the source ids.
    if (options.serverRecommendations) {
        const std::vector<MusicSource> sources = client_.settings.library.musicSources.all();
        if (sources.empty()) {
            add(kIdCratefulUnavailable, kPageCrateful, OptionKind::Line, text(40194));
        } else {
            int id = kIdCratefulBase + 1;
            const int chosen = client_.recommendations().recommendSourceId();
            for (const MusicSource& source : sources) {
                // The control id reflects the position in the list; the source's own id travels in
                // data, where applyCrateful() picks it up.
                OptionControl& c =
                    add(id++, kPageCrateful, OptionKind::Radio, source.name, chosen == source.id);
                c.group = kGroupCrateful;
                c.data = source.id;
            }
            add(kIdCratefulBase, kPageCrateful, OptionKind::Radio, text(40227), chosen == 0).group =
                kGroupCrateful;
        }
    }

    // General.
    add(kIdPriority, kPageGeneral, OptionKind::Combo, text(40196),
        priorityItem(static_cast<int>(client_.settings.jobs.analysisPriority.load())))
        .items = {text(40197), text(40198), text(40199)};
    // With a limit of 1 there is nothing to choose, so the combo is left out, and applyGeneral()
    // takes its absence to mean one thread.
    if (threadLimit_ > 1) {
        OptionControl& threads = add(kIdThreads, kPageGeneral, OptionKind::Combo, text(40200), -1);
        const std::u16string count = number(client_.settings.jobs.analysisThreads.load());
        for (int i = 1; i <= threadLimit_; ++i) {
            threads.items.push_back(number(i));
            // The first item that begins with the stored digits wins. As the items rise, a stored
            // 1 finds "1" before "10" exists. A stored 16 under a limit of 8 matches nothing and
            // leaves -1, which makes applyGeneral() keep the stored count.
            if (threads.value < 0 && threads.items.back().starts_with(count))
                threads.value = i - 1;
        }
    }
    const StoredLayout& layout = client_.preferencesFile().preferences().layout;
    const std::array<bool, 5> switches{
        client_.settings.library.addM3uPlaylists.load(), layout.checkForUpdatesAtStart,
        client_.analysis().checkModificationTime(), client_.settings.tags.showFolderImage.load(),
        client_.settings.tags.scanVbrExactLength.load()};
    constexpr std::array<int, 5> kSwitchCaptions{40402, 40403, 40440, 40446, 40506};
    for (size_t i = 0; i < 5; ++i)
        add(kGeneralChecks[i], kPageGeneral, OptionKind::Check, text(kSwitchCaptions[i]),
            switches[i]);
    add(kIdDuplicates, kPageGeneral, OptionKind::Line, {});

    // Server.
    ServerSettings& server = client_.settings.server;
    // One copy taken up front, so that the proxy fields below show the same state. Host and port
    // are filled in just while the proxy is on, and user and password need authorisation as well;
    // updateProxyFields() then enables the fields by matching conditions.
    const ProxySettings proxy = server.proxy();
    add(kIdConnect, kPageServer, OptionKind::Check, text(40195), server.connectToServer.load());
    add(kIdProxy, kPageServer, OptionKind::Check, text(40201), proxy.on);
    add(kIdHost, kPageServer, OptionKind::Field, text(40202)).text = proxy.on ? proxy.host : u"";
    add(kIdPort, kPageServer, OptionKind::Field, text(40203)).text =
        proxy.on ? number(proxy.port) : u"";
    const bool credentials = proxy.on && proxy.authorise;
    add(kIdAuth, kPageServer, OptionKind::Check, text(40204), credentials);
    add(kIdUser, kPageServer, OptionKind::Field, text(40205)).text = credentials ? proxy.user : u"";
    add(kIdPassword, kPageServer, OptionKind::Password, text(40206)).text =
        credentials ? proxy.password : u"";
    updateProxyFields();

    // Services: every registered service has its box.
    add(kIdServicesPort, kPageServices, OptionKind::Field, text(40502)).text =
        number(client_.servicesServer().settings().servicesPort.load());
    const std::vector<HttpService*>& services = client_.servicesServer().services();
    // data holds the index into services(). readServicesPort() and applyServices() use it to get
    // from a box back to its service, so the order of that list must not change while the dialog
    // is open.
    for (size_t i = 0; i < services.size(); ++i)
        add(kIdServiceBase + static_cast<int>(i), kPageServices, OptionKind::Check,
            services[i]->name(), services[i]->enabled.load())
            .data = static_cast<int>(i);
    // The key a remote program shows to change something, to be copied from here.
    OptionControl& key = add(kIdServicesKey, kPageServices, OptionKind::Field, text(46151));
    key.text = utf8ToWide(client_.servicesServer().settings().key.value());
    key.readOnly = true;
    // Has to follow the last control added to the Services page, so that a server already running
    // locks the page from the start.
    updateServicesPage();

    // Watch Folders.
    const Library* library = client_.mainLibrary();
    // Without a main library both boxes start unticked, and applyFolderFlags() later has nothing
    // to write to.
    add(kIdScanAtStartup, kPageWatchFolders, OptionKind::Check, text(40228),
        library && library->scanAtStartup);
    add(kIdMonitor, kPageWatchFolders, OptionKind::Check, text(40229),
        library && library->monitorContinuously);
}

// Controls.

OptionControl* OptionsModel::control(int id)
{
    // A linear search that yields null for an id build() did not add, which is normal for
    // conditional controls such as the thread combo. press() and the apply steps dereference some
    // results without a test, for example the port and mix size fields, so build() has to add
    // those unconditionally.
    for (OptionControl& c : controls_)
        if (c.id == id)
            return &c;
    return nullptr;
}

const OptionControl* OptionsModel::control(int id) const
{
    // The cast lets both overloads share one search, which changes nothing.
    return const_cast<OptionsModel*>(this)->control(id);
}

std::vector<const OptionControl*> OptionsModel::pageControls(int page) const
{
    std::vector<const OptionControl*> out;
    for (const OptionControl& c : controls_)
        if (c.page == page)
            out.push_back(&c);
    return out;
}

int OptionsModel::marked(int id) const
{
    // An id without a control reads as 0, so callers can test a box or radio that was not added as
    // if it were unticked.
    const OptionControl* c = control(id);
    return c ? c->value : 0;
}

void OptionsModel::setEnabled(int id, bool on)
{
    if (OptionControl* c = control(id))
        c->enabled = on;
}

void OptionsModel::markRadio(int id)
{
    // Sets one radio and clears the others of its group. A group may start with none marked, for
    // instance when the chosen player is no longer installed; the first call then leaves exactly
    // one. An unknown id changes nothing.
    OptionControl* chosen = control(id);
    if (!chosen)
        return;
    for (OptionControl& c : controls_)
        if (isRadio(c) && c.group == chosen->group)
            c.value = c.id == id ? 1 : 0;
}

int OptionsModel::page() const
{
    // The current page is kept in the preferences and not in the model, so it outlasts the dialog
    // and Cancel does not reset it.
    return client_.preferencesFile().preferences().layout.currentOptionsPage;
}

void OptionsModel::choosePage(int item)
{
    // A click on a blank part of the list selects the current page's item again.
    if (item < 0 || static_cast<size_t>(item) >= chooser_.size())
        return;
    int& stored = client_.preferencesFile().preferences().layout.currentOptionsPage;
    // A row of the list is not a page number: chooser_ maps one to the other, and which pages it
    // holds depends on the folder watcher option.
    const int chosen = chooser_[static_cast<size_t>(item)];
    if (chosen == stored)
        return;
    stored = chosen;
    // The count comes from the library and may be out of date by now. It is refreshed before
    // pageChanged runs, so the hook already finds the new line.
    if (stored == kPageGeneral)
        showDuplicateCount();
    if (hooks.pageChanged)
        hooks.pageChanged();
}

bool OptionsModel::click(int id)
{
    // A control that is unknown, disabled or on another page is refused, as are kinds that cannot
    // be clicked, and nothing changes then. setText(), setPosition() and chooseItem() guard
    // themselves in the same way.
    OptionControl* c = control(id);
    if (!c || !c->enabled || c->page != page() ||
        (c->kind != OptionKind::Radio && c->kind != OptionKind::Check))
        return false;
    if (isRadio(*c)) {
        markRadio(id);
        return true;
    }
    c->value = c->value ? 0 : 1;
    const bool on = c->value != 0;
    if (id == kIdRestrict) {
        // Acts at once; Cancel keeps it.
        client_.mixes().mix().restrictToGenres.store(on);
    } else if (id == kIdProxy || id == kIdAuth) {
        updateProxyFields();
    }
    return true;
}

bool OptionsModel::setText(int id, std::u16string value)
{
    OptionControl* c = control(id);
    if (!c || !c->enabled || c->readOnly || c->page != page() ||
        (c->kind != OptionKind::Field && c->kind != OptionKind::Password))
        return false;
    // The text is taken as typed. Ports are parsed later, at OK, at a server start or in the
    // connection test, so a half-typed number is no error here.
    c->text = std::move(value);
    return true;
}

bool OptionsModel::setPosition(int id, int position)
{
    // A position out of range is refused and not clamped: with the style slider's maximum of 200,
    // 201 returns false and the old value stays.
    OptionControl* c = control(id);
    if (!c || !c->enabled || c->page != page() || c->kind != OptionKind::Slider ||
        position < c->minimum || position > c->maximum)
        return false;
    c->value = position;
    return true;
}

bool OptionsModel::chooseItem(int id, int item)
{
    OptionControl* c = control(id);
    if (!c || !c->enabled || c->page != page() || c->kind != OptionKind::Combo || item < 0 ||
        static_cast<size_t>(item) >= c->items.size())
        return false;
    c->value = item;
    return true;
}

void OptionsModel::updateProxyFields()
{
    // The authorisation box keeps its mark while the proxy is off but counts as off. Ticking the
    // proxy again therefore brings user and password back into use without another click.
    const bool proxy = marked(kIdProxy) != 0;
    const bool auth = proxy && marked(kIdAuth) != 0;
    setEnabled(kIdHost, proxy);
    setEnabled(kIdPort, proxy);
    setEnabled(kIdAuth, proxy);
    setEnabled(kIdUser, auth);
    setEnabled(kIdPassword, auth);
}

bool OptionsModel::serverRunning() const
{
    // The local shared pointer keeps the server object alive while its flag is read, even if the
    // holder lets go of it in the meantime.
    const std::shared_ptr<SVServer> server = client_.servicesServer().current();
    return server && server->running.load();
}

void OptionsModel::updateServicesPage()
{
    // Port and service boxes are locked while the server runs. The read-only key is passed over,
    // since it must stay available for copying in either state.
    const bool running = serverRunning();
    for (OptionControl& c : controls_)
        if (c.page == kPageServices && !c.readOnly)
            c.enabled = !running;
}

// Buttons.

std::vector<int> OptionsModel::pageButtons(int page)
{
    // press() checks against this list as well, so a button missing for the current page is
    // refused there even when buttonEnabled() would allow it.
    switch (page) {
    case kPageMix:
        return {OptionsOkButton, OptionsCancelButton, OptionsDefaultsButton};
    case kPagePlaylistView:
        return {OptionsOkButton,           OptionsCancelButton,   OptionsAddColumnButton,
                OptionsRemoveColumnButton, OptionsColumnUpButton, OptionsColumnDownButton};
    case kPageGeneral:
        return {OptionsOkButton, OptionsCancelButton, OptionsResetDuplicatesButton};
    case kPageWatchFolders:
        return {OptionsOkButton, OptionsCancelButton, OptionsAddFolderButton,
                OptionsRemoveFolderButton, OptionsScanNowButton};
    case kPageServices:
        return {OptionsOkButton, OptionsCancelButton, OptionsServerButton,
                OptionsShowServicesButton};
    case kPageServer:
        return {OptionsOkButton, OptionsCancelButton, OptionsTestConnectionButton};
    default:
        return {OptionsOkButton, OptionsCancelButton};
    }
}

bool OptionsModel::buttonEnabled(int index) const
{
    // Worked out from the model's state at each call and never stored, so a caller has to ask
    // again after a change.
    switch (index) {
    case OptionsAddColumnButton:
        return columns_.canAdd();
    case OptionsRemoveColumnButton:
        return columns_.canRemove();
    case OptionsColumnUpButton:
        return columns_.canMoveUp();
    case OptionsColumnDownButton:
        return columns_.canMoveDown();
    case OptionsResetDuplicatesButton:
        return duplicateCount_ > 0;
    case OptionsRemoveFolderButton:
        return std::find(folderSelection_.begin(), folderSelection_.end(), true) !=
               folderSelection_.end();
    case OptionsScanNowButton:
        return !folders_.empty();
    case OptionsShowServicesButton:
        return serverRunning();
    case OptionsTestConnectionButton:
        // Follows the box as it stands in the dialog, not the stored setting, so ticking it makes
        // the test available before OK.
        return marked(kIdConnect) != 0;
    default:
        return true;
    }
}

std::u16string OptionsModel::buttonCaption(int index) const
{
    constexpr std::array<int, 14> kCaptions{40013, 40014, 40029, 40030, 40031, 40032, 40033,
                                            40034, 40035, 40036, 40037, 40500, 40560, 40561};
    // The server button is the one with two captions and takes this one while the server runs. The
    // table is indexed from FirstOptionsButton in button order, so the range up to
    // LastOptionsButton must not exceed its 14 entries.
    if (index == OptionsServerButton && serverRunning())
        return text(40501);
    if (index < FirstOptionsButton || index > LastOptionsButton)
        return {};
    return text(kCaptions[static_cast<size_t>(index - FirstOptionsButton)]);
}

bool OptionsModel::press(int index)
{
    // False means the button was refused: the dialog is closed, the button is not on this page, or
    // it is disabled. True means it was handled, not that it succeeded; OK with a bad port returns
    // true and leaves the dialog open.
    if (!isOpen())
        return false;
    const std::vector<int> shown = pageButtons(page());
    if (std::find(shown.begin(), shown.end(), index) == shown.end() || !buttonEnabled(index))
        return false;
    switch (index) {
    case OptionsOkButton:
        // The ports are checked before anything is written, because apply() stores the settings
        // step by step and has no way back.
        if (checkPorts()) {
            apply();
            finish(1);
        }
        break;
    case OptionsCancelButton:
        // There is no undo step: pending edits live in the controls, columns_ and folders_, and
        // the next open() sets these up afresh.
        finish(2);
        break;
    case OptionsDefaultsButton: // Set Defaults: the controls only; Cancel keeps every setting
        markRadio(kIdTracks);
        control(kIdMixSize)->text = u"12";
        control(kIdStyle)->value = 10;
        control(kIdVariety)->value = 0;
        control(kIdRestrict)->value = 0;
        break;
    case OptionsAddColumnButton:
        columns_.add();
        break;
    case OptionsRemoveColumnButton:
        columns_.remove();
        break;
    case OptionsColumnUpButton:
        columns_.moveUp();
        break;
    case OptionsColumnDownButton:
        columns_.moveDown();
        break;
    case OptionsResetDuplicatesButton:
        if (hooks.resetDuplicates)
            hooks.resetDuplicates();
        // Counted again and not simply set to 0, so that the line and the button show what the
        // library holds after the reset.
        showDuplicateCount();
        break;
    case OptionsAddFolderButton:
        addWatchFolder();
        break;
    case OptionsRemoveFolderButton:
        removeWatchFolders();
        break;
    case OptionsScanNowButton:
        // Scans the list as it stands in the dialog, including folders that OK has not stored yet.
        client_.watching().scanWatchFolders(folders_);
        break;
    case OptionsServerButton:
        startOrStopServer();
        break;
    case OptionsShowServicesButton:
        if (hooks.openPage)
            hooks.openPage(u"http://localhost:" +
                           number(client_.servicesServer().settings().servicesPort.load()) + u"/");
        break;
    case OptionsTestConnectionButton:
        runConnectionTest();
        break;
    default:
        return false;
    }
    return true;
}

void OptionsModel::finish(int result)
{
    // 1 stands for OK and 2 for Cancel, while open() sets 0. After OK it is set last, when apply()
    // has returned.
    result_ = result;
}

void OptionsModel::showMessage(std::u16string_view message)
{
    client_.showMessage(message);
}

// The proxy port matters just while its box is ticked; the services port is checked in any case.
// If both are wrong, the Server page comes first and the other is reported at the next OK.
bool OptionsModel::checkPorts()
{
    // A port outside 1..65535 is never stored: the page that holds it is shown with the
    // message, and the dialog stays open.
    if (marked(kIdProxy) && !parsePortField(control(kIdPort)->text)) {
        client_.preferencesFile().preferences().layout.currentOptionsPage = kPageServer;
        if (hooks.pageChanged)
            hooks.pageChanged();
        showMessage(text(48500));
        return false;
    }
    if (!parsePortField(control(kIdServicesPort)->text)) {
        client_.preferencesFile().preferences().layout.currentOptionsPage = kPageServices;
        if (hooks.pageChanged)
            hooks.pageChanged();
        showMessage(text(48500));
        return false;
    }
    return true;
}

// Columns.

void OptionsModel::doubleClickAvailable(int index)
{
    // The row is selected first because add() takes no index. On another page the selection still
    // moves, but no column is added.
    columns_.selectAvailable(index);
    if (page() == kPagePlaylistView && columns_.canAdd())
        columns_.add();
}

void OptionsModel::doubleClickSelected(int index)
{
    columns_.selectSelected(index);
    if (page() == kPagePlaylistView && columns_.canRemove())
        columns_.remove();
}

// Watch folders.

void OptionsModel::refreshFolderList()
{
    // Entries whose paths compare equal keep their order.
    std::stable_sort(folders_.begin(), folders_.end(),
                     [](const MusicFolder& a, const MusicFolder& b) {
                         return compareNames(a.path, b.path) < 0;
                     });
    // Sorting moves the rows, so a selection held by index would point at the wrong folders and is
    // dropped. The new length matches folders_, which removeWatchFolders() relies on when it
    // indexes both lists alike.
    folderSelection_.assign(folders_.size(), false);
}

void OptionsModel::selectFolders(const std::vector<size_t>& rows)
{
    // Replaces the earlier selection; row numbers past the end are ignored.
    folderSelection_.assign(folders_.size(), false);
    for (const size_t row : rows)
        if (row < folders_.size())
            folderSelection_[row] = true;
}

bool OptionsModel::folderCellActive(int column) const
{
    return marked(column == 0 ? kIdScanAtStartup : kIdMonitor) != 0;
}

bool OptionsModel::clickFolderCell(size_t row, int column)
{
    // Column 0 is the scan flag and column 1 the monitor flag, and each reacts just while its box
    // on the page is ticked. Unticking the box leaves the folders' own flags as they are.
    if (row >= folders_.size() || column < 0 || column > 1 || !folderCellActive(column))
        return false;
    bool& flag = column == 0 ? folders_[row].scan : folders_[row].monitor;
    flag = !flag;
    return true;
}

void OptionsModel::addWatchFolder()
{
    ClientDialogs* dialogs = client_.dialogs();
    if (!dialogs)
        return;
    std::optional<std::u16string> chosen = dialogs->chooseFolder(text(40223));
    if (!chosen || chosen->empty())
        return;
    std::u16string path = std::move(*chosen);
    // Trailing slashes go, so that "/music/" and "/music" compare as the same folder. The size
    // test keeps the root "/" from becoming empty.
    while (path.size() > 1 && path.back() == u'/')
        path.pop_back();
    const FolderAddition addition = checkFolderAddition(folders_, path);
    switch (addition.outcome) {
    case FolderAddition::Outcome::Exists:
        showMessage(formatLocalized(LocalizedText(40224), path));
        return;
    case FolderAddition::Outcome::Inside:
        showMessage(formatLocalized(LocalizedText(40225), path));
        return;
    case FolderAddition::Outcome::Added:
        break;
    }
    if (!addition.replaced.empty()) {
        showMessage(text(40226));
        // Erasing from the back keeps the remaining indices right, provided they are listed in
        // rising order: with 1 and 3, row 3 goes first and 1 still names the same folder.
        for (auto it = addition.replaced.rbegin(); it != addition.replaced.rend(); ++it)
            folders_.erase(folders_.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    const Library* library = client_.mainLibrary();
    // A new folder starts with the library's stored flags, or with both on when there is no main
    // library.
    folders_.push_back({path, library ? library->scanAtStartup : true,
                        library ? library->monitorContinuously : true});
    refreshFolderList();
}

void OptionsModel::removeWatchFolders()
{
    // Counts down for two reasons: folderSelection_ is not shortened inside the loop, so the rows
    // still to be visited must keep their indices, and the test before the decrement ends an
    // unsigned index at 0.
    for (size_t i = folders_.size(); i-- > 0;)
        if (folderSelection_[i])
            folders_.erase(folders_.begin() + static_cast<std::ptrdiff_t>(i));
    refreshFolderList();
}

// General.

void OptionsModel::showDuplicateCount()
{
    // The stored count also decides whether the reset button is enabled, so line and button change
    // together.
    duplicateCount_ = hooks.countDuplicates ? hooks.countDuplicates() : 0;
    duplicatesLine_ = formatLocalized(LocalizedText(40207), formatInteger(duplicateCount_));
    if (OptionControl* line = control(kIdDuplicates))
        line->caption = duplicatesLine_;
}

// Services.

std::optional<int> OptionsModel::readServicesPort(bool storeBoxes)
{
    // startOrStopServer() asks for this so that the ticks are in the services before the server
    // starts. The cast turns a negative index into a huge one, so one comparison rejects both
    // ends.
    if (storeBoxes) {
        const std::vector<HttpService*>& services = client_.servicesServer().services();
        for (const OptionControl& c : controls_)
            if (c.page == kPageServices && c.kind == OptionKind::Check &&
                static_cast<size_t>(c.data) < services.size())
                services[static_cast<size_t>(c.data)]->enabled.store(c.value != 0);
    }
    std::optional<int> port = parsePortField(control(kIdServicesPort)->text);
    if (!port)
        showMessage(text(48500));
    return port;
}

void OptionsModel::startOrStopServer()
{
    // The running flag is polled in steps of 100 ms, so 20 steps would mean about 2 seconds at
    // most. The calling thread is blocked meanwhile, but a change of state ends the wait early.
    const auto step = std::chrono::milliseconds(100);
    if (serverRunning()) {
        client_.servicesServer().stop();
        for (int i = 0; i < serverWaitSteps && serverRunning(); ++i)
            std::this_thread::sleep_for(step);
    } else {
        const std::optional<int> port = readServicesPort(true);
        if (!port)
            return;
        client_.servicesServer().start(*port);
        for (int i = 0; i < serverWaitSteps && !serverRunning(); ++i)
            std::this_thread::sleep_for(step);
        // A server that does not report itself running by the end of the wait counts as failed.
        if (!serverRunning())
            showMessage(text(40505));
    }
    // Reads the state again instead of assuming success, so after a failed start the port can be
    // edited at once.
    updateServicesPage();
}

// Server.

bool OptionsModel::applyServerSettings()
{
    ServerSettings& server = client_.settings.server;
    server.connectToServer.store(marked(kIdConnect) != 0);
    if (marked(kIdProxy)) {
        // At OK checkPorts() has already refused a bad port; the connection test comes here
        // directly and depends on this check.
        const std::optional<int> port = parsePortField(control(kIdPort)->text);
        if (!port) {
            showMessage(text(48500));
            return false;
        }
        const std::u16string host = proxyHostOfField(control(kIdHost)->text);
        server.setProxy(host, *port);
        // User and password are cut to 63 code units, and shorter texts pass whole. With the box
        // unticked, earlier credentials are overwritten with empty ones.
        if (marked(kIdAuth))
            server.setProxyCredentials(control(kIdUser)->text.substr(0, 63),
                                       control(kIdPassword)->text.substr(0, 63));
        else
            server.setProxyCredentials(u"", u"");
    } else {
        // A proxy that is switched off is stored as an empty host with port 0, and its credentials
        // are cleared too.
        server.setProxy(u"", 0);
        server.setProxyCredentials(u"", u"");
    }
    return true;
}

void OptionsModel::runConnectionTest()
{
    // The test works on the live settings, so the page's values have to be stored first; a bad
    // port ends the test here. Cancel does not restore the former values.
    if (!applyServerSettings())
        return;
    ProgressDialog* progress = client_.progressDialog();
    if (!progress || !hooks.testConnection ||
        !progress->begin({text(40561)}, ProgressKind::Processing, 0))
        return;
    std::atomic<bool> answered{false};
    std::atomic<bool> stop{false};
    // Stopping just raises a flag, which the test was handed by reference; whether and when to
    // give up is left to the test.
    progress->setStopHook([&stop] { stop.store(true); });
    std::thread worker([&] {
        // An exception that left the thread function would end the whole program, so it is counted
        // as no connection.
        try {
            answered.store(hooks.testConnection(stop));
        } catch (...) {
            answered.store(false);
        }
        // Closing from the worker ends the modal run below, after a failure as well as after an
        // answer.
        progress->close(0);
    });
    progress->runModal();
    // The worker uses answered, stop and progress of this call by reference, so it has to finish
    // before they go out of scope. The stop hook refers to stop as well and is removed for the
    // same reason.
    worker.join();
    progress->setStopHook({});
    // The message comes after the progress dialog has closed.
    showMessage(text(answered.load() ? 40563 : 40562));
}

// OK.

void OptionsModel::apply()
{
    // Runs the steps in the order of their enum values. That order matters: kApplyFolderFlags
    // records what kApplyFolders needs to know, and preferences must be saved after the steps that
    // change them.
    for (int step = 0; step < kApplyStepCount; ++step) {
        if (hooks.beforeStep)
            hooks.beforeStep(static_cast<ApplyStep>(step));
        applyStep(static_cast<ApplyStep>(step));
    }
}

void OptionsModel::applyStep(ApplyStep step)
{
    switch (step) {
    case kApplyMix:
        applyMix();
        break;
    case kApplyColumns:
        if (columns_.changedFrom(client_.songList().columnKinds())) {
            // Read before setColumnKinds() replaces the columns, because the hook is given the
            // former count.
            const int oldCount = client_.songList().columnCount();
            client_.songList().setColumnKinds(columns_.selectedKinds());
            if (hooks.rebuildColumns)
                hooks.rebuildColumns(oldCount);
        }
        break;
    case kApplyGeneral:
        applyGeneral();
        break;
    case kApplyServer:
        applyServerSettings();
        break;
    case kApplyPlayers:
        applyPlayers();
        break;
    case kApplyCrateful:
        applyCrateful();
        break;
    case kApplySimilarCommand:
        if (hooks.updateSimilarCommand)
            hooks.updateSimilarCommand();
        break;
    case kApplyFolderFlags:
        applyFolderFlags();
        break;
    case kApplyServices:
        applyServices();
        break;
    case kApplyFolders:
        applyFolders();
        break;
    case kApplySavePreferences:
        if (hooks.savePreferences)
            hooks.savePreferences();
        break;
    case kApplyStepCount:
        break;
    }
}

void OptionsModel::applyMix()
{
    MixSettings& mix = client_.mixes().mix();
    // The first marked radio decides. If none is marked, the stored unit stays, and the shape
    // below is treated alike.
    for (int i = 0; i < 3; ++i)
        if (marked(kIdTracks + i)) {
            mix.sizeUnit.store(static_cast<MixUnit>(i));
            break;
        }
    for (int i = 0; i < 4; ++i)
        if (marked(kIdRandom + i)) {
            mix.shape.store(static_cast<MixShape>(kShuffleRadioModes[static_cast<size_t>(i)]));
            break;
        }
    mix.size.store(leadingInteger(control(kIdMixSize)->text));
    mix.variety.store(control(kIdVariety)->value);
    mix.style.store(control(kIdStyle)->value);
}

void OptionsModel::applyGeneral()
{
    // A negative item means that nothing is selected, and the stored priority is kept.
    const int item = control(kIdPriority)->value;
    if (item >= 0)
        client_.settings.jobs.analysisPriority.store(
            static_cast<AnalysisPriority>(priorityOfItem(item)));
    if (const OptionControl* threads = control(kIdThreads)) {
        // Items count from 0 and threads from 1, so item 3 stores 4 threads.
        if (threads->value >= 0)
            client_.settings.jobs.analysisThreads.store(threads->value + 1);
    } else {
        client_.settings.jobs.analysisThreads.store(1);
    }
    StoredLayout& layout = client_.preferencesFile().preferences().layout;
    client_.settings.library.addM3uPlaylists.store(marked(kIdM3u) != 0);
    layout.checkForUpdatesAtStart = marked(kIdUpdates) != 0;
    client_.analysis().setCheckModificationTime(marked(kIdModTime) != 0);
    client_.settings.tags.showFolderImage.store(marked(kIdFolderImage) != 0);
    client_.settings.tags.scanVbrExactLength.store(marked(kIdVbr) != 0);
}

void OptionsModel::applyPlayers()
{
    // Data 1002 stores the id of program 2 and sets defaultPlayer to -1; data 3 clears the program
    // id and stores slot 3, so the two settings never compete. With no radio marked both stay as
    // they were, which preserves the choice of a program that is not installed at the moment.
    for (const OptionControl& c : controls_)
        if (c.group == kGroupPlayers && c.value) {
            ProgramOptions& options = client_.options();
            const auto index = static_cast<size_t>(c.data - kDesktopPlayerData);
            if (c.data >= kDesktopPlayerData && index < options.desktopPlayers.size()) {
                options.desktopPlayerId = options.desktopPlayers[index].id;
                options.defaultPlayer = -1;
            } else {
                options.desktopPlayerId.clear();
                options.defaultPlayer = c.data;
            }
            return;
        }
}

void OptionsModel::applyCrateful()
{
    if (!client_.options().serverRecommendations)
        return;
    const int old = client_.recommendations().recommendSourceId();
    // With sources on offer, the id is cleared first, so that no marked radio amounts to None.
    // Without sources there were no radios to choose from, and the stored id is kept.
    if (!client_.settings.library.musicSources.all().empty())
        client_.recommendations().setRecommendSourceId(0);
    for (const OptionControl& c : controls_)
        if (c.group == kGroupCrateful && c.value) {
            client_.recommendations().setRecommendSourceId(c.data);
            break;
        }
    const int now = client_.recommendations().recommendSourceId();
    // Going from 0 to 3 or from 3 to 0 invalidates, as the feature appears or disappears; a change
    // between two sources, such as 2 to 3, does not.
    const bool invalidate = old != now && (old == 0 || now == 0);
    if (hooks.showCratefulButton)
        hooks.showCratefulButton(now != 0, invalidate);
}

void OptionsModel::applyFolderFlags()
{
    Library* library = client_.mainLibrary();
    if (!library)
        return;
    const bool scan = marked(kIdScanAtStartup) != 0;
    // The library is touched just for a flag that really differs, so OK without a change leaves it
    // alone.
    if (library->scanAtStartup != scan) {
        library->scanAtStartup = scan;
        library->touch(false);
    }
    const bool monitor = marked(kIdMonitor) != 0;
    // Taken before the flag is overwritten: applyFolders() needs to know whether monitoring was on
    // before this OK.
    wasMonitoring_ = library->monitorContinuously;
    if (library->monitorContinuously != monitor) {
        library->monitorContinuously = monitor;
        library->touch(false);
    }
}

void OptionsModel::applyServices()
{
    // checkPorts() has already passed this text; if it could not be parsed, the stored port would
    // simply stay.
    if (const std::optional<int> port = parsePortField(control(kIdServicesPort)->text))
        client_.servicesServer().settings().servicesPort = *port;
    const std::vector<HttpService*>& services = client_.servicesServer().services();
    for (const OptionControl& c : controls_)
        if (c.page == kPageServices && c.kind == OptionKind::Check &&
            static_cast<size_t>(c.data) < services.size())
            services[static_cast<size_t>(c.data)]->enabled.store(c.value != 0);
}

void OptionsModel::applyFolders()
{
    Library* library = client_.mainLibrary();
    if (!library)
        return;
    auto monitored = [](const std::vector<MusicFolder>& list) {
        std::vector<std::u16string> paths;
        for (const MusicFolder& folder : list)
            if (folder.monitor)
                paths.push_back(folder.path);
        return paths;
    };
    // An emptied list stops the watches in any case, but touches the library just when it had
    // folders to lose.
    if (folders_.empty()) {
        if (!library->musicFolders.empty()) {
            library->musicFolders.clear();
            library->touch(false);
        }
        watches_.stopAll();
        return;
    }
    // With no earlier folders there is nothing to compare, so the monitored paths are added as a
    // whole.
    if (library->musicFolders.empty()) {
        library->touch(false);
        library->musicFolders = folders_;
        if (library->monitorContinuously)
            watches_.addFolders(monitored(folders_));
        return;
    }
    // Has to be worked out before musicFolders is overwritten below, since it needs the old list
    // beside the new one.
    const WatchDifference difference = watchDifference(library->musicFolders, folders_);
    if (!difference.stop.empty() || !difference.start.empty() || difference.changed)
        library->touch(false);
    library->musicFolders = folders_;
    // With monitoring off, the watches stop. If it was on before and still is, just the difference
    // is exchanged, and unchanged folders keep their watches. If it has just been switched on,
    // there is no earlier set to build on, so the monitored folders are added in full.
    if (!library->monitorContinuously)
        watches_.stopAll();
    else if (wasMonitoring_) {
        if (!difference.stop.empty() || !difference.start.empty())
            watches_.replaceFolders(difference.stop, difference.start);
    } else {
        watches_.addFolders(monitored(folders_));
    }
}

} // namespace sonavix
