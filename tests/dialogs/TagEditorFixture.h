/*
 * Provides a controller wired to a headless view, headless dialogs and a headless progress window,
 * so that tag editing can be tested without a screen. A test adds songs through real files: the
 * frames become an MP3 in a temporary folder, and a scan of that path puts it into the library.
 * The tag editor model works on the same client, and tests read the recorded dialog calls and
 * redraws.
 */
#pragma once

#include "controller/ClientDialogs.h"
#include "controller/ClientView.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgressDialog.h"
#include "dialogs/models/TagEditorModel.h"
#include "library/Library.h"
#include "platform/Text.h"
#include "scan/Scan.h"
#include "tests/support/TempDir.h"
#include "tests/tags/Mp3Builder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace sonavix::test {

// A controller without a screen over a library of small tagged MP3 files.
class TagEditorFixture : public testing::Test {
protected:
    TagEditorFixture() : client(queue), progress(queue), model(client)
    {
        client.setView(&view);
        client.setDialogs(&dialogs);
        client.setProgressDialog(&progress);
        auto made = std::make_unique<Library>();
        // The client owns the library; this pointer is taken before the move and is valid while
        // the client keeps it.
        library = made.get();
        client.adoptLibrary(std::move(made));
    }

    std::filesystem::path at(const std::string& name) const { return dir / name; }

    Song* addMp3(const std::string& name, const std::vector<Bytes>& frames)
    {
        writeFile(at(name), join({id3Tag(3, frames), mpegFrames(20)}));
        std::vector<Song*> added;
        addPath(*library, utf8ToWide(at(name).string()), &added, {});
        // Null when the scan added no song, so callers can assert on it.
        return added.empty() ? nullptr : added.front();
    }
    Song* addSong(const std::string& name, const std::string& title, const std::string& artist,
                  const std::string& album = "Album")
    {
        return addMp3(name, {id3Frame("TIT2", latin1(title)), id3Frame("TPE1", latin1(artist)),
                             id3Frame("TALB", latin1(album))});
    }

    // The constructor hands queue to client and progress, and client to model, so they must be
    // declared in this order.
    PostedMessageQueue queue;
    HeadlessClientView view;
    HeadlessClientDialogs dialogs;
    MusicClient client;
    HeadlessProgressDialog progress;
    TagEditorModel model;
    Library* library = nullptr;
    TempDir dir;
};

} // namespace sonavix::test
