#pragma once

// A player driven through the automation interface, kept in memory for tests: playlists by
// name with their kind and tracks, every call written down, chosen calls failing. An M3U
// file that is added brings its songs, as the player imports them.

#include "platform/Text.h"
#include "players/PlayerAutomation.h"

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sonavix::test {

class FakeAutomation {
public:
    struct List {
        std::u16string name;
        int kind = AutomationPlaylist::kUserKind;
        std::vector<std::u16string> tracks;
    };

    std::map<std::u16string, std::shared_ptr<List>> lists;
    std::set<std::string> failing;  // names of calls that fail
    std::vector<std::string> calls; // "operation[ argument]", in order
    int pollsInProgress = 0;        // how many polls still report the addition running
    bool playing = false;
    std::u16string selected;

    std::shared_ptr<List> add(const std::u16string& name, int kind, int trackCount)
    {
        auto list = std::make_shared<List>();
        list->name = name;
        list->kind = kind;
        for (int i = 1; i <= trackCount; ++i)
            list->tracks.push_back(u"/music/" + utf8ToWide(std::to_string(i)) + u".mp3");
        lists[name] = list;
        return list;
    }

    std::vector<std::u16string> tracksOf(const std::u16string& name) const
    {
        const auto it = lists.find(name);
        return it == lists.end() ? std::vector<std::u16string>() : it->second->tracks;
    }

    size_t count(const std::string& operation) const
    {
        size_t n = 0;
        for (const std::string& call : calls)
            n += call == operation || call.starts_with(operation + " ");
        return n;
    }

    std::unique_ptr<PlayerAutomation> connect();

    // Notes the call; false when it is to fail.
    bool note(const std::string& operation, const std::string& argument = "")
    {
        calls.push_back(argument.empty() ? operation : operation + " " + argument);
        return !failing.contains(operation);
    }
};

namespace fake_automation {

class Operation : public AutomationOperation {
public:
    explicit Operation(FakeAutomation& owner) : owner_(owner) {}
    std::optional<bool> inProgress() override
    {
        if (!owner_.note("poll"))
            return std::nullopt;
        return owner_.pollsInProgress-- > 0;
    }

private:
    FakeAutomation& owner_;
};

class Playlist : public AutomationPlaylist {
public:
    Playlist(FakeAutomation& owner, std::shared_ptr<FakeAutomation::List> list)
        : owner_(owner), list_(std::move(list))
    {
    }
    std::optional<int> kind() override
    {
        return owner_.note("kind") ? std::optional<int>(list_->kind) : std::nullopt;
    }
    std::optional<int> trackCount() override
    {
        if (!owner_.note("trackCount"))
            return std::nullopt;
        return static_cast<int>(list_->tracks.size());
    }
    bool deleteTrack(int n) override
    {
        if (!owner_.note("deleteTrack", std::to_string(n)) || n < 1 ||
            n > static_cast<int>(list_->tracks.size()))
            return false;
        list_->tracks.erase(list_->tracks.begin() + (n - 1));
        return true;
    }
    bool deletePlaylist() override
    {
        if (!owner_.note("deletePlaylist"))
            return false;
        owner_.lists.erase(list_->name);
        return true;
    }
    std::unique_ptr<AutomationOperation> addFile(const std::u16string& path) override
    {
        if (!owner_.note("addFile", wideToUtf8(path)))
            return nullptr;
        if (path.ends_with(u".m3u")) {
            std::ifstream in(wideToUtf8(path));
            for (std::string line; std::getline(in, line);)
                if (!line.empty() && line[0] != '#')
                    list_->tracks.push_back(utf8ToWide(line));
        } else {
            list_->tracks.push_back(path);
        }
        return std::make_unique<Operation>(owner_);
    }
    const std::shared_ptr<FakeAutomation::List>& list() const { return list_; }

private:
    FakeAutomation& owner_;
    std::shared_ptr<FakeAutomation::List> list_;
};

class Playlists : public AutomationPlaylists {
public:
    explicit Playlists(FakeAutomation& owner) : owner_(owner) {}
    std::optional<std::shared_ptr<AutomationPlaylist>>
    findByName(const std::u16string& name) override
    {
        if (!owner_.note("findByName", wideToUtf8(name)))
            return std::nullopt;
        const auto it = owner_.lists.find(name);
        if (it == owner_.lists.end())
            return std::shared_ptr<AutomationPlaylist>();
        return std::make_shared<Playlist>(owner_, it->second);
    }

private:
    FakeAutomation& owner_;
};

class Player : public PlayerAutomation {
public:
    explicit Player(FakeAutomation& owner) : owner_(owner) {}
    std::unique_ptr<AutomationPlaylists> libraryPlaylists() override
    {
        return owner_.note("libraryPlaylists") ? std::make_unique<Playlists>(owner_) : nullptr;
    }
    std::shared_ptr<AutomationPlaylist> createPlaylist(const std::u16string& name) override
    {
        if (!owner_.note("createPlaylist", wideToUtf8(name)))
            return nullptr;
        return std::make_shared<Playlist>(owner_,
                                          owner_.add(name, AutomationPlaylist::kUserKind, 0));
    }
    bool selectInBrowser(AutomationPlaylist& playlist) override
    {
        if (!owner_.note("selectInBrowser"))
            return false;
        owner_.selected = static_cast<Playlist&>(playlist).list()->name;
        return true;
    }
    bool play() override
    {
        owner_.playing = owner_.note("play");
        return owner_.playing;
    }

private:
    FakeAutomation& owner_;
};

} // namespace fake_automation

inline std::unique_ptr<PlayerAutomation> FakeAutomation::connect()
{
    return note("connect") ? std::make_unique<fake_automation::Player>(*this) : nullptr;
}

// Installs the fake as the link's backend while the scope lasts; the link's connection to
// the fake goes with it.
class AutomationScope {
public:
    AutomationScope(PlayerAutomationLink& link, FakeAutomation& fake) : link_(link)
    {
        link_.setFactory([&fake] { return fake.connect(); });
    }
    ~AutomationScope() { link_.setFactory({}); }
    AutomationScope(const AutomationScope&) = delete;
    AutomationScope& operator=(const AutomationScope&) = delete;

private:
    PlayerAutomationLink& link_;
};

} // namespace sonavix::test
