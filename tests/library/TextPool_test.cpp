#include "library/core/TextPool.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sonavix {
namespace {

// Equal texts are one object and every text keeps its place and its code units while the
// table grows and the texts fill many blocks, long ones and empty ones among them.
TEST(TextPool, InternsEachTextOnceAndKeepsItsPlace)
{
    TextPool pool;
    const std::u16string longText(100000, u'x');
    std::vector<std::u16string> texts{u"", longText, u"/music/a"};
    for (int i = 0; i < 20000; ++i)
        texts.push_back(u"file " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                        std::u16string(static_cast<size_t>(i % 7), u'é') + u" " +
                        std::u16string(reinterpret_cast<const char16_t*>(&i), 2));
    std::vector<const PooledText*> first;
    for (const std::u16string& text : texts)
        first.push_back(&pool.intern(text));
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(first[i]->view(), texts[i]) << i;
        EXPECT_EQ(&pool.intern(texts[i]), first[i]) << i;
    }
    EXPECT_EQ(pool.size(), texts.size());
    EXPECT_NE(&pool.intern(u"/music/b"), first[2]);

    // A text added without a search is a copy of its own, never found by intern.
    const PooledText& added = pool.add(u"/music/a");
    EXPECT_EQ(added.view(), u"/music/a");
    EXPECT_NE(&added, first[2]);
    EXPECT_EQ(&pool.intern(u"/music/a"), first[2]);
}

} // namespace
} // namespace sonavix
