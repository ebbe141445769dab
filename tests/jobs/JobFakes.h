#pragma once

#include "jobs/JobServer.h"
#include "jobs/ServiceRun.h"
#include "library/Library.h"
#include "platform/Text.h"
#include "tests/support/RecordingListener.h"

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sonavix::test {

// A song server that knows some songs' values and writes down every request in order:
// "lookup A B", "talk A", "artists X", "close".
class FakeServer : public JobServer {
public:
    struct Answer {
        std::array<int16_t, kAnalysisValueCount> values{};
        bool confirmed = false;
    };

    bool connect = true;
    std::map<const Song*, Answer> known;
    // Runs on the asking thread while the request travels (without the analysis lock).
    std::function<void()> duringExchange;

    std::vector<std::string> events()
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    void note(std::string event)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }

    bool connectToServer() const override { return connect; }
    void closeServerConnection() override { note("close"); }
    std::unique_ptr<ServerExchange> encodeSong(Song& song, Library&, ListenerContext) override
    {
        note("talk " + wideToUtf8(song.title));
        return std::make_unique<Exchange>(*this);
    }
    std::unique_ptr<ServerExchange> encodeNameLookups(std::span<Song* const> songs, Library&,
                                                      ListenerContext) override
    {
        std::string event = "lookup";
        for (Song* song : songs)
            event += " " + wideToUtf8(song->title);
        note(event);
        return std::make_unique<Exchange>(*this);
    }
    std::unique_ptr<ServerExchange> encodeArtists(std::span<Artist* const> artists, Library&,
                                                  ListenerContext) override
    {
        std::string event = "artists";
        for (Artist* artist : artists)
            event += " " + wideToUtf8(artist->name);
        note(event);
        return std::make_unique<Exchange>(*this);
    }

private:
    // Applies what the server knows the way the client does: values for a song without
    // confirmed ones; a confirmed song only loses its upload mark.
    class Exchange : public ServerExchange {
    public:
        explicit Exchange(FakeServer& server) : server_(server) {}
        bool exchange(const std::atomic<bool>*) override
        {
            if (server_.duringExchange)
                server_.duringExchange();
            return true;
        }
        void applySongs(std::span<Song* const> songs) override
        {
            for (Song* song : songs) {
                if (!song)
                    continue;
                song->flags &= ~SongFlag::kAddedWithoutValues;
                if (song->flags & SongFlag::kConfirmed) {
                    song->flags &= ~SongFlag::kAnalysedHere;
                    continue;
                }
                auto it = server_.known.find(song);
                if (it == server_.known.end())
                    continue;
                song->values = it->second.values;
                song->flags |= SongFlag::kAnalysed;
                if (it->second.confirmed)
                    song->flags |= SongFlag::kConfirmed;
            }
        }
        void applyArtists(std::span<Artist* const> artists) override
        {
            for (Artist* artist : artists) {
                if (artist)
                    artist->serverTime = 1;
            }
        }

    private:
        FakeServer& server_;
    };

    std::mutex mutex_;
    std::vector<std::string> events_;
};

// A listener that also takes status reports without a song ("songStatus 5 -").
class StatusListener : public RecordingListener {
public:
    int songStatus(Song* song, int status, ListenerContext) override
    {
        std::lock_guard lock(mutex_);
        statuses.push_back("songStatus " + std::to_string(status) + " " +
                           (song ? wideToUtf8(song->title) : std::string("-")));
        return 0;
    }
    std::vector<std::string> statusList()
    {
        std::lock_guard lock(mutex_);
        return statuses;
    }
    std::vector<std::string> statuses;

private:
    std::mutex mutex_;
};

} // namespace sonavix::test
