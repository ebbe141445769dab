// The preferences file against Java's DataInputStream and DataOutputStream: files written by
// Java for old and current versions read right, Java reads every field of what we write (and
// writes the same bytes back), and the sealed password opens with libsodium from Python.
#include "controller/AnalysisStart.h"
#include "controller/CommandLine.h"
#include "controller/Languages.h"
#include "controller/Mixes.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/Preferences.h"
#include "controller/SongList.h"
#include "jobs/JobSettings.h"
#include "library/core/DataInput.h"
#include "library/records/MusicSource.h"
#include "platform/DataFolder.h"
#include "server/ServerSettings.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace sonavix {
namespace {

namespace fs = std::filesystem;

// Writes a preferences file of any version field by field, and copies a version-45 file by
// reading each field with its own type and writing it again.
const char* const kJavaSource = R"java(
import java.io.*;

public class Prefs {
    static void list(DataOutputStream o, String... texts) throws IOException {
        o.writeInt(texts.length);
        for (String t : texts) o.writeUTF(t);
    }

    static void write(int v, String file) throws IOException {
        DataOutputStream o = new DataOutputStream(new FileOutputStream(file));
        o.writeByte(v);
        if (v >= 45) { o.writeBoolean(false); o.writeBoolean(false); }
        if (v >= 44) o.writeBoolean(false);
        if (v >= 43) { o.writeBoolean(true); o.writeBoolean(true); }
        if (v >= 42) { o.writeBoolean(true); o.writeBoolean(true); }
        if (v >= 41) { list(o, "a\u0000b", "caf\u00e9"); list(o, "\uD83C\uDFB5"); }
        if (v >= 40) list(o);
        if (v >= 39) o.writeLong(0x123456789L);
        if (v >= 38) o.writeBoolean(false);
        if (v >= 37) o.writeBoolean(true);
        if (v >= 36) { o.writeInt(10500); o.writeBoolean(true); o.writeBoolean(false); o.writeBoolean(true); }
        if (v >= 35) o.writeBoolean(false);
        if (v >= 34) { o.writeBoolean(false); o.writeBoolean(false); }
        if (v >= 33) o.writeBoolean(false);
        if (v >= 32) o.writeInt(0xF0000000);
        if (v >= 31) { o.writeBoolean(true); o.writeInt(5); }
        if (v >= 30) o.writeBoolean(false);
        if (v >= 29) { o.writeBoolean(true); o.writeBoolean(false); }
        if (v >= 28) o.writeBoolean(false);
        if (v >= 27) o.writeInt(9);
        if (v == 25) o.writeBoolean(true);
        if (v == 24 || v == 25) list(o, "dropped", "texts");
        if (v >= 23) o.writeBoolean(false);
        if (v >= 22) o.writeBoolean(true);
        if (v >= 19) o.writeBoolean(true);
        if (v >= 18) o.writeInt(1);
        if (v >= 17) o.writeLong(-2L);
        if (v >= 16) {
            o.writeInt(1);
            if (v >= 21) o.writeBoolean(true);
            o.writeUTF("Caf\u00e9 \uD83C\uDFB5");
            o.writeInt(4);
        }
        if (v >= 15) o.writeInt(-15);
        if (v >= 14) o.writeInt(4);
        if (v >= 13) o.writeBoolean(false);
        if (v >= 12) o.writeBoolean(false);
        if (v >= 11) o.writeInt(33);
        if (v >= 10) o.writeInt(-1);
        if (v >= 9) { o.writeBoolean(true); o.writeUTF("us\u00e9r"); o.writeUTF("pass"); }
        if (v >= 8) o.writeBoolean(false);
        if (v >= 7) { o.writeBoolean(true); o.writeUTF("proxy.example"); o.writeInt(8080); }
        if (v >= 6) o.writeBoolean(true);
        if (v >= 5) o.writeUTF("Sk\u00efn\u0000tail");
        if (v >= 4) o.writeBoolean(true);
        if (v >= 3) for (int i = 1; i <= 9; ++i) o.writeInt(i * 10);
        if (v >= 2) o.writeBoolean(false);
        o.writeInt(3); o.writeInt(40); o.writeInt(1); o.writeInt(150); o.writeInt(6);
        o.writeInt(2);
        o.writeInt(6); if (v >= 20) o.writeInt(111);
        o.writeInt(2); if (v >= 20) o.writeInt(222);
        o.close();
    }

