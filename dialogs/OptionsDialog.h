#pragma once

#include "dialogs/models/OptionsModel.h"
#include "skin/SkinnedWindow.h"

#include <QEventLoop>
#include <QPointer>
#include <map>

class QLabel;
class QListWidget;
class QTreeWidget;
class QWidget;

namespace sonavix {

class MusicClient;

// Opens the options dialog, drawn with the skin, over the owner (the main window) for the
// controller and returns when it ends; true after OK. The program's options command calls it.
// The main window's layout (when given) learns whether its Crateful button is offered.
bool showOptionsDialog(Skin& skin, MusicClient& client, QWidget* owner,
                       MainWindowLayout* mainWindowLayout = nullptr);

// The options dialog: the page chooser on the left, the shown page's controls on the right,
// OK and Cancel under both, on the skinned frame. The pages' rules are the model's; the
// widgets show it and hand the user's actions to it.
class OptionsDialog : public SkinnedWindow {
public:
    OptionsDialog(Skin& skin, OptionsModel& model);
    ~OptionsDialog() override;

    // Opens the model and shows the dialog over the owner without waiting.
    void open(QWidget* owner);
    // The same, returning when the dialog ends with the model's result (1 OK, 2 Cancel).
    int exec(QWidget* owner);
    // Brings every widget up to the model's state (after an action of the model's own).
    void sync();

    OptionsModel& model() const { return model_; }
    QWidget* widget(int id) const;
    QListWidget* chooser() const { return chooser_; }
    QListWidget* availableList() const { return available_; }
    QListWidget* selectedList() const { return selected_; }
    QTreeWidget* folderList() const { return folders_; }

protected:
    void paintContents(QPainter& painter) override;
    void closeBoxClicked() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    void pressButton(int index);
    void finishIfClosed();
    void syncLists();

    OptionsModel& model_;
    OptionsGeometry geometry_;
    QListWidget* chooser_ = nullptr;
    QListWidget* available_ = nullptr;
    QListWidget* selected_ = nullptr;
    QTreeWidget* folders_ = nullptr;
    std::map<int, QPointer<QWidget>> widgets_;
    std::map<int, QPointer<QLabel>> labels_;
    QEventLoop loop_;
    bool syncing_ = false;
};

} // namespace sonavix
