#pragma once

#include "controller/ClientDialogs.h"
#include "controller/ClientView.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgressDialog.h"
#include "controller/SongList.h"
#include "library/Library.h"
#include "tests/library/SongMaker.h"

#include <gtest/gtest.h>
#include <memory>

namespace sonavix::test {

// A controller over a library built in the test, with the headless seams.
class ClientFixture : public ::testing::Test {
protected:
    ClientFixture() : progress(queue), client(queue)
    {
        client.setView(&view);
        client.setDialogs(&dialogs);
        client.setProgressDialog(&progress);
        library = std::make_unique<Library>(client.settings.library);
    }

    FileSong* add(const SongDraft& draft) { return addSong(*library, draft); }

    // Hands the library to the controller; `library` then no longer owns it.
    Library& bind()
    {
        lib = library.get();
        client.adoptLibrary(std::move(library));
        queue.drain();
        return *lib;
    }

    std::vector<std::u16string> row(int index)
    {
        std::vector<std::u16string> cells;
        for (int c = 0; c < client.songList().columnCount(); ++c)
            cells.push_back(client.songList().getField(index, c));
        return cells;
    }

    PostedMessageQueue queue;
    HeadlessClientView view;
    HeadlessClientDialogs dialogs;
    HeadlessProgressDialog progress;
    MusicClient client;
    std::unique_ptr<Library> library;
    Library* lib = nullptr;
};

} // namespace sonavix::test