    // The layout of version 45 as type letters: b bool, i int, l long, t text, L text list,
    // S music sources, C columns.
    static final String LAYOUT = "bbbbbbbLLLlbbibbbbbbbibibbbbibbbilSiibbiibttbbtibtbiiiiiiiiibiiiiiC";

    static String hex(String s) {
        StringBuilder b = new StringBuilder();
        for (char c : s.toCharArray()) b.append(String.format("%04x", (int) c));
        return b.toString();
    }

    static void copy(String from, String to) throws IOException {
        DataInputStream in = new DataInputStream(new FileInputStream(from));
        DataOutputStream o = new DataOutputStream(new FileOutputStream(to));
        o.writeByte(in.readByte());
        int texts = 0;
        for (char type : LAYOUT.toCharArray()) {
            switch (type) {
            case 'b': o.writeBoolean(in.readBoolean()); break;
            case 'i': o.writeInt(in.readInt()); break;
            case 'l': o.writeLong(in.readLong()); break;
            case 't': {
                String t = in.readUTF();
                ++texts;
                System.out.println("text" + texts + "=" + t.length() + ":" + hex(t));
                if (texts == 2) System.out.println("password=" + t);
                o.writeUTF(t);
                break;
            }
            case 'L': {
                int n = in.readInt(); o.writeInt(n);
                for (int i = 0; i < n; ++i) o.writeUTF(in.readUTF());
                break;
            }
            case 'S': {
                int n = in.readInt(); o.writeInt(n);
                for (int i = 0; i < n; ++i) {
                    o.writeBoolean(in.readBoolean()); o.writeUTF(in.readUTF()); o.writeInt(in.readInt());
                }
                break;
            }
            case 'C': {
                int n = in.readInt(); o.writeInt(n);
                for (int i = 0; i < n; ++i) { o.writeInt(in.readInt()); o.writeInt(in.readInt()); }
                break;
            }
            }
        }
        System.out.println(in.read() == -1 ? "end" : "trailing bytes");
        o.close();
    }

    public static void main(String[] args) throws IOException {
        if (args[0].equals("write")) write(Integer.parseInt(args[1]), args[2]);
        else copy(args[1], args[2]);
    }
}
)java";

std::vector<uint8_t> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Compiles the Java helper into a new temporary folder before each test; the test bodies then
// exchange preferences files with it there.
class PreferencesInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::programOnPath("javac") || !test::programOnPath("java"))
            GTEST_SKIP() << "no Java";
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before javac opens it.
        std::ofstream(folder / "Prefs.java") << kJavaSource;
        // The class file goes into the folder that java() names as its class path. A failed
        // compile is fatal, so the test body does not start without the class.
        ASSERT_EQ(test::runProgram(
                      {"javac", "-d", folder.path().string(), (folder / "Prefs.java").string()}),
                  0);
    }

    // Runs Prefs with either "write", a version and a file, or "copy", a source and a target, and
    // returns the exit status. An exception that leaves main, such as the file ending inside a
    // field, gives a non-zero status.
    int java(const std::vector<std::string>& args, std::string* output = nullptr)
    {
        std::vector<std::string> argv{"java", "-cp", folder.path().string(), "Prefs"};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::runProgram(argv, output);
    }

    test::TempDir folder;
    PostedMessageQueue queue;
};

