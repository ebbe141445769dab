// The main window's dialog hooks as the dialogs fill them: the custom filter listed in the
// filter editor (its third mode) and the dialog buttons going to the dialog that is open.
#include "dialogs/FilterEditor.h"
#include "skin/Skin.h"
#include "tests/dialogs/TagEditorFixture.h"
#include "ui/MainCommandHooks.h"
#include "ui/MainDialogHooks.h"

#include <QApplication>
#include <QTimer>
#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

class MainCommandHooks : public TagEditorFixture {
protected:
    void SetUp() override
    {
        currentSkin().setProgramFolder(program_.path().string() + "/");
        currentSkin().applySkin(std::nullopt);
        installMainCommandHooks(client);
    }
    void TearDown() override { mainDialogHooks() = MainDialogHooks{}; }

    TempDir program_;
};

TEST_F(MainCommandHooks, FilterEditorListsTheCustomFilterAndTakesItsButtons)
{
    MainDialogHooks& hooks = mainDialogHooks();
    ASSERT_TRUE(hooks.editFilter && hooks.showOptions && hooks.editTags && hooks.autoTag &&
                hooks.deviceProperties && hooks.openSearchPanel);

    bool tookCancel = false;
    QTimer::singleShot(50, [&] {
        // Cancel (58) of the open editor: its own button
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* editor = dynamic_cast<FilterEditor*>(window); editor && editor->isOpen()) {
                editor->buttons().buttonCommand(58);
                tookCancel = true;
            }
    });
    SongFilter filter;
    EXPECT_EQ(hooks.editFilter(nullptr, filter, 2, false), 2);
    EXPECT_TRUE(tookCancel);
    // no search panel installed: nothing opens, nothing fails
    hooks.openSearchPanel(nullptr, 1);
}

} // namespace
} // namespace sonavix::test
