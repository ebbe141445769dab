// Saving the song picture under a name the user chooses: the name is completed before it is
// tested and asked about.
#include "controller/SaveImage.h"

#include <gmock/gmock.h>
#include <set>

namespace sonavix {
namespace {

TEST(SaveImageAs, NameCompletedBeforeItIsTested)
{
    struct Run {
        std::vector<std::optional<std::u16string>> chosen; // the chooser's answers in turn
        std::set<std::u16string> existing;
        std::vector<bool> answers; // the overwrite questions' answers in turn
    };
    auto run = [](const std::u16string& picture, Run r, std::vector<std::u16string>& asked,
                  std::vector<std::u16string>& copied, std::u16string& initial) {
        size_t next = 0;
        size_t answer = 0;
        SaveImageOps ops;
        ops.chooseFile = [&](std::u16string_view title, std::u16string_view name,
                             std::u16string_view filter) {
            EXPECT_EQ(title, u"Save Image As...");
            initial = std::u16string(name) + u"|" + std::u16string(filter);
            return next < r.chosen.size() ? r.chosen[next++] : std::optional<std::u16string>();
        };
        ops.exists = [&](const std::u16string& path) { return r.existing.count(path) > 0; };
        ops.askOverwrite = [&](const std::u16string& path) {
            asked.push_back(path);
            return answer < r.answers.size() && r.answers[answer++];
        };
        ops.copy = [&](const std::u16string& from, const std::u16string& to) {
            EXPECT_EQ(from, picture);
            copied.push_back(to);
            return true;
        };
        return saveImageAs(picture, ops);
    };
    std::vector<std::u16string> asked, copied;
    std::u16string initial;

    // A new name gets the extension; nothing asked.
    EXPECT_EQ(run(u"/p/cover.JPG", {{u"/out/a"}, {}, {}}, asked, copied, initial), u"/out/a.JPG");
    EXPECT_EQ(initial, u"Untitled.JPG|*.JPG");
    EXPECT_TRUE(asked.empty());
    EXPECT_THAT(copied, testing::ElementsAre(u"/out/a.JPG"));

    // The completed name exists: it is the one asked about; No leaves it untouched and the
    // chooser opens again; cancel then writes nothing.
    asked.clear();
    copied.clear();
    EXPECT_EQ(run(u"/p/cover.png", {{u"/out/b"}, {u"/out/b.png"}, {false}}, asked, copied, initial),
              std::nullopt);
    EXPECT_THAT(asked, testing::ElementsAre(u"/out/b.png"));
    EXPECT_TRUE(copied.empty());

    // The plain name exists but the completed one does not: no question, the new file.
    asked.clear();
    EXPECT_EQ(run(u"/p/cover.png", {{u"/out/b"}, {u"/out/b"}, {}}, asked, copied, initial),
              u"/out/b.png");
    EXPECT_TRUE(asked.empty());

    // An ending in another case is kept; Yes overwrites; no extension gives ".tmp".
    asked.clear();
    copied.clear();
    EXPECT_EQ(
        run(u"/p/cover.png", {{u"/out/c.PNG"}, {u"/out/c.PNG"}, {true}}, asked, copied, initial),
        u"/out/c.PNG");
    EXPECT_THAT(asked, testing::ElementsAre(u"/out/c.PNG"));
    EXPECT_EQ(run(u"/p.d/cover", {{u"/out/d"}, {}, {}}, asked, copied, initial), u"/out/d.tmp");
    EXPECT_EQ(initial, u"Untitled.tmp|*.tmp");

    // No picture, an empty name: nothing.
    EXPECT_EQ(run(u"", {{u"/out/e"}, {}, {}}, asked, copied, initial), std::nullopt);
    EXPECT_EQ(run(u"/p/a.gif", {{u""}, {}, {}}, asked, copied, initial), std::nullopt);
}

} // namespace
} // namespace sonavix