// Java writes the file and a client reads it. The versions stand where the layout changes: 1 has
// just the version byte and the tail, 20 has column widths, 24 holds a text list that was later
// dropped, 25 also a boolean before that list, 26 neither, and 45 the newest fields. Newer fields
// mostly come first, so a wrong step early in the file shifts what follows.
TEST_F(PreferencesInterop, FilesWrittenByJavaReadRightInEveryVersion)
{
    for (const int version : {1, 20, 24, 25, 26, 45}) {
        SCOPED_TRACE(version);
        const fs::path file = folder / ("v" + std::to_string(version) + ".vxusr");
        ASSERT_EQ(java({"write", std::to_string(version), file.string()}), 0);
        // A new client for each version, so that no value read from the previous file can satisfy
        // the checks.
        MusicClient client(queue);
        client.setPreferencesPath(file.u16string());
        FileDataInput in;
        ASSERT_TRUE(in.open(file.u16string()));
        client.preferencesFile().readPreferences(in);
        // The two checks belong together: the reader must neither run past the end nor stop short,
        // so the dropped list of versions 24 and 25 has to be consumed although nothing below
        // looks at it.
        EXPECT_FALSE(in.failed());
        EXPECT_EQ(in.remainingBytes(), 0u);

        EXPECT_EQ(client.mixes().mix().shape.load(), MixShape::kFarthestChain);
        EXPECT_EQ(client.mixes().mix().variety.load(), 6);
        // The file ends with the count 2 and the kinds 6 and 2. From version 20 on each kind is
        // followed by its width, 111 and 222.
        EXPECT_EQ(client.songList().columnKinds(), (std::vector<int>{6, 2}));
        if (version >= 20) {
            EXPECT_EQ(client.songList().columnWidths(), (std::vector<int>{111, 222}));
        }
        // The version 1 file holds no booleans, so these two values are what the client has when
        // the file is silent. The checks further down need fields that this file lacks.
        if (version == 1) {
            EXPECT_TRUE(client.settings.server.connectToServer.load());
            EXPECT_TRUE(client.mixes().warnShortMix());
            continue;
        }
        EXPECT_FALSE(client.settings.server.connectToServer.load());
        // Java writes nine integers as i * 10, and the height is the last of them: 9 * 10 = 90. An
        // integer skipped or read twice would give another value.
        EXPECT_EQ(client.preferencesFile().preferences().layout.searchPanelHeight, 90);
        // A text ends at its first U+0000; the next field is still read from its place.
        EXPECT_EQ(client.options().skinName, u"Sk\u00efn");
        EXPECT_EQ(client.settings.server.proxy().user, u"us\u00e9r");
        // Java stored this password as plain text, even in version 45, and it must come back
        // unchanged. The next test covers the sealed form that the client writes.
        EXPECT_EQ(client.settings.server.proxy().password, u"pass");
        EXPECT_EQ(client.settings.server.proxy().port, 8080);
        const std::vector<MusicSource> sources = client.settings.library.musicSources.all();
        ASSERT_EQ(sources.size(), 1u);
        // writeUTF encodes each half of the surrogate pair in three bytes, six for the note where
        // plain UTF-8 takes four, so the reader has to accept Java's modified form.
        EXPECT_EQ(sources[0].name, u"Caf\u00e9 \U0001F3B5");
        // Before version 21 only source 1 counts as enabled.
        EXPECT_EQ(sources[0].flag, version >= 21);
        // Java writes this flag as false from version 23 on. Version 20 has no such field and the
        // client keeps true, as with version 1.
        EXPECT_EQ(client.mixes().warnShortMix(), version < 23);
        EXPECT_TRUE(client.analysis().analysisPendingAtExit());
        if (version == 45) {
            EXPECT_EQ(client.preferencesFile().preferences().layout.tagPatternHistory,
                      (std::vector<std::u16string>{u"a", u"caf\u00e9"}));
            EXPECT_EQ(client.preferencesFile().preferences().layout.sourcePatternHistory,
                      (std::vector<std::u16string>{u"\U0001F3B5"}));
            // Java wrote four bytes, a negative number in its signed int. The client must widen
            // them without the sign: 0xF0000000 becomes 4026531840, not -268435456.
            EXPECT_EQ(client.preferencesFile().preferences().nextUpdateCheck, 0xF0000000LL);
            // Java wrote the eight-byte value 0x123456789 and the client keeps its low 32 bits,
            // 0x23456789, but still has to consume the full eight bytes.
            EXPECT_EQ(client.preferencesFile().preferences().reservedA, 0x23456789);
            EXPECT_FALSE(client.preferencesFile().preferences().layout.autoTagCopyFiles);
            EXPECT_TRUE(client.preferencesFile().preferences().layout.servicesServerOn);
        }
    }
}

