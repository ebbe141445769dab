/*
 * Checks WMA files in both directions, using small ASF files built in memory. One test stores a
 * song's analysis and print through a WMAReader, opens the file again and applies the payloads to
 * a second song. The other scans a folder with two files, one carrying a content encryption
 * object, and expects the protected flag on that song alone.
 */
#include "library/core/PayloadPrefixes.h"
#include "scan/Scan.h"
#include "tags/WMAReader.h"
#include "tests/scan/LibraryFixture.h"
#include "tests/support/AsfBuilder.h"

#include <gtest/gtest.h>

namespace sonavix {
namespace {

using test::AsfBuilder;
using test::Bytes;

class WmaSongs : public test::LibraryFiles {};

TEST_F(WmaSongs, PayloadsOfASongRoundTrip)
{
    FileSong* s = test::addSong(library, {});
    for (int c = 0; c < kAnalysisValueCount; ++c)
        s->values[c] = static_cast<int16_t>(c * 3 - 40);
    // The flags mark the values and the print as present; they are set beside the data here
    // because the song is filled by hand, not by a scan.
    s->flags |= SongFlag::kAnalysed;
    s->serverId = 4242;
    Print print;
    for (int i = 0; i < Print::kValueCount; ++i)
        print.values[static_cast<size_t>(i)] = static_cast<int16_t>(i - 100);
    s->print = std::make_unique<Print>(print);
    s->flags |= SongFlag::kHasPrint;

    AsfBuilder b;
    b.fileProperties(10, 0).audioStream(1, 100);
    test::writeFile(at("s.wma"), b.file());
    {
        // The inner scope destroys the writing reader before the file is opened again below. Both
        // setters come before the one saveChanges call.
        WMAReader r(wide("s.wma"));
        EXPECT_FALSE(r.setFingerprint(nullptr));
        EXPECT_TRUE(r.setAnalysis(s));
        EXPECT_TRUE(r.setFingerprint(s));
        ASSERT_TRUE(r.saveChanges());
    }
    const WMAReader r(wide("s.wma"));
    // A song with another path and no data, so whatever matches afterwards came from the payloads.
    FileSong* fresh = test::addSong(library, {u"/m/other.wma"});
    EXPECT_TRUE(applyAnalysisPayload(*fresh, r));
    EXPECT_TRUE(applyPrintPayload(*fresh, r));
    EXPECT_EQ(fresh->serverId, 4242u);
    EXPECT_EQ(fresh->values, s->values);
    ASSERT_TRUE(fresh->print);
    EXPECT_EQ(fresh->print.load()->values, print.values);
}

TEST_F(WmaSongs, AddedSongsCarryTheirProtection)
{
    AsfBuilder open, locked;
    open.fileProperties(10, 0).contentDescription(u"Open", u"");
    locked.fileProperties(10, 0)
        .contentDescription(u"Locked", u"")
        .add(AsfBuilder::object(asf::kContentEncryptionObject, Bytes(8)));
    test::writeFile(at("open.wma"), open.file());
    test::writeFile(at("locked.asf"), locked.file());
    ASSERT_TRUE(addPath(library, root() + u"/", nullptr, options));
    // Fatal checks, because the lines below dereference both songs.
    ASSERT_NE(songAt("locked.asf"), nullptr);
    ASSERT_NE(songAt("open.wma"), nullptr);
    EXPECT_EQ(songAt("locked.asf")->title, u"Locked");
    EXPECT_TRUE(songAt("locked.asf")->flags & SongFlag::kProtected);
    EXPECT_FALSE(songAt("open.wma")->flags & SongFlag::kProtected);
}

} // namespace
} // namespace sonavix