// The client saves a file, Java copies it field by field along the type letters of LAYOUT, and the
// two files are compared. The copy also prints the stored password, which a Python script then
// opens.
TEST_F(PreferencesInterop, JavaReadsEveryFieldWeWriteAndThePasswordOpensWithLibsodium)
{
    MusicClient client(queue);
    const fs::path file = folder / "ours.vxusr";
    client.setPreferencesPath(file.u16string());
    client.preferencesFile().preferences().layout.filePatternHistory = {
        u"%album%/\U0001F3B5 %title%", u"\u00e9t\u00e9"};
    client.options().skinName = u"Caf\u00e9 \U0001F3B5";
    client.settings.library.musicSources.set(
        {MusicSource(2, u"Source \u00e9", true), MusicSource(5, u"Five", false)});
    client.settings.server.setProxyCredentials(u"user", u"s\u00e9cret \U0001F3B5");
    client.songList().setColumnKinds({1, 2, 3});
    ASSERT_TRUE(client.preferencesFile().savePreferencesSafely());

    std::string output;
    ASSERT_EQ(java({"copy", file.string(), (folder / "copy.vxusr").string()}, &output), 0);
    // Java prints "end" when nothing follows the last field and "trailing bytes" otherwise, so
    // this catches a field that the client writes but LAYOUT does not name.
    EXPECT_NE(output.find("\nend\n"), std::string::npos) << output;
    // The skin is the fourth text of the file: 7 code units, the note as a surrogate pair.
    EXPECT_NE(output.find("text4=7:0043006100660"
                          "0e90020d83cdfb5"),
              std::string::npos)
        << output;
    // Equal bytes ask more than a successful read: readBoolean takes any non-zero byte as true,
    // but writeBoolean puts back 1, so a stored 2 would show up here.
    EXPECT_EQ(readBytes(folder / "copy.vxusr"), readBytes(file));

    // The copy numbers the single texts, not those inside lists or sources: user, password, proxy
    // host, skin. The second one is printed with this prefix.
    const size_t at = output.find("password=");
    ASSERT_NE(at, std::string::npos);
    // 9 is the length of the prefix. If "password=abc" stood at position 0, its line would end at
    // 12, and 12 - 0 - 9 = 3 characters are taken.
    const std::string sealed = output.substr(at + 9, output.find('\n', at) - at - 9);
    ASSERT_FALSE(sealed.empty());
    EXPECT_EQ(sealed.find("cret"), std::string::npos);
    if (!test::programOnPath("python3"))
        GTEST_SKIP() << "no Python";
    // The sealed text is Base64 of a 24-byte nonce and the box, which is 16 bytes longer than its
    // content. This password takes 12 bytes in UTF-8, so the box has 28 and both together 52. A
    // failed assert ends Python with a non-zero status.
    const std::string script = R"py(
import base64, ctypes, sys
sodium = ctypes.CDLL("libsodium.so.23")
assert sodium.sodium_init() >= 0
key = open(sys.argv[1], "rb").read()
sealed = base64.b64decode(sys.argv[2])
nonce, box = sealed[:24], sealed[24:]
clear = ctypes.create_string_buffer(len(box) - 16)
assert sodium.crypto_secretbox_open_easy(clear, box, ctypes.c_ulonglong(len(box)), nonce, key) == 0
sys.stdout.write(clear.raw.decode("utf-8"))
)py";
    std::ofstream(folder / "open.py") << script;
    std::string clear;
    ASSERT_EQ(
        test::runProgram(
            {"python3", (folder / "open.py").string(), dataFilePath("proxy.key"), sealed}, &clear),
        0);
    // The literal is split because a hex escape takes in every hex digit that follows; unsplit,
    // the "c" of "cret" would become part of the escape before it.
    EXPECT_EQ(clear, "s\xc3\xa9"
                     "cret \xf0\x9f\x8e\xb5");
}

} // namespace
} // namespace sonavix
